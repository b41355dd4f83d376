// The scene replay from the title with a global save written by lwfixture,
// and scenes played for real: the replay script "rm.bin" as the fixture
// writer makes it, read from the data folder, run in the replay's own
// adventure with the windows' and the button row's pictures, ending itself
// with its last command; the grid that comes back, and what it keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "Common/BackLogControl/TextHistory.h"
#include "Common/EffectControl/Transition/Fade.h"
#include "Common/ScenarioControl/ScenarioFile.h"
#include "Common/ScenarioControl/ScenarioInputRig.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/Utilitys/ImageLoadTestUtil.h"
#include "Common/Utilitys/Utility.h"
#include "Common/WindowControl/AdvWindowSkinData.h"
#include "Common/WindowControl/SystemTray.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/appendixpart/ExtrasFixture.h"
#include "lwfixture/lib/skin/SkinFixture.h"
#include "lwfixture/lib/tray/TrayFixture.h"

namespace extrastest {
namespace {

constexpr u32 kReplayButton = 3;  // the title's scene replay

// The save game of the tests, resetting the game state as the program's
// game object does: the state's new members are published, so that what
// pointed at the old ones (the text state, the script variables) follows.
class ReplayGame : public savetest::TestGame {
 public:
  HRESULT InitSaveData() override {
    HRESULT h = TestGame::InitSaveData();
    if (Succeeded(h) && GetRegisteredLocalSaveData() == &GetGameLocalSaveData()) h = PublishLocalSaveState();
    return h;
  }
};

class ReplayRunTest : public ExtrasTest {
 public:
  void SetUp() override {
    ExtrasTest::SetUp();
    ASSERT_TRUE(lwfix::WriteTrayData(dir_.Path()));
    ASSERT_TRUE(lwfix::WriteSkinData(dir_.Path(), false));
    imgtest::FakeJobEntry entry;
    AdvWindow::CThreadJob_WindowSkinInit skins;
    ASSERT_EQ(skins.Run(&entry), kJobSucceeded);
    SetGameObject(&replayGame_);
    // The scripts as the game opens them: "qel/rm.bin" of the data folder.
    SetScenarioEntryOpener(&OpenArchiveEntry);
    SetScenarioFrameInputSource(&ProgramScenarioInput);
  }
  void TearDown() override {
    ExtrasTest::TearDown();
    SetScenarioFrameInputSource(nullptr);
    SetScenarioEntryOpener(nullptr);
    ReleaseSystemTrayImages();
    AdvWindow::ReleaseSkinDatabase();
  }

  AdvPart::CTWork_Adventure* Adventure() const {
    AdvPart::CTWork_Adventure* w = nullptr;
    return Replay() && Replay()->AdventureTask() && Succeeded(TaskGetWorkAs(Replay()->AdventureTask(), &w)) ? w
                                                                                                             : nullptr;
  }
  // The unlocked scenes and the new ones the grid shows.
  std::set<u32> Shown(bool newOnes) const {
    std::set<u32> out;
    for (u32 i = 0; i < Replay()->SceneCount(); ++i) {
      if (newOnes ? Replay()->Item(i).isNew : Replay()->Item(i).unlocked) out.insert(i);
    }
    return out;
  }
  // Plays the scene through until the grid takes input again: its text is
  // clicked on while it plays (the clicks leave the replay's fades alone).
  bool PlayThrough(u32 limit = 400) {
    for (u32 i = 0; i < limit && running_ && !FatalErrorOccurred(); ++i) {
      if (Replay() && Replay()->State() == 6 && !Replay()->AdventureTask()) return true;
      if (i % 4 == 3 && Replay() && Replay()->State() == 9) {
        driver_.Click(640, 600);
      } else {
        driver_.Frame();
      }
    }
    return false;
  }

