// The key-assignment page as a player uses it: a row chosen, the key box
// given the focus by a double click, a key pressed, "割り当て" or "削除";
// what the page shows at each step, what OK keeps, and that the game's input
// state then fires the command from the captured key. The pad kinds of the
// page, which no row lists, are opened on their own over fake pads.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Common/GameRes/GameRes.h"
#include "Common/SystemOption/SettingListPropProc/ControllerPages.h"
#include "Common/SystemOption/SettingListPropProc/KeyEditBox.h"
#include "Common/SystemOption/SettingListPropProc/PageConversions.h"
#include "Common/SystemOption/SettingListPropProc/PageDialogFixture.h"
#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"
#include "Lib/app/InputPlus.h"
#include "Lib/dx/JoyStick.h"
#include "platform/pads/Joystick.h"
#include "platform/pads/XPad.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Painter.h"

namespace {

using namespace pagetest;

constexpr int kKeyAssignPagePage = kKeyAssignPageTemplateId;
constexpr int kKeyAssignPageList = 1117, kBox = 1153, kAssign = 1120, kDelete = 1154, kBoundTo = 1157, kPadList = 1180;

// The keyboard map as the page lists it: one row per entry, in map order.
std::vector<KeyAssignEntry> KeyboardRows() {
  static CKeyAssignInfo maps[kSettingKeyMaps];
  EXPECT_TRUE(SplitKeyAssign(maps, &g_KeyAssignInfo));
  std::vector<KeyAssignEntry> rows;
  for (const KeyAssignEntry* e = maps[0].FindFirst(0); e; e = maps[0].FindNext()) rows.push_back(*e);
  return rows;
}

int FirstRowOf(const std::vector<KeyAssignEntry>& rows, u64 mask) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].mask == mask) return static_cast<int>(i);
  return -1;
}

// A command with exactly one keyboard key, and its row.
int RowOfALoneKey(const std::vector<KeyAssignEntry>& rows) {
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto n = std::count_if(rows.begin(), rows.end(), [&](const KeyAssignEntry& e) { return e.mask == rows[i].mask; });
    if (n == 1 && !rows[i].key.IsPlaceholder()) return static_cast<int>(i);
  }
  return -1;
}

bool Bound(const std::vector<KeyAssignEntry>& rows, u32 vk) {
  return std::any_of(rows.begin(), rows.end(), [vk](const KeyAssignEntry& e) {
    return !e.key.IsPlaceholder() && e.key.code == MakeKeyCode(kKeyDeviceKeyboard, vk);
  });
}

u32 FreeLetter(const std::vector<KeyAssignEntry>& rows) {
  for (u32 vk = 'A'; vk <= 'Z'; ++vk)
    if (!Bound(rows, vk)) return vk;
  return 0;
}

const char16_t* Name(u64 mask) { return GetKeyCommandName(static_cast<u32>(mask), static_cast<u32>(mask >> 32)); }

// What the page showed before a turn of the dialog's loop.
struct KeyPageState {
  bool open = false;
  std::u16string box, boundTo;
  bool assignEnabled = false, deleteEnabled = false, boxFocused = false;
  int selection = -1;
  std::vector<std::u16string> commands, keys;
  std::vector<u32> keyColours;  // as the list's custom draw colours the key column
};

KeyPageState StateOf(Dialog& top) {
  KeyPageState s;
  Dialog* page = nullptr;
  for (Dialog* c : top.Children())
    if (c->ResourceId() == kKeyAssignPagePage) page = c;
  if (!page) return s;
  s.open = true;
  s.box = page->Item(kBox).Text();
  s.boundTo = page->Item(kBoundTo).Text();
  s.assignEnabled = page->Item(kAssign).Enabled();
  s.deleteEnabled = page->Item(kDelete).Enabled();
  s.boxFocused = top.Focus() == &page->Item(kBox);
  const ListPart& list = page->Item(kKeyAssignPageList).List();
  s.selection = list.Selection();
  for (int r = 0; r < list.Count(); ++r) {
    s.commands.push_back(list.Cell(r, 0));
    s.keys.push_back(list.Cell(r, 1));
    ListDrawNotice n{r, 1, 0, 0, false};
    Msg m{MsgKind::Notify, kKeyAssignPageList, notify::CustomDraw};
    m.ptr = &n;
    page->Send(m);
    s.keyColours.push_back(n.textColour);
  }
  return s;
}

