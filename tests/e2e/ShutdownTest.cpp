// The game ends in order however it is asked to while the player is being
// asked something: a question open on a screen, a button of it focused by a
// key, then the window's close box ("はい" to its own question), SIGTERM or
// SIGINT. The shutdown writes the system file and the global save and the
// exit code is 0. Signals in a burst at the very end, and threads the system
// will not make, end the game in order too.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "Common/SystemOption/SettingListPropProc/SettingListProp.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/UserInterface/UIFControl.h"
#include "e2e/GameRun.h"
#include "e2e/RoadScripts.h"
#include "e2e/SaveScripts.h"
#include "e2e/Scripts.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"
#include "platform/posix/ThreadLimit.h"
#include "platform/window/Window.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Every query dialog waiting for its answer.
std::vector<CTWork_QueryDialog *> Questions() {
  std::vector<CTWork_QueryDialog *> all;
  FindWorkOf<CTWork_QueryDialog>([&](CTWork_QueryDialog *q) {
    if (q->State() == 4)
      all.push_back(q);
    return false;
  });
  return all;
}

// A waiting question other than `but`.
CTWork_QueryDialog *QuestionBut(const CTWork_QueryDialog *but) {
  for (CTWork_QueryDialog *q : Questions())
    if (q != but)
      return q;
  return nullptr;
}

bool ButtonFocused(const CTWork_QueryDialog *q) {
  const GsUIF::CItem *focus = GsUIF::g_UIFControl.GetFocusedItem();
  for (u32 i = 0; focus && i < q->ButtonCount(); ++i)
    if (q->Button(i).item == focus)
      return true;
  return false;
}

enum class Screen { Title, SaveWindow, Adventure, Settings };
enum class ShutdownEnding { CloseBox, Terminate, Interrupt };

const char *NameOf(ShutdownEnding e) {
  return e == ShutdownEnding::CloseBox ? "the close box" : e == ShutdownEnding::Terminate ? "SIGTERM" : "SIGINT";
}

// From start-up to the screen with a question of its own open.
std::vector<Step> ToAQuestion(Screen screen) {
  std::vector<Step> steps = PastTheLogo();
  switch (screen) {
    case Screen::Title:
      steps.push_back({"the title's menu", &AtTitleMenu, [] { ClickTitleButton(kTitleQuit); }});
      break;
    case Screen::SaveWindow:
      steps.push_back({"the title's menu", &AtTitleMenu, [] { ClickTitleButton(kTitleLoad); }});
      steps.push_back({"the load window", [] { return IdleSaveWindow() != nullptr; },
                       [] { ClickSaveWindowItem(savewin::kFirstSlotItem); }});
      break;
    case Screen::Adventure:
      Append(steps, {{"the title's menu", &AtTitleMenu, [] { ClickTitleButton(kTitleNewGame); }},
                     {"the row's quick-save button", [] { return road::ReadyForRow(traybit::QuickSave); },
                      [] { ClickTrayButton(traybutton::QuickSave); }}});
      break;
    case Screen::Settings:
      // The question over the settings is the close box's own.
      Append(steps, {{"the title's menu", &AtTitleMenu, [] { ClickTitleButton(kTitleNewGame); }},
                     {"the row's settings button", [] { return road::ReadyForRow(traybit::Settings); },
                      [] { ClickTrayButton(traybutton::Settings); }},
                     {"the settings dialog", [] { return IsSettingsDialogOpen(); }, [] { CloseBox(); }}});
      break;
  }
  return steps;
}

// The question waiting, a button of it focused by a key, the system file
// and the global save taken away (the shutdown writes them again), then the
// ending.
std::vector<Step> EndWhileAsked(Screen screen, ShutdownEnding ending, const std::string &saveFolder) {
  auto asked = std::make_shared<CTWork_QueryDialog *>(nullptr);
  std::vector<Step> steps = ToAQuestion(screen);
  steps.push_back({"the screen's question", [] { return !Questions().empty(); },
                   [asked] {
                     *asked = Questions().front();
                     PressKey(plat::vk::kRight);
                   }});
  steps.push_back({"a button of the question focused by a key", [asked] { return ButtonFocused(*asked); },
                   [=] {
                     fs::remove(saveFolder + "/lanternwakeSys.bin");
                     fs::remove(saveFolder + "/lanternwake000.bin");
                     if (ending == ShutdownEnding::Terminate)
                       kill(getpid(), SIGTERM);
                     else if (ending == ShutdownEnding::Interrupt)
                       kill(getpid(), SIGINT);
                     else if (screen != Screen::Settings)
                       CloseBox();
                   }});
  if (ending == ShutdownEnding::CloseBox) {
    // The title's question is the quit question itself: the close box leaves
    // it to be answered.
    const bool own = screen == Screen::Settings || screen == Screen::Title;
    steps.push_back({"the close box's question", [=] { return own ? *asked : QuestionBut(*asked); },
                     [=] {
                       CTWork_QueryDialog *quit = own ? *asked : QuestionBut(*asked);
                       ClickCentre(quit->Button(0).item->ScreenRect());
                     }});
  }
  return steps;
}

class Asked : public ::testing::TestWithParam<Screen> {};

