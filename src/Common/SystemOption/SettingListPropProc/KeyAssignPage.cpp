/*
 * Lets the player view, add, remove and reset key bindings for the keyboard, a DirectInput pad or
 * XInput; one procedure serves all three, and the page's table row says which. The state points at
 * one map inside the shared CSettingWork, and the list mirrors that map row by row, each row's
 * data being a pointer to its entry. A key captured by the key box is checked against the map,
 * then Assign or Delete changes the map first and patches the list to match. Any new code that
 * changes the map must bring the list back in step at once, or rows will point at entries that are
 * gone.
 */
#include "Common/GameRes/GameRes.h"
#include "Common/SaveControl/KeyAssignInfo.h"
#include "Common/SystemOption/SettingListPropProc/ControllerPages.h"
#include "Common/SystemOption/SettingListPropProc/KeyEditBox.h"
#include "Common/SystemOption/SettingListPropProc/PageCommon.h"
#include "Common/SystemOption/SettingListPropProc/PageConversions.h"
#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"
#include "Common/SystemOption/SettingListPropProc/SettingPageItem.h"
#include "Common/SystemOption/SettingListPropProc/SettingPageTable.h"
#include "Common/SystemOption/SettingListPropProc/SettingPages.h"
#include "Common/SystemOption/SettingListPropProc/SettingWork.h"
#include "Lib/app/Trace.h"
#include "platform/base/Format.h"
#include "platform/ui/Host.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Painter.h"

using namespace plat::ui;

namespace {
constexpr int kKeyAssignPagePadList = 1180;
constexpr int kKeyAssignPageList = 1117;
constexpr int kDescription = 1119;
constexpr int kAssign = 1120;
constexpr int kDelete = 1154;
constexpr int kKeyBox = 1153;
constexpr int kKeyLabel = 1158;
constexpr int kBoundTo = 1157;
constexpr int kResetKeys = 1156;
// keyMaps holds the keyboard at 0 and the 16 DirectInput pads at 1 to 16, which puts XInput at 17.
constexpr u32 kXInputMap = 17;
}  // namespace

const SettingDescriptionRow kKeyAssignPageDescriptions[] = {
    {{1180}, u"設定を行うゲームコントローラです。"},
    {{1117},
     u"キー設定の一覧です。\n\n新しくキーを割り当てる場合は、割り当て先の操作/機能を選択し、「キー」テキストボックスをクリック"
     u"てください。\n割り当てているキーを削除する場合は、削除したいキーを選択した後に「削除」ボタンをクリックしてください。"},
    {{1153, 1158},
     u"一覧で選択した操作/機能に新しく割り当てるキー/ボタンをここに入力してください。\n\nこのテキストボックスをクリックしてから"
     u"直接キーボードのキーやゲームコントローラのボタンを押すことでキーの名前が入力されます。\n名前が入力されている状態で「割"
     u"り当て」ボタンをクリックすることで新しく割り当てされます。\n既に割り当て済みのキーは新しく割り当てる事はできません。"},
    {{1120}, u"「キー」テキストボックスに表示されているキーを一覧で選択している操作/機能に追加で割り当てます。"},
    {{1157, 1325}, u"「キー」テキストボックスに表示されているキーに既に割り当てられている操作/機能の名前です。"},
    {{1154}, u"一覧で選択しているキーの割り当てを削除します。"},
    {{1156}, u"キー設定を全て初期状態に戻します。"},
    {{}, nullptr},
};

// The map belongs to CSettingWork and is only borrowed here; it stays null when the page kind is
// unknown, so users test it first. The key box lives inside this state and has to be detached
// before the state is given up.
struct SPage05Work : CSettingPageWork {
  u32 kind = kKeyEditModeKeyboard;
  CKeyAssignInfo* map = nullptr;  // the map shown
  CKeyEditBox box;
};

