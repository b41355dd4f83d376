#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "Common/AdvObject/AdvObjectId.h"
#include "Common/AdvObject/Manager.h"
#include "Common/DebugControl/DebugMenu.h"
#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/EffectControl/Transition/TransitionBase.h"
#include "Common/ExitError.h"
#include "Common/Game.h"
#include "Common/GameRes/SystemVoice.h"
#include "Common/MainWindow.h"
#include "Common/Menu/MenuWork.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/SaveControl/LocalSaveData.h"
#include "Common/SaveControl/LocalSaveDeque.h"
#include "Common/SaveControl/LocalSaveUtility.h"
#include "Common/SaveControl/SaveThumbnail.h"
#include "Common/SaveControl/SystemFile.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/ScenarioControl/ScenarioSystem.h"
#include "Common/ScreenHooks.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/SoundControl/SoundStartup.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/SoundControl/VoicePlaybackFade.h"
#include "Common/SystemOption/SettingListPropProc/SettingListProp.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Tasks/EndConfirmation.h"
#include "Common/Tasks/MovieTask.h"
#include "Common/TextControl/EudcDatabase.h"
#include "Common/TextControl/FontTable.h"
#include "Common/UserInterface/UIFControl.h"
#include "Common/Utilitys/GeneralUtility.h"
#include "Common/WindowControl/AdvWindowSkinData.h"
#include "Common/WindowControl/MessageDialog.h"
#include "Common/WindowControl/QueryDialog.h"
#include "Common/WindowControl/SystemTray.h"
#include "Game/Main/GameMain.h"
#include "Game/Main/StartupTask.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/app/Trace.h"
#include "Lib/dx/360Controller.h"
#include "Lib/user/BitSwitch.h"
#include "Lib/user/PadVibration.h"
#include "Lib/user/wag/Gaf004Utility.h"
#include "platform/base/CaughtFailure.h"
#include "platform/base/Format.h"
#include "platform/base/Keyboard.h"
#include "platform/pads/SdlPads.h"
#include "platform/posix/AppQueue.h"
#include "platform/posix/Clock.h"
#include "platform/posix/KeptBlocks.h"
#include "platform/posix/Process.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Host.h"
#include "platform/ui/OverlayHost.h"
#include "platform/window/Display.h"
#include "platform/window/Power.h"
#include "platform/window/TextInputBridge.h"

using AdvObject::g_AdvObjectManager;


