// The whole program, headless, on a fake clock, over an install tree made
// here, with the screens built later filled by doubles: start-up, frames up
// to the logo's entry, and the ordered shutdown.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Common/AdvObject/AdvObjectId.h"
#include "Common/AdvObject/Manager.h"
#include "Common/BootSettings.h"
#include "Common/DebugControl/DebugMenu.h"
#include "Common/DebugControl/ErrorDialog.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/ExitError.h"
#include "Common/Game.h"
#include "Common/MainWindow.h"
#include "Common/SaveControl/LocalSaveData.h"
#include "Common/ScreenHooks.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/SystemOption/BootSettingDialog.h"
#include "Common/SystemOption/SettingListPropProc/SettingPageTable.h"
#include "Common/SystemOption/SettingsDialogs.h"
#include "Common/TraceCapture.h"
#include "Game/Main/GameMain.h"
#include "Game/Main/Program.h"
#include "Game/Main/ProgramTestUtil.h"
#include "Game/Main/ThisGame.h"
#include "Game/SaveData/GlobalSaveData.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/app/Trace.h"
#include "lwfixture/lib/FreshProcess.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/base/Text.h"
#include "platform/posix/AppQueue.h"
#include "platform/posix/Clock.h"
#include "platform/posix/FileSystem.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/Host.h"

namespace {


// True when every thread but the watcher blocks `sig`: a process-directed
// signal then goes to the watcher, the one thread waiting for it.
bool EveryOtherThreadBlocks(int sig) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name == kSignalWatcherName) continue;
    std::ifstream status(task.path() / "status");
    std::string line;
    bool blocked = false;
    while (std::getline(status, line))
      if (line.rfind("SigBlk:", 0) == 0) blocked = (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
    if (!blocked) return false;
  }
  return true;
}

u32 g_logoAt = 0;
u32 g_logoEntries = 0;
// The logo's entry ends the run: by the program's own message, or by the
// signal given here, sent to the whole process as a terminal or `kill` does.
int g_signalAtLogo = 0;
bool g_allThreadsBlockedTheSignal = false;
std::chrono::steady_clock::time_point g_signalSent;
bool g_signalLost = false;
// Run at the logo's entry, just before the signal or the program's own end.
std::function<void()> g_beforeSignal;
TaskResult LogoDouble(CTaskInfo*) {
  if (g_logoEntries++ == 0) {
    g_logoAt = g_FrameTimer.totalRaw;
    if (g_beforeSignal) g_beforeSignal();
    if (g_signalAtLogo) {
      g_allThreadsBlockedTheSignal = EveryOtherThreadBlocks(g_signalAtLogo);
      g_signalSent = std::chrono::steady_clock::now();
      kill(getpid(), g_signalAtLogo);
    } else {
      plat::ProgramQueue().Post(plat::appmsg::kDestroy);
    }
  } else if (g_signalAtLogo && !g_signalLost && std::chrono::steady_clock::now() - g_signalSent > std::chrono::minutes(1)) {
    // A signal nobody answers would leave the run going for ever.
    g_signalLost = true;
    plat::ProgramQueue().Post(plat::appmsg::kDestroy);
  }
  return TASK_CONTINUE;
}

// The logo's double, whose task fails when the shutdown tells it the program
// ends: a fatal error recorded after the shutdown began. The player then
// takes their time over what is shown: a minute of turns before any answer.
plat::ui::HeadlessHost* g_slowPlayer = nullptr;
constexpr size_t kSlowPlayersTurns = 600;
void TakeAMinute() {
  for (size_t i = 0; i < kSlowPlayersTurns; ++i) g_slowPlayer->Wait(100);
}
int FailAtShutdown(CTaskInfo*, u32 message, uintptr_t) {
  if (message != 8) return 0;
  ReportFatalError(LW_HERE, hr::Fail);
  TakeAMinute();
  return 0;
}
TaskResult LogoFailingAtShutdown(CTaskInfo* task) {
  task->SetMessageProc(&FailAtShutdown);
  return LogoDouble(task);
}
// The logo's double whose player takes their time over whatever the
// shutdown asks.
int SlowAtShutdown(CTaskInfo*, u32 message, uintptr_t) {
  if (message == 8) TakeAMinute();
  return 0;
}
TaskResult LogoSlowAtShutdown(CTaskInfo* task) {
  task->SetMessageProc(&SlowAtShutdown);
  return LogoDouble(task);
}