namespace {

SPage05Work* KeyAssignPagePageOf(CSettingWork* work) { return dynamic_cast<SPage05Work*>(work->CurrentPage()); }

// The row's data is the raw address of a map entry. Rows that are not rewritten keep their
// pointers while others are added or removed, so the page relies on entries staying at their
// address.
const KeyAssignEntry* EntryOf(Dialog& page, int row) {
  return reinterpret_cast<const KeyAssignEntry*>(page.Item(kKeyAssignPageList).List().Data(row));
}

// Splits the 64-bit command mask into low and high halves: a mask with only bit 33 set is passed
// as 0 and 2.
const char16_t* CommandName(u64 mask) { return GetKeyCommandName(static_cast<u32>(mask), static_cast<u32>(mask >> 32)); }

std::u16string KeyName(const KeyAssignKey& key) {
  std::u16string name;
  GetKeyDisplayName(&name, &key);
  return name;
}

// A row shows its command's name only when it is the command's first row.
void WriteRow(ListPart& list, int row, const KeyAssignEntry* entry) {
  // Looking at one row above is enough because a command's entries are expected to stand together
  // in map order. Rows A/K1, A/K2, B/K3 show "A", blank and "B"; row 0 has nothing above it and
  // shows its name.
  const KeyAssignEntry* above = row > 0 ? reinterpret_cast<const KeyAssignEntry*>(list.Data(row - 1)) : nullptr;
  list.SetCell(row, 0, above && above->mask == entry->mask ? u"" : CommandName(entry->mask));
  list.SetCell(row, 1, KeyName(entry->key));
}

void SetRowEntry(ListPart& list, int row, const KeyAssignEntry* entry) {
  // The list keeps the entry as the row's data: the rows mirror the map in its order.
  list.Delete(row);
  list.Insert(row, u"", reinterpret_cast<intptr_t>(entry));
  WriteRow(list, row, entry);
}

bool FillList(Dialog& page, CKeyAssignInfo* map) {
  ListPart& list = page.Item(kKeyAssignPageList).List();
  list.Clear();
  if (!map) return true;
  int row = 0;
  // FindFirst(0) starts a walk over the map's entries. FindNext takes no argument, so the map
  // itself remembers the position, and the loop body must not start another search on it.
  for (const KeyAssignEntry* e = map->FindFirst(0); e; e = map->FindNext(), ++row) {
    if (list.Insert(row, u"", reinterpret_cast<intptr_t>(e)) != row) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return false;
    }
    WriteRow(list, row, e);
  }
  return true;
}

// 1157 names the command the captured key is bound to in the shown map;
// "割り当て" stays possible only for a key that is free.
void RefreshBoundTo(Dialog& page, SPage05Work* p) {
  // The button is first set by whether the box has text and then switched off again if the key is
  // bound or is a placeholder. Only a captured key for which FindCommand gives 0 leaves it
  // enabled.
  const bool typed = !page.Item(kKeyBox).Text().empty();
  page.Item(kAssign).Enable(typed);
  const KeyAssignKey& key = p->box.GetKey();
  const u64 bound = p->map && !key.IsPlaceholder() ? p->map->FindCommand(&key) : 0;
  page.Item(kBoundTo).SetText(CommandName(bound));
  if (bound != 0 || key.IsPlaceholder()) page.Item(kAssign).Enable(false);
}

// Brings the controls around the list in line with the given row, where -1 means no selection. A
// row past the end is logged and treated as -1, so that EntryOf is not called for it.
void OnRowSelected(Dialog& page, int row) {
  ListPart& list = page.Item(kKeyAssignPageList).List();
  if (row >= list.Count()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    row = -1;
  }
  if (row >= 0) {
    const KeyAssignEntry* e = EntryOf(page, row);
    page.Item(kDescription).SetText(GetKeyCommandDescription(static_cast<u32>(e->mask), static_cast<u32>(e->mask >> 32)));
    // A placeholder row stands for a command without a key, so it has nothing to delete.
    page.Item(kDelete).Enable(!e->key.IsPlaceholder());
  } else {
    page.Item(kDescription).SetText(u"");
  }
  page.Item(kBoundTo).SetText(u"");
  page.Item(kAssign).Enable(false);
  // Empties the capture as well as the visible text, so that a key typed for the previous row
  // cannot be assigned to the new one.
  const KeyAssignKey none;
  CKeyEditBox::SendSetKey(&page, kKeyBox, &none);
  page.Item(kKeyBox).SetText(u"");
  EnableItems(page, {kKeyBox, kKeyLabel}, row >= 0);
  if (row < 0) EnableItems(page, {kAssign, kDelete}, false);
}

// Selects a row and runs the selection's steps once, also when it was selected already.
void SelectRow(Dialog& page, int row) {
  // Selecting the current row again brings no change notice, so the steps are run directly.
  // Otherwise a successful SelectItem is counted on to reach OnRowSelected through ItemChanged,
  // and a failed one falls back to the direct call.
  if (page.Item(kKeyAssignPageList).List().Selection() == row || !page.SelectItem(kKeyAssignPageList, row)) OnRowSelected(page, row);
}

