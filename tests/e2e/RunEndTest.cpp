// How a whole-game run ends when its program ends through exit() instead of
// returning from its body: the game's exit handlers end (the pad's polling
// thread, still running, is stopped by them), and the run reports what its
// script still waited for; a run that then hangs is stopped by its alarm and
// reported the same way, never with a crash.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "e2e/GameRun.h"
#include "e2e/Scripts.h"

namespace e2e {
namespace {

// Made before any run and so destroyed after everything a run makes (its
// statics, its exit handlers): once armed, its destructor hangs there, as
// the join of the pad's polling thread once did.
struct HangAtExit {
  bool armed = false;
  ~HangAtExit() {
    while (armed)
      pause();
  }
} g_hangAtExit;

TEST(RunEnd, ExitMidRunEndsAndSaysWhatTheScriptWaitedFor) {
  struct Case {
    const char *name;
    bool hangAtExit; // a destructor run at exit that never returns
    int exitCode;
    std::string failure; // its start
  } cases[] = {
      {"exit", false, 3, "the program ended through exit() waiting for: the title"},
      {"hang", true, 97, "the run was stopped by its alarm at frame "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Install install;
    const bool hang = c.hangAtExit;
    const std::vector<Step> script = {
        WaitLogo([hang] {
          // A hang in the game's own exit handlers shows as the alarm's
          // report within a minute.
          alarm(60);
          if (hang) {
            g_hangAtExit.armed = true;
            alarm(2);
          }
          std::exit(3);
        }),
        {"the title", &AtTitleMenu, {}},
    };
    const Outcome o = install.Play(script);
    EXPECT_EQ(o.exitCode, c.exitCode) << o.output;
    EXPECT_EQ(o.failure.rfind(c.failure, 0), 0u) << o.failure << "\n" << o.output;
    EXPECT_NE(o.failure.find("waiting for: the title"), std::string::npos) << o.failure;
    EXPECT_TRUE(o.Traced(u"main massage loop - enter")) << o.TraceTail();
    EXPECT_GT(o.frames, 0u);
  }
}

// A run that ends without the harness's last word (killed at the first
// step of its first file replacement, where a power cut could end it)
// still leaves its trace up to there: the start-up's lines, the system
// file made anew.
TEST(RunEnd, AKilledRunLeavesItsTraceUpToTheKill) {
  Install install;
  install.KillAtWriteStep(1);
  const Outcome o = install.Play({{"the title", &AtTitleMenu, {}}});
  EXPECT_EQ(o.exitCode, -1) << o.output;
  EXPECT_EQ(o.failure, "the game's process was ended by signal 9");
  ASSERT_EQ(o.writes.size(), 1u);
  EXPECT_TRUE(o.Traced(u"アプリケーション初期化開始")) << o.TraceTail();
  EXPECT_TRUE(o.Traced(u"システム設定を新規作成")) << o.TraceTail();
  EXPECT_FALSE(o.Traced(u"main massage loop - enter")) << o.TraceTail();
}

} // namespace
} // namespace e2e