// A job that asks the player a question, as a loader does on a broken file.
class AskingJob : public IThreadJob {
 public:
  explicit AskingJob(std::atomic<int>& answer) : answer_(answer) {}
  u32 Run(IThreadJobHandlerInterface*) override {
    answer_ = AppMessageBox(nullptr, mb::YesNo | mb::IconQuestion, u"job", u"asked by a job");
    return kJobSucceeded;
  }

 private:
  std::atomic<int>& answer_;
};

class ProgramRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The logo's double counts and signals afresh for each run.
    g_logoAt = 0;
    g_logoEntries = 0;
    g_signalAtLogo = 0;
    g_allThreadsBlockedTheSignal = false;
    g_signalLost = false;
    g_beforeSignal = nullptr;
    g_exitTexts.clear();
    game_ = dir_ / u"game";
    InstallWholeRun(dir_, &clock_, &thisGame_, &host_, &LogoDouble);
    options_.backend = plat::WindowBackend::Headless;
    options_.logPath = dir_ / u"lanternwake.log";
    options_.documentsFolder = dir_ / u"docs";
  }
  void TearDown() override {
    RemoveWholeRun();
  }
  std::u16string SaveFile(const char16_t* name) { return game_ + u"/SaveData/" + name; }
  // Each part is in a trace line after the line of the part before it.
  void ExpectInOrder(std::initializer_list<const char16_t*> parts) {
    const auto& lines = trace_.Lines();
    size_t at = 0;
    for (const char16_t* want : parts) {
      while (at < lines.size() && lines[at].text.find(want) == std::u16string::npos) ++at;
      ASSERT_LT(at, lines.size()) << "missing, or out of order: " << plat::Utf16ToUtf8(want);
      ++at;
    }
  }
  // A test that sends the process a signal runs alone in a fresh process of
  // this binary: the program's entry blocks the signals before any thread of
  // it starts, but a process that ran other tests has threads of theirs that
  // do not, and the signal would end it through one of them.
  static bool RunningAlone() { return lwfix::RunningAlone("LW_TEST_SIGNAL_ALONE"); }
  // Shutdown in order, written files and all, from a signal; the watcher is
  // started first, as the program's entry does.
  void ExpectASignalShutsDownInOrder(int sig) {
    if (!RunningAlone()) return;
    StartSignalWatcher();
    g_signalAtLogo = sig;
    EXPECT_EQ(GameMain(options_), 0);
    EXPECT_FALSE(g_signalLost);
    EXPECT_TRUE(g_allThreadsBlockedTheSignal) << "a thread that does not block the signal may be the one to get it";
    EXPECT_FALSE(FatalErrorOccurred());
    EXPECT_TRUE(g_exitTexts.empty());
    EXPECT_TRUE(plat::FileExists(SaveFile(u"lanternwakeSys.bin")));
    EXPECT_TRUE(plat::FileExists(SaveFile(u"lanternwake000.bin")));
    ExpectInOrder({u"main massage loop - enter", u"Main window destruction - start", u"Main window destruction - complete",
                   u"Recept Quit message", u"GameMain leave"});
    EXPECT_EQ(trace_.Count(u"Main window destruction - start"), 1u);
  }

  lwfix::TempDir dir_;
  std::u16string game_;
  plat::FakeClock clock_;
  CThisGame thisGame_;
  plat::ui::HeadlessHost host_;
  ProgramOptions options_;
  lwtest::TraceCapture trace_;
};

TEST_F(ProgramRunTest, StartsUpHandsOverToTheLogoAfterASecondAndShutsDownWritingTheFiles) {
  EXPECT_EQ(GameMain(options_), 0);
  for (const auto& t : g_exitTexts) ADD_FAILURE() << plat::Utf16ToUtf8(t);
  if (!g_exitTexts.empty())
    for (const auto& l : trace_.Lines())
      if (l.level == kTraceError) ADD_FAILURE() << plat::Utf16ToUtf8(l.text);
  for (const auto& b : host_.Boxes()) ADD_FAILURE() << plat::Utf16ToUtf8(b.text);
  EXPECT_EQ(g_logoEntries, 1u);
  EXPECT_GT(g_logoAt, 1000u);  // later while the worker still loads: its jobs take real time
  EXPECT_TRUE(plat::FileExists(SaveFile(u"lanternwakeSys.bin")));
  EXPECT_TRUE(plat::FileExists(SaveFile(u"lanternwake000.bin")));
  EXPECT_TRUE(trace_.Has(u"Main window destruction - complete"));
  EXPECT_FALSE(FatalErrorOccurred());
  EXPECT_EQ(GetMainWindow(), nullptr);
  // No manager keeps the deleted task controller.
  EXPECT_FALSE(g_SndManager.IsBound());
  EXPECT_FALSE(AdvObject::g_AdvObjectManager.IsBound());
  // Nor does the graphics object reach for the window that went.
  const GraphicsWindowHooks& hooks = GetGraphicsWindowHooks();
  EXPECT_EQ(hooks.applyWindowMode, nullptr);
  EXPECT_EQ(hooks.backgroundColor, nullptr);
  EXPECT_EQ(hooks.waitCursor, nullptr);
}

