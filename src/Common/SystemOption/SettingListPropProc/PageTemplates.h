#pragma once
// The dialog templates of the settings pages: the ids, kinds and texts the
// page procedures use, laid out on the 287 x 221 page of the settings
// dialog. A control a page handles but its template lacks stays out; the
// page still loads and commits its value.
#include "platform/ui/Template.h"

constexpr int kSoundPageTemplateId = 138;
constexpr int kTextPageTemplateId = 141;
constexpr int kOthersPageTemplateId = 151;
constexpr int kKeyAssignPageTemplateId = 165;
constexpr int kConfirmPageTemplateId = 172;
constexpr int kMousePageTemplateId = 174;
constexpr int kCharacterPageTemplateId = 197;
constexpr int kScreenPageTemplateId = 206;
constexpr int kPadTypePageTemplateId = 216;
constexpr int kPopupVolumeSliderTemplateId = 217;
constexpr int kDiVibrationPageTemplateId = 220;
constexpr int kXiVibrationPageTemplateId = 221;
constexpr int kAnalogPageTemplateId = 222;
// Our own templates for the pages no row lists.
constexpr int kInfoPageTemplateId = 250;
constexpr int kOptionA0PageTemplateId = 251;
constexpr int kOptionE3PageTemplateId = 252;
constexpr int kOptionEAPageTemplateId = 253;

// The others page as the settings tree names it, and its switch of the
// start-up dialog (the start-up dialog's notice names both).
inline constexpr const char16_t* kOthersPageLabel = u"その他";
inline constexpr const char16_t* kShowBootDialogLabel = u"ゲーム起動時に起動設定ダイアログを表示する";

// The page size and font every page template shares.
constexpr Size kSettingPageSizeDu = {287, 221};
constexpr int kSettingPageFontPoints = 9;

const plat::ui::DialogTemplate& SoundPageTemplate();
const plat::ui::DialogTemplate& TextPageTemplate();
const plat::ui::DialogTemplate& OthersPageTemplate();
const plat::ui::DialogTemplate& KeyAssignPageTemplate();
const plat::ui::DialogTemplate& ConfirmPageTemplate();
const plat::ui::DialogTemplate& MousePageTemplate();
const plat::ui::DialogTemplate& CharacterPageTemplate();
const plat::ui::DialogTemplate& ScreenPageTemplate();
const plat::ui::DialogTemplate& PadTypePageTemplate();
const plat::ui::DialogTemplate& PopupVolumeSliderTemplate();
const plat::ui::DialogTemplate& DiVibrationPageTemplate();
const plat::ui::DialogTemplate& XiVibrationPageTemplate();
const plat::ui::DialogTemplate& AnalogPageTemplate();
const plat::ui::DialogTemplate& InfoPageTemplate();
const plat::ui::DialogTemplate& OptionA0PageTemplate();
const plat::ui::DialogTemplate& OptionE3PageTemplate();
const plat::ui::DialogTemplate& OptionEAPageTemplate();

// A page template with the shared size and font and the given rows.
plat::ui::DialogTemplate MakePageTemplate(int id, std::u16string caption, std::vector<plat::ui::ControlRow> rows);

// Registers every template above by its id.
void RegisterSettingsPageTemplates();
