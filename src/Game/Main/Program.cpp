#include "Game/Main/Program.h"

#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "Common/AdvObject/Module/VibrateModule.h"
#include "Common/DebugControl/DebugMenu.h"
#include "Common/DebugControl/ErrorDialog.h"
#include "Common/DebugControl/ScenarioJumpDialog.h"
#include "Common/ExitError.h"
#include "Common/Game.h"
#include "Common/MainWindow.h"
#include "Common/SaveControl/LocalSaveData.h"
#include "Common/ScreenHooks.h"
#include "Common/SystemOption/SettingsDialogs.h"
#include "Common/TextControl/TextCharaImage.h"
#include "Game/AdvPart/AdvPart.h"
#include "Game/AdvPart/AdvWorkServices.h"
#include "Game/Main/GameMain.h"
#include "Game/Main/ThisGame.h"
#include "Game/logo/LogoPart.h"
#include "Game/appendixpart/AppendixPart.h"
#include "Game/fieldmap/FieldMapTask.h"
#include "Game/title/TitlePart.h"
#include "Game/SaveData/GlobalSaveData.h"
#include "Game/StaffRole/StaffRole.h"
#include "Lib/app/Trace.h"
#include "platform/base/CaughtFailure.h"
#include "platform/base/Text.h"
#include "platform/font/FontLibrary.h"
#include "platform/font/PrivateFontSet.h"
#include "platform/posix/AppQueue.h"
#include "platform/posix/LargePages.h"
#include "platform/posix/MemoryReserve.h"
#include "platform/posix/Thread.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/Host.h"
#include "platform/ui/Screen.h"
#include "platform/window/Display.h"
#include "platform/window/Window.h"

#if LW_HAVE_SDL2
#include <SDL.h>

#include "platform/sdl/SdlDialogSurface.h"
#endif

// The window system's monitors as the dialogs see them (GameMain.cpp).
std::vector<plat::ui::MonitorInfo> MonitorsOfDisplay();