// Start-up traces its stages in this order, then the loop, then the shutdown.
TEST_F(ProgramRunTest, TracesStartUpAndShutdownInTheirOrder) {
  options_.args = {u"boot"};
  ASSERT_EQ(GameMain(options_), 0);
  ExpectInOrder({
      u"sysmem : ",  // after the log is on
      u"exe : \"",
      u"\"lanternwake\" boot.",
      u"lanternwake : release build",
      u"ExeEdition:Package:NCD",
      u"exe ver. ",
      u"Main Thread ID : 0x",
      u"video spec.\n",
      u"pc spec.\n",
      u"セーブデータフォルダ：",
      u"マルチユーザー環境 : 無効",
      u"sysmem : ",  // before the command line
      u"command line option : boot",
      u"sysmem : ",  // before the application's set-up
      u"アプリケーション初期化開始...",
      u"ＣＤ不要",
      u"システム設定を新規作成",
      u"グローバルセーブを新規作成",
      u"desktop resolution : ",
      u"window was created.",
      u"sysmem : ",  // after it
      u"BootSetting :\n  Width=1280(0)\n  Height=720(0)\n",
      u"sysmem : ",  // before graphics and tasks
      u"ワーカースレッドを開始します",  // the pads' polling, with the input devices
      u"BootMode : adapter=0, type=1, screen=0, fsaa=0, texture=21, windowed-only=no",
      u"AdapterIdentifier :\n  Driver=\"lanternwake-soft\"",
      u"AvailableTextureMem : ",
      u"SetDialogBoxMode : hr=0x00000000",
      u"ワーカースレッドを開始します",  // the background worker, after the device
      u"sysmem : ",  // after graphics and tasks
      u"main massage loop - enter",
      u"Main window destruction - start",
      u"Main window destruction - complete",
      u"Post Quit message",
      u"Recept Quit message",
      u"main massage loop - leave",
      u"GameMain leave",
  });
  // Memory is traced six times before the loop: no more.
  size_t memory = 0;
  for (const auto& l : trace_.Lines()) {
    if (l.text.find(u"main massage loop - enter") != std::u16string::npos) break;
    memory += l.text.find(u"sysmem : ") != std::u16string::npos;
  }
  EXPECT_EQ(memory, 6u);
  EXPECT_EQ(trace_.Count(u"GameMain leave"), 1u);
}

TEST_F(ProgramRunTest, SigtermShutsDownInOrder) { ExpectASignalShutsDownInOrder(SIGTERM); }
TEST_F(ProgramRunTest, SigintShutsDownInOrder) { ExpectASignalShutsDownInOrder(SIGINT); }

// "boot" switches the stored start-up dialog on: it then comes at every start
// until its box is ticked again, not only at the one "boot" started.
TEST_F(ProgramRunTest, BootSwitchesTheStartUpDialogOnUntilItsBoxIsTicked) {
  InstallSettingsDialogs(nullptr);
  RegisterSettingsTemplates();
  const struct {
    const char16_t* option;
    bool tick;
    bool shown;
  } runs[] = {
      {nullptr, true, true},       // a first start shows it; the tick switches it off
      {nullptr, false, false},     // and then it stays away
      {u"boot", false, true},      // "boot" shows it, the box left as it is
      {nullptr, false, true},      // and it comes again at the next start
      {nullptr, true, true},       // until the box is ticked
      {nullptr, false, false},
  };
  int started = 0;
  for (const auto& r : runs) {
    SCOPED_TRACE(std::string(r.option ? "boot" : "plain") + (r.tick ? ", ticked" : ""));
    // Each start takes the single-instance lock of a runtime folder of its
    // own: the lock of the start before is held as long as this process.
    const std::u16string runtime = dir_ / plat::Utf8ToUtf16("run" + std::to_string(++started));
    plat::CreateDirectory(runtime);
    setenv("XDG_RUNTIME_DIR", plat::Utf16ToUtf8(runtime).c_str(), 1);
    g_logoEntries = 0;  // the logo's first entry ends each run
    host_.ClearRecords();
    // The player's answer, when the dialog comes: left as it is, it waits.
    if (r.tick) host_.Click(bootdlg::kDoNotShow, kBootDialogTemplate);
    host_.Click(plat::ui::answer::Ok, kBootDialogTemplate);
    options_.args.clear();
    if (r.option) options_.args = {r.option};
    // Shown: it takes turns with the player (switched off, it only checks
    // the stored choice while it opens).
    bool shown = false;
    host_.SetStepObserver([&](plat::ui::Dialog& d) { shown = shown || d.ResourceId() == kBootDialogTemplate; });
    EXPECT_EQ(GameMain(options_), 0);
    host_.SetStepObserver(nullptr);
    host_.ClearScript();
    EXPECT_EQ(shown, r.shown);
  }
}

