// The whole program in a real window of a private X server: Alt+Enter, the
// maximise button and the close box reach the game through SDL as a player's
// would, the mode really switches, and the close box asks before it ends the
// game. The input is synthetic; the window manager's part is played by the
// test.
#include <gtest/gtest.h>

#if defined(LW_HAVE_SDL2) && defined(LW_HAVE_XTEST)

#include <SDL2/SDL.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <string>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/ExitError.h"
#include "Common/Game.h"
#include "Common/MainWindow.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/ScreenHooks.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Tasks/EndConfirmation.h"
#include "Common/TraceCapture.h"
#include "Common/WindowControl/QueryDialog.h"
#include "Game/Main/GameMain.h"
#include "Game/Main/ProgramTestUtil.h"
#include "Game/Main/ThisGame.h"
#include "Game/SaveData/GlobalSaveData.h"
#include "platform/audio/AudioSink.h"
#include "platform/base/Keyboard.h"
#include "platform/posix/Clock.h"
#include "platform/sdl/FakeWindowManager.h"
#include "platform/sdl/FakeXInput.h"
#include "platform/sdl/Xvfb.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/Host.h"

namespace {


u32 g_sdlProgramLogoEntries = 0;
TaskResult SdlProgramLogoStays(CTaskInfo*) {
  ++g_sdlProgramLogoEntries;
  return TASK_CONTINUE;
}

class SdlProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lwtest::Xvfb* x = lwtest::SharedXvfb();
    ASSERT_NE(x, nullptr) << lwtest::XvfbProblem();
    setenv("DISPLAY", x->Display().c_str(), 1);
    ASSERT_TRUE(input_.Open(x->Display())) << "the X server has no test extension";
    ASSERT_TRUE(wm_.Open(x->Display()));
    // Frames here are slow (a mode switch remakes every texture): a held key must not repeat.
    input_.SetAutoRepeat(false);
    InstallWholeRun(dir_, &clock_, &thisGame_, &host_, &SdlProgramLogoStays);
    options_.backend = plat::WindowBackend::Sdl;
    options_.logPath = dir_ / u"lanternwake.log";
    options_.documentsFolder = dir_ / u"docs";
    options_.runLoop = false;  // the test runs the frames, input in between
    // No sound card here: with one chosen for the window, start-up would ask
    // about it in a box inside the window, which nobody answers.
    plat::audio::SetConfiguredSink(plat::audio::MakeNullSink());
  }
  void TearDown() override {
    if (GetMainWindow()) OnMainWindowDestroy();
    // Before the X server of the process goes.
    ReleaseMainWindowAndHost();
    RemoveWholeRun();
    plat::audio::SetConfiguredSink(nullptr);
    unsetenv("DISPLAY");
  }

  plat::Window* Window() { return Startup().window.get(); }
  void* SdlWindow() { return Window() ? Window()->NativeHandle() : nullptr; }

  // Runs the loop's turns until `done` holds; false when it did not within
  // a minute (X and SDL deliver in their own time, and frames of this
  // build are slow) or the loop ended first.
  bool Until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      bool ran = false;
      if (!PumpAndRunFrame(&ran)) return done();
      if (!ran && Window()) Window()->WaitEvent(10);
    }
    return done();
  }
  bool KeyIsDown(u32 vk) {
    u8 state[256] = {};
    if (plat::KeyboardSource* k = plat::GetKeyboardSource()) k->Snapshot(state);
    return (state[vk] & 0x80) != 0;
  }
  // A key pressed and released as the player does, each half seen by the game.
  bool Press(const char* keysym, u32 vk) {
    input_.Key(keysym, true);
    if (!Until([&] { return KeyIsDown(vk); })) return false;
    input_.Key(keysym, false);
    return Until([&] { return !KeyIsDown(vk); });
  }
  bool AltEnter() {
    input_.Key("Alt_L", true);
    const bool down = Until([&] { return KeyIsDown(plat::vk::kLMenu); });
    const bool pressed = down && Press("Return", plat::vk::kReturn);
    input_.Key("Alt_L", false);
    return pressed && Until([&] { return !KeyIsDown(plat::vk::kLMenu); });
  }
  // The quit question has moved in and takes keys.
  bool QuestionWaits() {
    CTaskController* c = GetTaskController();
    CTaskInfo* modal = c ? c->ModalTask() : nullptr;
    auto* quit = modal ? dynamic_cast<CTWork_EndConfirmation*>(modal->Work()) : nullptr;
    if (!quit || !quit->dialog) return false;
    for (CTaskInfo* t = quit->dialog->FirstChild(); t; t = quit->dialog->NextChild(t))
      if (auto* q = dynamic_cast<CTWork_QueryDialog*>(t->Work())) return q->State() == 4;
    return false;
  }
  // Where the server shows the client area, once it is `want`; the last
  // one seen otherwise.
  Rect ShownRectOnceItIs(const Rect& want) {
    Rect r;
    Until([&] {
      int x = 0, y = 0, width = 0, height = 0;
      if (wm_.ShownRect(SdlWindow(), &x, &y, &width, &height)) r = {x, y, x + width, y + height};
      return r == want;
    });
    return r;
  }
  bool FullScreen() { return Window()->IsFullScreen() && !g_SystemInf.IsWindowed(); }
  bool Windowed() { return !Window()->IsFullScreen() && g_SystemInf.IsWindowed(); }
  std::u16string SaveFile(const char16_t* name) { return dir_ / u"game/SaveData/" + name; }

  lwtest::FakeXInput input_;
  lwtest::FakeWindowManager wm_;
  lwfix::TempDir dir_;
  plat::FakeClock clock_;
  CThisGame thisGame_;
  plat::ui::HeadlessHost host_;
  ProgramOptions options_;
  lwtest::TraceCapture trace_;
};