bool Assign(Dialog& page, SPage05Work* p) {
  ListPart& list = page.Item(kKeyAssignPageList).List();
  const int row = list.Selection();
  const KeyAssignEntry* selected = row >= 0 ? EntryOf(page, row) : nullptr;
  if (!selected || !p->map) return TraceLog(LW_HERE, kTraceError, u"error"), false;
  // Both facts are copied now because RemoveCommand below can drop the entry that selected points
  // to.
  const u64 mask = selected->mask;
  const bool hadKey = !selected->key.IsPlaceholder();
  // A command without a key is held in the map by a placeholder entry. It has to go before the
  // real key is added, or the command would have both.
  if (!hadKey) {
    p->map->RemoveCommand(mask);
    if (p->map->FindFirst(mask)) return TraceLog(LW_HERE, kTraceError, u"error"), false;
  }
  const KeyAssignKey key = p->box.GetKey();
  const KeyAssignEntry* added = p->map->Add(mask, &key);
  if (!added) return TraceLog(LW_HERE, kTraceError, u"error"), false;
  // The map decides where the new entry goes. When a row is to be inserted the list is still one
  // short of the map, so an index equal to Count() is valid and means appending.
  const i32 at = p->map->IndexOf(added);
  if (at < 0 || at > list.Count()) return TraceLog(LW_HERE, kTraceError, u"error"), false;
  if (!hadKey) {
    SetRowEntry(list, row, added);
  } else {
    list.Insert(at, u"", reinterpret_cast<intptr_t>(added));
    WriteRow(list, at, added);
    // The row after it may have been the command's first.
    if (at + 1 < list.Count()) WriteRow(list, at + 1, EntryOf(page, at + 1));
  }
  page.Item(kAssign).Enable(false);
  page.Item(kDelete).Enable(true);
  // The key is now found in the map, so this shows the command as its owner and keeps the assign
  // button off.
  RefreshBoundTo(page, p);
  return true;
}

bool Delete(Dialog& page, SPage05Work* p) {
  ListPart& list = page.Item(kKeyAssignPageList).List();
  int row = list.Selection();
  const KeyAssignEntry* selected = row >= 0 ? EntryOf(page, row) : nullptr;
  if (!selected || !p->map || selected->key.IsPlaceholder()) return TraceLog(LW_HERE, kTraceError, u"error"), false;
  // Mask and key are copied because the entry behind selected is gone once RemoveKey succeeds,
  // while both are still needed.
  const u64 mask = selected->mask;
  const KeyAssignKey key = selected->key;
  if (!p->map->RemoveKey(&key)) return TraceLog(LW_HERE, kTraceError, u"error"), false;
  // An entry still found for the mask means the command has other keys, so its row can simply go.
  if (const KeyAssignEntry* first = p->map->FindFirst(mask)) {
    list.Delete(row);
    // Deleting the last of 10 rows leaves 9, so row 9 becomes 8; elsewhere the index stays and now
    // names the following row.
    row = std::min(row, list.Count() - 1);
    // The command's name moves onto its first remaining row.
    if (EntryOf(page, row) == first) WriteRow(list, row, first);
  } else {
    // The command stays listed without a key.
    const KeyAssignKey none;
    const KeyAssignEntry* placeholder = p->map->Add(mask, &none);
    if (!placeholder) return TraceLog(LW_HERE, kTraceError, u"error"), false;
    SetRowEntry(list, row, placeholder);
  }
  SelectRow(page, row);
  return true;
}

// The devices a page kind's map holds.
void KindDevices(u32 kind, u32* first, u32* end) {
  *first = kind == kKeyEditModeKeyboard ? kKeyDeviceKeyboard : kind == kKeyEditModeDirectInput ? 1 : kKeyDeviceFirstXInput;
  *end = kind == kKeyEditModeKeyboard ? 1 : kind == kKeyEditModeDirectInput ? 2 : kKeyDeviceLastXInput + 1;
}