namespace {

u32 g_runConditions = 0;
bool g_active = false;
bool g_focusRegained = false;
i32 g_keepAwakeCountdown = 1000;
i32 g_wheelRemainder = 0;
u32 g_wheelAge = 0;
u32 g_lastFps = 0xFFFFFFFFu;
bool g_quit = false;
int g_quitCode = 0;
bool g_destroyed = false;
constexpr u32 kFastForward = 0x1000;
constexpr u32 kRetryLimit = 10;

void RealSleep(u32 ms) { plat::GetClock().SleepMs(ms); }
void (*g_sleeper)(u32) = &RealSleep;
void ForgetShownFrame();

plat::Window* Window() { return Startup().window.get(); }

bool IsForeground() { return Window() && Window()->IsActive(); }

// Retries a write of a file the player would miss; unattended, the question
// answers No, and the program gives up after a few turns in any case. The
// question names the file and what stood in the way (a full disk, no
// permission, a folder at its place), as a data file that failed is named.
// Once the program was asked to end (a signal), nobody waits for an answer:
// a service manager or a logout that sent SIGTERM sends SIGKILL next. The
// question is then answered No without being shown, and what failed is told
// on the terminal and in the log: the file keeps what it held. False when
// the file was not written.
bool WriteWithRetry(HRESULT (*write)(), const std::u16string& file, const char16_t* failed) {
  static constexpr char16_t kButtons[] =
      u"［はい］を選択すると再度書き込みを試みます。［いいえ］を選択するとゲームを終了します。";
  for (u32 turn = 0; turn < kRetryLimit; ++turn) {
    const HRESULT h = write();
    if (!Failed(h)) return true;
    LogHResultError(LW_HERE, h);
    const std::u16string cause = SaveWriteCauseText(h, file);
    const std::u16string said = plat::FormatString(u"%s\n\n%s\n%s", failed, file.c_str(), cause.c_str());
    if (plat::ui::ModalEndRequested()) {
      TraceLog(LW_HERE, kTraceWarning,
               u"%s : not asked, answered No : the program was asked to end : hr=0x%08x : \"%s\" : %s", failed, h,
               file.c_str(), cause.c_str());
      PrintBoxOnTerminal(kMainWindowTitle, said);
      std::fputs("lanternwake: not asked again, as the program was asked to end: the file keeps what it held\n", stderr);
      return false;
    }
    if (AppMessageBox(nullptr, mb::YesNo | mb::IconQuestion, kMainWindowTitle, u"%s\n\n%s", said.c_str(), kButtons) !=
        mb::IdYes)
      return false;
  }
  return false;
}

void OnMainWindowFocus(bool active) {
  g_active = active;
  CTaskController* controller = GetTaskController();
  if (active) {
    g_focusRegained = true;
    SetActivatedFlag(true);
    if (g_SystemInf.IsPauseWhenInactive()) {
      RestartMoviePlayer();
      if (controller) controller->BroadcastMessage(9, 1);
    }
  } else if (g_SystemInf.IsPauseWhenInactive()) {
    StopMoviePlayer();
    if (controller) controller->BroadcastMessage(9, 0);
  }
}

void OnMainWindowSize(u32 sizeType) {
  if (sizeType == plat::sizetype::kMinimised) {
    g_runConditions &= ~runbit::kNotMinimised;
    return;
  }
  if (sizeType != plat::sizetype::kRestored) return;
  ForgetShownFrame();
  if (!Startup().fullScreenOnly) {
    if (g_runConditions & runbit::kColourDepth) {
      TheGraphics().TestCooperativeLevel();
    } else {
      MessageBoxOnMainWindow(LW_HERE, GetMainWindow(), mb::IconInformation, nullptr, u"１６ビットカラー以上にしてから実行して下さい。");
      if (Window()) Window()->Minimise();
    }
  }
  g_runConditions |= runbit::kNotMinimised;
}

void OnDisplayChange(u32 bits) {
  if (!g_SystemInf.IsWindowed()) return;
  if (bits == 16 || bits == 24 || bits == 32) {
    g_runConditions |= runbit::kColourDepth;
    TheGraphics().TestCooperativeLevel();
  } else {
    g_runConditions &= ~runbit::kColourDepth;
    if (Window()) Window()->Minimise();
  }
}

// The cursor over the client: hidden once the player left the input idle
// for the settings' time (never with -1).
void ApplyCursor() {
  if (!Window() || !g_active || GetCursorHoldCount() != 0) return;
  const u32 hideAfter = g_SystemInf.GetAutoHideCursorTime(false);
  Window()->ShowCursor(!(hideAfter != 0xFFFFFFFFu && g_InputPlus.IdleTime() >= hideAfter));
}

// The chord table before the input path: answers true when the key was taken.
bool TranslateChord(const plat::Event& e) {
  const plat::KeyboardSource* k = plat::GetKeyboardSource();
  u8 state[256] = {};
  if (k) const_cast<plat::KeyboardSource*>(k)->Snapshot(state);
  const bool ctrl = (state[plat::vk::kControl] & 0x80) != 0;
  if (e.key == plat::vk::kReturn && e.altDown) {
    // The screen mode switches and nothing else: the game never sees this
    // Enter (it would read on or decide), and a held chord switches once.
    g_InputPlus.WithholdKey(plat::vk::kReturn);
    if (!e.repeat && !Startup().fullScreenOnly) OnToggleFullScreen();
    return true;
  }
  if (e.key == plat::vk::kF1 + 3 && e.altDown && ctrl) {
    plat::ProgramQueue().Post(plat::appmsg::kDestroy);
    return true;
  }
  // F1 and Alt+R stand in the chord table for commands that do nothing; the
  // keys themselves reach the input state like any other, so that a press
  // shorter than a frame still counts (F1 opens the settings).
  return false;
}

// The host that paints dialogs into the game window, when it is the current one.
plat::ui::OverlayHost* GameOverlay() { return dynamic_cast<plat::ui::OverlayHost*>(plat::ui::CurrentHost()); }

// While a modeless dialog stands over the game (configuration mode), the
// window's keys, left button and typing are the dialog's: Tab, Enter and Esc
// work in it, and the game does not act on them underneath. True when the
// dialog took the event.
bool InputToDialogs(const plat::Event& e) {
  plat::ui::OverlayHost* overlay = GameOverlay();
  plat::ui::InputEvent in;
  return overlay && plat::ui::InputFromWindowEvent(e, &in) && overlay->Input(in);
}

// Whether the window shows dialogs painted over the game's frame, and that
// frame, read into memory kept from one painting to the next.
bool g_overlaid = false;
plat::gfx::Image g_underDialogs;

// The frame goes to the window, under the dialogs when any stand over it.
// Neither is painted again while nothing of it that shows changed.
void ShowFrame() {
  CGraphics& g = TheGraphics();
  plat::gfx::Device* device = g.GetDevice();
  plat::ui::OverlayHost* overlay = GameOverlay();
  // A dialog painted the window since (a box that has closed again): the
  // window no longer shows the game's frame.
  static u64 paintsSeen = 0;
  if (overlay && overlay->Paints() != paintsSeen) {
    paintsSeen = overlay->Paints();
    if (device) device->ForgetPresented();
  }
  if (overlay && overlay->ShowsDialogs()) {
    // A change of the frame that the dialogs hide (a blinking button of a
    // screen behind them) shows nothing new.
    Rect changed{};
    const bool frameChanged = device && device->ChangedSinceTaken(&changed) && !overlay->Covers(changed);
    if (!g_overlaid || frameChanged || overlay->NeedsRepaint()) {
      plat::gfx::ReadBackBuffer(device, &g_underDialogs);
      overlay->RepaintOver(&g_underDialogs);
      if (device) device->NoteTaken();
      g_overlaid = true;
    }
    return;
  }
  // The dialogs painted the window last: the frame is shown again in full.
  if (g_overlaid && device) device->ForgetPresented();
  g_overlaid = false;
  if (Failed(g.Present(nullptr, nullptr, nullptr, nullptr, !g_SystemInf.IsKeepAspectOff()))) {
    g.TestCooperativeLevel();
    return;
  }
  // How long the program took to show something, for whoever reads the log.
  static bool shownOnce = false;
  if (!shownOnce) {
    shownOnce = true;
    TraceLog(LW_HERE, kTraceInfo, u"first frame shown %d ms after the program started",
             static_cast<int>(plat::MsSinceProcessStart()));
  }
}

// The window lost its picture: the next present shows the frame again.
void ForgetShownFrame() {
  g_overlaid = false;
  if (plat::gfx::Device* device = TheGraphics().GetDevice()) device->ForgetPresented();
}

}  // namespace

