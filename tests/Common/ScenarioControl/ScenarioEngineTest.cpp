#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "Common/ExitError.h"
#include "Common/ScenarioControl/ScenarioJump.h"
#include "Common/ScenarioControl/ScenarioStdCommands.h"
#include "Common/ScenarioControl/ScenarioTask.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/CRC.h"
#include "Lib/app/FrameTimer.h"
#include "platform/posix/Thread.h"
#include "ScenarioHarness.h"
#include "Common/TraceCapture.h"

namespace {

using scntest::Bench;
using scntest::gLog;

// Every script ends here: wait a frame, then back, so nothing runs past the end.
const char* kIdle = "\n@A idle\nop 201\nop 14 s:\"idle\" i:0\n";

TEST(ScenarioEngine, ArithmeticAndComparisonsIntoVariables) {
  Bench b;
  b.Add("main", std::string(R"(
@A start
op 32 v:l0 i:2147483647
op 33 v:l0 i:1
op 32 v:l1 i:-7
op 36 v:l1 i:2
op 32 v:l2 i:5
op 36 v:l2 i:0
op 32 v:g1 i:6
op 35 v:g1 i:7
op 32 v:g2 i:-2147483648
op 36 v:g2 i:-1
op 18 mode=1 i:-1 i:0 s:"less" i:0
op 200 i:999
@A less
op 19 mode=1 i:-1 i:0 s:"idle" i:0
op 200 v:g1 v:l0 v:l1 v:l2 v:g2
)") + kIdle);
  ASSERT_EQ(b.Start(u"main", u"start"), hr::Ok);
  ASSERT_EQ(b.Frame(), hr::Ok);
  ASSERT_EQ(gLog.size(), 1u);
  // Wrap on overflow, truncation toward zero, division by zero leaves the target.
  EXPECT_EQ(gLog[0], "0:42,-2147483648,-3,5,-2147483648");
}

TEST(ScenarioEngine, CallsWithArgumentsResolveThroughFramesAndReturn) {
  Bench b;
  b.Add("main", std::string(R"(
@A start
op 32 v:g1 i:10
@C ret1
op 13 s:"sub" i:0 v:g1 r:20 s:"ret1"
op 200 v:g1
@C ret3
op 23 mode=2 s:"ret3" s:"plain" s:"other"
op 200 v:g2
)") + kIdle + R"(
@B sub
op 200 a:2 a:3
op 32 a:2 i:77
@C ret2
op 13 s:"sub2" i:0 a:2 s:"ret2"
op 10
@B sub2
op 33 a:2 i:1
op 10
)");
  b.Add("other", R"(
@A plain
op 32 v:g2 i:5
op 10
)");
  ASSERT_EQ(b.Start(u"main", u"start"), hr::Ok);
  ASSERT_EQ(b.Frame(), hr::Ok);
  // Inside the call the arguments read the caller's variable and the
  // referencable integer; writes through them reach the variable, also two
  // calls down; each return pops its frame.
  ASSERT_EQ(gLog.size(), 3u);
  EXPECT_EQ(gLog[0], "0:10,20");
  EXPECT_EQ(gLog[1], "0:78");
  EXPECT_EQ(gLog[2], "0:5");
  EXPECT_EQ(b.Work().Root()->Access().FrameCount(), 0u);
  EXPECT_EQ(b.List().Main()->GetCallStackDepth(), 0u);
  EXPECT_EQ(std::u16string(b.List().Main()->GetScriptName()), u"main");
}

TEST(ScenarioEngine, ThreadsInterleaveUntilEachWaits) {
  Bench b;
  b.Add("main", std::string(R"(
@A start
op 183 i:5 s:"t5" i:0 i:0
op 183 i:2 s:"t2" i:0 i:0
op 183 i:0 s:"t2" i:0 i:0
op 183 i:70000 s:"t2" i:0 i:0
op 200 i:1
op 201
op 200 i:2
op 186 i:5 i:0
op 200 i:3
)") + kIdle + R"(
@A t5
op 200 i:50
op 201
op 200 i:51
op 187
@A t2
op 200 i:20
op 201
op 200 i:21
op 201
op 200 i:22
op 187
)");
  ASSERT_EQ(b.Start(u"main", u"start"), hr::Ok);
  ASSERT_EQ(b.Frame(), hr::Ok);
  EXPECT_EQ(b.List().GetEntryCount(), 2u);
  ASSERT_EQ(b.Frames(3), hr::Ok);
  const std::vector<std::string> expected = {"0:1", "2:20", "5:50", "0:2", "2:21", "5:51", "0:3", "2:22"};
  EXPECT_EQ(gLog, expected);
  // Ended threads are gone with their scene records.
  EXPECT_TRUE(b.Work().Root()->Children().empty());
  EXPECT_EQ(b.List().GetEntryCount(), 0u);
}

TEST(ScenarioEngine, TimedWaitCountsFrameTime) {
  Bench b;
  b.Add("main", std::string("@A start\nop 104 i:250 i:0\nop 200 i:1\n") + kIdle);
  g_FrameTimer.cappedElapsed = 16;
  ASSERT_EQ(b.Start(u"main", u"start"), hr::Ok);
  ASSERT_EQ(b.Frame(), hr::Ok);
  int frames = 0;
  while (gLog.empty() && frames < 100) {
    ASSERT_EQ(b.Frame(), hr::Ok);
    ++frames;
  }
  EXPECT_EQ(frames, 16);
  g_FrameTimer.cappedElapsed = 0;
}

TEST(ScenarioEngine, SwitchTakesTheFirstMatchingCaseOrTheDefault) {
  Bench b;
  b.Add("main", std::string(R"(
@A start
op 32 v:g1 i:2
op 22 mode=1 v:g1 s:"dflt" i:0 i:1 s:"one" i:0 i:2 s:"two" i:0 i:2 s:"one" i:0
@A one
op 200 i:1
op 14 s:"idle" i:0
@A two
op 200 i:2
op 22 mode=1 i:9 s:"dflt" i:0
@A dflt
op 200 i:3
)") + kIdle);
  ASSERT_EQ(b.Start(u"main", u"start"), hr::Ok);
  ASSERT_EQ(b.Frame(), hr::Ok);
  const std::vector<std::string> expected = {"0:2", "0:3"};
  EXPECT_EQ(gLog, expected);
}

TEST(ScenarioEngine, LoopWithoutWaitingYieldsAtTheStepBudget) {
  Bench b;
  b.Add("main", "@A start\nop 33 v:g1 i:1\nop 14 s:\"start\" i:0\n");
  ASSERT_EQ(b.Start(u"main", u"start"), hr::Ok);
  ASSERT_EQ(b.Frame(), hr::Ok);
  EXPECT_EQ(b.Global(1), static_cast<i32>(kScenarioStepsPerFrame / 2));
  ASSERT_EQ(b.Frame(), hr::Ok);
  EXPECT_EQ(b.Global(1), static_cast<i32>(kScenarioStepsPerFrame));
}

TEST(ScenarioEngine, RunningPastTheLastCommandEndsTheThread) {
  Bench b;
  b.Add("main", "@A start\nop 183 i:4 s:\"child\" s:\"other\" i:0\nop 200 i:1\n");
  b.Add("other", "@A child\nop 200 i:2\n");
  ASSERT_EQ(b.Start(u"main", u"start"), hr::Ok);
  ASSERT_EQ(b.Frames(3), hr::Ok);
  // The child is gone; the root stays after its last command instead of
  // starting the file again.
  const std::vector<std::string> expected = {"0:1", "4:2"};
  EXPECT_EQ(gLog, expected);
  EXPECT_TRUE(b.Work().Root()->Children().empty());
  EXPECT_EQ(b.Work().Root()->Step(), ScenarioStepStopped);
}

TEST(ScenarioEngine, LabelsAtAndPastTheEndOfTheCommandsLoadAndRun) {
  // A label at the end of the command section runs nothing: the thread stops
  // as after its last command. A label beyond it starts at the first command.
  lwfix::ScenarioImage image;
  std::string error;
  ASSERT_TRUE(lwfix::AssembleScenario(
      "op 200 i:0\n@A start\nop 200 i:1\nop 14 s:\"end\" i:0\n@A end\nop 200 i:2\n@A past\nop 200 i:3\n",
      Bench::Vars(), &image, &error))
      << error;
  const u32 size = static_cast<u32>(image.commands.size());
  for (auto& label : image.jump) label.value = label.name == "end" ? size : label.name == "past" ? size + 8 : label.value;
  const struct {
    const char16_t* label;
    std::vector<std::string> log;
  } cases[] = {{u"start", {"0:1"}}, {u"past", {"0:0", "0:1"}}, {u"end", {}}};
  for (const auto& c : cases) {
    Bench b;
    b.Dir().Write("main.bin", lwfix::WriteScenarioImage(image));
    lwtest::TraceCapture trace;
    ASSERT_EQ(b.Start(u"main", c.label), hr::Ok);
    ASSERT_EQ(b.Frames(3), hr::Ok);
    EXPECT_EQ(gLog, c.log);
    EXPECT_EQ(b.Work().Root()->Step(), ScenarioStepStopped);
    EXPECT_TRUE(trace.Has(u"ran past the last command"));
  }
}

TEST(ScenarioEngine, EndReachedIsReportedWhenAsked) {
  Bench b;
  b.Add("main", "@A start\nop 0\nop 201\n");
  ASSERT_EQ(b.Start(u"main", u"start"), hr::Ok);
  bool end = false;
  CScenarioThread* root = b.Work().Root();
  root->Access().Seek(8);
  ASSERT_EQ(ScenarioNextCommand(root, &end, 0), hr::Ok);
  EXPECT_TRUE(end);
  EXPECT_EQ(root->Access().Cursor().RecordOffset(), 0u);
  EXPECT_NE(root->Step(), ScenarioStepStopped);
}

TEST(ScenarioEngine, InvalidCommandsAndBrokenScriptsFail) {
  struct Case {
    const char* what;
    const char* source;
    HRESULT expected;
  };
  const Case cases[] = {
      {"opcode beyond the table", "op 239\n", hr::Fail},
      {"empty table row", "op 124\n", hr::Fail},
      {"return without a call", "op 10\n", hr::Abort},
      // A label the scenario lacks is asked of it by what needs it: broken data.
      {"jump to an unknown label", "op 14 s:\"nowhere\" i:0\n", kHrBrokenData},
      {"jump to a call label", "op 14 s:\"sub\" i:0\n@B sub\nop 201\n", kHrBrokenData},
      {"target that is no variable", "op 32 i:1 i:2\n", hr::Fail},
      {"too few parameters for a branch", "op 16 mode=1 i:1 i:1\n", hr::Fail},
      {"branch mode 3", "op 16 mode=3 i:1 i:1 s:\"x\" i:0\n", hr::Fail},
      {"call opcode in jump mode", "op 23 mode=1 s:\"r\" s:\"x\" i:0\n", hr::Fail},
      {"string beyond the pool", "op 200 t:5:4:9999\n", kHrBrokenData},
      {"parameters past the last record", "op 200 count=60000 i:1\n", kHrBrokenData},
      {"bit number beyond the run", "op 48 i:2 v:g1 i:64\n", hr::Fail},
      {"bit run past the variable array", "op 48 i:2 v:49 i:40\n", hr::Fail},
      {"bit run of 1001", "op 48 i:1001 v:l0 i:0\n", hr::Fail},
      {"more than 32 bit numbers", "op 48 count=33\n", hr::Fail},
      {"unopened file", nullptr, hr::Fail},
  };
  for (const Case& c : cases) {
    Bench b;
    if (c.source) {
      b.Add("main", std::string("@A start\n") + c.source + kIdle);
      ASSERT_EQ(b.Start(u"main", u"start"), hr::Ok) << c.what;
    }
    EXPECT_EQ(b.Frame(), c.expected) << c.what;
  }
}

TEST(ScenarioEngine, SpareHandlersMoveOnPastTheirParameters) {
  Bench b;
  b.Table()[210] = ScenarioStdPass;
  b.Table()[211] = ScenarioStdNotImplemented;
  b.Add("main", std::string("@A start\nop 210 i:1 s:\"x\" i:3\nop 200 i:5\nop 210\nop 211\nop 200 i:6\n") + kIdle);
  ASSERT_EQ(b.Start(u"main", u"start"), hr::Ok);
  ASSERT_EQ(b.Frame(), hr::Ok);
  ASSERT_EQ(gLog.size(), 1u);
  EXPECT_EQ(gLog[0], "0:5");
  // The not-implemented notice moves on but lets the frame end.
  ASSERT_EQ(b.Frame(), hr::Ok);
  ASSERT_EQ(gLog.size(), 2u);
  EXPECT_EQ(gLog[1], "0:6");
}

TEST(ScenarioEngine, BitArraysAndRv) {
  Bench b;
  b.Add("main", std::string(R"(
@A start
op 48 count=2 i:2 v:l1 i:0 i:33
op 50 count=2 i:2 i:7 v:l1 i:0 i:33
op 200 v:rv
op 50 count=2 i:2 i:8 v:l1 i:0 i:34
op 200 v:rv
op 51 count=0 i:2 i:9 v:l1
op 200 v:rv
op 50 count=0 i:2 i:10 v:l1
op 200 v:rv
op 49 count=1 i:2 v:l1 i:33
op 32 v:rv i:2
op 41 v:g1 i:10 i:20
op 32 v:rv i:3
op 41 v:g1 i:10 i:20
op 52 i:0
op 200 v:rv v:l1 v:l2 v:g1
)") + kIdle);
  ASSERT_EQ(b.Start(u"main", u"start"), hr::Ok);
  ASSERT_EQ(b.Frame(), hr::Ok);
  const std::vector<std::string> expected = {"0:7", "0:7", "0:7", "0:10", "0:0,1,0,20"};
  EXPECT_EQ(gLog, expected);
}

TEST(ScenarioEngine, RandomStaysInRange) {
  Bench b;
  b.Add("main", std::string("@A start\nop 52 i:-3\nop 200 v:rv\nop 52 i:1\nop 200 v:rv\n") + kIdle);
  for (int i = 0; i < 20; ++i) {
    gLog.clear();
    ASSERT_EQ(b.Start(u"main", u"start"), hr::Ok);
    ASSERT_EQ(b.Frame(), hr::Ok);
    ASSERT_EQ(gLog.size(), 2u);
    const int r = std::stoi(gLog[0].substr(2));
    EXPECT_TRUE(r >= 0 && r <= 2) << testing::PrintToString(r);
    EXPECT_EQ(gLog[1], "0:0");
  }
}

TEST(ScenarioEngine, RestoreRebuildsTheThreadTreeFromRecords) {
  Bench b;
  b.Add("main", std::string("@A start\nop 201\n@A a\nop 200 i:1\nop 201\n@A b\nop 200 i:2\nop 201\n") + kIdle);
  CLocalSceneParamList& list = b.List();
  list.Main()->SetScriptName(u"main");
  list.Main()->SetScriptOffset(8 * 100);  // beyond the commands: the first one
  const u16 child[] = {0, 3}, grandchild[] = {0, 3, 7};
  CLocalSceneParam* r1 = nullptr;
  CLocalSceneParam* r2 = nullptr;
  ASSERT_EQ(list.CreateEntry(grandchild, 3, &r2), kHrNotFound);
  ASSERT_EQ(list.CreateEntry(child, 2, &r1), hr::Ok);
  ASSERT_EQ(list.CreateEntry(grandchild, 3, &r2), hr::Ok);
  r1->SetScriptName(u"main");
  r1->SetScriptOffset(8);
  r2->SetScriptName(u"main");
  r2->SetScriptOffset(32);
  ASSERT_EQ(b.Work().RestoreThreads(&list), hr::Ok);
  CScenarioThread* t3 = b.Work().Root()->FindChild(3);
  ASSERT_NE(t3, nullptr);
  ASSERT_NE(t3->FindChild(7), nullptr);
  EXPECT_EQ(b.Work().Root()->Access().Cursor().RecordOffset(), 0u);
  ASSERT_EQ(b.Frame(), hr::Ok);
  const std::vector<std::string> expected = {"3:1", "7:2"};
  EXPECT_EQ(gLog, expected);
  // Digests: stored, then unchanged until a thread runs a different file.
  EXPECT_TRUE(b.Work().HasChangedThread(nullptr));
  b.Work().StoreAllDigests();
  u32 changed = 9;
  EXPECT_FALSE(b.Work().HasChangedThread(&changed));
  EXPECT_EQ(changed, 0u);
}

TEST(ScenarioEngine, DuplicateThreadIdsAreRefused) {
  Bench b;
  b.Add("main", std::string("@A start\nop 183 i:5 s:\"idle\" i:0 i:0\nop 183 i:5 s:\"idle\" i:0 i:0\nop 200 i:1\n") + kIdle);
  ASSERT_EQ(b.Start(u"main", u"start"), hr::Ok);
  ASSERT_EQ(b.Frame(), hr::Ok);
  EXPECT_EQ(b.Work().Root()->Children().size(), 1u);
  CLocalSceneParam* record = nullptr;
  const u16 path[] = {0, 5};
  EXPECT_EQ(b.List().CreateEntry(path, 2, &record), kHrObjectExists);
}

TEST(ScenarioFileCache, KeepsTenFilesAndDropsTheLeastRecentlyUsed) {
  Bench b;
  for (int i = 0; i <= 10; ++i) b.Add("f" + std::to_string(i), "op 0\n");
  b.Add("Main", "op 0\n");
  CScenarioFile cache;
  auto open = [&](const std::string& name) {
    return cache.Open(plat::Utf8ToUtf16(name).c_str(), nullptr, nullptr, nullptr);
  };
  ASSERT_EQ(open("Main"), hr::Ok);
  ASSERT_EQ(open("main"), hr::Ok);  // same file, no second load
  EXPECT_EQ(cache.LoadCount(), 1u);
  for (int i = 1; i <= 9; ++i) ASSERT_EQ(open("f" + std::to_string(i)), hr::Ok);
  EXPECT_EQ(cache.Count(), 10u);
  ASSERT_EQ(open("MAIN"), hr::Ok);  // used again: now the most recent
  ASSERT_EQ(open("f10"), hr::Ok);   // evicts f1, the least recently used
  EXPECT_EQ(cache.LoadCount(), 11u);
  ASSERT_EQ(open("Main"), hr::Ok);
  EXPECT_EQ(cache.LoadCount(), 11u);
  ASSERT_EQ(open("f1"), hr::Ok);
  EXPECT_EQ(cache.LoadCount(), 12u);
  EXPECT_EQ(open(std::string(128, 'x')), hr::FileNotFound);
  EXPECT_EQ(open(std::string(129, 'x')), hr::InvalidArg);
  EXPECT_EQ(cache.Count(), 10u);
}

TEST(ScenarioFileCache, EntryKeepsTheFilesLastWriteTime) {
  Bench b;
  b.Add("main", "op 0\n");
  CScenarioFile cache;
  CScenarioFile::Entry entry;
  ASSERT_EQ(cache.Load(u"main", &entry), hr::Ok);
  // 100 ns units since 1601: the file was written moments ago.
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  const u64 now = static_cast<u64>(std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count() + 11644473600) *
                  10000000u;
  EXPECT_LE(entry.lastWrite, now + 20000000u);
  EXPECT_GE(entry.lastWrite, now - 600000000u);
}

TEST(ScenarioJump, FindScenarioLabelIsCaseSensitive) {
  Bench b;
  b.Add("main", "@A start\nop 0\n@B Start\nop 0\n");
  EXPECT_EQ(FindScenarioLabel(u"main", u"start"), hr::Ok);
  EXPECT_EQ(FindScenarioLabel(u"main", u"Start"), kHrNotFound);
  EXPECT_EQ(FindScenarioLabel(u"missing", u"start"), hr::FileNotFound);
}

// ---- scenario files that cannot be read ----

// The forms a scenario file is broken in, each with the failure its read
// ends in: the reader's own code (a short read, broken data), never a
// general one, and what the player is told of the file.
struct BrokenScenario {
  const char* name;
  std::vector<u8> (*make)(std::vector<u8> whole);
  HRESULT code;
  DataFaultKind kind;
};
const BrokenScenario kBrokenScenarios[] = {
    {"cut in half", [](std::vector<u8> w) { return std::vector<u8>(w.begin(), w.begin() + w.size() / 2); },
     hr::HandleEof, DataFaultKind::Broken},
    {"first 64 bytes zeroed",
     [](std::vector<u8> w) {
       std::fill_n(w.begin(), std::min<size_t>(64, w.size()), u8{0});
       return w;
     },
     kHrBrokenData, DataFaultKind::Broken},
    {"empty", [](std::vector<u8>) { return std::vector<u8>(); }, hr::HandleEof, DataFaultKind::Empty},
};

void ExpectNamed(const Result& r, const std::string& path, const BrokenScenario& form) {
  EXPECT_EQ(r.Code(), form.code) << testing::PrintToString(r);
  ASSERT_NE(r.Fault(), nullptr) << testing::PrintToString(r);
  EXPECT_EQ(r.Fault()->file, plat::Utf8ToUtf16(path));
  EXPECT_EQ(r.Fault()->kind, form.kind);
}

// Wherever the script meets a broken scenario file (the run's start, a goto,
// a call or a new thread that opens it), the failure the scenario task is
// handed names that file and what ails it.
TEST(ScenarioFileFaults, EveryWayInNamesTheBrokenFile) {
  const struct {
    const char* what;
    const char* script;  // the main file's, from "start" (none: the run starts on the broken file)
  } ways[] = {
      {"the run's start", nullptr},
      {"a goto", "@A start\nop 14 s:\"\" s:\"broken\"\n"},
      {"a call", "@A start\nop 23 mode=2 s:\"back\" s:\"\" s:\"broken\"\n@B back\nop 0\n"},
      {"a new thread", "@A start\nop 183 i:4 s:\"\" s:\"broken\" i:0\nop 200 i:1\n"},
  };
  for (const BrokenScenario& form : kBrokenScenarios) {
    for (const auto& way : ways) {
      SCOPED_TRACE(std::string(form.name) + ", " + way.what);
      Bench b;
      b.Add("broken", std::string("@A start\nop 200 i:7\n") + kIdle);
      const std::vector<u8> whole = b.Dir().Read("broken.bin");
      ASSERT_FALSE(whole.empty());
      const std::string path = b.Dir().Write("broken.bin", form.make(whole));
      if (!way.script) {
        ExpectNamed(b.Start(u"broken"), path, form);
        continue;
      }
      b.Add("main", std::string(way.script) + kIdle);
      ASSERT_EQ(b.Start(u"main", u"start"), hr::Ok);
      ExpectNamed(b.Frame(), path, form);
      EXPECT_TRUE(gLog.empty());
    }
  }
}

// A label asked of a scenario that the file does not hold (another
// scenario stands in its place), wherever the script asks for it (the run's
// start, a goto within the file or into another, a call, a new thread): the
// file that lacks it is broken data, named as the player is shown it.
TEST(ScenarioFileFaults, ALabelTheFileLacksIsThatFilesBrokenData) {
  const struct {
    const char* what;
    const char* script;  // the main file's, from "start" (none: the run starts on the other file)
    const char* lacking;  // the file named
  } ways[] = {
      {"the run's start", nullptr, "other"},
      {"a goto within the file", "@A start\nop 14 s:\"nowhere\" i:0\n", "main"},
      {"a goto", "@A start\nop 14 s:\"nowhere\" s:\"other\"\n", "other"},
      {"a call", "@A start\nop 23 mode=2 s:\"back\" s:\"nowhere\" s:\"other\"\n@B back\nop 0\n", "other"},
      {"a new thread", "@A start\nop 183 i:4 s:\"nowhere\" s:\"other\" i:0\nop 200 i:1\n", "other"},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    Bench b;
    b.Add("other", std::string("@A start\nop 200 i:7\n") + kIdle);
    const std::string path = b.Dir().Path() + "/" + way.lacking + ".bin";
    Result r;
    if (!way.script) {
      r = b.Start(u"other", u"nowhere");
    } else {
      b.Add("main", std::string(way.script) + kIdle);
      ASSERT_EQ(b.Start(u"main", u"start"), hr::Ok);
      r = b.Frame();
    }
    EXPECT_EQ(r.Code(), kHrBrokenData) << testing::PrintToString(r);
    EXPECT_NE(r.Fault(), nullptr) << testing::PrintToString(r);
    if (!r.Fault()) continue;
    EXPECT_EQ(r.Fault()->file, plat::Utf8ToUtf16(path));
    EXPECT_EQ(r.Fault()->kind, DataFaultKind::Broken);
  }
}

// Test commands for the table below: 202 reads the broken file, lives
// through its failure and moves on; 203 fails with the code of a short read
// having read nothing; 204 does both in one command; 205 fails on the file.
Result ReadBrokenFile() {
  CScenarioFile cache;
  CScenarioFile::Entry entry;
  return cache.Load(u"broken", &entry);
}
Result LivesThrough(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  if (Succeeded(ReadBrokenFile())) return hr::Fail;
  *advanced = true;
  return ScenarioNextCommand(thread, nullptr, 0);
}
Result FailsHavingReadNothing(CTaskInfo*, CTWork_Scenario*, CScenarioThread*, bool*) { return hr::HandleEof; }
Result LivesThroughThenFails(CTaskInfo*, CTWork_Scenario*, CScenarioThread*, bool*) {
  if (Succeeded(ReadBrokenFile())) return hr::Fail;
  return hr::HandleEof;
}
Result FailsOnTheFile(CTaskInfo*, CTWork_Scenario*, CScenarioThread*, bool*) { return ReadBrokenFile(); }

// A script command's failure names the file that failure read, and no
// other: not a file the same command, or one before it, read and lived
// through, when the command then fails with the same code for another cause.
// The scenario task hands the exit dialog that failure.
TEST(ScenarioFileFaults, AFailureNamesOnlyTheFileItRead) {
  const struct {
    const char* what;
    const char* commands;
    bool named;
  } cases[] = {
      {"a command fails on the file it read", "op 205\n", true},
      {"a command lived through the file, then failed with the same code", "op 204\n", false},
      {"a command before lived through the file", "op 202\nop 203\n", false},
  };
  plat::SetMainThreadId(plat::CurrentThreadId());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b;
    b.Add("broken", std::string("@A start\nop 200 i:7\n") + kIdle);
    const std::vector<u8> whole = b.Dir().Read("broken.bin");
    const std::string path = b.Dir().Write("broken.bin", std::vector<u8>(whole.begin(), whole.begin() + whole.size() / 2));
    b.Table()[202] = LivesThrough;
    b.Table()[203] = FailsHavingReadNothing;
    b.Table()[204] = LivesThroughThenFails;
    b.Table()[205] = FailsOnTheFile;
    b.Add("main", std::string("@A start\n") + c.commands + kIdle);
    ASSERT_EQ(b.Start(u"main", u"start"), hr::Ok);
    const Result r = b.Frame();
    EXPECT_EQ(r.Code(), hr::HandleEof);
    if (c.named) {
      ExpectNamed(r, path, kBrokenScenarios[0]);
    } else {
      EXPECT_EQ(r.Fault(), nullptr) << testing::PrintToString(r);
    }
    // The task reports it: the exit dialog names the file with what ails
    // it, or no file at all (nothing is looked up by the failure's code).
    ResetFatalErrorState();
    CScenarioVariableNameList names;
    CScenarioVariable locals;
    locals.Create(500, &names);
    CLocalSceneParamList list;
    CTaskInfo* cell = nullptr;
    ASSERT_EQ(CreateScenarioTask(&cell, nullptr, 100, &list, GetGlobalScenarioVariables(), &locals, 0x8000, b.Table(),
                                 239, nullptr, nullptr, 0),
              hr::Ok);
    ASSERT_EQ(ScenarioStartFile(cell, &list, u"main", u"start", false), hr::Ok);
    EXPECT_EQ(ScenarioTaskMove(cell), TASK_ERROR);
    const std::u16string file =
        c.named ? u"\n【ファイル】\n" + plat::Utf8ToUtf16(path) + u"\nファイルが壊れています。\n" : u"";
    EXPECT_EQ(ExitDialogText(),
              FormatExitErrorMessage({exiterr::InstalledDataBroken, exitkind::HResult, static_cast<u32>(hr::HandleEof)}) +
                  file)
        << plat::Utf16ToUtf8(ExitDialogText());
    TaskDelete(cell, LW_HERE);
  }
  ResetFatalErrorState();
}

}  // namespace

#include "Common/ScenarioControl/ScenarioTask.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "platform/posix/Thread.h"

namespace {

TEST(ScenarioTask, RunsItsThreadsAsTheMainProcedure) {
  plat::SetMainThreadId(plat::CurrentThreadId());
  scntest::Bench b;
  b.Add("main", std::string("@A start\nop 200 i:5\n") + kIdle);
  CTaskInfo* cell = nullptr;
  EXPECT_EQ(CreateScenarioTask(nullptr, nullptr, 100, &b.List(), GetGlobalScenarioVariables(), GetGlobalScenarioVariables(),
                               0x8000, b.Table(), 239, nullptr, nullptr, 0),
            hr::InvalidArg);
  CScenarioVariableNameList names;
  CScenarioVariable locals;
  locals.Create(500, &names);
  CLocalSceneParamList list;
  ASSERT_EQ(CreateScenarioTask(&cell, nullptr, 100, &list, GetGlobalScenarioVariables(), &locals, 0x8000, b.Table(),
                               239, nullptr, nullptr, 0),
            hr::Ok);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->MovePriority(), 100u);
  EXPECT_EQ(ScenarioTaskMove(cell), TASK_ERROR);  // no file yet: the fatal step
  ASSERT_EQ(ScenarioStartFile(cell, &list, u"main", u"start", false), hr::Ok);
  EXPECT_EQ(ScenarioTaskMove(cell), TASK_CONTINUE);
  EXPECT_EQ(gLog, std::vector<std::string>{"0:5"});
  EXPECT_NE(GetScenarioRootThread(cell), nullptr);
  TaskDelete(cell, LW_HERE);
}

}  // namespace