void ResetShownMap(Dialog& page, CSettingWork* work, SPage05Work* p) {
  Host* host = page.GetHost();
  // The second button, No, is the default, so pressing Enter by reflex does not wipe the bindings.
  const u32 type = box::YesNo | box::IconQuestion | box::DefButton2;
  const int answer = host ? host->ShowMessageBox(&page, u"キー設定をデフォルトに戻します。よろしいですか？", u"キー設定", type)
                          : UnattendedAnswer(type);
  if (answer != box::IdYes || !p->map) return;
  // Only the defaults of the shown device: the other maps keep their own keys,
  // and OK joins them without a key bound twice.
  CKeyAssignInfo defaults;
  ResetKeyAssignDefaults(&defaults);
  u32 first, end;
  KindDevices(p->kind, &first, &end);
  if (p->kind == kKeyEditModeDirectInput) {
    // DirectInput devices count from 1 and the pad index from 0. The range excludes its end, so
    // pad index 3 gives first = 4 and end = 5, which is that one pad.
    first += static_cast<u32>(std::max(0, p->box.GetPadIndex()));
    end = first + 1;
  }
  CopyKeyAssignByDevice(p->map, &defaults, first, end);
  // The copy changes the map's entries, so the rows are rebuilt from scratch instead of patched,
  // and the selection is cleared with them.
  FillList(page, p->map);
  OnRowSelected(page, -1);
  work->SetChanged();
}

intptr_t KeyAssignPageInit(Dialog& page, CSettingWork* work, const Msg& m) {
  auto* p = new SPage05Work;
  work->SetCurrentPage(p);
  const auto* row = reinterpret_cast<const SettingPageRow*>(m.param);
  // The table row that opened the page carries the kind; without a row the page falls back to the
  // keyboard.
  p->kind = row ? static_cast<u32>(row->parameter) : kKeyEditModeKeyboard;
  p->box.SetMode(p->kind, 0);
  switch (p->kind) {
    case kKeyEditModeKeyboard: p->map = &work->keyMaps[0]; break;
    case kKeyEditModeDirectInput: p->map = &work->keyMaps[1]; break;
    case kKeyEditModeXInput: p->map = &work->keyMaps[kXInputMap]; break;
    default: TraceLog(LW_HERE, kTraceError, u"error"); break;
  }
  // The notice alone appears when another controller type is in use; unlike the DirectInput
  // vibration page, the bindings can still be edited.
  if ((p->kind == kKeyEditModeDirectInput || p->kind == kKeyEditModeXInput) && work->values.pad.padType != p->kind)
    ShowItems(page, {kNoticeIcon, kNoticeText}, true);
  p->HookItems(page, work, {kKeyAssignPagePadList, kKeyAssignPageList, kKeyLabel, kKeyBox, kAssign, 1325, kBoundTo, kDelete});
  if (p->kind == kKeyEditModeDirectInput) {
    // Filled without the "なし" entry, so index 0 is the first pad and agrees with keyMaps[1],
    // chosen above.
    FillPadDeviceList(page.Item(kKeyAssignPagePadList).Combo(), work, false);
    page.Item(kKeyAssignPagePadList).Combo().Select(0);
    p->box.Attach(&page, kKeyBox, 0, work->pads);
  } else {
    p->box.Attach(&page, kKeyBox, 0, nullptr);
    page.Item(kKeyAssignPagePadList).Show(false);
  }
  p->box.SetMode(p->kind, 0);
  ListPart& list = page.Item(kKeyAssignPageList).List();
  list.AddColumn(u"操作/機能", 150);
  list.AddColumn(u"キー", 150);
  // A list that could not be filled would not mirror the map, so Init reports failure.
  if (!FillList(page, p->map)) return 0;
  EnableItems(page, {kAssign, kDelete, kKeyBox, kKeyLabel}, false);
  page.Item(kBoundTo).SetText(u"");
  page.Item(kDescription).SetText(u"");
  return 1;
}