u32& RunConditions() { return g_runConditions; }
bool& MainWindowActive() { return g_active; }
void SetFrameSleeper(void (*sleeper)(u32)) { g_sleeper = sleeper ? sleeper : &RealSleep; }
u32 KeepAwakeNudges() { return plat::power::NudgeCount(); }
bool IsMainWindowDestroyed() { return g_destroyed; }
i32 WheelRemainder() { return g_wheelRemainder; }

// ---- the wheel ----

void OnMainWindowWheel(i32 delta) {
  // The units of one frame add up, so two quick turns are not one.
  const i32 sum = g_wheelRemainder + delta;
  const i32 notches = sum / 120;
  g_wheelRemainder = sum - notches * 120;
  g_wheelAge = 0;
  SetWheelNotches(GetWheelNotches() + notches);
  RefreshWheelScrollLines();
}

void EndFrameWheel(u32 elapsedMs) {
  g_wheelAge += elapsedMs;
  if (g_wheelAge >= Startup().wheelRemainderMs) {
    g_wheelAge = 0;
    g_wheelRemainder = 0;
  }
  SetWheelNotches(0);
}

// ---- pacing ----

u32 FrameIntervalMs() { return FrameIntervalOverride != 0 ? FrameIntervalOverride : g_SystemInf.GetFrameInterval(); }

