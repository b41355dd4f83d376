/*
 * Gives page templates their common size and font and hands them to the template registry. An
 * accessor such as PadTypePageTemplate builds its template through MakePageTemplate.
 * RegisterSettingsPageTemplates calls the accessors it lists, so a new page has to be added there
 * to be registered.
 */
#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"

using namespace plat::ui;

DialogTemplate MakePageTemplate(int id, std::u16string caption, std::vector<ControlRow> rows) {
  DialogTemplate t;
  t.resourceId = id;
  t.caption = std::move(caption);
  t.du = kSettingPageSizeDu;
  t.font = {u"ＭＳ Ｐゴシック", kSettingPageFontPoints};
  t.rows = std::move(rows);
  return t;
}

void RegisterSettingsPageTemplates() {
  for (const DialogTemplate* t :
       {&SoundPageTemplate(), &TextPageTemplate(), &OthersPageTemplate(), &KeyAssignPageTemplate(),
        &ConfirmPageTemplate(), &MousePageTemplate(), &CharacterPageTemplate(), &ScreenPageTemplate(),
        &PadTypePageTemplate(), &PopupVolumeSliderTemplate(), &DiVibrationPageTemplate(),
        &XiVibrationPageTemplate(), &AnalogPageTemplate(), &InfoPageTemplate(), &OptionA0PageTemplate(),
        &OptionE3PageTemplate(), &OptionEAPageTemplate()})
    RegisterTemplate(*t);
}