intptr_t KeyAssignPageCommand(Dialog& page, CSettingWork* work, SPage05Work* p, const Msg& m) {
  switch (m.id) {
    case kKeyBox:
      if (m.code == cmd::Change) RefreshBoundTo(page, p);
      return 1;
    case kAssign:
      if (m.code == cmd::Clicked && Assign(page, p)) work->SetChanged();
      return 1;
    case kDelete:
      if (m.code == cmd::Clicked && Delete(page, p)) work->SetChanged();
      return 1;
    case kKeyAssignPagePadList: {
      if (m.code != cmd::SelChange || p->kind != kKeyEditModeDirectInput) return 0;
      const int sel = page.Item(kKeyAssignPagePadList).Combo().Selection();
      if (sel < 0 || sel >= static_cast<int>(kSettingPadSlots)) return 1;
      // Map and key box must switch to the same pad together, since the reset takes its device
      // from the box. Selection 4 shows keyMaps[5]. The list is then refilled and its selection
      // dropped, as the old rows belonged to another map.
      p->map = &work->keyMaps[1 + sel];
      p->box.SetMode(kKeyEditModeDirectInput, sel);
      FillList(page, p->map);
      OnRowSelected(page, -1);
      return 1;
    }
    case kResetKeys:
      if (m.code == cmd::Clicked) ResetShownMap(page, work, p);
      return 1;
    default:
      return 0;
  }
}

intptr_t KeyAssignPageNotify(Dialog& page, const Msg& m) {
  if (m.id != kKeyAssignPageList) return 0;
  if (m.code == notify::ItemChanged) {
    OnRowSelected(page, static_cast<const ListNotice*>(m.ptr)->row);
    return 1;
  }
  if (m.code == notify::DblClick) {
    page.SetFocus(kKeyBox);
    return 1;
  }
  if (m.code == notify::CustomDraw) {
    auto* n = static_cast<ListDrawNotice*>(m.ptr);
    const u32 window = colour::Window & 0xFFFFFF, text = colour::Text & 0xFFFFFF;
    const KeyAssignEntry* e = EntryOf(page, n->row);
    n->backColour = window;
    // Only the key column of a command without a key gets the special colour; other cells use the
    // normal text colour. The results are written into the notice itself, where the list picks
    // them up.
    n->textColour = n->sub == 1 && e && e->key.IsPlaceholder() ? UnsetKeyTextColour(window, text) : text;
    return 1;
  }
  return 0;
}

}  // namespace

intptr_t KeyAssignPageProc(Dialog& page, const Msg& m) {
  CSettingWork* work = SettingWorkOf(page);
  if (!work) return 0;
  if (m.kind == MsgKind::Init) return KeyAssignPageInit(page, work, m);
  SPage05Work* p = KeyAssignPagePageOf(work);
  if (!p) return 0;
  switch (m.kind) {
    case MsgKind::Command:
      return KeyAssignPageCommand(page, work, p, m);
    case MsgKind::Notify:
      return KeyAssignPageNotify(page, m);
    case MsgKind::Timer:
      return p->box.OnTimer(m) ? 1 : 0;
    case MsgKind::Destroy:
      // Detach comes first because the box is a member of the page state that the next call takes
      // away from work.
      p->box.Detach();
      work->SetCurrentPage(nullptr);
      return 0;
    default:
      return 0;
  }
}

// One template serves all three kinds: Init hides the pad list unless the page is for DirectInput,
// and shows the notice when it applies.
const DialogTemplate& KeyAssignPageTemplate() {
  static const DialogTemplate t = MakePageTemplate(
      kKeyAssignPageTemplateId, u"キーボード",
      {
          {1180, CtlKind::Combo, u"", {4, 4, 200, 16}, ctl::TabStop},
          {1117, CtlKind::ListView, u"", {4, 20, 283, 128}, ctl::TabStop},
          {-1, CtlKind::GroupBox, u"操作/機能の説明", {4, 130, 283, 166}, 0},
          {1119, CtlKind::Static, u"説明", {10, 140, 280, 164}, 0},
          {1395, CtlKind::Icon, u"", {4, 170, 20, 184}, ctl::Hidden},
          {1394, CtlKind::Static, u"このゲームコントローラは無効になっています。", {22, 172, 224, 182}, ctl::Hidden},
          {1154, CtlKind::Button, u"削除(&D)", {228, 170, 283, 184}, ctl::TabStop},
          {1158, CtlKind::Static, u"キー(&K) :", {4, 190, 60, 200}, 0},
          // The key box keeps Tab, Enter and Esc: they are keys to capture too.
          {1153, CtlKind::Edit, u"", {62, 188, 224, 202}, ctl::TabStop | ctl::WantAllKeys},
          {1120, CtlKind::Button, u"割り当て(&A)", {228, 188, 283, 202}, ctl::TabStop},
          {1325, CtlKind::Static, u"割り当て済み操作/機能 :", {4, 206, 110, 216}, 0},
          {1157, CtlKind::Static, u"xxx", {112, 206, 283, 216}, 0},
      });
  return t;
}