u32 PacingSleepMs(u32 elapsedMs, u32 intervalMs, bool unpaced) {
  if (!unpaced && elapsedMs < intervalMs) return std::max<u32>(4, intervalMs - elapsedMs);
  return 4;
}

// ---- the frame ----

bool RunFrame(u32 runMode) {
  CGraphics& g = TheGraphics();
  g.TestCooperativeLevel();
  if (g.GetStateFlags() & CGraphics::kDeviceLost) {
    const HRESULT h = g.CheckDevice(true);
    if (Failed(h)) {
      SetFatalError(LW_HERE, exiterr::General, exitkind::HResult, static_cast<u32>(h));
      return false;
    }
    if (g.GetStateFlags() & CGraphics::kDeviceLost) return true;
    g.ClearResetDone();
    if (plat::ui::Window* w = GetSettingsDialogWindow()) w->Repaint();
    FullRedrawRequest = 1;
  }
  const bool unpacedAtStart = FullRedrawRequest != 0;
  g_FrameTimer.Tick();
  const u32 raw = g_FrameTimer.rawElapsed;
  const u32 capped = g_FrameTimer.cappedElapsed;
  UpdateCursorMove(raw);
  if (PlayTimeCounting) AddPlayTime(raw);
  g_ThreadWorker.AddRunTime(raw);
  if (!g.GetDevice()) return false;
  g_360Controller.Update(capped, g_focusRegained);
  if (plat::Window* w = Window()) {
    // In the picture's pixels: full screen and a window sized by the
    // desktop scale the picture, and the items stand in the picture.
    Point c;
    if (w->GetPictureCursorPos(&c))
      g_InputPlus.SetMousePosition(static_cast<u32>(static_cast<u16>(c.x)) |
                                   static_cast<u32>(static_cast<u16>(c.y)) << 16);
  }
  const bool foreground = IsForeground();
  g_InputPlus.Update(g_active && foreground, g_focusRegained, capped, Startup().padDirectInput,
                     !g_SystemInf.IsOptionD2());
  if (Startup().padXInput) {
    if (g_focusRegained) g_360Controller.ResetState();
    ApplyPadKeyMap(&g_InputPlus, &g_360Controller, &g_360KeyMap);
  }
  g_keepAwakeCountdown -= static_cast<i32>(raw);
  const u64 held = g_InputPlus.HeldActions(), pressed = g_InputPlus.PressedActions();
  if (foreground && (held | pressed) != 0 && (g_keepAwakeCountdown <= 0 || pressed != 0)) {
    g_keepAwakeCountdown = 1000;
    plat::power::NudgeUserActivity(plat::TickMs());
  } else if (g_keepAwakeCountdown < 0) {
    g_keepAwakeCountdown = 0;
  }
  VoicePlaybackFadeUpdate(capped);
  if (CTaskController* c = GetTaskController(); !c || !c->RunFrame()) return false;
  PlayPendingSystemSe();
  DrawDebugTextOverlay(capped);
  // A playing window movie is laid over the frame; the frame's present shows it.
  DrawMoviePlayer();
  ShowFrame();
  // Pixel blocks the frames have freed and not taken again go back now.
  plat::AgeKeptBlocks();
  g_FpsCounter.Tick();
  if (g_FpsCounter.fps != g_lastFps) {
    UpdateWindowTitle(runMode, 0);
    g_lastFps = g_FpsCounter.fps;
  }
  const u32 elapsed = plat::TickMs() - g_FrameTimer.tickTime;
  const bool unpaced = unpacedAtStart || FullRedrawRequest != 0 || GetScenarioSkipMode() ||
                       (held & kFastForward) != 0 || g.IsVSyncEnabled();
  g_sleeper(PacingSleepMs(elapsed, FrameIntervalMs(), unpaced));
  g_PadVibManager.Update(capped, g_SystemInf.GetXiVibrationStrength() / 100.0f,
                         g_SystemInf.GetDiHighFreqStrength() / 100.0f, g_SystemInf.GetDiLowFreqStrength() / 100.0f);
  EndFrameWheel(capped);
  g_InputPlus.ClearFrame();
  g_FrameTimer.EndFrame();
  g_focusRegained = false;
  return true;
}

