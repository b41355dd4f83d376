#pragma once
// The program's spine: the application body, the three start-up stages
// (paths and log; settings, saves and the main window; graphics, input,
// worker, tasks and sound), the two command-line modes, the main loop and
// the frame, the main window's procedure and the shutdown order.
//
//   CThisGame game;                      // the entry point's own
//   SetGameObject(&game); ...
//   return GameMain(args);               // start-up, loop, shutdown
//
// Everything here runs on the main thread.
#include <memory>
#include <string>
#include <vector>

#include "Common/BootSettings.h"
#include "Lib/app/Result.h"
#include "platform/base/Types.h"
#include "platform/window/Event.h"
#include "platform/window/Window.h"

namespace plat::gfx {
class System;
}

// The single-instance name, also the main window's class name.
inline constexpr const char16_t* kInstanceName = u"vendrasol|lanternwake|{6b1f2d4e-93a7-4c0e-b8d5-2f7e61a0c934}";
inline constexpr const char16_t* kProductWord = u"lanternwake";
inline constexpr u32 kMaxFolderChars = 210;
inline constexpr const char16_t* kInstallKey = u"Software\\vendrasol\\lanternwake";
// A second start while the game runs: what the player is told, and the exit code.
inline constexpr const char16_t* kAlreadyRunningText =
    u"ランタンウェイクはすでに起動しています。\n同時に起動できるのは一つだけです。";
inline constexpr int kExitAlreadyRunning = 3;
// Under the exit dialog's text when the install file cannot be read; %s is its path.
inline constexpr const char16_t* kInstallFileAdvice =
    u"インストール情報ファイル \"%s\" が見つからないか、読めませんでした。\n"
    u"別の場所の install.ini を使うときは、環境変数 LANTERNWAKE_INSTALL にそのパスを指定して起動してください。";
// The same for an install file that is there but holds no install settings
// (empty, or not a settings file): it is broken, not missing.
inline constexpr const char16_t* kBrokenInstallFileAdvice =
    u"インストール情報ファイル \"%s\" が壊れています。\n"
    u"別の場所の install.ini を使うときは、環境変数 LANTERNWAKE_INSTALL にそのパスを指定して起動してください。";

// ---- program-wide values set by start-up ----
struct StartupState {
  u32 mainThread = 0;
  std::u16string installFolder, dataFolder, voiceFolder, saveFolder;  // each ends with '/'
  u32 patch = 0;
  bool soundEnabled = true;
  u32 exeVersion = 0;
  bool fullScreenOnly = false;
  bool restart = false;
  bool refusedSecondStart = false;
  bool openedDisplay = false;  // start-up installed the window system's desktop (and puts it back)  // another copy holds the single-instance claim
  bool settingsCreatedNew = false;
  u32 colorDepth = 32;
  u32 wheelUnitsPerNotch = 120;
  u32 wheelRemainderMs = 1000;
  bool padDirectInput = false, padXInput = false;
  plat::WindowBackend backend = plat::WindowBackend::Headless;
  std::unique_ptr<plat::Window> window;
  plat::gfx::System* d3d = nullptr;
};
StartupState& Startup();

// ---- the body and its stages ----

// Where start-up keeps the program's log and the documents of a multi-user
// save folder; tests point both at temporary folders.
struct ProgramOptions {
  std::vector<std::u16string> args;  // without the program name
  plat::WindowBackend backend = plat::WindowBackend::Headless;
  std::u16string logPath;            // empty: beside the executable, else the user's state folder
  std::u16string exePath;            // empty: the running executable
  std::u16string documentsFolder;    // empty: $XDG_DATA_HOME, else ~/.local/share
  // Runs the loop; false stops after start-up (tests drive frames themselves).
  bool runLoop = true;
};

// Start-up, the loop and shutdown; answers the program's exit code.
int GameMain(const ProgramOptions& options);
// After the loop: the dialog host inside the game's window, then the window
// itself (GameMain does it; tests that run the frames themselves call it).
void ReleaseMainWindowAndHost();
bool InitGame(const ProgramOptions& options, bool restarting);
bool InitPathsAndLog(const ProgramOptions& options);
Result InitApplication(bool restarting);
Result InitGraphicsAndTasks(const BootSettings* settings, bool adapterChanged);

