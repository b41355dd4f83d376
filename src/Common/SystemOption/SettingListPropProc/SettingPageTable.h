#pragma once
// The page list of the settings dialog and how pages join it.
//
// The list (rows in tree order) is fixed here; each page's own code binds
// its procedure, its description table and the registration of its
// templates to its page id:
//
//   void RegisterSoundPageTemplates() { plat::ui::RegisterTemplate(SoundPageTemplate()); }
//   BindSettingsPage(kSettingPageSound, {&SoundPageProc, kSoundDescriptions, &RegisterSoundPageTemplates});
//
// Pages without a row (the controller and option pages, the popup slider)
// bind in the same way; only their templates are used. The dialogs register
// their own templates (205, 170, 171, 219) and those of every
// bound page (RegisterSettingsDialogTemplates; the program calls it through its
// RegisterSettingsTemplates hook); a page bound later registers its templates at once. A row
// whose page is not bound shows the empty page.
#include <vector>

#include "Common/SystemOption/SettingListPropProc/SettingPageItem.h"
#include "platform/ui/Msg.h"

// Dialog templates of the settings dialogs.
constexpr int kBootDialogTemplate = 205;
constexpr int kSettingsDialogTemplate = 170;
inline constexpr const char16_t* kSettingsDialogCaption = u"環境設定";
constexpr int kSettingsEmptyPageTemplate = 171;
constexpr int kSettingsKeyConfigTemplate = 219;

// Controls of the settings dialog (170).
constexpr int kSettingsResetAllId = 1118;
constexpr int kSettingsResetPageId = 1119;
constexpr int kSettingsHelpId = 3;
constexpr int kSettingsTreeId = 1142;
constexpr int kSettingsPageAreaId = 1143;
constexpr int kSettingsDescriptionId = 1307;  // also the start-up dialog's description box
// The description-clear timer of both dialogs and its delay.
constexpr int kDescriptionClearTimer = 1;
constexpr u32 kDescriptionClearMs = 500;

using SettingPageProc = intptr_t (*)(plat::ui::Dialog& page, const plat::ui::Msg& msg);

// Row flags.
constexpr u32 kSettingRowResettable = 1;  // "現在のページを初期化(&U)" is enabled on it

struct SettingPageRow {
  int id = -1;  // -1 ends a table
  int parentId = -1;
  const char16_t* label = nullptr;
  int templateId = 0;
  SettingPageProc procedure = nullptr;
  u32 reserved = 0;
  u32 flags = 0;
  const SettingDescriptionRow* descriptions = nullptr;
  const char16_t* helpFile = u"";
  const char16_t* helpTopic = nullptr;
  intptr_t parameter = 0;  // the key page reads it as its device kind (0 keyboard)
};

struct SettingPageBinding {
  SettingPageProc procedure = nullptr;
  const SettingDescriptionRow* descriptions = nullptr;  // may be null
  void (*registerTemplates)() = nullptr;                 // may be null
};

// Binds (or, with an empty binding, unbinds) a page id. Main thread.
void BindSettingsPage(int pageId, const SettingPageBinding& binding);
const SettingPageBinding* FindSettingsPageBinding(int pageId);

// Registers the settings dialogs' templates and those of every bound page.
void RegisterSettingsDialogTemplates();

// The page list with the bound procedures and descriptions filled in, ending
// with the row whose id is -1.
std::vector<SettingPageRow> SettingsPageTable();

// The parent row's page (219): answers 0 to every message.
intptr_t KeyConfigParentPageProc(plat::ui::Dialog& page, const plat::ui::Msg& msg);
