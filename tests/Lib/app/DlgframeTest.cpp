/*
 * Runs CDlgframe dialogs on a headless host and checks message routing, saved window placement and
 * the RegKey store beneath it. The fixture registers a small template, installs the host and
 * points LANTERNWAKE_INSTALL at an ini file in a temporary folder, which must be done before a
 * test opens a key. Input is queued on the host and consumed while a dialog runs. Placement is
 * written under a key and read back, with the position corrected so that part of the window stays
 * reachable.
 */
#include "Lib/app/Dlgframe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "lwfixture/lib/TempDir.h"
#include "platform/base/Keyboard.h"
#include "platform/base/Text.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/Screen.h"

#include <sys/stat.h>

namespace {

using namespace plat::ui;

// Logs its callbacks in order, so one comparison checks both what was called and when. The
// cancellable flag is the answer given when the dialog asks whether it may be cancelled.
class Frame : public CDlgframe {
 public:
  bool cancellable = true;
  std::vector<std::string> calls;

 protected:
  void OnInitDialog(Dialog&) override { calls.push_back("init"); }
  void OnDestroy(Dialog&) override { calls.push_back("destroy"); }
  bool CanCancel(Dialog&) override { return cancellable; }
  intptr_t OnCommand(Dialog&, Control* c, int id, int) override {
    // The mark for a missing control means that a plain "command 50" also proves the control was
    // passed along.
    calls.push_back("command " + std::to_string(id) + (c ? "" : " (none)"));
    return 1;
  }
};

class DlgframeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("LANTERNWAKE_INSTALL", plat::Utf16ToUtf8(dir_ / u"install.ini").c_str(), 1);
    DialogTemplate t;
    t.resourceId = 900;
    t.du = {200, 100};
    t.rows = {{1, CtlKind::Button, u"OK", {100, 80, 140, 94}, ctl::Default},
              {2, CtlKind::Button, u"Cancel", {150, 80, 196, 94}, 0},
              {50, CtlKind::Button, u"other", {4, 80, 50, 94}, 0}};
    RegisterTemplate(t);
    SetCurrentHost(&host_);
  }
  void TearDown() override {
    // The current host points at a member of this fixture, so it has to be cleared before that
    // member is destroyed.
    SetCurrentHost(nullptr);
    unsetenv("LANTERNWAKE_INSTALL");
  }
  lwfix::TempDir dir_;
  HeadlessHost host_;
};

TEST_F(DlgframeTest, RoutesMessagesAndCancelNeedsCanCancel) {
  Frame f;
  f.cancellable = false;
  // The input is queued first because Show returns only when the dialog has ended. OK closes the
  // dialog without passing through OnCommand, hence no "command 1" in the log.
  host_.Key(plat::vk::kEscape).Click(50).Click(1);
  EXPECT_EQ(f.Show(900, nullptr), 0);
  EXPECT_EQ(f.calls, (std::vector<std::string>{"init", "command 50", "destroy"}));
  EXPECT_EQ(host_.PendingActions(), 0u);  // Esc did not end it; OK did
  // No template is registered under this number, so no dialog runs.
  EXPECT_EQ(f.Show(12345, nullptr), -1);
}

TEST_F(DlgframeTest, PlacementIsSavedAndRestoredInsideTheWorkArea) {
  const Rect work = DesktopWorkArea();  // 1280 x 720 without a window system
  Dialog* d = host_.OpenModeless(*FindTemplate(900), nullptr);
  Frame f;
  struct Case {
    Rect saved;
    bool maximised;
    // Expected corner after restoring. At least 64 pixels stay on the work area: with a right edge
    // of 1280 the far right case gives 1216, and a 300 wide window lost on the left is placed at
    // left - 300 + 64. The top does not go above 0.
    Point at;
  } cases[] = {
      {{100, 50, 400, 250}, false, {100, 50}},
      {{5000, 50, 5300, 250}, false, {work.right - 64, 50}},  // far right: pulled back
      {{-1000, -30, -700, 170}, false, {work.left - 300 + 64, 0}},  // left and above the screen
      {{100, 800, 400, 1000}, true, {100, work.bottom - 64}},
  };
  for (const Case& c : cases) {
    d->SetWindowRect(c.saved);
    d->SetMaximised(c.maximised);
    // f did not open this dialog itself, so Init is handed to it directly before its placement is
    // used.
    f.DialogProc(*d, Msg{MsgKind::Init});
    ASSERT_EQ(f.SavePlacement(d, u"Software\\vendrasol\\lanternwake\\test"), 0);
    // Another rectangle and state are set in between, so the values checked below must come from
    // the store.
    d->SetWindowRect({0, 0, 300, 200});
    d->SetMaximised(false);
    ASSERT_EQ(f.RestorePlacement(d, u"Software\\vendrasol\\lanternwake\\test"), 0);
    EXPECT_EQ((Point{d->WindowRect().left, d->WindowRect().top}), c.at) << c.saved.left;
    EXPECT_EQ(d->WindowRect().Width(), 300);
    EXPECT_EQ(d->Maximised(), c.maximised);
  }
  // No stored placement: the current rectangle, kept on the screen.
  d->SetWindowRect({10, -5, 310, 195});
  f.RestorePlacement(d, u"Software\\none");
  EXPECT_EQ(d->WindowRect().top, 0);
}