bool ReadRegistrySettings();
bool BuildSaveFolderPath(const std::u16string& documentsFolder);
bool CheckExePath(const std::u16string& exePath);
bool CheckInstallAndSaveFolders();
bool CreateFolderTree(const std::u16string& path, std::u16string* told = nullptr);
bool CheckDesktop();
int LoadCursors();
void LogStartupInfo(const std::u16string& exePath);
void LogInstallInfo();
bool RunSettingsOnly();
HRESULT InitInputDevices();
HRESULT ApplyPadSettings();
// Hands the settings dialogs the program's pads, DirectInput, wheel unit and
// pad-settings step.
void BindProgramToSettings();
void ReleaseInputDevices();
// The task-controller bridges and the Direct3D object, released last by shutdown.
void ReleaseStartupDevices();
HRESULT ComputeFileMd5(const char16_t* path, u8 digest[16]);
HRESULT CheckArgumentPresent(u32 flag);
bool ShowExitErrorAndContinue();
void EmptyProcedure();
bool IsMainThread();
bool OnDeviceLostAllTasks(class CGraphics* graphics, u32 user);
bool OnDeviceResetAllTasks(class CGraphics* graphics, u32 user);

// The command-line option the first argument names: exact and case-sensitive.
enum class StartOption { None, Setting, Boot };
StartOption ParseStartOption(const std::vector<std::u16string>& args);

// The documents folder of multi-user saves: $XDG_DATA_HOME, else ~/.local/share (ends with '/').
std::u16string DefaultDocumentsFolder();
// The log's path: beside the executable when that folder is writable, else
// $XDG_STATE_HOME (or ~/.local/state)/vendrasol/lanternwake/.
std::u16string DefaultLogPath(const std::u16string& exePath);
// The cursor table's entry for a shape (clamped to 0..4).
u32 CursorTableIndex(u32 shape);
// Gives the main window the cursor of the settings' shape (start-up, and the settings' apply).
void ApplyMainWindowCursor(u32 shape);

// ---- the main loop and the frame ----

// Run-condition bits: frames run only when all four are set.
namespace runbit {
constexpr u32 kStarted = 1, kColourDepth = 2, kNotSwitching = 4, kNotMinimised = 8, kAll = 15;
}
u32& RunConditions();
bool& MainWindowActive();

// Pumps events until the window is destroyed; answers the exit code.
int RunMessageLoop();
// Everything waiting is dispatched; then one frame when frames may run.
// False once the loop has ended (the quit message came).
bool PumpAndRunFrame(bool* ranFrame);
// The sink of the failures the platform layer catches at its edges (see
// platform/base/CaughtFailure.h): traced where they were caught, and the
// main loop ends the run on the first through the fatal path at its next turn.
void NoteCaughtFailure(const char* file, u32 line, HRESULT code, const char* what);
bool ShouldWaitForEvents();
bool RunFrame(u32 runMode);
// Sleep of the pacing step: max(4, interval - elapsed) when paced and
// elapsed < interval, else 4.
u32 PacingSleepMs(u32 elapsedMs, u32 intervalMs, bool unpaced);
// The interval: the override when set, else the settings' frame interval.
u32 FrameIntervalMs();
// Where the loop sleeps; tests count the sleeps on a fake clock.
void SetFrameSleeper(void (*sleeper)(u32 ms));
// The keep-awake input nudges sent so far (the platform's activity ping).
u32 KeepAwakeNudges();

// ---- the main window ----
void MainWindowProc(const plat::Event& e);
// The wheel: units of this frame add up (one notch per 120), the rest is
// kept for a second of frames.
void OnMainWindowWheel(i32 delta);
void EndFrameWheel(u32 elapsedMs);
i32 WheelRemainder();
HRESULT OnToggleFullScreen();
HRESULT ToggleScreenMode();
void QuitApplication();
void UpdateWindowTitle(u32 runMode, u32 flag);
bool ResetMouseTracking();
void RefreshCursor();
// A new main window starts its life: not destroyed, no quit asked for; a
// second run of the program in one process starts clean.
void OnMainWindowCreated();
void OnMainWindowDestroy();
bool IsMainWindowDestroyed();
// The system menu's two placements, as functions (there is no system menu here).
void CenterMainWindowOnPrimary();
void CenterMainWindowOnGameMonitor();