  ReplayGame replayGame_;
};

// The title's scene replay shows exactly the scenes the global save holds;
// a scene played through leaves that set as it was and is no longer new.
TEST_F(ReplayRunTest, TheTitlesReplayShowsTheUnlockedScenesAndAPlayUnlocksNothing) {
  WriteGlobal({"--replay", "0", "--replay", "4", "--replay", "12", "--replay-viewed", "4"});
  ASSERT_TRUE(RunToMenu());
  Choose(Via::Keys, kReplayButton);
  ASSERT_TRUE(ReplayReady(200));
  EXPECT_EQ(part_->MainProc(), &AppendixPartEnd);
  ASSERT_EQ(Replay()->SceneCount(), 13u);
  EXPECT_EQ(Shown(false), (std::set<u32>{0, 4, 12}));
  EXPECT_EQ(Shown(true), (std::set<u32>{0, 12}));

  ClickItem(Replay()->Item(12).item);
  ASSERT_TRUE(RunUntil([this] { return Adventure() != nullptr; }, 30));
  EXPECT_EQ(std::u16string(Replay()->ChosenScene()->label), u"rm_scene31");
  ASSERT_TRUE(PlayThrough());
  EXPECT_FALSE(FatalErrorOccurred());
  EXPECT_EQ(Shown(false), (std::set<u32>{0, 4, 12}));
  EXPECT_EQ(Shown(true), (std::set<u32>{0}));
  for (u32 n = 0; n < 32; ++n) EXPECT_EQ(IsReplayUnlocked(n), n == 0 || n == 4 || n == 12) << n;

  driver_.Key(vk::kEscape);
  ASSERT_TRUE(BackAtTitle());
  EXPECT_FALSE(FatalErrorOccurred());
}

// Each short scene of the replay script shows its text in the replay's
// adventure and ends itself with its last command: the adventure reports
// its end to the replay, which ends it, shows the grid again and takes
// input; a second scene plays the same way after the game state was reset
// again. (The first scene goes on in the demo's base scene, which this
// data folder does not hold; the whole-game run plays it.)
TEST_F(ReplayRunTest, TheReplayScriptEndsItsSceneItselfAndTheGridComesBack) {
  WriteGlobal({"--replay", "1", "--replay", "6"});
  Enter(&AppendixPart::StartSceneReplay);
  ASSERT_TRUE(ReplayReady());
  for (u32 scene : {1u, 6u}) {
    SCOPED_TRACE(scene);
    ClickItem(Replay()->Item(scene).item);
    ASSERT_TRUE(RunUntil([this] { return Adventure() != nullptr; }, 30));
    EXPECT_TRUE(Replay()->RootItem()->IsDisabled());
    std::set<u32> states;
    std::vector<std::u16string> lines;
    observer_ = [&] {
      if (Replay()) states.insert(Replay()->State());
      CTextRecord* history = GetTextHistory();
      for (u32 i = 0; history && i < history->GetLineCount(); ++i) {
        const std::u16string line = plat::Cp932ToUtf16(history->GetLine(i)->GetText());
        if (!line.empty() && std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
      }
    };
    ASSERT_TRUE(PlayThrough());
    observer_ = nullptr;
    EXPECT_FALSE(FatalErrorOccurred());
    // Only this scene's text: the history was emptied when the scene started.
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"回想 " + plat::Utf8ToUtf16(std::to_string(scene + 1)) +
                                                  u" 灯りの記憶。"}));
    EXPECT_TRUE(states.count(10)) << "the adventure reported the scene's end";
    EXPECT_FALSE(states.count(12)) << "the extras were not left";
    EXPECT_EQ(Replay()->AdventureTask(), nullptr);
    EXPECT_TRUE(Extras()->screenTask->IsVisible());
    EXPECT_FALSE(Replay()->RootItem()->IsDisabled());
    EXPECT_FALSE(Replay()->Item(scene).isNew);
  }
}

// A scene of the replay holds no picture of the grid: the grid's sheet and
// the extras' common pictures are given back while it plays (so they do not
// stand beside what the scene loads), and the grid that comes back holds
// them again, and no more pixels than it held before the scene.
TEST_F(ReplayRunTest, ASceneOfTheReplayHoldsNoneOfTheGridsPictures) {
  WriteGlobal({"--replay", "1"});
  Enter(&AppendixPart::StartSceneReplay);
  ASSERT_TRUE(ReplayReady());
  const auto held = [] { return TheGraphics().GetDevice()->Testing().PixelBytesHeld(); };
  const auto gridPictures = [this] {
    return std::vector<const CSZTexture*>{&Replay()->Sheet(), &Extras()->pictures.parts, &Extras()->pictures.background};
  };
  const u64 grid = held();
  for (const CSZTexture* t : gridPictures()) ASSERT_NE(t->DeviceTexture(), nullptr);
  ClickItem(Replay()->Item(1).item);
  ASSERT_TRUE(RunUntil([this] { return Adventure() != nullptr; }, 30));
  // The scene's text is up: its background and windows are loaded.
  ASSERT_TRUE(RunUntil([] { return GetTextHistory() && GetTextHistory()->GetLineCount() > 0; }, 200));
  std::vector<u32> kept;
  for (u32 i = 0; i < 3; ++i)
    if (gridPictures()[i]->DeviceTexture() || gridPictures()[i]->Video()) kept.push_back(i);
  EXPECT_EQ(kept, std::vector<u32>{}) << "pictures of the grid (0 its sheet, 1 and 2 the common ones) held while the scene plays";
  ASSERT_TRUE(PlayThrough());
  EXPECT_FALSE(FatalErrorOccurred());
  for (const CSZTexture* t : gridPictures()) EXPECT_NE(t->Video(), nullptr);
  EXPECT_LE(held(), grid);
}

