// The game played through its own entry on the demo data, from a fresh
// install to the end of the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "Common/SaveControl/AnalogKeySetting.h"
#include "Common/SaveControl/KeyAssignInfo.h"
#include "Common/SaveControl/LocalSaveFile.h"
#include "Common/SaveControl/SystemFile.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SystemOption/SettingListPropProc/SettingWork.h"
#include "e2e/ExtrasScripts.h"
#include "e2e/GameRun.h"
#include "e2e/RoadScripts.h"
#include "e2e/SaveScripts.h"
#include "e2e/Scripts.h"
#include "e2e/RoadSounds.h"
#include "e2e/TransitionWatch.h"
#include "lwfixture/lib/SystemFileFixture.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"

namespace e2e {
namespace {

// Fresh system file: the start-up dialog goes unattended to its default
// button, the logo is cut short by a key in its second frame, the title's
// first frame with its menu is the golden that the run in a real window
// compares with too, the title's quit button asks first and "はい" ends the
// program in order, writing the system file and the global save.
TEST(Road, FromAFreshInstallThroughTheLogoToTheTitleAndOutAgain) {
  Install install;
  std::vector<Step> script = ToTheTitleAndQuit();
  script.insert(script.begin() + 2, {"the title's first frame", &AtTitleMenu, [] { Screenshot("title"); }});
  const Outcome o = install.Play(script);
  ASSERT_EQ(o.failure, "") << o.output;
  EXPECT_EQ(o.exitCode, 0) << o.output;
  EXPECT_EQ(o.Count(u"not available"), 0u);
  EXPECT_TRUE(o.Traced(u"GameMain leave"));
  EXPECT_TRUE(plat::FileExists(install.SaveFolder() + u"/lanternwakeSys.bin"));
  EXPECT_TRUE(plat::FileExists(install.SaveFolder() + u"/lanternwake000.bin"));
}

// The whole road: the logo is cut short once it has faded in; a new game
// reads its first pages and answers the choice, whose auto-save lands in
// the automatic ring; the player saves into slot 1 from the button row with
// a comment, changes one setting, quick-saves and quick-loads, then plays
// the scene on through the field map to the lighthouse (which auto-saves),
// reads back there in the backlog by the wheel, and plays on through the
// movie and the staff roll to its end and the title; there slot 1 is loaded
// and played on to the end again, the extras show what the scene unlocked,
// and the game quits from the title. Every screen transition on the way
// shows pictures between its old screen and its new one (TransitionWatch.h).
// The run ends as the program's entry ends it, through exit(), where the
// sanitizer build's leak check runs: after the movie's libraries were given
// back, nothing is reported. What is on disk then is read back with the
// game's own readers.
TEST(Road, TheWholeRoad) {
  Install install;
  install.EndThroughExit(true);
  TransitionWatch transitions;
  std::vector<Step> script = {transitions.Start()};
  Append(script, PastTheLogo([] { Screenshot("logo"); }));
  Append(script, road::HearTheTitleThenTheFirstPages());
  Append(script, road::ToTheChoiceAndItsAutoSave());
  Append(script, road::SaveToSlotOne());
  Append(script, road::ChangeOneSetting(road::kSystemVolume, [] { Screenshot(ScreenWithDialogs(), "settings"); }));
  Append(script, QuickSaveFromThePage());
  Append(script, road::QuickLoadFromThePage());
  Append(script, road::OnToTheLighthouseLastPage());
  Append(script, road::BackLogByWheel([] { Screenshot("backlog"); }));
  Append(script, road::OnToTheSceneEnd([] { Screenshot("staff_roll"); }));
  Append(script, road::LoadSlotOneFromTheTitle());
  script.push_back(ReadOn("the end of the scene loaded from slot 1", [] { return Adventure() == nullptr; }));
  Append(script, DemoExtras([] { Screenshot("cg_viewer_tall_scrolled"); }, [] { Screenshot("cg_viewer"); },
                            [] { Screenshot("replay_grid"); }));
  script.push_back(transitions.Expect());
  Append(script, QuitFromTheTitle());
  const Outcome o = install.Play(script);
  // Printed for comparing runs: a quiet machine and a busy one give the same.
  std::string ends;
  for (u32 f : o.stepFrames)
    ends += " " + std::to_string(f);
  std::printf("the road's steps ended at frames%s; %u frames in all\n", ends.c_str(), o.frames);
  ASSERT_EQ(o.failure, "") << o.output << o.TraceTail(200);
  EXPECT_EQ(o.exitCode, 0) << o.output;
  for (const char *report : {"runtime error", "Sanitizer"})
    EXPECT_EQ(o.output.find(report), std::string::npos) << o.output;
  EXPECT_EQ(o.Count(u"not available"), 0u);
  for (const char16_t *line : {u"movie : ", u"GameMain leave"})
    EXPECT_TRUE(o.Traced(line)) << plat::Utf16ToUtf8(line);
  EXPECT_EQ(o.Errors(), 0u) << o.TraceTail(400);
  road::ExpectTheRoadHeard(o);

  // The system file holds the fresh settings with the one change; besides,
  // the window's place (centred on the headless 1920x1080 desktop), the
  // settings dialog's page, the switch its OK stores from what it shows
  // (on), and the save window's slot.
  CSystemInf expected;
  ResetSystemInfDefaults(&expected);
  expected.SetVolume(kVolumeSystemSound, road::kSystemVolume);
  expected.SetWindowPos((1920 - 1280) / 2, (1080 - 720) / 2);
  expected.SetLastSettingsPage(kSettingPageSound);
  expected.SetOptionCB(true);
  expected.SetLastSaveSlot(1);
  expected.SetSaveWindowCursorSlot(1);
  CKeyAssignInfo keys;
  ASSERT_TRUE(ResetKeyAssignDefaults(&keys));
  CAnalogKeySettingPack analog;
  const std::u16string saves = install.SaveFolder() + u"/";
  EXPECT_EQ(road::FileBytes(saves + kSystemFileName), lwfix::SystemFileImage::Of(expected, keys, analog).Bytes());
  {
    CSystemInf read;
    CKeyAssignInfo readKeys;
    CAnalogKeySettingPack readAnalog;
    ASSERT_EQ(ReadSystemFileAtPath((saves + kSystemFileName).c_str(), &read, &readKeys, &readAnalog, nullptr), hr::Ok);
    EXPECT_EQ(read.GetVolume(kVolumeSystemSound), road::kSystemVolume);
  }

  // The global save: both pictures seen and viewed, the unlocks, and the
  // texts read on the way (the choice's "はい", the lighthouse's scene).
  const GlobalSaveContents global = ReadGlobalSave(install);
  ASSERT_EQ(global.result, hr::Ok);
  for (u32 cg : kDemoSeenCgs) {
    EXPECT_TRUE(CgBit(global.record.cgSeen, cg)) << cg;
    EXPECT_TRUE(CgBit(global.record.cgViewed, cg)) << cg;
  }
  EXPECT_EQ(global.record.replayUnlocked, 1u << kDemoReplayScene);
  EXPECT_EQ(global.record.replayViewed, 1u << kDemoReplayScene);
  EXPECT_EQ(global.record.musicUnlocked, 1u << kDemoMusic);
  for (u32 text = 1; text <= road::kLighthouseLastText; ++text) {
    const bool read = text != 2 && (text < 7 || text > 9);
    EXPECT_EQ(global.readText.IsSet(u"main2", text), read) << "text " << text;
  }

  // Slot 1 with the player's comment, the automatic ring with the choice's
  // save and the lighthouse's, the quick save: each whole, titled, with its
  // thumbnail; the work files of the game in progress beside them.
  const struct {
    u32 index;
    const char16_t *title;
    const char16_t *comment;
  } kSaves[] = {
      {1, u"デモ", road::kSlotComment}, {101, u"デモ", nullptr}, {102, u"港町", nullptr}, {111, u"デモ", nullptr}};
  for (const auto &want : kSaves) {
    SCOPED_TRACE(want.index);
    const road::SaveOnDisk save = road::ReadSave(install, want.index);
    ASSERT_EQ(save.result, hr::Ok);
    EXPECT_EQ(std::u16string(save.header.title), want.title);
    if (want.comment) {
      EXPECT_EQ(std::u16string(save.header.comment), want.comment);
    }
    EXPECT_EQ(save.thumbnailWidth, kSaveThumbnailWidth);
    EXPECT_EQ(save.thumbnailHeight, kSaveThumbnailHeight);
  }
  for (u32 index = kLocalSaveFirstWorkFile; index < kLocalSaveFirstWorkFile + kLocalSaveBlobCount; ++index)
    EXPECT_FALSE(road::FileBytes(SaveFile(install, index)).empty()) << index;
  for (const auto &entry : std::filesystem::directory_iterator(plat::Utf16ToUtf8(install.SaveFolder())))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

} // namespace
} // namespace e2e