// ---- the loop ----

bool ShouldWaitForEvents() {
  plat::Window* w = Window();
  if (!g_active && g_SystemInf.IsPauseWhenInactive() && !IsQuitting()) return true;
  if ((g_runConditions & runbit::kAll) != runbit::kAll) return true;
  return w && w->IsMinimised();
}

namespace {

// A failure caught at an edge of the platform layer (a modal loop, a thread,
// a callback of the window or sound system) since the loop last looked: the
// code it stands for, 0 when none.
std::atomic<HRESULT> g_caughtFailure{0};

// A fatal error recorded by code that then let its frame end well (a step
// that ends its own task, a box's answer, a dialog's procedure): what failed
// cannot be gone on with, so the run ends now, as a failed frame ends, and
// not only when the player quits. True when the run ends.
bool EndOnRecordedFatalError() {
  if (!HasFatalError()) return false;
  const FatalErrorRecord record = GetFatalError();
  TraceLog(LW_HERE, kTraceError, u"a fatal error was recorded (error=%u, type=%u, code=0x%08x) : the run ends",
           record.number, record.kind, record.code);
  QuitApplication();
  return true;
}

bool PumpAndRunFrameUnguarded(bool* ranFrame) {
  plat::Window* w = Window();
  if (!w) return false;
  plat::Event e;
  while (!g_quit && w->PollEvent(&e))
    if (!InputToDialogs(e)) MainWindowProc(e);
  if (g_quit) return false;
  if (plat::ui::Host* host = plat::ui::CurrentHost()) host->Pump();
  if (const HRESULT caught = g_caughtFailure.exchange(0); Failed(caught)) {
    // The run cannot go on from where it failed: it ends as a failed frame ends.
    ReportFatalError(LW_HERE, caught);
    QuitApplication();
    return !g_quit;
  }
  if (EndOnRecordedFatalError()) return !g_quit;
  if (ShouldWaitForEvents()) return true;
  if (ranFrame) *ranFrame = true;
  if (!RunFrame(0))
    QuitApplication();
  else
    EndOnRecordedFatalError();
  return !g_quit;
}

}  // namespace

void NoteCaughtFailure(const char* file, u32 line, HRESULT code, const char* what) {
  // The edge that caught it, named as every trace names its place.
  char path[256];
  size_t n = 0;
  for (; file[n] != 0 && n + 1 < sizeof path; ++n) path[n] = file[n] == '/' ? '\\' : file[n];
  path[n] = 0;
  const SourcePos where{path, line};
  try {
    TraceLog(&where, kTraceError, u"error : hr=0x%08x [%s] : %S", static_cast<u32>(code), HResultName(code), what);
  } catch (...) {
  }
  HRESULT none = 0;
  g_caughtFailure.compare_exchange_strong(none, code);
  // The loop may be waiting for an event: this one only wakes it.
  try {
    plat::ProgramQueue().Post(plat::appmsg::kJobDone);
  } catch (...) {
  }
}

bool PumpAndRunFrame(bool* ranFrame) {
  if (ranFrame) *ranFrame = false;
  try {
    return PumpAndRunFrameUnguarded(ranFrame);
  } catch (...) {
    // Nothing thrown in a frame (the want of memory most of all) leaves it:
    // the run ends through its fatal path, with the exit dialog.
    ReportFatalError(LW_HERE, plat::ReportCaughtFailure(LW_HERE->file, LW_HERE->line));
  }
  g_caughtFailure.store(0);
  QuitApplication();
  return !g_quit;
}