// A signal while a modal dialog runs (the start-up dialog) ends the dialog as
// its close box would, though its player would have kept it open, and the
// program ends in order: exit code 0, no fatal error, the window's shutdown
// run and the system file written.
TEST_F(ProgramRunTest, ASignalEndsAModalDialogAndTheProgramInOrder) {
  if (!RunningAlone()) return;
  InstallSettingsDialogs(nullptr);
  RegisterSettingsTemplates();
  StartSignalWatcher();
  const struct {
    const char16_t* option;
    int dialog;
    int sig;
  } cases[] = {{u"boot", kBootDialogTemplate, SIGTERM}};
  size_t runs = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(plat::Utf16ToUtf8(c.option) + " " + std::to_string(c.sig));
    const bool boot = c.dialog == kBootDialogTemplate;
    host_.ClearRecords();
    ResetFatalErrorState();
    plat::DeleteFile(SaveFile(u"lanternwakeSys.bin"));
    bool signalled = false, allBlocked = false;
    host_.SetStepObserver([&](plat::ui::Dialog& d) {
      if (signalled || d.ResourceId() != c.dialog) return;
      signalled = true;
      // The player takes their time: a minute of turns before any answer.
      for (int i = 0; i < 600; ++i) host_.Wait(100);
      allBlocked = EveryOtherThreadBlocks(c.sig);
      kill(getpid(), c.sig);
      while (!plat::ui::ModalEndRequested()) std::this_thread::yield();
    });
    options_.args = {c.option};
    EXPECT_EQ(GameMain(options_), 0);
    host_.SetStepObserver(nullptr);
    plat::ui::ForgetModalEndRequest();
    ASSERT_TRUE(signalled);
    EXPECT_TRUE(allBlocked);
    EXPECT_GT(host_.PendingActions(), 0u);
    host_.ClearScript();
    ASSERT_FALSE(host_.Dialogs().empty());
    const auto& shown = host_.Dialogs().back();
    EXPECT_EQ(shown.resourceId, c.dialog);
    EXPECT_EQ(shown.result, plat::ui::answer::Cancel);
    EXPECT_FALSE(FatalErrorOccurred());
    EXPECT_TRUE(g_exitTexts.empty());
    EXPECT_TRUE(plat::FileExists(SaveFile(u"lanternwakeSys.bin")));
    EXPECT_EQ(trace_.Count(u"GameMain leave"), ++runs);
    if (boot) {
      EXPECT_EQ(trace_.Count(u"Main window destruction - complete"), runs);
    }
    // Drained: the destruction the signal posted belongs to this run.
    plat::ProgramQueue().Clear();
  }
  SetRunSettingsDialog(nullptr);
  SetRegisterSettingsTemplates(nullptr);
  SetGetSettingsDialogWindow(nullptr);
}

