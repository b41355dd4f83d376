// Configuration mode in a whole headless run, its dialog on the overlay host
// of the game window: the window's input reaches the dialog through the main
// loop, the dialog is painted over the game's frame, and the game gets its
// window back when the dialog closes.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SystemOption/ConfigMode/ConfigMode.h"
#include "Common/SystemOption/SettingListPropProc/SettingListProp.h"
#include "Common/SystemOption/SettingListPropProc/SettingPageTable.h"
#include "Common/SystemOption/SettingListPropProc/SettingPages.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/WindowControl/QueryDialog.h"
#include "Game/Main/ProgramTestUtil.h"
#include "platform/base/Keyboard.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Image.h"
#include "platform/ui/DialogGolden.h"
#include "platform/ui/FakeSurface.h"
#include "platform/ui/Screen.h"
#include "platform/window/HeadlessWindow.h"

namespace {

u32 g_logoMoves = 0;
TaskResult LogoStays(CTaskInfo*) {
  ++g_logoMoves;
  return TASK_CONTINUE;
}

// A small square in the configuration scene, behind the dialog or beside it,
// that changes its colour every frame while it blinks.
Point g_blinkingSquareAt{620, 340};
bool g_blinkingSquareBlinks = false;
u32 g_blinkingSquareColour = 0xFFFF8000u;
TaskResult BlinkingSquareMove(CTaskInfo*) {
  if (g_blinkingSquareBlinks) g_blinkingSquareColour ^= 0x0000FF00u;
  return TASK_CONTINUE;
}
TaskResult BlinkingSquareDraw(CTaskInfo*) {
  plat::gfx::Device* d = TheGraphics().GetDevice();
  struct V {
    float x, y, z, rhw;
    u32 c;
  };
  const float x = static_cast<float>(g_blinkingSquareAt.x), y = static_cast<float>(g_blinkingSquareAt.y);
  const u32 c = g_blinkingSquareColour;
  const V v[6] = {{x, y, 0, 1, c}, {x + 40, y, 0, 1, c}, {x, y + 40, 0, 1, c},
                  {x + 40, y, 0, 1, c}, {x + 40, y + 40, 0, 1, c}, {x, y + 40, 0, 1, c}};
  if (Failed(d->BeginScene())) return TASK_ERROR;
  d->SetFVF(plat::gfx::fvf::XyzRhw | plat::gfx::fvf::Diffuse);
  d->SetRenderState(plat::gfx::RS::CullMode, plat::gfx::cull::None);
  d->SetRenderState(plat::gfx::RS::ZEnable, 0);
  d->DrawPrimitiveUP(plat::gfx::PrimitiveType::TriangleList, 2, v, sizeof(V));
  d->EndScene();
  return TASK_CONTINUE;
}

class ConfigModeOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_logoMoves = 0;
    InstallWholeRun(dir_, &clock_, &thisGame_, &overlay_, &LogoStays);
    BindSettingsPages();
    RegisterSettingsDialogTemplates();
    options_.backend = plat::WindowBackend::Headless;
    options_.logPath = dir_ / u"lanternwake.log";
    options_.documentsFolder = dir_ / u"docs";
    options_.runLoop = false;  // the test runs the loop's turns, input in between
    ASSERT_EQ(GameMain(options_), 0);
    window_ = dynamic_cast<plat::HeadlessWindow*>(Startup().window.get());
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(Until([] { return g_logoMoves > 0; })) << "start-up did not reach the logo";
  }
  void TearDown() override {
    CloseSettingsDialog();
    overlay_.Pump();
    if (GetMainWindow()) OnMainWindowDestroy();
    ReleaseMainWindowAndHost();
    RemoveWholeRun();
  }
  // Turns of the main loop until `done` holds; false when it did not within a
  // minute (start-up's jobs run on the worker thread in real time) or the
  // loop ended first.
  bool Until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done() && std::chrono::steady_clock::now() < end)
      if (!PumpAndRunFrame(nullptr)) break;
    return done();
  }
  void Turn() { ASSERT_TRUE(PumpAndRunFrame(nullptr)); }
  void Key(u32 vk) {
    window_->InjectKey(vk, true);
    window_->InjectKey(vk, false);
    Turn();
  }
  void OpenConfigMode() {
    ASSERT_EQ(StartConfigMode(nullptr), hr::Ok);
    ASSERT_TRUE(Until([] { return IsSettingsDialogOpen(); }));
  }
  // The quit question once it waits for an answer, under the modal task.
  static CTWork_QueryDialog* QuestionUnder(CTaskInfo* task) {
    for (CTaskInfo* t = task ? task->FirstChild() : nullptr; t; t = task->NextChild(t)) {
      if (auto* q = dynamic_cast<CTWork_QueryDialog*>(t->Work()); q && q->State() == 4) return q;
      if (CTWork_QueryDialog* q = QuestionUnder(t)) return q;
    }
    return nullptr;
  }
  static CTWork_QueryDialog* QuitQuestion() { return QuestionUnder(GetTaskController()->ModalTask()); }
  // A click of the window on the question's button 0 ("はい") or 1 ("キャンセル").
  void AnswerQuit(int button) {
    ASSERT_TRUE(Until([] { return QuitQuestion() != nullptr; }));
    const Rect r = QuitQuestion()->Button(button).item->ScreenRect();
    const Point at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    window_->InjectMouseMove(at.x, at.y);
    Turn();
    window_->InjectMouseButton(plat::vk::kLButton, true, at.x, at.y);
    window_->InjectMouseButton(plat::vk::kLButton, false, at.x, at.y);
  }
  // Surface pixels of a control's centre in the settings dialog.
  Point CentreOf(int id) {
    plat::ui::Dialog* d = GetSettingsDialog();
    const Rect r = d->Item(id).Bounds();
    return overlay_.ClientToSurface(*d, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  }

  lwfix::TempDir dir_;
  plat::FakeClock clock_;
  CThisGame thisGame_;
  lwtest::FakeSurface surface_;
  plat::ui::OverlayHost overlay_{&surface_};
  ProgramOptions options_;
  plat::HeadlessWindow* window_ = nullptr;
};

