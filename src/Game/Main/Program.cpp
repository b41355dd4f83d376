#include "Game/Main/Program.h"

#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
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

namespace {

// What RunProgram set up for the whole process first, undone last. The
// signals that come from here on stay pending, blocked in every thread
// left, until the process ends with the run's code.
void EndProcessWideRun() {
  StopSignalWatcher();
  plat::ReleaseMemoryReserve();
  plat::SetFailureSink(nullptr);
  g_running.store(false);
}

constexpr const char* kStartFromADesktop =
    "lanternwake: start it from a desktop session, or run it without a window: lanternwake --headless\n";

constexpr const char* kUsage =
    "usage: lanternwake [setting | boot] [--headless]\n"
    "       lanternwake --help\n"
    "\n"
    "Plays ランタンウェイク in a window on the desktop.\n"
    "\n"
    "  setting      opens the settings alone, keeps them and ends (no game window)\n"
    "  boot         shows the start-up settings dialog at every start again, until\n"
    "               its box \"次回から起動設定を表示しない\" is ticked\n"
    "  --headless   runs with no window at all: nothing is shown, the log tells what\n"
    "               ran, and an unanswered dialog takes its default button\n"
    "  -h, --help   prints this and ends\n"
    "\n"
    "setting and boot come first; --headless may stand anywhere.\n"
    "\n"
    "Environment:\n"
    "  LANTERNWAKE_INSTALL    the install file to read (default:\n"
    "                         $XDG_CONFIG_HOME/lanternwake/install.ini, else\n"
    "                         ~/.config/lanternwake/install.ini)\n"
    "  LANTERNWAKE_HEADLESS   set to anything but \"\" or \"0\": as --headless\n"
    "  DISPLAY, WAYLAND_DISPLAY\n"
    "                         the desktop's display the window is shown on\n"
    "  XDG_DATA_HOME          where the saves are kept when the install file's\n"
    "                         MultiUser is 1 (default: ~/.local/share)\n"
    "\n"
    "Exit codes: 0 ended in order, 1 an error (told in the exit dialog and here)\n"
    "or settings or a global save that could not be written at the end,\n"
    "2 an argument not known, 3 another copy of the game runs.\n";

// The display the window would have been shown on, as the variables name it.
void SayDisplayNotOpened(std::FILE* err) {
  std::string named;
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (!value || !*value) continue;
    named += (named.empty() ? "" : ", ") + std::string(variable) + "=" + value;
  }
  std::fprintf(err, "lanternwake: the display to show the game on could not be opened (%s).\n", named.c_str());
  std::fputs(kStartFromADesktop, err);
}

}  // namespace

int AnswerArguments(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  const int count = argv ? argc : 0;
  for (int i = 1; i < count && argv[i]; ++i) {
    const std::string_view a = argv[i];
    if (a != "--help" && a != "-h") continue;
    std::fputs(kUsage, out);
    std::fflush(out);
    return 0;
  }
  for (int i = 1; i < count && argv[i]; ++i) {
    const std::string_view a = argv[i];
    if (a == "--headless" || (i == 1 && (a == "setting" || a == "boot"))) continue;
    std::fprintf(err, "lanternwake: unknown argument: %s\n", argv[i]);
    std::fputs(kUsage, err);
    return kExitUnknownArgument;
  }
  return kGoOnWithTheArguments;
}

int RefuseStartWithoutDisplay(int argc, const char* const* argv, std::FILE* err) {
  if (plat::ChooseWindowBackend(argc, argv) != plat::WindowBackend::Headless) return 0;
  for (int i = 1; i < argc && argv; ++i)
    if (argv[i] && std::strcmp(argv[i], "--headless") == 0) return 0;
  const char* variable = std::getenv("LANTERNWAKE_HEADLESS");
  if (variable && *variable && std::strcmp(variable, "0") != 0) return 0;
#if LW_HAVE_SDL2
  std::fputs("lanternwake: there is no display to show the game on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n",
             err);
  std::fputs(kStartFromADesktop, err);
#else
  std::fputs("lanternwake: this build shows no window (it was built without SDL).\n"
             "lanternwake: run it without one: lanternwake --headless\n",
             err);
#endif
  return 1;
}

int LanternwakeMain(int argc, char** argv) {
  if (const int answered = AnswerArguments(argc, argv, stdout, stderr); answered != kGoOnWithTheArguments)
    return answered;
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
  // The desktop's display is opened before anything of the run (the lock,
  // the log, a box): one that is named but cannot be opened (its server is
  // gone) ends the run here, as a display not named at all does, where the
  // window would otherwise be made where nobody sees it.
  bool openedDisplay = false;
  if (options.backend == plat::WindowBackend::Sdl && &plat::GetDisplay() == &plat::DefaultDisplay()) {
    if (Failed(plat::OpenBackendDisplay(options.backend))) {
      SayDisplayNotOpened(stderr);
      EndProcessWideRun();
      return 1;
    }
    openedDisplay = true;
  }
  CThisGame game;
  SetGameObject(&game);
  SetGlobalSaveGameData(&GetGameGlobalSaveData());
  plat::font::FontLibrary::Instance().Initialize();

  g_backend = options.backend;
  // The desktop's own monitors for every box and dialog of the run, also
  // those before the game's window and the exit dialog after it: the
  // built-in screen would put them off the middle of a real desktop.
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
  EndProcessWideRun();
  return code;
}