// A signal asked the program to end, and its shutdown recorded a fatal
// error: the exit dialog after it tells the player and ends at once, as its
// close box ends it, and the program ends in order, though nobody answered.
// Without a signal the same dialog waits for its player.
TEST_F(ProgramRunTest, TheExitDialogAfterASignalEndsWithoutAnAnswer) {
  if (!RunningAlone()) return;
  StartSignalWatcher();
  SetErrorDialogHost(&ShowErrorDialogOnHost);
  SetLogoPartStart(&LogoFailingAtShutdown);
  g_slowPlayer = &host_;
  size_t runs = 0;
  for (const int sig : {SIGTERM, SIGINT, 0}) {
    SCOPED_TRACE(sig);
    host_.ClearRecords();
    host_.ClearScript();
    ResetFatalErrorState();
    g_logoEntries = 0;
    g_signalAtLogo = sig;
    g_signalLost = false;
    // Each start takes the single-instance lock of a runtime folder of its own.
    const std::u16string runtime = dir_ / plat::Utf8ToUtf16("run" + std::to_string(runs + 1));
    plat::CreateDirectory(runtime);
    setenv("XDG_RUNTIME_DIR", plat::Utf16ToUtf8(runtime).c_str(), 1);
    EXPECT_EQ(GameMain(options_), 0);
    EXPECT_FALSE(g_signalLost);
    EXPECT_TRUE(FatalErrorOccurred());
    EXPECT_FALSE(HasFatalError());  // shown
    ASSERT_EQ(host_.Dialogs().size(), 1u);
    EXPECT_EQ(host_.Dialogs()[0].resourceId, ErrorDialogTemplate().resourceId);
    EXPECT_EQ(host_.Dialogs()[0].result, mb::IdOk);
    if (sig != 0) {
      EXPECT_EQ(host_.PendingActions(), kSlowPlayersTurns) << "the exit dialog waited for an answer";
    } else {
      EXPECT_EQ(host_.PendingActions(), 0u);
      EXPECT_TRUE(host_.Dialogs()[0].unattended);
    }
    EXPECT_EQ(trace_.Count(u"GameMain leave"), ++runs);
    plat::ProgramQueue().Clear();
  }
  host_.ClearScript();
  plat::ui::ForgetModalEndRequest();
  g_slowPlayer = nullptr;
}

// A signal, and then the shutdown's writes fail (a full disk: here the
// process's file size limit, as `ulimit -f` sets it): the two questions the
// player would answer are answered No at once, not shown, though the player
// would have taken a minute before any answer. The old files stay whole, the
// failures are logged and told on the terminal, and the run ends in order.
// A service manager that sent the signal sends SIGKILL next: nothing waits.
TEST_F(ProgramRunTest, AfterASignalTheShutdownsWriteQuestionsAreAnsweredNoAtOnce) {
  if (!RunningAlone()) return;
  StartSignalWatcher();
  // As the program's entry does: a write past the limit fails instead of
  // ending the process.
  signal(SIGXFSZ, SIG_IGN);
  SetLogoPartStart(&LogoSlowAtShutdown);
  g_slowPlayer = &host_;
  const std::u16string files[] = {SaveFile(u"lanternwakeSys.bin"), SaveFile(u"lanternwake000.bin")};
  std::vector<u8> before[2];
  g_beforeSignal = [&] {
    // What start-up wrote is what the shutdown would have replaced.
    for (size_t i = 0; i < 2; ++i) before[i] = lwfix::ReadWholeFile(files[i]);
    const rlimit limit{16, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &limit);
  };
  g_signalAtLogo = SIGTERM;
  // The terminal is a pipe, read once the run is over: the limit holds for
  // every file the process writes. It holds more than the run says, and a
  // write that finds it full fails rather than waits.
  int terminal[2];
  ASSERT_EQ(pipe2(terminal, O_NONBLOCK), 0);
  fcntl(terminal[1], F_SETPIPE_SZ, 1 << 20);
  std::fflush(stderr);
  const int savedErr = dup(2);
  dup2(terminal[1], 2);
  const int code = GameMain(options_);
  std::fflush(stderr);
  dup2(savedErr, 2);
  close(savedErr);
  close(terminal[1]);
  const rlimit lifted{RLIM_INFINITY, RLIM_INFINITY};
  setrlimit(RLIMIT_FSIZE, &lifted);
  std::string said;
  char chunk[4096];
  for (ssize_t n; (n = read(terminal[0], chunk, sizeof chunk)) > 0;) said.append(chunk, static_cast<size_t>(n));
  close(terminal[0]);

  // What the player had was not written: the run says so by its code.
  EXPECT_EQ(code, 1);
  EXPECT_FALSE(g_signalLost);
  EXPECT_FALSE(FatalErrorOccurred());
  EXPECT_EQ(host_.PendingActions(), kSlowPlayersTurns) << "a question waited for the player";
  for (const auto& b : host_.Boxes()) ADD_FAILURE() << "shown: " << plat::Utf16ToUtf8(b.text);
  for (size_t i = 0; i < 2; ++i) {
    ASSERT_FALSE(before[i].empty()) << plat::Utf16ToUtf8(files[i]);
    EXPECT_EQ(lwfix::ReadWholeFile(files[i]), before[i]) << plat::Utf16ToUtf8(files[i]);
  }
  for (const char16_t* failed : {u"システム設定ファイルに書き込めませんでした。",
                                 u"グローバルセーブファイルに書き込めませんでした。"}) {
    const std::u16string logged = std::u16string(failed) + u" : not asked, answered No : the program was asked to end";
    EXPECT_EQ(trace_.Count(logged), 1u) << plat::Utf16ToUtf8(logged);
    EXPECT_NE(said.find(plat::Utf16ToUtf8(failed)), std::string::npos) << said;
  }
  // Each named with what stood in the way.
  for (const std::u16string& file : files) {
    const std::string named = plat::Utf16ToUtf8(file + u"\n保存先ディスクの容量が足りません。");
    EXPECT_NE(said.find(named), std::string::npos) << said;
    EXPECT_EQ(trace_.Count(u"\"" + file + u"\" : 保存先ディスクの容量が足りません。"), 1u) << plat::Utf16ToUtf8(file);
  }
  EXPECT_NE(said.find("the file keeps what it held"), std::string::npos) << said;
  ExpectInOrder({u"Main window destruction - start", u"Main window destruction - complete", u"GameMain leave"});
  host_.ClearScript();
  plat::ui::ForgetModalEndRequest();
  g_slowPlayer = nullptr;
}