class KeyPage : public PageDialog {
 protected:
  void SetUp() override {
    PageDialog::SetUp();
    rows = KeyboardRows();
    observe = [this](Dialog& top) {
      if (top.ResourceId() == kDlg) states.push_back(StateOf(top));
    };
    host.Select(kSettingsTreeId, kItemKeyboard, kDlg);
  }
  // The state right after the last action scripted so far.
  size_t Mark() const { return host.PendingActions(); }
  // Picks a row and gives the key box the focus, as a double click does.
  void Pick(int row) { host.DoubleCell(kKeyAssignPageList, row, 0, kKeyAssignPagePage); }

  std::vector<KeyAssignEntry> rows;
  std::vector<KeyPageState> states;
};

TEST_F(KeyPage, AFreeKeyIsCapturedAssignedAndFiresItsCommand) {
  const u64 decide = 0x80;
  const int row = FirstRowOf(rows, decide);
  const u32 letter = FreeLetter(rows);
  ASSERT_GE(row, 0);
  ASSERT_NE(letter, 0u);
  Pick(row);
  const size_t picked = Mark();
  host.Key(letter, 0, kKeyAssignPagePage);
  const size_t pressed = Mark();
  host.Click(kAssign, kKeyAssignPagePage);
  const size_t assigned = Mark();
  host.Click(answer::Ok, kDlg);
  ASSERT_TRUE(Run());
  EXPECT_EQ(host.PendingActions(), 0u);
  ASSERT_GT(states.size(), assigned);

  EXPECT_TRUE(states[picked].boxFocused);
  EXPECT_EQ(states[picked].selection, row);
  EXPECT_FALSE(states[picked].assignEnabled);
  const std::u16string letterName(1, static_cast<char16_t>(letter));
  EXPECT_EQ(states[pressed].box, letterName);
  EXPECT_EQ(states[pressed].boundTo, u"なし");
  EXPECT_TRUE(states[pressed].assignEnabled);
  // The new key joins the command's rows; the name stays on its first row.
  const KeyPageState& after = states[assigned];
  EXPECT_FALSE(after.assignEnabled);
  EXPECT_TRUE(after.deleteEnabled);
  EXPECT_EQ(after.boundTo, Name(decide));
  EXPECT_EQ(after.keys.size(), rows.size() + 1);
  const auto at = std::find(after.keys.begin(), after.keys.end(), letterName);
  ASSERT_NE(at, after.keys.end());
  const size_t i = static_cast<size_t>(at - after.keys.begin());
  EXPECT_EQ(after.commands[static_cast<size_t>(row)], Name(decide));
  for (size_t r = static_cast<size_t>(row) + 1; r <= i; ++r) EXPECT_EQ(after.commands[r], u"") << r;

  // Kept by OK in the program's map and in the file.
  KeyAssignKey key;
  key.code = MakeKeyCode(kKeyDeviceKeyboard, letter);
  EXPECT_EQ(g_KeyAssignInfo.FindCommand(&key), decide);
  FileContents f;
  ReadBack(&f);
  EXPECT_EQ(f.keys.FindCommand(&key), decide);

  // The game's input state got it too: the letter now decides.
  g_InputPlus.OnKeyDown(letter, 0);
  g_InputPlus.Update(false, false, 16, false, false);
  EXPECT_TRUE(g_InputPlus.IsActionPressed(static_cast<u32>(decide), 0));
  g_InputPlus.Update(false, false, 16, false, false);
}