TEST_F(ConfigModeOverlayTest, TabEnterAndEscFromTheWindowWorkTheDialogNotTheGame) {
  OpenConfigMode();
  plat::ui::Dialog* dialog = GetSettingsDialog();
  ASSERT_NE(dialog, nullptr);
  const plat::ui::Control* before = dialog->Focus();
  Key(plat::vk::kTab);
  EXPECT_NE(dialog->Focus(), before) << "Tab did not move the focus";

  // The game's own chord for ending at once is the dialog's key now.
  window_->InjectKey(plat::vk::kLControl, true);
  window_->InjectKey(plat::vk::kLMenu, true);
  window_->InjectKey(plat::vk::kF1 + 3, true);
  window_->InjectKey(plat::vk::kF1 + 3, false);
  window_->InjectKey(plat::vk::kLMenu, false);
  window_->InjectKey(plat::vk::kLControl, false);
  Turn();
  Turn();
  EXPECT_NE(GetMainWindow(), nullptr);
  EXPECT_TRUE(IsSettingsDialogOpen());

  // Esc is Cancel: nothing changed, so nothing is asked and the game goes on.
  const u32 parked = g_logoMoves;
  Key(plat::vk::kEscape);
  EXPECT_TRUE(Until([parked] { return !IsSettingsDialogOpen() && g_logoMoves > parked; }));

  // Enter is OK.
  OpenConfigMode();
  Key(plat::vk::kReturn);
  EXPECT_TRUE(Until([] { return !IsSettingsDialogOpen(); }));
  EXPECT_NE(GetMainWindow(), nullptr);
}

TEST_F(ConfigModeOverlayTest, TheMouseOfTheWindowPressesTheDialogsButtons) {
  OpenConfigMode();
  // Centred in the game window, not on a desktop larger than it, so the
  // buttons are where the window can be clicked.
  const Rect area = overlay_.WorkArea(), r = GetSettingsDialog()->WindowRect();
  ASSERT_GT(plat::ui::DesktopWorkArea().Width(), area.Width());
  EXPECT_NEAR(r.left - area.left, area.right - r.right, 1);
  EXPECT_NEAR(r.top - area.top, area.bottom - r.bottom, 1);
  const Point cancel = CentreOf(plat::ui::answer::Cancel);
  window_->InjectMouseMove(cancel.x, cancel.y);
  window_->InjectMouseButton(plat::vk::kLButton, true, cancel.x, cancel.y);
  window_->InjectMouseButton(plat::vk::kLButton, false, cancel.x, cancel.y);
  EXPECT_TRUE(Until([] { return !IsSettingsDialogOpen(); }));
}

