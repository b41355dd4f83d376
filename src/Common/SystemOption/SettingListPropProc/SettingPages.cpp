/*
 * Ties the procedures and description tables of the settings pages to their page ids by passing
 * one binding per array entry to BindSettingsPage.
 */
#include "Common/SystemOption/SettingListPropProc/SettingPages.h"

#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"
#include "Common/SystemOption/SettingListPropProc/SettingPageTable.h"
#include "Common/SystemOption/SettingListPropProc/SettingWork.h"

// A second call just overwrites the bindings of the 19 ids with the same values. The bindings
// share one template function, so it runs once per id, either at registration or, when that is
// already done, during the bind itself.
void BindSettingsPages() {
  struct Bind {
    int id;
    SettingPageProc proc;
    const SettingDescriptionRow* descriptions;
  };
  // KeyAssignPageProc serves three ids and AnalogPageProc two. kSettingPageKeyConfig is absent
  // because SettingsPageTable supplies its procedure itself.
  const Bind binds[] = {
      {kSettingPageSound, &SoundPageProc, kSoundPageDescriptions},
      {kSettingPageText, &TextPageProc, kTextPageDescriptions},
      {kSettingPageOthers, &OthersPageProc, kOthersPageDescriptions},
      {kSettingPageKeyboard, &KeyAssignPageProc, kKeyAssignPageDescriptions},
      {kSettingPageConfirm, &ConfirmPageProc, ConfirmPageDescriptions()},
      {kSettingPageMouse, &MousePageProc, kMousePageDescriptions},
      {kSettingPageInfo, &InfoPageProc, nullptr},
      {kSettingPageOptionA, &OptionA0PageProc, nullptr},
      {kSettingPageCharacter, &CharacterPageProc, kCharacterPageDescriptions},
      {kSettingPageScreen, &ScreenPageProc, kScreenPageDescriptions},
      {kSettingPageOptionE, &OptionE3PageProc, nullptr},
      {kSettingPageOptionEA, &OptionEAPageProc, nullptr},
      {kSettingPageVibration, &PadTypePageProc, nullptr},
      {kSettingPageDirectInput, &DiVibrationPageProc, nullptr},
      {kSettingPageXInput, &XiVibrationPageProc, nullptr},
      {kSettingPageAnalog, &AnalogPageProc, nullptr},
      {kSettingPageXiAnalog, &AnalogPageProc, nullptr},
      {kSettingPagePadKeys, &KeyAssignPageProc, kKeyAssignPageDescriptions},
      {kSettingPageXiKeys, &KeyAssignPageProc, kKeyAssignPageDescriptions},
  };
  // Every page's templates come with each binding; registering twice only replaces them.
  for (const Bind& b : binds) BindSettingsPage(b.id, {b.proc, b.descriptions, &RegisterSettingsPageTemplates});
}
