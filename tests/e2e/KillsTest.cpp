// A game killed while it saves never costs a save: the run that follows
// finds every file of every kind as it was before or as it was written,
// never cut or missing. Each run plays through every save point (the slot
// save, the quick save, the choice's automatic save, the shutdown's system
// file and global save) and is killed with SIGKILL at a seeded random step
// of its file replacements; SIGTERM ends a scene in order.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "Common/SaveControl/AnalogKeySetting.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/SaveControl/KeyAssignInfo.h"
#include "Common/SaveControl/LocalSaveFile.h"
#include "Common/SaveControl/SystemFile.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/ScenarioControl/ScenarioVariable.h"
#include "Lib/user/BitSwitch.h"
#include "e2e/GameRun.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/demo/DemoData.h"
#include "lwfixture/lib/scenario/VariableListWriter.h"
#include "e2e/SaveScripts.h"
#include "e2e/Scripts.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"

namespace e2e {
namespace {

// The scene of the kill runs: a page, a choice with its automatic save, a
// page after it; short, so that a run spends its time saving.
constexpr const char *kKillsScene = R"(@A _begin
op SetSaveTitle s:"キル"
op WindowShow
text number=1 "一頁目です。"
op Choice value=2 s:"はい" s:"いいえ"
text number=2 "二頁目です。"
text number=3 "三頁目です。"
op EndAdventure
)";

// From the title: a new game, or slot 1 loaded through the title's load
// button; then every save point of a scene, and SIGTERM at a page end.
std::vector<Step> ThroughEverySavePoint(bool loadSlot1) {
  std::vector<Step> script = IntoTheScene(loadSlot1);
  Append(script, SaveToSlot1());
  Append(script, QuickSaveFromThePage());
  script.push_back(ReadOnToTheAutoSave());
  script.push_back(DismissUntil("a page after the choice", &AtPageEnd, &SendTerminate));
  return script;
}

// The global save read as the program reads it, with the demo's global
// variables named.
HRESULT ReadGlobalSave(const std::u16string &path) {
  std::vector<u8> bytes;
  std::vector<lwfix::VariableListEntry> entries;
  if (!lwfix::ReadFileBytes(lwfix::DemoSourceFolder() + "/variables.txt",
                            &bytes) ||
      !lwfix::ParseVariableList(std::string(bytes.begin(), bytes.end()),
                                &entries, nullptr))
    return hr::Fail;
  CScenarioVariableNameList names;
  u32 count = 0;
  for (const auto &e : entries)
    if (e.id < 0x8000) {
      names.Add(plat::Utf8ToUtf16(e.name).c_str(), static_cast<i32>(e.id));
      count = std::max(count, e.id + 1);
    }
  CScenarioVariable globals;
  if (HRESULT h = globals.Create(std::max(count, 1u), &names); Failed(h))
    return h;
  GlobalSaveRecord record;
  CBitSwitchDynamic flags1, flags2;
  return OpenGlobalSaveFile(path.c_str(), &record, &flags1, &flags2, &globals,
                            nullptr);
}

// Every file of every kind reads with the program's own readers: the
// system file and the global save (and its backup) always, the slot and the
// two rings when `saves`.
void ExpectEveryFileReads(const Install &install, const std::string &when,
                          bool saves = true) {
  for (u32 index : {1u}) {
    if (!saves)
      break;
    const std::u16string path = SaveFile(install, index);
    EXPECT_TRUE(plat::FileExists(path)) << when << plat::Utf16ToUtf8(path);
    EXPECT_EQ(VerifyLocalSaveFile(path.c_str()), 0) << when << index;
  }
  for (u32 first : {kAutoRing, kQuickRing}) {
    if (!saves)
      break;
    u32 found = 0;
    for (u32 index = first; index < first + 10; ++index) {
      const std::u16string path = SaveFile(install, index);
      if (!plat::FileExists(path))
        continue;
      ++found;
      EXPECT_EQ(VerifyLocalSaveFile(path.c_str()), 0) << when << index;
    }
    EXPECT_GE(found, 1u) << when << "ring " << first;
  }
  {
    CSystemInf record;
    CKeyAssignInfo keys;
    CAnalogKeySettingPack analog;
    const std::u16string path = install.SaveFolder() + u"/lanternwakeSys.bin";
    EXPECT_EQ(ReadSystemFileAtPath(path.c_str(), &record, &keys, &analog,
                                   nullptr),
              0)
        << when;
  }
  for (const char16_t *name :
       {u"/lanternwake000.bin", u"/lanternwake000.bin.bak"}) {
    if (!saves && std::u16string_view(name).ends_with(u".bak"))
      continue;
    EXPECT_EQ(ReadGlobalSave(install.SaveFolder() + name), 0)
        << when << plat::Utf16ToUtf8(name);
  }
}

// One shard of the kills: its own install on the short scene, a first run that writes every
// file, then runs killed at seeded random write steps, each checked, and a
// last run that loads what the kills left and plays on.
class Kills : public ::testing::TestWithParam<u32> {};

TEST_P(Kills, NeverLeaveABrokenOrMissingSave) {
  const u32 seed = GetParam();
  Install install;
  std::string error;
  ASSERT_TRUE(install.UseScene(kKillsScene, &error)) << error;
  const Outcome first = install.Play(ThroughEverySavePoint(false), kFrames);
  ASSERT_EQ(first.failure, "") << first.output << first.TraceTail();
  ASSERT_EQ(first.exitCode, 0) << first.output;
  ExpectEveryFileReads(install, "after the first run: ");
  const Outcome whole = install.Play(ThroughEverySavePoint(true), kFrames);
  ASSERT_EQ(whole.failure, "") << whole.output << whole.TraceTail();
  const u32 steps = static_cast<u32>(whole.writes.size());
  // Printed for comparing runs: a quiet machine and a busy one give the same.
  std::string ends;
  for (u32 f : whole.stepFrames)
    ends += " " + std::to_string(f);
  std::printf("a whole run of the kills: %u write steps; its steps ended at frames%s; %u frames in all\n", steps,
              ends.c_str(), whole.frames);
  ASSERT_GT(steps, 20u);

  // The killed runs save as the others do but draw as the game does: the
  // redraw check (each frame left out drawn and compared) would make them
  // cost several times as much, and the runs before and after keep it.
  install.CheckRedraws(false);
  std::mt19937 random(seed);
  std::uniform_int_distribution<u32> pick(1, steps);
  constexpr u32 kKillsPerShard = 13;
  for (u32 k = 0; k < kKillsPerShard; ++k) {
    const u32 step = pick(random);
    install.KillAtWriteStep(step);
    const Outcome o = install.Play(ThroughEverySavePoint(true), kFrames);
    const std::string when = "kill " + std::to_string(k) + " at step " +
                             std::to_string(step) + " (" +
                             (o.writes.empty() ? "" : o.writes.back()) + "): ";
    ASSERT_EQ(o.exitCode, -1) << when << o.failure << o.output;
    ASSERT_EQ(o.writes.size(), step) << when;
    ExpectEveryFileReads(install, when);
    if (HasFailure())
      return;
  }
  // The real figure, for the report of a run: each kill above was a SIGKILL
  // at its write step (its exit and its count of writes say so).
  std::printf("the shard killed the game %u times\n", kKillsPerShard);
  install.KillAtWriteStep(0);
  install.CheckRedraws(true);
  const Outcome last = install.Play(ThroughEverySavePoint(true), kFrames);
  EXPECT_EQ(last.failure, "") << last.output << last.TraceTail();
  EXPECT_EQ(last.exitCode, 0);
  EXPECT_EQ(last.Count(u"壊れています"), 0u);
  EXPECT_FALSE(last.Traced(u"restored from its backup"));
}

// Eight shards of 13 kills: 104 kills that run side by side.
INSTANTIATE_TEST_SUITE_P(Seeds, Kills,
                         ::testing::Values(11u, 23u, 37u, 59u, 71u, 83u, 97u,
                                           101u));

// SIGTERM in the middle of a scene ends the program in order: the shutdown
// writes the system file and the global save, and the exit code is 0.
TEST(Terminate, MidSceneShutsDownInOrderAndWritesBothFiles) {
  Install install;
  const Outcome o = install.Play({
      WaitLogo(),
      WaitFrames(1, [] { PressKey(plat::vk::kReturn); }),
      {"the title's menu", &AtTitleMenu, [] { ClickTitleButton(0); }},
      {"a page of the scene", &AtPageEnd, &SendTerminate},
  }, kFrames);
  ASSERT_EQ(o.failure, "") << o.output << o.TraceTail();
  EXPECT_EQ(o.exitCode, 0) << o.output;
  EXPECT_TRUE(o.Traced(u"GameMain leave"));
  // The new game's work files come before the page; both files after it.
  const auto last = [&](const std::string &line) {
    const auto it = std::find(o.writes.rbegin(), o.writes.rend(), line);
    return it == o.writes.rend() ? -1 : o.writes.rend() - it - 1;
  };
  const auto page = last("renamed lanternwake125.bin");
  ASSERT_GE(page, 0) << ::testing::PrintToString(o.writes);
  EXPECT_GT(last("renamed lanternwakeSys.bin"), page)
      << ::testing::PrintToString(o.writes);
  EXPECT_GT(last("renamed lanternwake000.bin"), page)
      << ::testing::PrintToString(o.writes);
  ExpectEveryFileReads(install, "", false);
}

} // namespace
} // namespace e2e