int RunMessageLoop() {
  g_quit = false;
  while (!g_quit) {
    plat::Window* w = Window();
    if (!w) break;
    bool ran = false;
    if (!PumpAndRunFrame(&ran)) break;
    if (!ran && ShouldWaitForEvents()) w->WaitEvent(plat::kWaitForever);
  }
  return g_quitCode;
}

// ---- the main window ----

void MainWindowProc(const plat::Event& e) {
  plat::GetTextInputBridge().Feed(e);
  switch (e.kind) {
    case plat::EventKind::Activate:
      OnMainWindowFocus(e.active);
      break;
    case plat::EventKind::Size:
      OnMainWindowSize(e.sizeType);
      break;
    case plat::EventKind::Close:
      if (CTaskController* c = GetTaskController(); c && g_SystemInf.IsConfirmEnabled(kConfirmQuit))
        c->RequestQuit();
      else
        OnMainWindowDestroy();
      break;
    case plat::EventKind::Expose:
      // The last frame shown again.
      ForgetShownFrame();
      if (plat::ui::OverlayHost* overlay = GameOverlay(); overlay && overlay->ShowsDialogs())
        overlay->Repaint();
      else if ((g_runConditions & runbit::kAll) == runbit::kAll && TheGraphics().GetDevice())
        TheGraphics().Present(nullptr, nullptr, nullptr, nullptr, !g_SystemInf.IsKeepAspectOff());
      break;
    case plat::EventKind::DisplayChange:
      OnDisplayChange(e.bitsPerPixel);
      break;
    case plat::EventKind::KeyDown:
      if (!TranslateChord(e)) g_InputPlus.OnKeyDown(e.key, 0);
      break;
    case plat::EventKind::Maximise:
      if (Window() && Window()->IsMinimised()) Window()->Restore();
      if (!Startup().fullScreenOnly) OnToggleFullScreen();
      break;
    case plat::EventKind::Timer:
      if (e.timerId == 1 && g_active) {
        g_InputPlus.UpdateIdleTime();
        RefreshCursor();
      }
      break;
    case plat::EventKind::MouseMove:
      OnMainWindowMouseMove(e.x, e.y);
      break;
    case plat::EventKind::MouseButtonDown: {
      const u32 message = e.key == plat::vk::kLButton ? wm::kLButtonDown
                          : e.key == plat::vk::kRButton ? wm::kRButtonDown
                          : e.key == plat::vk::kMButton ? wm::kMButtonDown
                                                        : 0;
      if (message) g_InputPlus.OnMouseButtonDown(message, 0, 0);
      RefreshCursor();
      break;
    }
    case plat::EventKind::MouseWheel:
      OnMainWindowWheel(e.delta);
      break;
    case plat::EventKind::MouseLeave:
      ResetMouseTracking();
      break;
    case plat::EventKind::ToggleFullScreen:
      OnToggleFullScreen();
      break;
    case plat::EventKind::ProgramMessage:
      if (e.message == plat::appmsg::kDestroy) OnMainWindowDestroy();
      if (e.message == plat::appmsg::kMessageBox) OnMainWindowMessageBoxRequest();
      break;
    default:
      break;
  }
}

void RefreshCursor() { ApplyCursor(); }

bool ResetMouseTracking() { return false; }

void UpdateWindowTitle(u32, u32) {
  int major = 0, minor = 0, build = 0, revision = 0;
  GetProgramVersion(&major, &minor, &build, &revision);
  char16_t title[128];
  plat::Format(title, 128, u"%s ver. %u.%u.%u.%u", kMainWindowTitle, major, minor, build, revision);
  if (Window()) Window()->SetTitle(title);
}