TEST_F(KeyPage, ABoundKeyNamesItsCommandAndCannotBeAssigned) {
  // A key of some command, pressed on another command's row.
  size_t bound = 0;
  while (bound < rows.size() && rows[bound].key.IsPlaceholder()) ++bound;
  ASSERT_LT(bound, rows.size());
  const u64 owner = rows[bound].mask;
  const int other = static_cast<int>(std::find_if(rows.begin(), rows.end(),
                                                  [owner](const KeyAssignEntry& e) { return e.mask != owner; }) -
                                     rows.begin());
  ASSERT_LT(static_cast<size_t>(other), rows.size());
  Pick(other);
  host.Key(KeyCodeKey(rows[bound].key.code), 0, kKeyAssignPagePage);
  const size_t pressed = Mark();
  host.Click(kAssign, kKeyAssignPagePage);  // disabled: nothing happens
  const size_t clicked = Mark();
  host.Click(answer::Cancel, kDlg);
  EXPECT_FALSE(Run());
  ASSERT_GT(states.size(), clicked);
  EXPECT_FALSE(states[pressed].box.empty());
  EXPECT_EQ(states[pressed].boundTo, Name(owner));
  EXPECT_FALSE(states[pressed].assignEnabled);
  EXPECT_EQ(states[clicked].keys.size(), rows.size());
}

TEST_F(KeyPage, AnUnnamedKeyOrARepeatCapturesNothing) {
  const u32 letter = FreeLetter(rows);
  Pick(0);
  host.Key(0x5B, 0, kKeyAssignPagePage);  // the Windows key has no name
  const size_t unnamed = Mark();
  host.Key(letter, mod::Repeat, kKeyAssignPagePage);
  const size_t repeated = Mark();
  host.Click(answer::Cancel, kDlg);
  EXPECT_FALSE(Run());
  ASSERT_GT(states.size(), repeated);
  for (size_t at : {unnamed, repeated}) {
    EXPECT_EQ(states[at].box, u"") << at;
    EXPECT_FALSE(states[at].assignEnabled) << at;
    EXPECT_TRUE(states[at].boxFocused) << at;
  }
}

TEST_F(KeyPage, DeletingACommandsLastKeyLeavesAGreyUnsetRow) {
  const int row = RowOfALoneKey(rows);
  ASSERT_GE(row, 0);
  const u64 mask = rows[static_cast<size_t>(row)].mask;
  host.Cell(kKeyAssignPageList, row, 1, kKeyAssignPagePage);
  const size_t picked = Mark();
  host.Click(kDelete, kKeyAssignPagePage);
  const size_t deleted = Mark();
  host.Click(answer::Ok, kDlg);
  ASSERT_TRUE(Run());
  ASSERT_GT(states.size(), deleted);
  EXPECT_TRUE(states[picked].deleteEnabled);
  const KeyPageState& after = states[deleted];
  const size_t r = static_cast<size_t>(row);
  ASSERT_EQ(after.keys.size(), rows.size());
  EXPECT_EQ(after.commands[r], Name(mask));
  EXPECT_EQ(after.keys[r], u"<未設定>");
  EXPECT_EQ(after.selection, row);
  EXPECT_FALSE(after.deleteEnabled);
  const u32 window = colour::Window & 0xFFFFFF, text = colour::Text & 0xFFFFFF;
  EXPECT_EQ(after.keyColours[r], UnsetKeyTextColour(window, text));
  EXPECT_NE(after.keyColours[r], text);
  EXPECT_EQ(after.keyColours[r == 0 ? 1 : 0], text);
  // OK keeps the command without a keyboard key.
  bool keyboardKey = false;
  for (const KeyAssignEntry& e : g_KeyAssignInfo.Entries())
    keyboardKey |= e.mask == mask && !e.key.IsPlaceholder() && KeyCodeDevice(e.key.code) == kKeyDeviceKeyboard;
  EXPECT_FALSE(keyboardKey);
}