TEST_F(SdlProgramTest, AltEnterMaximiseAndTheCloseBoxThroughARealWindow) {
  ASSERT_EQ(GameMain(options_), 0);
  ASSERT_NE(Window(), nullptr);
  ASSERT_EQ(Window()->Backend(), plat::WindowBackend::Sdl);
  // A window manager focuses the window it maps; the pointer rests on it.
  ASSERT_TRUE(wm_.Focus(SdlWindow()));
  const Point inside = Window()->ClientToScreen({640, 360});
  input_.MoveTo(inside.x, inside.y);
  ASSERT_TRUE(Until([&] { return MainWindowActive() && g_sdlProgramLogoEntries > 0; })) << "start-up did not reach the logo";
  ASSERT_TRUE(Windowed());
  // A fresh system file: the window is centred on this server's 1600x900
  // desktop, read before the window was made.
  EXPECT_TRUE(trace_.Has(u"desktop resolution : 1600x900 "));
  EXPECT_EQ(ShownRectOnceItIs({160, 90, 1440, 810}), (Rect{160, 90, 1440, 810}));
  EXPECT_EQ(g_SystemInf.GetWindowPosX(), 160);
  EXPECT_EQ(g_SystemInf.GetWindowPosY(), 90);

  // Alt+Enter switches the device and the window to full screen and back:
  // full screen is the whole desktop, bare and on top, with no window
  // manager to size it; back in a window it stands framed at the place the
  // settings hold, which the test moves while in full screen.
  ASSERT_TRUE(AltEnter());
  EXPECT_TRUE(Until([&] { return FullScreen(); }));
  EXPECT_FALSE(TheGraphics().GetPresentParams().windowed);
  EXPECT_EQ(RunConditions(), runbit::kAll);
  EXPECT_EQ(ShownRectOnceItIs({0, 0, 1600, 900}), (Rect{0, 0, 1600, 900}));
  const Uint32 full = SDL_GetWindowFlags(static_cast<SDL_Window*>(SdlWindow()));
  EXPECT_TRUE(full & SDL_WINDOW_BORDERLESS);
  EXPECT_TRUE(full & SDL_WINDOW_ALWAYS_ON_TOP);
  g_SystemInf.SetWindowPos(100, 60);
  ASSERT_TRUE(AltEnter());
  EXPECT_TRUE(Until([&] { return Windowed(); }));
  EXPECT_TRUE(TheGraphics().GetPresentParams().windowed);
  EXPECT_EQ(ShownRectOnceItIs({100, 60, 1380, 780}), (Rect{100, 60, 1380, 780}));
  const Uint32 windowed = SDL_GetWindowFlags(static_cast<SDL_Window*>(SdlWindow()));
  EXPECT_FALSE(windowed & SDL_WINDOW_BORDERLESS);
  EXPECT_FALSE(windowed & SDL_WINDOW_ALWAYS_ON_TOP);

  // The window manager offers the maximise button, and it is full screen
  // too; back in a window, the window stands where it stood, at its own
  // size, not as the manager had maximised it.
  ASSERT_TRUE(wm_.OffersMaximise(SdlWindow())) << "the window's size hints fix its size: no maximise button";
  ASSERT_TRUE(wm_.Maximise(SdlWindow()));
  EXPECT_TRUE(Until([&] { return FullScreen(); }));
  EXPECT_EQ(ShownRectOnceItIs({0, 0, 1600, 900}), (Rect{0, 0, 1600, 900}));
  ASSERT_TRUE(AltEnter());
  EXPECT_TRUE(Until([&] { return Windowed(); }));
  EXPECT_EQ(ShownRectOnceItIs({100, 60, 1380, 780}), (Rect{100, 60, 1380, 780}));
  EXPECT_EQ(g_SystemInf.GetWindowPosX(), 100);
  EXPECT_EQ(g_SystemInf.GetWindowPosY(), 60);

  // Its frame dragged to another size (the manager offers that with the
  // maximise button), the window takes the game's size back.
  ASSERT_TRUE(wm_.Resize(SdlWindow(), 1400, 800));
  EXPECT_EQ(ShownRectOnceItIs({100, 60, 1500, 860}), (Rect{100, 60, 1500, 860}));
  EXPECT_EQ(ShownRectOnceItIs({100, 60, 1380, 780}), (Rect{100, 60, 1380, 780}));

  // The close box asks first; cancelled, the game goes on.
  g_SystemInf.SetConfirmEnabled(kConfirmQuit, true);
  ASSERT_TRUE(wm_.Close(SdlWindow()));
  ASSERT_TRUE(Until([&] { return QuestionWaits(); })) << "no question after the close box";
  ASSERT_TRUE(Press("Escape", plat::vk::kEscape));
  EXPECT_TRUE(Until([] { return !TaskIsModalActive(); }));
  EXPECT_FALSE(IsQuitting());
  EXPECT_NE(GetMainWindow(), nullptr);

  // Asked again and answered yes (the default is cancel): the game ends in order.
  ASSERT_TRUE(wm_.Close(SdlWindow()));
  ASSERT_TRUE(Until([&] { return QuestionWaits(); }));
  ASSERT_TRUE(Press("Left", plat::vk::kLeft));
  ASSERT_TRUE(Press("Return", plat::vk::kReturn));
  EXPECT_TRUE(Until([] { return GetMainWindow() == nullptr; }));
  EXPECT_TRUE(IsQuitting());
  EXPECT_TRUE(trace_.Has(u"Main window destruction - complete"));
  EXPECT_FALSE(FatalErrorOccurred());
  EXPECT_TRUE(g_exitTexts.empty());
  EXPECT_TRUE(plat::FileExists(SaveFile(u"lanternwakeSys.bin")));
  EXPECT_TRUE(plat::FileExists(SaveFile(u"lanternwake000.bin")));
}

}  // namespace

#endif