namespace {

// What the exit dialog may need when memory has run out: the frame it is
// painted into and the one under it, its window, the font its text is drawn
// with, what the window system takes to show it.
constexpr size_t kExitDialogReserveBytes = size_t{32} << 20;

// The exit dialog also goes to the standard error stream, where a player who
// started the game from a terminal (or without a display) reads it.
int ShowErrorDialogAndPrint(const ErrorDialogContent& content) {
  // The memory held back from the start is for this: the run ends here, and
  // the dialog (its frame, its text) is drawn also when none was left.
  plat::ReleaseMemoryReserve();
  try {
    PrintBoxOnTerminal(content.caption, content.text);
  } catch (...) {
    LogHResultErrorQuietly(LW_HERE, plat::ReportCaughtFailure(LW_HERE->file, LW_HERE->line));
  }
  const int answer = ShowErrorDialogOnHost(content);
  // Not even that could be drawn: the terminal has the text, and the run
  // ends as it would after the dialog.
  if (answer == plat::ui::answer::Failed) TraceLog(LW_HERE, kTraceError, u"the exit dialog could not be shown");
  return answer;
}

#if LW_HAVE_SDL2
bool SdlSetClipboard(const std::u16string& text) { return SDL_SetClipboardText(plat::Utf16ToUtf8(text).c_str()) == 0; }
bool SdlGetClipboard(std::u16string* out) {
  char* t = SDL_GetClipboardText();
  if (!t) return false;
  *out = plat::Utf8ToUtf16(t);
  SDL_free(t);
  return true;
}
#endif

plat::WindowBackend g_backend = plat::WindowBackend::Headless;

// The start-up dialog's own window when no host is current: a window of
// its own with a display, else headless.
std::unique_ptr<plat::ui::Host> MakeBootDialogHost() {
#if LW_HAVE_SDL2
  if (g_backend == plat::WindowBackend::Sdl) return plat::ui::CreateSdlWindowHost({1280, 720});
#endif
  return std::make_unique<plat::ui::HeadlessHost>();
}

// From the start of the program's body to the end of its ordered shutdown.
std::atomic<bool> g_running{false};

void EndMidRun(int code, void*) {
  if (!g_running.load()) return;
  TraceLog(LW_HERE, kTraceError, u"the program ends through exit() while it runs : code=%d", code);
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace

void GuardExitMidRun() {
  // Exit handlers run in the reverse order of their making: this one runs
  // before the destructors of every global made before it.
  static const bool made = on_exit(&EndMidRun, nullptr) == 0;
  (void)made;
}

namespace {

// Never destroyed: a watcher still running when the process ends (a host
// that never stopped it) must not end it through a joinable thread's
// destructor.
std::thread& Watcher() {
  static std::thread& watcher = *new std::thread;
  return watcher;
}
std::atomic<bool> g_watcherStopping{false};

}  // namespace

// The signals are blocked before any other thread exists, so every thread
// started later inherits the mask and the watcher is the only one to see them.
void StartSignalWatcher() {
  if (Watcher().joinable()) return;
  sigset_t set, before;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, &before);
  g_watcherStopping.store(false);
  const bool started = plat::StartThread(&Watcher(), [set] {
    // Named, so that it can be told apart: while it waits, the kernel shows
    // the two signals unblocked in it alone.
    pthread_setname_np(pthread_self(), kSignalWatcherName);
    for (;;) {
      int sig = 0;
      if (sigwait(&set, &sig) != 0 || g_watcherStopping.load()) return;
      // A modal dialog (the start-up dialog, the settings) ends as its close
      // box would end it, and the loop then finds the destruction waiting.
      plat::ui::RequestModalEnd();
      plat::ProgramQueue().Post(plat::appmsg::kDestroy);
    }
  });
  // Without a watcher nobody would take the signals: they end the program
  // the system's way instead.
  if (!started) pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void StopSignalWatcher() {
  if (!Watcher().joinable()) return;
  g_watcherStopping.store(true);
  // Addressed to the watcher alone, which takes it from its wait and ends.
  pthread_kill(Watcher().native_handle(), SIGTERM);
  Watcher().join();
}

int RefuseStartWithoutDisplay(int argc, const char* const* argv, std::FILE* err) {
  if (plat::ChooseWindowBackend(argc, argv) != plat::WindowBackend::Headless) return 0;
  for (int i = 1; i < argc && argv; ++i)
    if (argv[i] && std::strcmp(argv[i], "--headless") == 0) return 0;
  const char* variable = std::getenv("LANTERNWAKE_HEADLESS");
  if (variable && *variable && std::strcmp(variable, "0") != 0) return 0;
#if LW_HAVE_SDL2
  std::fputs("lanternwake: there is no display to show the game on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
             "lanternwake: start it from a desktop session, or run it without a window: lanternwake --headless\n",
             err);
#else
  std::fputs("lanternwake: this build shows no window (it was built without SDL).\n"
             "lanternwake: run it without one: lanternwake --headless\n",
             err);
#endif
  return 1;
}

int LanternwakeMain(int argc, char** argv) {
  if (const int refused = RefuseStartWithoutDisplay(argc, argv, stderr)) return refused;
  ProgramOptions options;
  options.backend = plat::ChooseWindowBackend(argc, argv);
  for (int i = 1; i < argc; ++i) options.args.push_back(plat::Utf8ToUtf16(argv[i]));
  return RunProgram(options);
}

int RunProgram(const ProgramOptions& options) {
  GuardExitMidRun();
  g_running.store(true);
  plat::SetFailureSink(&NoteCaughtFailure);
  // Held for the exit dialog: when memory runs out, it is drawn from this.
  if (!plat::HoldMemoryReserve(kExitDialogReserveBytes))
    std::fputs("lanternwake: no memory could be held back for the exit dialog\n", stderr);
  plat::KeepLargeHeapBlocksApart();
  // The tables the program builds before anything else runs.
  GlyphGammaTable();
  AdvObject::FillVibrateNoiseTable();
  signal(SIGXFSZ, SIG_IGN);
  StartSignalWatcher();
  CThisGame game;
  SetGameObject(&game);
  SetGlobalSaveGameData(&GetGameGlobalSaveData());
  plat::font::FontLibrary::Instance().Initialize();

  g_backend = options.backend;
  // The desktop's own monitors for every box and dialog of the run, also
  // those before the game's window and the exit dialog after it: the
  // built-in screen would put them off the middle of a real desktop.
  const bool openedDisplay = options.backend == plat::WindowBackend::Sdl &&
                             &plat::GetDisplay() == &plat::DefaultDisplay() &&
                             !Failed(plat::OpenBackendDisplay(options.backend));
  if (openedDisplay) plat::ui::SetMonitorSource(&MonitorsOfDisplay);
  std::unique_ptr<plat::ui::Host> host;
#if LW_HAVE_SDL2
  if (options.backend == plat::WindowBackend::Sdl) {
    host = plat::ui::CreateSdlWindowHost({1280, 720});
    plat::ui::SetClipboardBackend({&SdlSetClipboard, &SdlGetClipboard});
  }
#endif
  if (!host) host = std::make_unique<plat::ui::HeadlessHost>();
  plat::ui::SetCurrentHost(host.get());
  SetMessageBoxHandler(&ShowMainWindowMessageBox);
  SetErrorDialogHost(&ShowErrorDialogAndPrint);
  InstallSettingsDialogs(&MakeBootDialogHost);
  BindProgramToSettings();
  RegisterSettingsTemplates();
  SetLogoPartStart(&LogoPart::LogoPartStart);
  AdvPart::InstallAdvPart(true);
  StaffRole::InstallStaffRole(true);
  SetTitlePartStart(&TitlePart::TitlePartStart);
  AdvPart::SetScenarioJumpDialog(&ShowScenarioJumpDialog);
  AppendixPart::InstallAppendixPart(true);
  InstallFieldMap(true);

  int code = 0;
  try {
    code = GameMain(options);
  } catch (...) {
    // Thrown where no frame runs (start-up, the shutdown): the run ends on it
    // as on any fatal error, with the dialog when there still is one to say.
    // The catch gives back the memory held back for this first, and nothing
    // here throws again.
    ReportFatalError(LW_HERE, plat::ReportCaughtFailure(LW_HERE->file, LW_HERE->line));
    try {
      ShowExitErrorDialog(nullptr);
    } catch (...) {
      LogHResultErrorQuietly(LW_HERE, plat::ReportCaughtFailure(LW_HERE->file, LW_HERE->line));
    }
    code = 1;
  }
  // A run that ended on a fatal error says so to whoever started it.
  if (code == 0 && FatalErrorOccurred()) code = 1;

  plat::ui::SetCurrentHost(nullptr);
  host.reset();
  if (openedDisplay) {
    plat::ui::SetMonitorSource(nullptr);
    plat::CloseBackendDisplay(options.backend);
  }
  plat::font::PrivateFontSet::Instance().RemoveAll();
  plat::font::FontLibrary::Instance().Shutdown();
  TraceLogTerm();
  SetLogoPartStart(nullptr);
  AdvPart::InstallAdvPart(false);
  StaffRole::InstallStaffRole(false);
  SetTitlePartStart(nullptr);
  AdvPart::SetScenarioJumpDialog(nullptr);
  AppendixPart::InstallAppendixPart(false);
  InstallFieldMap(false);
  SetGlobalSaveGameData(nullptr);
  SetGameObject(nullptr);
  // The signals that come from here on stay pending, blocked in every thread
  // left, until the process ends with the run's code.
  StopSignalWatcher();
  plat::ReleaseMemoryReserve();
  plat::SetFailureSink(nullptr);
  g_running.store(false);
  return code;
}
