// The choice commands on a whole adventure screen: the choice window opened
// under the adventure with the button row, chosen by keys, pad and mouse;
// "rv" stays as it was while the window closes and holds the choice from 1
// once its task has ended; without save permission nothing is saved, and a
// failed automatic save is shown while the story goes on.
#include <functional>

#include "AdvTextRig.h"
#include "Common/SaveControl/LocalSaveDeque.h"
#include "Common/SaveControl/LocalSaveFile.h"
#include "Common/SaveControl/ScenarioSaveVariables.h"
#include "Common/ScenarioControl/ScenarioSystem.h"
#include "Common/TraceCapture.h"
#include "Common/WindowControl/Dest.h"
#include "Game/AdvPart/ScriptHandlers/APS_Choice.h"
#include "lwfixture/lib/choice/ChoiceFixture.h"

namespace {

using namespace AdvPart;
namespace vk = plat::vk;

std::vector<std::u16string>& Boxes() {
  static std::vector<std::u16string> boxes;
  return boxes;
}
int RecordBox(void*, const MessageBoxRequest& r) {
  Boxes().push_back(r.text);
  return mb::IdOk;
}

constexpr const char* kChoice = "op Choice value=3 s:\"灯籠の路地へ\" s:\"宿に戻る\" s:\"川辺で待つ\"";
// 103 with its second choice left out: the window shows two bars.
constexpr const char* kChoiceCond =
    "op ChoiceCond value=3 s:\"灯籠の路地へ\" i:0 s:\"宿に戻る\" i:2 s:\"川辺で待つ\" i:0";

// A game whose saves fail to be written.
class FailingGame : public savetest::TestGame {
 public:
  Result WriteGameSave(u32) override {
    ++writes;
    return hr::Fail;
  }
};

void ByKeys(advtext::AdvTextRig* rig, int downs, u32 decide) {
  for (int i = 0; i < downs; ++i) rig->driver_.Key(vk::kDown);
  rig->driver_.Key(decide);
}
void ByPad(advtext::AdvTextRig* rig, int downs) {
  for (int i = 0; i < downs; ++i) rig->driver_.Pad(uitest::PadInput::Down);
  rig->driver_.Pad(uitest::PadInput::Decide);
}

class AdvChoice : public advtext::AdvTextRig {
 public:
  void SetUp() override {
    AdvTextRig::SetUp();
    ASSERT_TRUE(lwfix::WriteChoiceData(dir_.Path()));
    ASSERT_EQ(InitSaveRings(), hr::Ok);
    Boxes().clear();
    SetMessageBoxHandler(&RecordBox);
    ASSERT_NE(Rv(), nullptr);
    *Rv() = 0;
  }
  void TearDown() override {
    SetMessageBoxHandler(nullptr);
    AdvTextRig::TearDown();
  }
  static i32* Rv() { return FindScenarioVariable(u"rv"); }
  CTWork_Dest* Window() {
    return IsTaskActive(adv_->choiceTask) ? static_cast<CTWork_Dest*>(adv_->choiceTask->Work()) : nullptr;
  }
  // One frame, after the window's picture job when it waits for it.
  void Frame() {
    if (Window() && Window()->State() == 2) g_ThreadWorker.WaitJob(Window()->JobId());
    driver_.Frame();
  }
  // Frames until the window stands ready for the player.
  bool ToReady(int limit = 80) {
    for (int i = 0; i < limit; ++i) {
      if (Window() && Window()->State() == 10) return true;
      Frame();
    }
    return false;
  }
  Point Centre(u32 bar) {
    const Rect r = Window()->EntryAt(bar).item->ScreenRect();
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // Frames until the script has gone on; "rv" must stay 0 while the
  // window's task lives. The frames the window closed in.
  int ToEnd(int limit = 120) {
    if (!Rv()) return 0;
    int closing = 0;
    for (int i = 0; i < limit && !Idle() && !FatalErrorOccurred(); ++i) {
      if (adv_->choiceTask) {
        ++closing;
        EXPECT_EQ(*Rv(), 0) << "rv is written only after the window has gone";
      }
      Frame();
    }
    return closing;
  }
  // The first choice command chosen by keys, and the script gone on.
  void ChooseByKeys(int downs) {
    Run(kChoice);
    ASSERT_TRUE(ToReady());
    ByKeys(this, downs, vk::kReturn);
    ToEnd();
    ASSERT_TRUE(Idle());
  }
};

void ByMouse(AdvChoice* t, u32 bar) {
  const Point p = t->Centre(bar);
  t->driver_.Move(p.x, p.y);
  t->driver_.Click(p.x, p.y);
}

struct ChoiceRow {
  const char* name;
  const char* command;
  std::function<void(AdvChoice*)> choose;
  i32 rv;
};

class AdvChoiceRows : public AdvChoice, public ::testing::WithParamInterface<ChoiceRow> {};

TEST_P(AdvChoiceRows, TheChosenBarGoesIntoRvOnceTheWindowHasGone) {
  const ChoiceRow& row = GetParam();
  Run(row.command);
  ASSERT_TRUE(ToReady());
  ASSERT_NE(Window(), nullptr);
  row.choose(this);
  EXPECT_TRUE(DestIsDecided(adv_->choiceTask));
  EXPECT_EQ(*Rv(), 0);
  EXPECT_GT(ToEnd(), 1) << "the window takes its time to close";
  ASSERT_TRUE(Idle());
  EXPECT_EQ(*Rv(), row.rv);
  EXPECT_FALSE(FatalErrorOccurred());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, AdvChoiceRows,
    ::testing::Values(
        // The first key press only puts the focus on the first bar.
        ChoiceRow{"ChoiceKeys", kChoice, [](AdvChoice* t) { ByKeys(t, 3, vk::kReturn); }, 3},
        ChoiceRow{"ChoicePad", kChoice, [](AdvChoice* t) { ByPad(t, 2); }, 2},
        ChoiceRow{"ChoiceMouse", kChoice, [](AdvChoice* t) { ByMouse(t, 0); }, 1},
        // The result counts the bars shown: the second bar is the third choice.
        ChoiceRow{"CondKeys", kChoiceCond, [](AdvChoice* t) { ByKeys(t, 2, vk::kReturn); }, 2},
        ChoiceRow{"CondPad", kChoiceCond, [](AdvChoice* t) { ByPad(t, 1); }, 1},
        ChoiceRow{"CondMouse", kChoiceCond, [](AdvChoice* t) { ByMouse(t, 1); }, 2}),
    [](const ::testing::TestParamInfo<ChoiceRow>& info) { return std::string(info.param.name); });

TEST_F(AdvChoice, WithoutSavePermissionNothingIsSaved) {
  ASSERT_EQ(adv_->SetPermission(0, false), hr::Ok);
  ASSERT_NO_FATAL_FAILURE(ChooseByKeys(2));
  EXPECT_EQ(*Rv(), 2);
  EXPECT_EQ(GetAutoSaveRing().GetUsedCount(), 0u);
  EXPECT_EQ(game_.writes, 0u);
}

// With save permission the choice is saved into the automatic save ring
// before "rv" is written: ring file 101 reads back with the program's own
// readers, as the load window and a start-up load read it.
TEST_F(AdvChoice, TheAutomaticSaveGoesIntoRingFile101) {
  ASSERT_EQ(adv_->SetPermission(0, true), hr::Ok);
  // The snapshot work files a save packs beside the game state.
  for (Result (*write)() : {&WriteSnapshotFile123, &WriteSnapshotFile124, &WriteSnapshotFile125})
    ASSERT_EQ(write(), hr::Ok);
  i32* count = FindScenarioVariable(u"lCount");
  ASSERT_NE(count, nullptr);
  *count = 5;
  ASSERT_NO_FATAL_FAILURE(ChooseByKeys(2));
  EXPECT_EQ(*Rv(), 2);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(game_.writes, 1u);
  ASSERT_EQ(GetAutoSaveRing().GetUsedCount(), 1u);
  EXPECT_EQ(GetAutoSaveRing().GetFileIndex(0), 101);

  // A new run's ring finds the file whole.
  ASSERT_EQ(InitSaveRings(), hr::Ok);
  ASSERT_EQ(GetAutoSaveRing().GetUsedCount(), 1u);
  EXPECT_EQ(GetAutoSaveRing().GetFileIndex(0), 101);
  CLocalSaveInfo* entry = GetAutoSaveRing().GetEntry(0);
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(IsLocalSaveValid(entry));
  EXPECT_EQ(entry->thumbnail.Width(), kSaveThumbnailWidth);
  EXPECT_EQ(entry->thumbnail.Height(), kSaveThumbnailHeight);

  // Loaded, it holds the game state of the moment of the choice: the
  // script's variables as they were, "rv" not yet written.
  *count = 9;
  *Rv() = 7;
  ASSERT_EQ(LoadLocalFile(101), hr::Ok);
  EXPECT_EQ(*FindScenarioVariable(u"lCount"), 5);
  EXPECT_EQ(*FindScenarioVariable(u"rv"), 0);
  EXPECT_FALSE(FatalErrorOccurred());
}

// A save that fails is shown to the player and traced; the choice still
// counts and the story goes on.
TEST_F(AdvChoice, AFailedAutomaticSaveIsShownAndThePlayGoesOn) {
  ASSERT_EQ(adv_->SetPermission(0, true), hr::Ok);
  FailingGame failing;
  SetGameObject(&failing);
  lwtest::TraceCapture trace;
  ASSERT_NO_FATAL_FAILURE(ChooseByKeys(1));
  EXPECT_EQ(*Rv(), 1);
  EXPECT_FALSE(FatalErrorOccurred());
  EXPECT_EQ(GetAutoSaveRing().GetUsedCount(), 0u);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], u"オートセーブできませんでした。[0x80004005]");
  EXPECT_TRUE(trace.Has(u"AutoSave : Save failed! : FileIndex=101"));
  EXPECT_EQ(failing.writes, 1u);
  SetGameObject(&game_);
}