// A player who quits while the settings file and the global save cannot be
// written is asked about each, named with what stands in the way (here a
// folder at each place), as a data file is named; answered No (unattended),
// the run ends with exit code 1: something the player had was not written.
TEST_F(ProgramRunTest, AShutdownWriteThatFailsNamesItsFileAndItsCauseAndEndsWith1) {
  const std::u16string files[] = {SaveFile(u"lanternwakeSys.bin"), SaveFile(u"lanternwake000.bin")};
  g_beforeSignal = [&] {
    for (const std::u16string& file : files) {
      std::filesystem::remove(plat::Utf16ToUtf8(file));
      ASSERT_TRUE(plat::CreateDirectoryTree(file + u"/kept"));
    }
  };
  EXPECT_EQ(GameMain(options_), 1);
  EXPECT_FALSE(FatalErrorOccurred());
  EXPECT_TRUE(g_exitTexts.empty());
  const char16_t* failed[] = {u"システム設定ファイルに書き込めませんでした。",
                              u"グローバルセーブファイルに書き込めませんでした。"};
  ASSERT_EQ(host_.Boxes().size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(host_.Boxes()[i].text, std::u16string(failed[i]) + u"\n\n" + files[i] +
                                         u"\nファイルではありません（フォルダなどが置かれています）。\n\n"
                                         u"［はい］を選択すると再度書き込みを試みます。［いいえ］を選択するとゲームを終了します。");
    EXPECT_EQ(host_.Boxes()[i].answer, mb::IdNo);
    EXPECT_TRUE(plat::DirectoryExists(files[i] + u"/kept"));
  }
  ExpectInOrder({u"Main window destruction - start", u"Main window destruction - complete", u"GameMain leave"});
}

// A job waiting for an answer on the main thread when shutdown begins gets
// it (unattended: No), and the worker's stop does not wait for ever.
TEST_F(ProgramRunTest, AJobsQuestionDuringShutdownIsAnswered) {
  options_.runLoop = false;
  ASSERT_EQ(GameMain(options_), 0);
  ASSERT_NE(GetMainWindow(), nullptr);
  std::atomic<int> answer{0};
  u32 id = 0;
  ASSERT_EQ(g_ThreadWorker.AddJob(&id, new AskingJob(answer), 1000), twr::kOk);
  while (plat::ui::PendingMainThreadRequests() == 0) std::this_thread::yield();
  OnMainWindowDestroy();
  EXPECT_EQ(answer.load(), mb::IdNo);
  ASSERT_EQ(host_.Boxes().size(), 1u);
  EXPECT_EQ(host_.Boxes()[0].text, u"asked by a job");
  EXPECT_EQ(host_.Boxes()[0].thread, Startup().mainThread);
  EXPECT_TRUE(trace_.Has(u"Main window destruction - complete"));
  EXPECT_TRUE(plat::FileExists(SaveFile(u"lanternwake000.bin")));
}

}  // namespace