TEST_F(KeyPage, AssigningToAnUnsetRowReplacesItInPlace) {
  const int row = RowOfALoneKey(rows);
  ASSERT_GE(row, 0);
  const u32 letter = FreeLetter(rows);
  host.Cell(kKeyAssignPageList, row, 1, kKeyAssignPagePage).Click(kDelete, kKeyAssignPagePage);
  Pick(row);
  host.Key(letter, 0, kKeyAssignPagePage).Click(kAssign, kKeyAssignPagePage);
  const size_t assigned = Mark();
  host.Click(answer::Cancel, kDlg);
  EXPECT_FALSE(Run());
  ASSERT_GT(states.size(), assigned);
  const KeyPageState& after = states[assigned];
  ASSERT_EQ(after.keys.size(), rows.size());
  EXPECT_EQ(after.keys[static_cast<size_t>(row)], std::u16string(1, static_cast<char16_t>(letter)));
  EXPECT_EQ(after.commands[static_cast<size_t>(row)], Name(rows[static_cast<size_t>(row)].mask));
  // Cancel: the program's map is as it was.
  EXPECT_EQ(KeyboardRows().size(), rows.size());
}

// The pad kinds: the page opened by itself with the kind as its row's word.
class PadKeyPage : public LonePage {
 protected:
  void SetUp() override {
    LonePage::SetUp();
    ASSERT_TRUE(work.pads[1].Attach(second, false, false));
    plat::pads::SetXPadSource(&xpad);
  }
  void TearDown() override {
    LonePage::TearDown();
    plat::pads::SetXPadSource(nullptr);
    for (CJoyStick& p : work.pads) p.Close();
  }
  Dialog* OpenKind(u32 kind, u32 padType) {
    g_SystemInf.SetPadType(static_cast<u8>(padType));
    if (!SplitKeyAssign(work.keyMaps, &g_KeyAssignInfo)) return nullptr;
    return Open(kKeyAssignPagePage, KeyAssignPageProc, kind);
  }
  // Picks row 0, gives the box the focus and lets the pad timer run once.
  std::u16string CaptureOnRow0() {
    page->DoubleClickCell(kKeyAssignPageList, 0, 0);
    host.Advance(kKeyEditTimerMs);
    return page->Item(kBox).Text();
  }
  std::shared_ptr<plat::pads::FakeJoystick> second = std::make_shared<plat::pads::FakeJoystick>(u"second");
  plat::pads::FakeXPad xpad;
};

TEST_F(PadKeyPage, TheDirectInputKindListsThePadsAndCapturesTheChosenPadsButtons) {
  ASSERT_NE(OpenKind(kKeyEditModeDirectInput, 1), nullptr);
  ComboPart& pads = page->Item(kPadList).Combo();
  ASSERT_EQ(pads.Count(), static_cast<int>(kSettingPadSlots));
  EXPECT_EQ(pads.ItemText(0), u"ゲームコントローラ 1");
  EXPECT_EQ(pads.ItemText(1), u"ゲームコントローラ 2 - second");
  EXPECT_FALSE(page->Item(kNoticeText).Visible());
  plat::pads::JoyState pressed;
  pressed.buttons[5] = 0x80;
  second->SetState(pressed);
  // The first pad is watched: the second pad's button is not its key.
  EXPECT_EQ(CaptureOnRow0(), u"");
  ASSERT_TRUE(page->SelectItem(kPadList, 1));
  EXPECT_EQ(CaptureOnRow0(), u"ボタン 6");
  ASSERT_TRUE(page->Click(kAssign));
  KeyAssignKey key;
  key.code = MakeKeyCode(2, 32 + 5);
  EXPECT_NE(work.keyMaps[2].FindCommand(&key), 0u);
  EXPECT_EQ(work.keyMaps[1].FindCommand(&key), 0u);
  EXPECT_TRUE(work.changed);
}

TEST_F(PadKeyPage, TheXInputKindCapturesPadButtonsAndShowsTheNoticeForAnotherType) {
  ASSERT_NE(OpenKind(kKeyEditModeXInput, 1), nullptr);
  EXPECT_FALSE(page->Item(kPadList).Visible());
  EXPECT_TRUE(page->Item(kNoticeText).Visible());
  // A keyboard key is no key of this page.
  page->DoubleClickCell(kKeyAssignPageList, 0, 0);
  page->Key('A');
  EXPECT_EQ(page->Item(kBox).Text(), u"");
  xpad.Hold(plat::pads::xbutton::B);
  EXPECT_EQ(CaptureOnRow0(), u"B");
}

}  // namespace
