// How a whole-game run ends when it does not end well. A program that ends
// through exit() instead of returning from its body (the X library ends a
// program that way when its display goes away) ends there with the code it
// was given, without running its globals' destructors against its live
// scene, and the run reports what its script still waited for. A run that
// hangs is stopped by its alarm and reported the same way, with the last
// lines of its trace, never with a crash.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "Lib/app/Trace.h"
#include "e2e/GameRun.h"
#include "e2e/Scripts.h"
#include "platform/base/Text.h"

namespace e2e {
namespace {

TEST(RunEnd, ExitMidRunEndsAndSaysWhatTheScriptWaitedFor) {
  struct Case {
    const char *name;
    bool midScene; // in the adventure, a page of text and two bust-ups up
  } cases[] = {{"logo", false}, {"scene", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Install install;
    auto end = [] {
      // A hang on the way out shows as the alarm's report within a minute.
      alarm(60);
      std::exit(3);
    };
    std::vector<Step> script;
    if (c.midScene) {
      script = ToNewGame();
      script.push_back({"a page of the scene", &AtPageEnd, end});
    } else {
      script.push_back(WaitLogo(end));
    }
    script.push_back({"the title", &AtTitleMenu, {}});
    const Outcome o = install.Play(script);
    EXPECT_EQ(o.exitCode, 3) << o.failure << "\n" << o.output;
    EXPECT_EQ(o.failure, "the program ended through exit() waiting for: the title") << o.output;
    EXPECT_TRUE(o.Traced(u"main massage loop - enter")) << o.TraceTail();
    EXPECT_TRUE(o.Traced(u"the program ends through exit() while it runs : code=3")) << o.TraceTail();
    EXPECT_GT(o.frames, 0u);
    // Nothing ran against freed or destroyed state on the way out.
    for (const char *report : {"runtime error", "Sanitizer"})
      EXPECT_EQ(o.output.find(report), std::string::npos) << o.output;
  }
}

// An exit handler made during the run runs before the program's own end,
// and here never returns, as the join of a stuck thread would not.
void HangAtExit() {
  alarm(2);
  for (;;)
    pause();
}

TEST(RunEnd, AStoppedRunSaysWhatItWaitedForAndWhereItWas) {
  struct Case {
    const char *name;
    std::function<void()> hang;
    std::u16string lastLine; // a part of the trace's last line
  } cases[] = {
      {"in an exit handler",
       [] {
         std::atexit(&HangAtExit);
         std::exit(3);
       },
       u"the logo"},
      {"in a frame",
       [] {
         TraceLog(LW_HERE, kTraceInfo, u"about to hang");
         alarm(2);
         for (;;)
           pause();
       },
       u"about to hang"},
      // The alarm comes in the middle of a trace, holding the trace's and
      // the allocator's locks.
      {"tracing without end",
       [] {
         alarm(2);
         for (u32 n = 0;; ++n)
           TraceLog(LW_HERE, kTraceInfo, u"still running : %u", n);
       },
       u"still running : "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Install install;
    const std::function<void()> hang = c.hang;
    const std::vector<Step> script = {
        WaitLogo([hang] {
          // The start of a scene, in the trace just before the hang.
          TraceLog(LW_HERE, kTraceInfo, u"the logo");
          hang();
        }),
        {"the title", &AtTitleMenu, {}},
    };
    const Outcome o = install.Play(script);
    EXPECT_EQ(o.exitCode, 97) << o.output;
    EXPECT_EQ(o.failure.rfind("the run was stopped by its alarm at frame ", 0), 0u) << o.failure;
    EXPECT_NE(o.failure.find("waiting for: the title\nthe trace's last lines:\n"), std::string::npos) << o.failure;
    ASSERT_FALSE(o.trace.empty());
    EXPECT_NE(o.trace.back().find(c.lastLine), std::u16string::npos) << o.TraceTail();
    EXPECT_NE(o.failure.find(plat::Utf16ToUtf8(o.trace.back())), std::string::npos) << o.failure;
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

// Each trace line keeps its level: a run's errors are counted by level, so
// a refusal that says what it refuses, without the word "error", counts as
// one, and a warning does not.
TEST(RunTrace, AnErrorIsCountedByItsLevelWhateverItSays) {
  Install install;
  std::vector<Step> script = PastTheLogo([] {
    TraceLog(LW_HERE, kTraceError, u"ApsShake : a period of 1 ms is below 2 ms");
    TraceLog(LW_HERE, kTraceWarning, u"a warning");
  });
  Append(script, QuitFromTheTitle());
  const Outcome o = install.Play(script);
  ASSERT_EQ(o.failure, "") << o.output;
  EXPECT_EQ(o.exitCode, 0) << o.output;
  ASSERT_EQ(o.trace.size(), o.traceLevels.size());
  EXPECT_EQ(o.Errors(), 1u) << o.TraceTail();
  const auto line = std::find_if(o.trace.begin(), o.trace.end(), [](const std::u16string &l) {
    return l.find(u"a period of 1 ms") != std::u16string::npos;
  });
  ASSERT_NE(line, o.trace.end());
  EXPECT_EQ(o.traceLevels[static_cast<size_t>(line - o.trace.begin())], kTraceError);
}

// A test's install holds the demo tree's own files and nothing a game
// played on the build's tree left beside them (its saves), and refuses a
// tree without its list.
TEST(InstallCopy, TakesOnlyTheFilesTheDemoTreeLists) {
  lwfix::TempDir dir;
  const std::string from = plat::Utf16ToUtf8(dir / u"tree"), to = plat::Utf16ToUtf8(dir / u"copy");
  ASSERT_TRUE(dir.WriteFile(u"tree/a.arc", std::vector<u8>{1, 2}));
  ASSERT_TRUE(dir.WriteFile(u"tree/mv/m.dat", std::vector<u8>{3}));
  ASSERT_TRUE(dir.WriteFile(u"tree/SaveData/lanternwake000.bin", std::vector<u8>{4}));
  ASSERT_TRUE(dir.WriteFile(u"tree/lanternwake.log", std::vector<u8>{5}));
  std::string error;
  EXPECT_FALSE(CopyDemoTree(from, to, &error));
  EXPECT_NE(error.find(".demo-files"), std::string::npos) << error;
  ASSERT_TRUE(dir.WriteFile(u"tree/.demo-files", std::string("a.arc\nmv/m.dat\n")));
  ASSERT_TRUE(CopyDemoTree(from, to, &error)) << error;
  std::vector<std::string> copied;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(to))
    if (entry.is_regular_file()) copied.push_back(std::filesystem::relative(entry.path(), to).generic_string());
  std::sort(copied.begin(), copied.end());
  EXPECT_EQ(copied, (std::vector<std::string>{"a.arc", "mv/m.dat"}));
  ASSERT_TRUE(dir.WriteFile(u"tree/.demo-files", std::string("../outside\n")));
  EXPECT_FALSE(CopyDemoTree(from, to, &error));
}

} // namespace
} // namespace e2e