// With window motion on the replay fades to black before the scene and
// back from black after it, 1000 ms each; fast-forward held through them
// ends each fade in the frame it is found running.
TEST_F(ReplayRunTest, FastForwardHeldCutsTheReplaysFades) {
  g_SystemInf.SetWindowMotion(true);
  WriteGlobal({"--replay", "1"});
  Enter(&AppendixPart::StartSceneReplay);
  ASSERT_TRUE(ReplayReady());
  for (bool held : {false, true}) {
    SCOPED_TRACE(held);
    std::map<u32, u32> framesIn;  // frames seen in the states that wait for a fade
    bool faded = false;
    observer_ = [&] {
      if (!Replay()) return;
      ++framesIn[Replay()->State()];
      faded = faded || IsFadeRunning(Replay()->FadeTask());
    };
    driver_.Hold(vk::kControl, held);
    ClickItem(Replay()->Item(1).item);
    ASSERT_TRUE(PlayThrough());
    driver_.Hold(vk::kControl, false);
    observer_ = nullptr;
    EXPECT_TRUE(faded);
    EXPECT_EQ(Replay()->FadeTask(), nullptr);
    if (held) {
      // The frame that ends the fade, and the one its task is gone in.
      EXPECT_LE(framesIn[8], 2u);
      EXPECT_LE(framesIn[11], 2u);
    } else {
      EXPECT_GE(framesIn[8], 10u);  // 1000 ms at 100 ms a frame
      EXPECT_GE(framesIn[11], 10u);
    }
  }
  EXPECT_FALSE(FatalErrorOccurred());
}

// The replay's script cut in half, its first 64 bytes zeroed, or empty: the
// scene chosen does not start, and the run ends with the exit dialog naming
// the script with what ails it and the code of its read.
struct BrokenScript {
  const char* form;
  std::vector<u8> (*make)(std::vector<u8> whole);
  const char* code;
  DataFaultKind kind;
};
const BrokenScript kBrokenScripts[] = {
    {"CutInHalf", [](std::vector<u8> w) { return std::vector<u8>(w.begin(), w.begin() + w.size() / 2); },
     "hr80070026", DataFaultKind::Broken},
    {"Zeroed",
     [](std::vector<u8> w) {
       std::fill_n(w.begin(), std::min<size_t>(64, w.size()), u8{0});
       return w;
     },
     "hr8007049c", DataFaultKind::Broken},
    {"Empty", [](std::vector<u8>) { return std::vector<u8>(); }, "hr80070026", DataFaultKind::Empty},
};

class ReplayScriptFaults : public ReplayRunTest, public ::testing::WithParamInterface<BrokenScript> {};

TEST_P(ReplayScriptFaults, ABrokenReplayScriptEndsTheRunNamingIt) {
  const BrokenScript& f = GetParam();
  const std::string script = plat::Utf16ToUtf8(dir_.Path()) + "/qel/rm.bin";
  const std::vector<u8> bytes = f.make(lwfix::ReadWholeFile(plat::Utf8ToUtf16(script)));
  ASSERT_TRUE(lwfix::WriteFileBytes(script, bytes.data(), bytes.size()));
  WriteGlobal({"--replay", "0"});
  ASSERT_TRUE(RunToMenu());
  Choose(Via::Keys, kReplayButton);
  ASSERT_TRUE(ReplayReady(200));
  ClickItem(Replay()->Item(0).item);
  ASSERT_TRUE(RunUntil([] { return FatalErrorOccurred(); }, 60));
  const std::u16string shown = ExitDialogText();
  EXPECT_NE(shown.find(plat::Utf8ToUtf16(std::string("【エラー番号】\n") + f.code + "\n")), std::u16string::npos)
      << plat::Utf16ToUtf8(shown);
  const std::u16string named =
      std::u16string(u"【ファイル】\n") + GetDataRoot() + u"qel/rm.bin\n" + DataFaultText(f.kind);
  EXPECT_NE(shown.find(named), std::u16string::npos) << plat::Utf16ToUtf8(shown);
}

INSTANTIATE_TEST_SUITE_P(Forms, ReplayScriptFaults, ::testing::ValuesIn(kBrokenScripts),
                         [](const auto& info) { return std::string(info.param.form); });

}  // namespace
}  // namespace extrastest