TEST_F(ConfigModeOverlayTest, TheDialogIsPaintedOverTheGamesFrameWhichTakesTheWindowBackAfterwards) {
  OpenConfigMode();
  Turn();
  // Neither the game's frame nor the dialog changed: nothing is shown again.
  const int presents = surface_.presents;
  Turn();
  Turn();
  EXPECT_EQ(surface_.presents, presents) << "an unchanged dialog over an unchanged frame was shown again";
  const plat::gfx::Image game = plat::gfx::ReadBackBuffer(TheGraphics().GetDevice());
  const plat::gfx::Image& shown = overlay_.LastFrame();
  ASSERT_EQ(shown.width, game.width);
  ASSERT_EQ(shown.height, game.height);
  // Outside the dialog the game's frame shows; inside, the dialog.
  const Rect r = GetSettingsDialog()->WindowRect();
  EXPECT_EQ(shown.At(2, 2), game.At(2, 2));
  const Point mid{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  EXPECT_NE(shown.At(static_cast<u32>(mid.x), static_cast<u32>(mid.y)), 0xFF202020u);

  std::string report;
  EXPECT_TRUE(lwtest::MatchesDialogFrameGolden(shown, "configmode_frame", &report)) << report;

  // Input that changes the dialog shows it again, over the game.
  const plat::gfx::Image before = shown;
  Key(plat::vk::kTab);
  EXPECT_GT(surface_.presents, presents) << "the dialog's new focus was not shown";
  const plat::gfx::Image& focused = overlay_.LastFrame();
  EXPECT_NE(focused, before);
  EXPECT_EQ(focused.At(2, 2), game.At(2, 2));

  Key(plat::vk::kEscape);
  ASSERT_TRUE(Until([] { return !IsSettingsDialogOpen(); }));
  Turn();
  const int after = surface_.presents;
  Turn();
  Turn();
  EXPECT_EQ(surface_.presents, after) << "the game presents its frames itself again";
}


TEST_F(ConfigModeOverlayTest, AChangeOfTheFrameIsShownWhereTheDialogLeavesItInViewOnly) {
  OpenConfigMode();
  g_blinkingSquareAt = {620, 340};
  g_blinkingSquareBlinks = false;
  CTaskInfo* square = CreateTask(nullptr, u"Square");
  ASSERT_NE(square, nullptr);
  square->SetMainProc(&BlinkingSquareMove, nullptr);
  square->SetDrawProc(&BlinkingSquareDraw, nullptr);
  TaskAttach(nullptr, square);  // into the configuration scene, over its still frame
  square->Show();
  Turn();
  Turn();
  const auto& stats = TheGraphics().GetDevice()->Testing().Stats();
  // Behind the dialog the square changes every frame, and nothing that shows does.
  ASSERT_TRUE(GetSettingsDialog()->Visible());
  g_blinkingSquareBlinks = true;
  Turn();
  const int presents = surface_.presents;
  const u64 drawn = stats.redrawnFrames;
  for (int i = 0; i < 5; ++i) Turn();
  EXPECT_EQ(stats.redrawnFrames - drawn, 5u) << "the square did not change the frame";
  EXPECT_EQ(surface_.presents, presents) << "a change the dialog hides was painted again";
  // Beside the dialog every change shows.
  g_blinkingSquareAt = {20, 20};
  Turn();
  const int beside = surface_.presents;
  for (int i = 0; i < 3; ++i) Turn();
  EXPECT_EQ(surface_.presents, beside + 3);
  const plat::gfx::Image game = plat::gfx::ReadBackBuffer(TheGraphics().GetDevice());
  EXPECT_EQ(overlay_.LastFrame().At(30, 30), game.At(30, 30));
  EXPECT_EQ(overlay_.LastFrame().At(30, 30), 0xFF000000u | (g_blinkingSquareColour & 0xFFFFFFu));
  // At rest again: nothing is painted.
  g_blinkingSquareBlinks = false;
  Turn();
  const int still = surface_.presents;
  for (int i = 0; i < 5; ++i) Turn();
  EXPECT_EQ(surface_.presents, still);
  Key(plat::vk::kEscape);
  EXPECT_TRUE(Until([] { return !IsSettingsDialogOpen(); }));
}

// The window's close box while the dialog stands: the quit question is asked
// in the game's picture, and the dialog, which would hide it and take its
// input, stands aside until the player has answered.
TEST_F(ConfigModeOverlayTest, TheCloseBoxUnderTheDialogAsksTheQuitQuestionWithTheDialogAside) {
  OpenConfigMode();
  plat::ui::Dialog* dialog = GetSettingsDialog();
  const auto asking = [] { return TaskIsModalActive() && !GetSettingsDialog()->Visible(); };
  window_->InjectClose();
  ASSERT_TRUE(Until(asking));
  EXPECT_FALSE(overlay_.ShowsDialogs());
  // The game's picture is shown, and the window's pointer reaches the question.
  Turn();
  const int painted = surface_.presents;
  AnswerQuit(1);
  ASSERT_TRUE(Until([] { return !TaskIsModalActive(); })) << "the question did not take the click";
  // Staying: the dialog is back as it was, over the game, and still works.
  Turn();
  EXPECT_TRUE(IsSettingsDialogOpen());
  EXPECT_EQ(GetSettingsDialog(), dialog);
  EXPECT_TRUE(dialog->Visible());
  EXPECT_TRUE(overlay_.ShowsDialogs());
  EXPECT_GT(surface_.presents, painted) << "the dialog was not painted again";
  const plat::ui::Control* focus = dialog->Focus();
  Key(plat::vk::kTab);
  EXPECT_NE(dialog->Focus(), focus);

  // Asked again, and answered yes: the program ends, the dialog closed as
  // Cancel first, so the volume it previewed is not the one kept.
  const i32 volume = g_SystemInf.GetVolume(0);
  g_SystemInf.SetVolume(0, volume == 10 ? 20 : 10);  // as the sound page previews a slider
  window_->InjectClose();
  ASSERT_TRUE(Until(asking));
  AnswerQuit(0);
  EXPECT_TRUE(Until([] { return GetMainWindow() == nullptr; })) << "the program did not end";
  EXPECT_FALSE(IsSettingsDialogOpen());
  EXPECT_EQ(g_SystemInf.GetVolume(0), volume);
}

}  // namespace