TEST_P(Asked, TheCloseBoxOrASignalEndsTheGameInOrder) {
  for (ShutdownEnding ending : {ShutdownEnding::CloseBox, ShutdownEnding::Terminate, ShutdownEnding::Interrupt}) {
    SCOPED_TRACE(NameOf(ending));
    Install install;
    const std::string saves = plat::Utf16ToUtf8(install.SaveFolder());
    const Outcome o = install.Play(EndWhileAsked(GetParam(), ending, saves), kFrames);
    ASSERT_EQ(o.failure, "") << o.output << o.TraceTail();
    EXPECT_EQ(o.exitCode, 0) << o.output;
    EXPECT_TRUE(o.Traced(u"Main window destruction - complete"));
    EXPECT_TRUE(o.Traced(u"GameMain leave"));
    EXPECT_TRUE(fs::exists(saves + "/lanternwakeSys.bin"));
    EXPECT_TRUE(fs::exists(saves + "/lanternwake000.bin"));
  }
}

std::string ScreenName(const ::testing::TestParamInfo<Screen> &i) {
  static const char *const names[] = {"Title", "SaveWindow", "Adventure", "Settings"};
  return names[static_cast<int>(i.param)];
}

INSTANTIATE_TEST_SUITE_P(Screens, Asked,
                         ::testing::Values(Screen::Title, Screen::SaveWindow, Screen::Adventure, Screen::Settings),
                         ScreenName);

// ---- signals at the end, threads the system refuses ----

// A process of its own sends the game SIGINT after SIGINT, from now until
// the game has ended (it is then another's child).
void StartInterruptBurst() {
  const pid_t game = getpid();
  if (fork() == 0) {
    while (getppid() == game)
      kill(game, SIGINT);
    _exit(0);
  }
}

bool Reported(const Outcome &o) {
  return o.output.find("AddressSanitizer") != std::string::npos ||
         o.output.find("runtime error") != std::string::npos ||
         o.output.find("terminate called") != std::string::npos;
}

// SIGINT in a burst from the quit on, through the end of the program's body
// and the destructors of its globals: nothing posts into the queue or wakes
// the window after they went. The game ends in order with code 0.
TEST(SignalBurst, FromTheQuitThroughTheProgramsEnd) {
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    Install install;
    install.EndThroughExit(true);
    std::vector<Step> script = PastTheLogo();
    Append(script, {{"the title's menu, to quit", &AtTitleMenu, [] { ClickTitleButton(kTitleQuit); }},
                    {"the quit question", [] { return Question() != nullptr; },
                     [] {
                       StartInterruptBurst();
                       ClickCentre(Question()->Button(0).item->ScreenRect());
                     }}});
    const Outcome o = install.Play(script, kFrames);
    ASSERT_EQ(o.failure, "") << o.output << o.TraceTail();
    EXPECT_FALSE(Reported(o)) << o.output;
    EXPECT_EQ(o.exitCode, 0) << o.output;
    EXPECT_TRUE(o.Traced(u"GameMain leave"));
  }
}

// Whichever of the game's threads the system refuses to make, the game never
// aborts: one it cannot start without ends it with the exit dialog, one it
// can do without is left out, and a game with threads enough plays on to
// the title and quits.
TEST(ThreadLimit, ARefusedThreadEndsTheGameWithTheExitDialogOrIsDoneWithout) {
  static const std::string kNoLimit = "the thread limit could not be set";
  bool played = false;
  std::string lastRun;
  for (rlim_t extra = 0; extra <= 12; ++extra) {
    SCOPED_TRACE("threads allowed besides the game's own: " + std::to_string(extra));
    Install install;
    const std::string folder = fs::path(plat::Utf16ToUtf8(install.Data())).parent_path();
    // The game's process, a process of its own user (a privileged run becomes
    // the user nobody, its install handed over), allowed `extra` threads.
    install.UseWindow(plat::WindowBackend::Headless, [folder, extra] {
      if (!lwtest::LimitThreads(extra, folder))
        FailRun(kNoLimit);
    });
    // The program's own file through the process's link to it: the user
    // nobody may not reach the folder of the test binary (a checkout in a
    // home only its owner may enter).
    install.UseExePath(u"/proc/self/exe");
    const Outcome o = install.Play(ToTheTitleAndQuit(), kFrames);
    ASSERT_EQ(o.failure.find(kNoLimit), std::string::npos) << o.failure;
    lastRun = o.output + o.TraceTail();
    EXPECT_EQ(o.failure.find("ended by signal"), std::string::npos) << o.failure << o.output;
    EXPECT_FALSE(Reported(o)) << o.output;
    if (o.exitCode == 0) {
      EXPECT_EQ(o.failure, "") << o.output << o.TraceTail();
      played = played || o.failure.empty();
    } else {
      EXPECT_EQ(o.exitCode, 1) << o.output << o.TraceTail();
      EXPECT_TRUE(o.Traced(u"ExitErrorReprot entry")) << o.TraceTail();
      EXPECT_TRUE(o.Traced(u"GameMain leave")) << o.TraceTail();
    }
  }
  EXPECT_TRUE(played) << "no limit let the game play: the sweep shows nothing of the game itself; the last run:\n"
                       << lastRun;
}

}  // namespace
}  // namespace e2e