// Without an "rv" to write into the run ends with a traced failure.
TEST_F(AdvChoice, WithoutRvTheRunEnds) {
  SetCurrentLocalScenarioVariables(nullptr);
  ASSERT_EQ(Rv(), nullptr);
  runMayStop_ = true;
  lwtest::TraceCapture trace;
  Run(kChoice);
  ASSERT_TRUE(ToReady());
  ByKeys(this, 1, vk::kReturn);
  for (int i = 0; i < 120 && !FatalErrorOccurred(); ++i) Frame();
  EXPECT_TRUE(FatalErrorOccurred());
  EXPECT_FALSE(Idle());
  EXPECT_TRUE(trace.Has(u"error"));
  EXPECT_TRUE(trace.Has(u"hr=0x80004005"));
  ResetFatalErrorState();
}

// The choice window over the adventure, ready for the player.
TEST_F(AdvChoice, GoldenOfTheChoiceWindow) {
  Run(kChoice);
  ASSERT_TRUE(ToReady());
  Frames(2);
  std::string report;
  EXPECT_TRUE(plat::gfx::MatchesGolden(Screen(), "advcmds/choice_window.png", &report)) << report;
}

// A text mode the window does not have is traced as not available and the
// script goes on in the mode it has.
TEST_F(AdvChoice, AValidTextModeIsTracedAsNotAvailableAndTheScriptGoesOn) {
  ASSERT_EQ(adv_->EnsureWindow(), hr::Ok);
  lwtest::TraceCapture trace;
  Run("op 74 i:1");
  Frames(3);
  EXPECT_TRUE(Idle());
  EXPECT_FALSE(FatalErrorOccurred());
  EXPECT_TRUE(trace.Has(u"hr=0x80004001"));
  EXPECT_EQ(Pack()->GetMode(), textmode::Normal);
}

}  // namespace