// A stored position shorter than its 16 bytes (written by hand, or by an
// older build) is not read: the dialog stays where it was, not at a
// rectangle made of stale bytes.
TEST_F(DlgframeTest, AShortStoredPlacementIsRefused) {
  Dialog* d = host_.OpenModeless(*FindTemplate(900), nullptr);
  Frame f;
  const char16_t* subkey = u"Software\\vendrasol\\lanternwake\\short";
  for (u32 size : {0u, 4u, 8u, 15u}) {
    RegKey key;
    ASSERT_EQ(key.Open(kCurrentUserRoot, subkey, true), 0u);
    const u8 bytes[16] = {0x10, 0, 0, 0, 0x20, 0, 0, 0, 0x30, 0x01, 0, 0, 0x40, 0x01, 0, 0};
    ASSERT_EQ(key.WriteBinary(u"WindowPosition", bytes, size), 0u);
    u8 out[16];
    // The fill pattern shows that a refused read writes nothing into the caller's buffer.
    std::fill(std::begin(out), std::end(out), 0xEE);
    // 13 is the Win32 code for invalid data.
    EXPECT_EQ(key.ReadBinary(u"WindowPosition", out, 16), 13u) << size;
    EXPECT_TRUE(std::all_of(std::begin(out), std::end(out), [](u8 b) { return b == 0xEE; })) << size;
    d->SetWindowRect({200, 100, 500, 300});
    // An unusable position is not an error for the caller: the answer is still 0.
    ASSERT_EQ(f.RestorePlacement(d, subkey), 0);
    EXPECT_EQ(d->WindowRect(), (Rect{200, 100, 500, 300})) << size;
  }
  // Exactly 16 bytes is read.
  RegKey key;
  ASSERT_EQ(key.Open(kCurrentUserRoot, subkey), 0u);
  const u8 bytes[16] = {0x10, 0, 0, 0, 0x20, 0, 0, 0, 0x30, 0x01, 0, 0, 0x40, 0x01, 0, 0};
  ASSERT_EQ(key.WriteBinary(u"WindowPosition", bytes, 16), 0u);
  ASSERT_EQ(f.RestorePlacement(d, subkey), 0);
  // Four little-endian 32-bit values: the bytes 0x30 0x01 read as 0x130. The rectangle already
  // lies inside the work area, so it is not moved.
  EXPECT_EQ(d->WindowRect(), (Rect{0x10, 0x20, 0x130, 0x140}));
}

TEST_F(DlgframeTest, RegKeyReadsFourByteValues) {
  RegKey key;
  // Without the create flag a missing key answers 2, the Win32 code for not found.
  EXPECT_EQ(key.Open(kLocalMachineRoot, u"Software\\vendrasol\\lanternwake"), 2u);
  ASSERT_EQ(key.Open(kLocalMachineRoot, u"Software\\vendrasol\\lanternwake", true), 0u);
  ASSERT_EQ(key.WriteDword(u"Mode", 0x1F), 0u);
  const u8 wide[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(key.WriteBinary(u"Wide", wide, 8), 0u);
  RegKey again;
  // Key and value names match without regard to case; "Mode" is read back as "mode" below.
  ASSERT_EQ(again.Open(kLocalMachineRoot, u"software\\VENDRASOL\\lanternwake"), 0u);
  u32 v = 0;
  EXPECT_EQ(again.ReadDword(u"mode", &v), 0u);
  EXPECT_EQ(v, 0x1Fu);
  // Eight stored bytes do not fit a four-byte read, which answers 234 (more data) instead of a cut
  // value.
  EXPECT_EQ(again.ReadDword(u"Wide", &v), 234u);
  EXPECT_EQ(again.ReadDword(u"Missing", &v), 2u);
  again.Close();
  EXPECT_FALSE(again.IsOpen());
}

// A write that cannot be stored answers the store's own code, not always
// "access denied"; a read-only install.ini is kept and answers access denied.
TEST_F(DlgframeTest, RegKeyWritesAnswerTheStoresCode) {
  RegKey key;
  ASSERT_EQ(key.Open(kLocalMachineRoot, u"Software\\vendrasol\\lanternwake", true), 0u);
  ASSERT_TRUE(dir_.WriteFile(u"file", "not a folder"));
  // The path now leads through a plain file, so no folder can be there. The key stays open
  // meanwhile, which shows that the location is looked up when writing.
  setenv("LANTERNWAKE_INSTALL", plat::Utf16ToUtf8(dir_ / u"file/install.ini").c_str(), 1);
  EXPECT_EQ(key.WriteDword(u"Mode", 1), 3u);
  setenv("LANTERNWAKE_INSTALL", plat::Utf16ToUtf8(dir_ / u"install.ini").c_str(), 1);
  ASSERT_EQ(key.WriteDword(u"Mode", 1), 0u);
  ASSERT_EQ(chmod(plat::Utf16ToUtf8(dir_ / u"install.ini").c_str(), 0444), 0);
  EXPECT_EQ(key.WriteDword(u"Mode", 2), 5u);
  RegKey again;
  ASSERT_EQ(again.Open(kLocalMachineRoot, u"Software\\vendrasol\\lanternwake"), 0u);
  u32 v = 0;
  EXPECT_EQ(again.ReadDword(u"Mode", &v), 0u);
  // The refused write of 2 left the earlier value in place.
  EXPECT_EQ(v, 1u);
}

}  // namespace
