#pragma once
// The procedures of the settings pages. Each edits only the working copy of
// the dialog it is a page of (the sound page also previews into the
// program's settings record), and binds itself to its page id with its
// description table and its templates (BindSettingsPages).
#include "Common/SystemOption/SettingListPropProc/SettingPageItem.h"
#include "platform/ui/Dialog.h"

intptr_t SoundPageProc(plat::ui::Dialog& page, const plat::ui::Msg& msg);
intptr_t TextPageProc(plat::ui::Dialog& page, const plat::ui::Msg& msg);
// The text page's preview of the text speed while `page` (the text page) is
// open, null otherwise. It runs and writes its row into control 1121, which
// the page does not hold: the row is the preview's own, nothing shows it.
struct CTextPreview;
const CTextPreview* TextPagePreview(const plat::ui::Dialog& page);
intptr_t OthersPageProc(plat::ui::Dialog& page, const plat::ui::Msg& msg);
// The key-assignment page; the page row's parameter is the kind: 0 keyboard, 1 DirectInput, 2 XInput.
intptr_t KeyAssignPageProc(plat::ui::Dialog& page, const plat::ui::Msg& msg);
intptr_t ConfirmPageProc(plat::ui::Dialog& page, const plat::ui::Msg& msg);
intptr_t MousePageProc(plat::ui::Dialog& page, const plat::ui::Msg& msg);
intptr_t CharacterPageProc(plat::ui::Dialog& page, const plat::ui::Msg& msg);
intptr_t ScreenPageProc(plat::ui::Dialog& page, const plat::ui::Msg& msg);
intptr_t InfoPageProc(plat::ui::Dialog& page, const plat::ui::Msg& msg);
intptr_t OptionA0PageProc(plat::ui::Dialog& page, const plat::ui::Msg& msg);
intptr_t OptionE3PageProc(plat::ui::Dialog& page, const plat::ui::Msg& msg);
intptr_t OptionEAPageProc(plat::ui::Dialog& page, const plat::ui::Msg& msg);
intptr_t PadTypePageProc(plat::ui::Dialog& page, const plat::ui::Msg& msg);
intptr_t DiVibrationPageProc(plat::ui::Dialog& page, const plat::ui::Msg& msg);
intptr_t XiVibrationPageProc(plat::ui::Dialog& page, const plat::ui::Msg& msg);
// The analog page; the page row's parameter is the kind: 1 DirectInput, any other XInput.
intptr_t AnalogPageProc(plat::ui::Dialog& page, const plat::ui::Msg& msg);

// The pages' description tables.
extern const SettingDescriptionRow kSoundPageDescriptions[];
extern const SettingDescriptionRow kTextPageDescriptions[];
extern const SettingDescriptionRow kOthersPageDescriptions[];
extern const SettingDescriptionRow kKeyAssignPageDescriptions[];
const SettingDescriptionRow* ConfirmPageDescriptions();
extern const SettingDescriptionRow kMousePageDescriptions[];
extern const SettingDescriptionRow kCharacterPageDescriptions[];
extern const SettingDescriptionRow kScreenPageDescriptions[];

// The page id of the information page, which no row lists and whose values
// form no group.
constexpr int kSettingPageInfo = 8;

// Binds every page above to its page id, with its description table and templates.
void BindSettingsPages();