HRESULT ToggleScreenMode() {
  CGraphics& g = TheGraphics();
  plat::Window* w = Window();
  if (g.IsWindowedOnly() && g_SystemInf.IsWindowed()) return hr::Ok;
  PauseMoviePlayer();
  plat::ui::Window* settings = GetSettingsDialogWindow();
  const bool toFullScreen = g_SystemInf.IsWindowed();
  g_SystemInf.SetWindowed(!toFullScreen);
  if (toFullScreen && w) {
    const Rect r = w->NormalRect();
    g_SystemInf.SetWindowPos(r.left, r.top);
  } else if (w) {
    g.SetWindowPosition(g_SystemInf.GetWindowPosX(), g_SystemInf.GetWindowPosY());
  }
  if (g.TestCooperativeLevel() != static_cast<HRESULT>(0x88760868u)) {
    const HRESULT h = g.ChangeScreenMode(toFullScreen ? 1 : 0, false);
    if (Failed(h)) {
      SetFatalError(LW_HERE, exiterr::General, exitkind::HResult, static_cast<u32>(h));
      return h;
    }
    ResumeMoviePlayer();
    if (settings) settings->Repaint();
  }
  return hr::Ok;
}

HRESULT OnToggleFullScreen() {
  plat::Window* w = Window();
  if (TheGraphics().IsWindowedOnly() || (w && w->IsMinimised())) return hr::Ok;
  g_runConditions &= ~runbit::kNotSwitching;
  const HRESULT h = ToggleScreenMode();
  if (!Failed(h)) {
    g_runConditions |= runbit::kNotSwitching;
    return h;
  }
  TraceLog(LW_HERE, kTraceError, u"error");
  plat::ProgramQueue().Post(plat::appmsg::kDestroy);
  return h;
}

void QuitApplication() {
  try {
    ShowExitErrorDialog(GetMainWindow());
  } catch (...) {
    // The dialog could not be shown even from the memory held back for it;
    // its text went to the terminal before it.
    LogHResultErrorQuietly(LW_HERE, plat::ReportCaughtFailure(LW_HERE->file, LW_HERE->line));
  }
  if (GetMainWindow()) plat::ProgramQueue().Post(plat::appmsg::kDestroy);
}

void CenterMainWindowOnPrimary() {
  plat::Window* w = Window();
  if (!w || !g_SystemInf.IsWindowed()) return;
  if (w->IsMinimised()) w->Restore();
  const Rect work = plat::GetDisplay().PrimaryWorkArea();
  const Rect r = w->WindowRect();
  w->MoveTo({work.left + (work.Width() - r.Width()) / 2, work.top + (work.Height() - r.Height()) / 2});
}

void CenterMainWindowOnGameMonitor() {
  plat::Window* w = Window();
  if (!w || !g_SystemInf.IsWindowed()) return;
  if (w->IsMinimised()) w->Restore();
  plat::MonitorInfo m;
  if (!plat::GetDisplay().GetMonitor(g_SystemInf.adapter, &m)) {
    LogHResultError(LW_HERE, hr::Fail);
    return;
  }
  const Rect r = w->WindowRect();
  w->MoveTo({m.work.left + (m.work.Width() - r.Width()) / 2, m.work.top + (m.work.Height() - r.Height()) / 2});
}

void OnMainWindowCreated() {
  g_destroyed = false;
  g_quit = false;
  g_quitCode = 0;
  ClearQuitting();
}

// ---- shutdown ----

namespace {

// Waits (serving the boxes a job may ask the main thread for) until the job
// the worker is running, if any, has ended. It is not cancelled: a job that
// writes a file finishes its write.
void WaitForTheRunningJob() {
  u32 count = 0;
  if (g_ThreadWorker.GetJobCount(&count) != twr::kOk || count == 0) return;
  std::vector<WorkerJobInfo> jobs(count);
  if (g_ThreadWorker.ListJobs(jobs.data(), &count) != twr::kOk) return;
  for (u32 i = 0; i < count; ++i)
    if (jobs[i].state == CThreadJobHandlerInterface::kRunning) g_ThreadWorker.WaitJob(jobs[i].id);
}

}  // namespace

