// The main window's input pieces on the headless window: the automatic
// cursor move over frames, wheel scroll lines, the input method and caret.
#include <gtest/gtest.h>

#include <memory>

#include "Common/MainWindow.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SaveControl/SystemInfGuard.h"
#include "Lib/app/InputPlus.h"
#include "platform/window/Display.h"
#include "platform/window/HeadlessWindow.h"

namespace {

class MainWindowInput : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::WindowDesc d;
    d.position = {100, 50};
    w_ = std::make_unique<plat::HeadlessWindow>(d);
    SetMainWindow(w_.get());
    g_SystemInf.SetCursorToChoice(true);
    g_SystemInf.SetCursorMoveTime(300);
    g_SystemInf.SetCursorMoveCancelable(true);
    w_->InjectMouseMove(0, 0);
  }
  void TearDown() override {
    CancelCursorMove();
    UpdateCursorMove(0);
    SetMainWindow(nullptr);
    g_InputPlus.SetMousePosition(0);
  }
  Point Cursor() const {
    Point p;
    w_->GetCursorPos(&p);
    return p;
  }

  lwtest::SystemInfGuard settings_;
  std::unique_ptr<plat::HeadlessWindow> w_;
};

TEST_F(MainWindowInput, CursorGlidesToItsTargetOverFrames) {
  StartCursorMove(300, 150);  // screen (400, 200), from (100, 50)
  EXPECT_TRUE(IsCursorMoving());
  EXPECT_FALSE(UpdateCursorMove(100));
  EXPECT_EQ(Cursor(), (Point{200, 100}));
  EXPECT_FALSE(UpdateCursorMove(50));
  EXPECT_EQ(Cursor(), (Point{250, 125}));
  EXPECT_FALSE(UpdateCursorMove(100));
  EXPECT_EQ(Cursor(), (Point{350, 175}));
  EXPECT_TRUE(UpdateCursorMove(1000)) << "the frame in which it arrives";
  EXPECT_EQ(Cursor(), (Point{400, 200}));
  EXPECT_FALSE(IsCursorMoving());
  EXPECT_FALSE(UpdateCursorMove(16));
  EXPECT_EQ(w_->WarpCount(), 4u);
}

TEST_F(MainWindowInput, PositionsAreTruncatedTowardsZero) {
  StartCursorMove(-100, 10);  // leftwards, off the picture
  EXPECT_FALSE(UpdateCursorMove(1));  // t = 1/300: x = -0.333.. -> 0, not -1
  EXPECT_EQ(Cursor(), (Point{100, 50}));
  w_->InjectMouseMove(100, 0);
  StartCursorMove(0, 10);
  EXPECT_FALSE(UpdateCursorMove(1));  // x = 100 - 0.333.. = 99.67 -> 99
  EXPECT_EQ(Cursor(), (Point{199, 50}));
}

// In full screen the picture is scaled up to the monitor and letterboxed: the
// move ends on the item's point of the picture, wherever that is on the
// screen, and the panels of the desktop do not shift it.
TEST_F(MainWindowInput, FullScreenMovesEndOnThePictureItemAtAnyScreenSize) {
  struct Case {
    Rect monitor, work;
    Point item, screen;
  } cases[] = {
      {{0, 0, 1920, 1080}, {64, 0, 1920, 1080}, {640, 360}, {960, 540}},      // 1.5 times, a panel on the left
      {{0, 0, 1920, 1080}, {64, 0, 1920, 1080}, {100, 700}, {150, 1050}},
      {{0, 0, 2560, 1080}, {0, 0, 2560, 1040}, {640, 360}, {1280, 540}},      // wider: bars left and right
      {{0, 0, 1280, 1024}, {0, 0, 1280, 1024}, {640, 360}, {640, 512}},       // taller: bars above and below
      {{-1280, 0, 0, 720}, {-1280, 0, 0, 720}, {10, 20}, {-1270, 20}},        // the primary one left of the origin
      {{0, 0, 3840, 2160}, {0, 40, 3840, 2160}, {1279, 719}, {3838, 2158}},   // 3 times: the middle of the pixel
  };
  plat::FixedDisplay display;
  plat::SetDisplay(&display);
  for (const Case& c : cases) {
    display.SetMonitors({{0, c.monitor, c.work, true}});
    ASSERT_TRUE(w_->SetFullScreen(true));
    w_->InjectMouseMove(0, 0);
    StartCursorMove(c.item.x, c.item.y);
    EXPECT_TRUE(UpdateCursorMove(300));
    EXPECT_EQ(Cursor(), c.screen) << c.monitor.Width() << "x" << c.monitor.Height();
    Point p;
    ASSERT_TRUE(w_->GetPictureCursorPos(&p));
    EXPECT_EQ(p, c.item);
    // Halfway there the pointer is halfway across the picture too.
    w_->InjectMouseMove(0, 0);
    StartCursorMove(c.item.x, c.item.y);
    EXPECT_FALSE(UpdateCursorMove(150));
    ASSERT_TRUE(w_->GetPictureCursorPos(&p));
    EXPECT_EQ(p, (Point{c.item.x / 2, c.item.y / 2}));
  }
  w_->SetFullScreen(false);
  plat::SetDisplay(nullptr);
}

