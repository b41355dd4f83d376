/*
 * Keeps a map from page id to the code of that settings page and builds from it the row list of
 * the settings dialog. BindSettingsPage fills the map, RegisterSettingsDialogTemplates registers
 * the dialogs' own templates and those of the bound pages, and SettingsPageTable joins the fixed
 * rows with the bindings. Binding may come before or after registration, because a flag makes
 * later bindings register at once. The table is a copy taken at the call, so build it after both
 * steps, or rows fall back to the empty page.
 */
#include "Common/SystemOption/SettingListPropProc/SettingPageTable.h"

#include <map>

#include "Common/SystemOption/BootSettingDialog.h"
#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"
#include "Common/SystemOption/SettingListPropProc/SettingWork.h"
#include "platform/ui/Template.h"

using namespace plat::ui;

namespace {

// The rows in tree order; "キーボード" is the child of "キーコンフィグ".
struct StaticRow {
  int id;
  int parentId;
  const char16_t* label;
  int templateId;
  bool resettable;
  const char16_t* helpTopic;
};
constexpr StaticRow kSettingPageTableRows[] = {
    {kSettingPageSound, -1, u"サウンド", 138, true, u"/res/Settings/EnvSetting_Sound.html"},
    {kSettingPageCharacter, -1, u"キャラクター", 197, true, u"/res/Settings/EnvSetting_Chara.html"},
    {kSettingPageText, -1, u"テキスト", 141, true, u"/res/Settings/EnvSetting_Text.html"},
    {kSettingPageMouse, -1, u"マウス", 174, true, u"/res/Settings/EnvSetting_Mouse.html"},
    {kSettingPageKeyConfig, -1, u"キーコンフィグ", kSettingsKeyConfigTemplate, false,
     u"/res/Settings/EnvSetting_Key.html"},
    {kSettingPageKeyboard, kSettingPageKeyConfig, u"キーボード", 165, true, u"/res/Settings/EnvSetting_Key.html"},
    {kSettingPageScreen, -1, u"画面", 206, true, u"/res/Settings/EnvSetting_Graphics.html"},
    {kSettingPageConfirm, -1, u"警告・確認表示", 172, true, u"/res/Settings/EnvSetting_Confirmation.html"},
    {kSettingPageOthers, -1, kOthersPageLabel, 151, true, u"/res/Settings/EnvSetting_Others.html"},
};

// The map is created on the first call, so binding works even from another file's static
// initialisers. Its nodes do not move, so a pointer to one binding survives the binding of other
// pages.
std::map<int, SettingPageBinding>& Bindings() {
  static std::map<int, SettingPageBinding> b;
  return b;
}
bool g_templatesRegistered = false;

// A page whose code is missing from the build shows the empty page.
intptr_t MissingPageProc(Dialog&, const Msg&) { return 0; }

DialogTemplate SettingsDialogTemplate() {
  DialogTemplate d;
  d.resourceId = kSettingsDialogTemplate;
  d.caption = kSettingsDialogCaption;
  d.du = {420, 298};
  d.font = {u"MS UI Gothic", 9};
  d.rows = {
      {kSettingsTreeId, CtlKind::GroupBox, u"", {7, 7, 118, 228}, ctl::TabStop | ctl::GroupStart},
      {kSettingsPageAreaId, CtlKind::Static, u"", {125, 7, 412, 228}, ctl::Hidden},
      {-1, CtlKind::GroupBox, u"説明", {7, 232, 412, 272}, 0},
      {kSettingsDescriptionId, CtlKind::Static, u"", {13, 242, 406, 268}, 0},
      {kSettingsResetAllId, CtlKind::Button, u"全て初期化(&X)", {7, 277, 77, 291}, ctl::TabStop | ctl::GroupStart},
      {kSettingsResetPageId, CtlKind::Button, u"現在のページを初期化(&U)", {81, 277, 181, 291}, ctl::TabStop},
      {kSettingsHelpId, CtlKind::Button, u"ヘルプ(&H)", {185, 277, 235, 291}, ctl::Hidden | ctl::Disabled},
      {answer::Ok, CtlKind::Button, u"OK", {262, 277, 332, 291}, ctl::Default | ctl::TabStop},
      {answer::Cancel, CtlKind::Button, u"キャンセル", {342, 277, 412, 291}, ctl::TabStop},
  };
  return d;
}

// The size matches the page area of the settings dialog: 412 - 125 = 287 wide and 228 - 7 = 221
// high.
DialogTemplate EmptyPageTemplate() {
  DialogTemplate d;
  d.resourceId = kSettingsEmptyPageTemplate;
  d.du = {287, 221};
  d.font = {u"MS UI Gothic", 9};
  return d;
}

DialogTemplate KeyConfigTemplate() {
  DialogTemplate d;
  d.resourceId = kSettingsKeyConfigTemplate;
  d.caption = u"キーコンフィグ";
  d.du = {287, 221};
  d.font = {u"MS UI Gothic", 9};
  d.rows = {
      {-1, CtlKind::Static, u"左の一覧からキー設定を変更したいデバイスの種類を選択してください。", {7, 7, 280, 30}, 0},
  };
  return d;
}

void RegisterPage(const SettingPageBinding& b) {
  if (b.registerTemplates) b.registerTemplates();
}

}  // namespace