void OnMainWindowDestroy() {
  if (g_destroyed) return;
  g_destroyed = true;
  // A signal's end of the modal loops holds through the shutdown: nobody who
  // asked the program to end waits for a box of it (WriteWithRetry answers
  // its own questions), nor for the exit dialog after it.
  TraceLog(LW_HERE, kTraceInfo, u"Main window destruction - start");
  // The settings dialog open over the game (the player confirmed quitting
  // under it) goes first, as Cancel, while the sound it previews and the
  // record it puts back still stand: its changes are not the settings
  // written below.
  DismissSettingsDialog();
  plat::Window* w = Window();
  if (w) w->KillTimer(1);
  if (CTaskController* c = GetTaskController()) c->BroadcastMessage(8, 0);
  g_runConditions = 0;
  SetStartupComplete(false);
  g_ThreadWorker.Suspend();
  // The suspended worker starts no other job, but the one running goes on:
  // the start-up job sets up the scene objects' and the sounds' managers
  // and the controller's tasks, which are cleared and deleted next. A window
  // closed during the start-up cleared them under it.
  WaitForTheRunningJob();
  g_AdvObjectManager.Clear();
  g_SndManager.Clear();
  // The sound objects' manager no longer refers to the controller deleted
  // here (the scene objects' manager lets go of it in its Clear).
  g_SndManager.Initialize(nullptr, false);
  if (CTaskController* c = GetTaskController()) {
    SetTaskController(nullptr);
    delete c;
  }
  // A worker or the pad thread may wait for a box on the main thread while it is stopped.
  plat::ui::ServeMainThreadRequests();
  g_ThreadWorker.Stop();
  plat::ui::ServeMainThreadRequests();
  g_360Controller.StopPolling();
  plat::ui::ServeMainThreadRequests();
  bool lostWrite = false;
  if (!FatalErrorOccurred()) {
    CSystemInf copy = g_SystemInf;
    if (g_SystemInf.IsWindowed()) {
      if (w) {
        const Rect r = w->NormalRect();
        g_SystemInf.SetWindowPos(r.left, r.top);
        copy.SetWindowPos(r.left, r.top);
      }
      copy.screenFormat = 0;
    } else {
      copy.screenFormat = TheGraphics().GetPresentParams().backBufferFormat;
    }
    g_SystemInf.CopyBootBlock(&copy);
    // Both are tried whatever became of the first; a run that could not
    // write what the player had ends with exit code 1.
    const bool settingsWritten =
        WriteWithRetry(&SaveSystemSettings, GetSystemFilePath(), u"システム設定ファイルに書き込めませんでした。");
    const bool globalWritten =
        WriteWithRetry(&SaveGlobalData, GlobalSavePath(), u"グローバルセーブファイルに書き込めませんでした。");
    lostWrite = !settingsWritten || !globalWritten;
  }
  if (CGame* game = GetGameObject()) {
    game->ReleaseSaveData();
    game->OnShutdown();
  }
  g_SndManager.DeleteAllObjects();
  g_SndManager.DeletePresetObjects();
  CloseMoviePlayer();
  g_SystemVoice.Stop();
  GsUIF::g_UIFControl.Release();
  ReleaseScenarioVariableList();
  GetAutoSaveRing().Clear();
  GetQuickSaveRing().Clear();
  UnregisterLocalSaveData();
  GetReadTextFlags().Clear();
  GetSecondReadTextFlags().Clear();
  FreeStaticSe();
  ReleaseMessageDialogResources();
  ReleaseQueryDialogResources();
  ReleaseMessageDialogHook();
  ReleaseSaveThumbnails();
  ReleaseSystemTrayImages();
  AdvWindow::ReleaseSkinDatabase();
  GsMenu::ReleasePopupMenuImages();
  ReleaseTransitionCapture();
  ReleaseStartupVideoTextures();
  ReleaseSpriteVertexBuffer();
  TheGraphics().Destroy();
  TermGaf004Utility();
  ReleaseFontTable();
  TheEudcDatabase().Clear();
  ReleaseInputDevices();
  plat::pads::UninstallSdlPads();
  SoundShutdown();
  ReleaseStartupDevices();
  SetMainWindow(nullptr);
  plat::power::KeepDisplayAwake(false);
  TraceLog(LW_HERE, kTraceInfo, u"Main window destruction - complete");
  g_quit = true;
  g_quitCode = lostWrite ? 1 : 0;
  TraceLog(LW_HERE, kTraceInfo, u"Post Quit message");
}