TEST_F(MainWindowInput, MovesOnlyWhenTheSettingsAskAndAWindowIsThere) {
  g_SystemInf.SetCursorToChoice(false);
  StartCursorMove(300, 150);
  EXPECT_FALSE(IsCursorMoving());
  EXPECT_FALSE(UpdateCursorMove(1000));
  EXPECT_EQ(w_->WarpCount(), 0u);
  g_SystemInf.SetCursorToChoice(true);
  SetMainWindow(nullptr);
  StartCursorMove(300, 150);
  EXPECT_FALSE(IsCursorMoving());
  // A new start replaces a running move; the option off stops it silently.
  SetMainWindow(w_.get());
  StartCursorMove(300, 150);
  g_SystemInf.SetCursorToChoice(false);
  StartCursorMove(10, 10);
  EXPECT_FALSE(IsCursorMoving());
  EXPECT_FALSE(UpdateCursorMove(16));
}

TEST_F(MainWindowInput, ItemCentre) {
  MoveCursorToItemCentre(nullptr);
  EXPECT_FALSE(IsCursorMoving());
  const Rect item{100, 100, 201, 151};  // 101 x 51
  MoveCursorToItemCentre(&item);
  EXPECT_TRUE(UpdateCursorMove(300));
  EXPECT_EQ(Cursor(), (Point{100 + 150, 50 + 125}));
}

TEST_F(MainWindowInput, MouseMovementCancelsAndTheNextFrameReportsTheEnd) {
  g_InputPlus.SetMousePosition(20u << 16 | 10u);
  StartCursorMove(300, 150);
  EXPECT_FALSE(UpdateCursorMove(100));
  OnMainWindowMouseMove(10, 20);  // where the input state has it: the move's own warp
  EXPECT_TRUE(IsCursorMoving());
  OnMainWindowMouseMove(11, 20);
  EXPECT_FALSE(IsCursorMoving());
  const u32 warps = w_->WarpCount();
  EXPECT_TRUE(UpdateCursorMove(16)) << "reported as ended";
  EXPECT_FALSE(UpdateCursorMove(16));
  EXPECT_EQ(w_->WarpCount(), warps) << "the pointer stays where the user put it";
  // Without the option the mouse does not stop it.
  g_SystemInf.SetCursorMoveCancelable(false);
  StartCursorMove(300, 150);
  OnMainWindowMouseMove(500, 500);
  EXPECT_TRUE(IsCursorMoving());
}

TEST(MainWindowWheel, ScrollLinesFromTheSystemOrOne) {
  plat::FixedDisplay d;
  plat::SetDisplay(&d);
  RefreshWheelScrollLines();
  EXPECT_EQ(GetWheelScrollLines(), 3u);
  d.SetWheelScrollLines(7);
  EXPECT_EQ(GetWheelScrollLines(), 3u) << "kept until the next wheel message";
  RefreshWheelScrollLines();
  EXPECT_EQ(GetWheelScrollLines(), 7u);
  d.SetWheelScrollLines(0);  // the query fails
  RefreshWheelScrollLines();
  EXPECT_EQ(GetWheelScrollLines(), 1u);
  plat::SetDisplay(nullptr);
  RefreshWheelScrollLines();
}

TEST_F(MainWindowInput, InputMethodAndCaretOfTheEditField) {
  EXPECT_FALSE(w_->IsImeEnabled()) << "off for the game window";
  w_->InjectText(u"x");
  EXPECT_FALSE(EnableMainWindowIme(true));
  w_->InjectComposition(u"へん", 2);
  w_->InjectText(u"変");
  EXPECT_TRUE(ShowMainWindowCaret(320, 200, 2, 24));
  const plat::Caret& c = w_->GetCaret();
  EXPECT_TRUE(c.visible);
  EXPECT_EQ(c.position, (Point{320, 200}));
  EXPECT_EQ(c.size, (Size{2, 24}));
  EXPECT_TRUE(DestroyMainWindowCaret());
  EXPECT_FALSE(DestroyMainWindowCaret());
  EXPECT_TRUE(EnableMainWindowIme(false));
  w_->InjectText(u"y");
  std::u16string text;
  plat::Event e;
  while (w_->PollEvent(&e))
    if (e.kind == plat::EventKind::TextInput) text += e.text;
  EXPECT_EQ(text, u"変") << "only what was typed while the input method was on";

  EXPECT_TRUE(DisableWindowIme(w_.get()));
  EXPECT_TRUE(DisableWindowIme(nullptr));
  SetMainWindow(nullptr);
  EXPECT_FALSE(EnableMainWindowIme(true));
  EXPECT_FALSE(ShowMainWindowCaret(0, 0, 2, 24));
}

}  // namespace