void BindSettingsPage(int pageId, const SettingPageBinding& binding) {
  if (!binding.procedure && !binding.descriptions && !binding.registerTemplates) {
    // Only the map entry goes; nothing here unregisters templates the page had registered.
    Bindings().erase(pageId);
    return;
  }
  Bindings()[pageId] = binding;
  if (g_templatesRegistered) RegisterPage(binding);
}

// The pointer leads into the map and dangles once the page is unbound; binding the id again
// changes the binding it points to.
const SettingPageBinding* FindSettingsPageBinding(int pageId) {
  auto it = Bindings().find(pageId);
  return it == Bindings().end() ? nullptr : &it->second;
}

void RegisterSettingsDialogTemplates() {
  RegisterTemplate(BootSettingDialogTemplate());
  RegisterTemplate(SettingsDialogTemplate());
  RegisterTemplate(EmptyPageTemplate());
  RegisterTemplate(KeyConfigTemplate());
  for (const auto& [id, binding] : Bindings()) RegisterPage(binding);
  g_templatesRegistered = true;
}

std::vector<SettingPageRow> SettingsPageTable() {
  std::vector<SettingPageRow> table;
  for (const StaticRow& s : kSettingPageTableRows) {
    SettingPageRow row;
    row.id = s.id;
    row.parentId = s.parentId;
    row.label = s.label;
    row.templateId = s.templateId;
    row.flags = s.resettable ? kSettingRowResettable : 0;
    row.helpTopic = s.helpTopic;
    // This row's procedure is fixed, so a binding made for its id is not consulted.
    if (s.id == kSettingPageKeyConfig) {
      row.procedure = &KeyConfigParentPageProc;
    } else if (const SettingPageBinding* b = FindSettingsPageBinding(s.id); b && b->procedure) {
      row.procedure = b->procedure;
      row.descriptions = b->descriptions;
    }
    // Without its page's code or template a row shows the empty page.
    if (!row.procedure || !FindTemplate(row.templateId)) {
      // Label, flags and help topic stay, so the row keeps its place in the list. A bound page
      // whose template is not registered ends here too.
      row.procedure = &MissingPageProc;
      row.templateId = kSettingsEmptyPageTemplate;
    }
    table.push_back(row);
  }
  table.push_back(SettingPageRow{});
  return table;
}

// Needed although it does nothing: with a null procedure the row would lose template 219 to the
// empty page.
intptr_t KeyConfigParentPageProc(Dialog&, const Msg&) { return 0; }
