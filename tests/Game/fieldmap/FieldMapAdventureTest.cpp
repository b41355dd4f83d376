// The field map under the real adventure: the adventure started through its
// real opening on the demo skins and the button row's pictures, the script
// run through the real command table on the demo's harbour map and its
// pictures, the map opened by the script's
// command and, from a save made on the map, by the opening of the loaded
// adventure; the map takes input once the script hands control over, its
// save key opens the save window, and a quick load from the map ends the
// adventure with that save.
#include "Game/fieldmap/FieldMapTestEnv.h"

#include <gtest/gtest.h>

#include "Common/ExitError.h"
#include "Common/SaveControl/LocalSaveDeque.h"
#include "Common/SaveControl/LocalSaveUtility.h"
#include "Common/ScenarioControl/ScenarioHarness.h"
#include "Common/ScenarioControl/ScenarioInputRig.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/ScenarioControl/ScenarioTask.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/Tasks/SystemCommonFunctions.h"
#include "Common/WindowControl/AdvWindowSkinData.h"
#include "Common/WindowControl/SystemTray.h"
#include "Game/AdvPart/AdvPart.h"
#include "Game/AdvPart/AdvScreenRig.h"
#include "Game/AdvPart/AdvStepChain.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/Main/StartupTask.h"
#include "Game/Main/ThisGame.h"
#include "Game/fieldmap/FieldMapBrokenEntries.h"
#include "Lib/app/CRC.h"
#include "Lib/app/DataRoot.h"
#include "lwfixture/lib/fieldmap/FieldMapFixture.h"
#include "lwfixture/lib/tray/TrayFixture.h"

namespace {

using namespace fmtest;
using namespace AdvPart;
using advscreen::AdvRecord;

// The demo's harbour map with two events, the market (face 0) and the pier
// through its alias (face 2); the script hands control to the map with 206
// and each event's label counts in g2. The pier's label opens the map again
// with the hill's event and hands it control.
constexpr char kScript[] =
    "@A start\n"
    "op FmsLoadMap s:\"harbour\"\n"
    "op FmsAddEvent s:\"市場\" i:1 i:0 s:\"市の朝\" s:\"ev_market\" s:\"main2\"\n"
    "op FmsAddEvent s:\"船着き場\" i:2 i:2 s:\"波止場\" s:\"ev_pier\" s:\"main2\"\n"
    "op 32 v:g1 i:1\n"
    "op EnterFieldMap\n"
    "op 32 v:g1 i:2\n"
    "op FieldMapReturn s:\"start\"\n"
    "@A ev_market\nop 33 v:g2 i:1\nop 14 s:\"idle\" i:0\n"
    "@A ev_pier\n"
    "op 33 v:g2 i:10\n"
    "op FmsAddEvent s:\"丘\" i:3 i:3 s:\"丘の上\" s:\"ev_hill\" s:\"main2\"\n"
    "op EnterFieldMap\n"
    "op FieldMapReturn s:\"ev_pier\"\n"
    "@A ev_hill\nop 33 v:g2 i:100\nop 14 s:\"idle\" i:0\n"
    "@A idle\nop 105\nop 14 s:\"idle\" i:0\n";

// The demo map's places in their order: 灯台, 港, 市場, 丘; the pier's
// button comes first.
constexpr u32 kHarbour = 1, kMarket = 2, kHill = 3;
constexpr u16 kPierFace = fieldmap::kFirstButtonId;

class MapUnderAdventure : public FieldMapTest {
 protected:
  void SetUp() override {
    FieldMapTest::SetUp();
    // The stand-in part under the program's root task, as the parts run: a
    // save asks that tree to store its state.
    TaskAttach(controller_.DefaultRoot(), parent_);
    // The program's own game object over the same save data.
    ASSERT_NO_FATAL_FAILURE(advscreen::Install(&thisGame_, dir_.Path()));
    InstallFieldMap(true);
    ASSERT_EQ(InitSaveRings(), hr::Ok);
    std::string error;
    ASSERT_TRUE(lwfix::WriteFieldMapData(dir_.Path() + u"/", &error)) << error;
    StartScenarioInput(&ProgramScenarioInput);
    bench_.Add("main2", kScript);
  }
  void TearDown() override {
    EndScenarioInput();
    TaskReset(advCell_);
    InstallFieldMap(false);
    advscreen::Remove(controller_);
    FieldMapTest::TearDown();
  }

  // A new game under the stand-in part, whose message procedure keeps the reports.
  void StartNewGame() {
    AdvRecord().restoreMode = 1;
    ASSERT_EQ(CreateAdventureTask(&advCell_, parent_, 100, nullptr, nullptr, 900), hr::Ok);
    ASSERT_NE(Adv(), nullptr);
  }
  CTWork_Adventure* Adv() const {
    CTWork_Adventure* w = nullptr;
    return advCell_ && !Failed(TaskGetWorkAs(advCell_, &w)) ? w : nullptr;
  }
  // The map the adventure runs.
  CTWrok_FieldMap* AdvMap() const {
    CTWrok_FieldMap* m = nullptr;
    return Adv() && Adv()->fieldMapTask && !Failed(TaskGetWorkAs(Adv()->fieldMapTask, &m)) ? m : nullptr;
  }
  // Frames until the map has opened; how many frames that took from the
  // frame the map's task appeared.
  u32 FramesUntilTheMapOpened() {
    EXPECT_TRUE(RunUntil([this] { return AdvMap() != nullptr || HasFatalError(); }, 120));
    u32 frames = 0;
    while (AdvMap() && !AdvMap()->ready && frames < 200 && !HasFatalError()) {
      driver_.Frame();
      ++frames;
    }
    return frames;
  }
  // Frames until the script has handed control to the map and the map takes input.
  bool MapTakesInput() {
    return RunUntil([this] { return AdvMap() && AdvMap()->inputEnabled && AdvMap()->stateIndex == 14; }, 60) &&
           !HasFatalError();
  }
  // The adventure ended and the save loaded as start-up does it, then a
  // fresh adventure on it.
  void LoadIntoAFreshAdventure(u32 index) {
    TaskKill(advCell_);
    driver_.Frame();
    ASSERT_EQ(advCell_, nullptr);
    ASSERT_EQ(ResetGameStateForStart(), hr::Ok);
    ASSERT_EQ(LoadLocalData(index), hr::Ok);
    ASSERT_EQ(CreateAdventureTask(&advCell_, parent_, 100, nullptr, nullptr, 900), hr::Ok);
  }

  // "fm.arc" written again with the harbour's definition in `form`.
  void BreakTheHarbour(EntryForm form) {
    ASSERT_TRUE(lwfix::WriteSingleArchive(dir_.Path() + u"/fm.arc",
                                          WithBrokenEntry(lwfix::BuildFieldMapEntries(), u"harbour.dtax", form)));
  }
  // The exit dialog names the harbour's definition, cut in half.
  static void ExpectTheCutHarbourNamed() {
    ASSERT_TRUE(HasFatalError());
    EXPECT_EQ(GetFatalError().number, exiterr::InstalledDataBroken);
    EXPECT_EQ(GetFatalError().code, static_cast<u32>(kHrBrokenData));
    const std::u16string said = ExitDialogText();
    EXPECT_NE(said.find(u"【ファイル】\n" + std::u16string(GetDataRoot()) + u"fm.arc (harbour.dtax)\nファイルが壊れています。"),
              std::u16string::npos)
        << plat::Utf16ToUtf8(said);
  }

  CThisGame thisGame_;
  scntest::Bench bench_;
  CTaskInfo* advCell_ = nullptr;
};

// The script's command 205 opens the map over the adventure: the row and
// the message window go, the map fades in over its whole 500 ms, the script
// goes on once the map has opened, and the map takes input only after 206.
TEST_F(MapUnderAdventure, TheScriptsCommandOpensTheMapAndHandsItControl) {
  StartNewGame();
  ASSERT_TRUE(RunUntil([this] { return bench_.Global(1) == 1 || HasFatalError(); }, 120));
  const u32 frames = FramesUntilTheMapOpened();
  ASSERT_NE(AdvMap(), nullptr);
  EXPECT_GE(frames, fieldmap::kFadeMs / 16) << "the opening fade ran its time";
  EXPECT_EQ(Adv()->saveData.fieldMapOpen, 1);
  EXPECT_FALSE(Adv()->trayTask->IsVisible());
  EXPECT_EQ(Adv()->windows[0], nullptr);
  EXPECT_EQ(AdvMap()->panels[kHarbour].ButtonCount(), 1u);
  EXPECT_EQ(AdvMap()->panels[kMarket].ButtonCount(), 1u);
  EXPECT_EQ(bench_.Global(1), 1) << "the script waited for the map";

  ASSERT_TRUE(MapTakesInput());
  EXPECT_EQ(bench_.Global(1), 2);
  EXPECT_EQ(advCell_->MainProc(), &AdvStepFieldMapLeave) << "the adventure waits for the map to end";
  EXPECT_EQ(std::u16string(Adv()->saveData.returnLabel), u"start");
  EXPECT_FALSE(AdvMap()->rootItem->IsDisabled());
  driver_.Key(plat::vk::kDown);
  EXPECT_TRUE(FaceOf(AdvMap(), kPierFace)->item->HasFocus());
  EXPECT_FALSE(HasFatalError());
}

// The save key (input bit 0x200) on the map opens the save window; a save
// made there, loaded into a fresh adventure, opens into the map again after
// the adventure's fade-in, with the same events, and the script's 206,
// dispatched again, hands control back.
TEST_F(MapUnderAdventure, ASaveMadeOnTheMapReopensIntoIt) {
  StartNewGame();
  FramesUntilTheMapOpened();
  ASSERT_TRUE(MapTakesInput());
  const size_t mark = sounds_.size();
  ASSERT_TRUE(SaveWindowOpensAfter([this] { driver_.Key(kSaveScreenKey); }));
  ASSERT_GT(sounds_.size(), mark);
  EXPECT_EQ(sounds_[mark], 1);
  EXPECT_EQ(AdvMap()->stateIndex, 22u);
  ClickItem(3);
  ASSERT_TRUE(Idle());
  ASSERT_EQ(VerifyLocalSaveIndex(3), hr::Ok);
  driver_.Key(plat::vk::kEscape);
  ASSERT_TRUE(Closed());
  ASSERT_TRUE(MapTakesInput()) << "back on the map";

  LoadIntoAFreshAdventure(3);
  EXPECT_EQ(Adv()->saveData.fieldMapOpen, 1);
  ASSERT_NE(Adv()->fadeTask, nullptr) << "a loaded save fades in";
  ASSERT_TRUE(RunUntil([this] { return advCell_->MainProc() == &AdvStepFieldMapFadeIn || HasFatalError(); }, 60));
  u32 fade = 0;
  while (advCell_->MainProc() == &AdvStepFieldMapFadeIn && fade < 100) {
    driver_.Frame();
    ++fade;
  }
  EXPECT_GE(fade, 400u / 16 - 1) << "the adventure's fade-in ran before the map";
  const u32 frames = FramesUntilTheMapOpened();
  ASSERT_NE(AdvMap(), nullptr);
  EXPECT_GE(frames, fieldmap::kFadeMs / 16);
  EXPECT_EQ(AdvMap()->panels[kHarbour].ButtonCount(), 1u);
  EXPECT_EQ(AdvMap()->panels[kMarket].ButtonCount(), 1u);
  EXPECT_EQ(Adv()->windows[0], nullptr) << "no message window under the map";
  ASSERT_TRUE(MapTakesInput());
  EXPECT_FALSE(HasFatalError());
}

// A quick load taken on the map, with a quick save in the ring: the map
// passes the load on and the adventure ends with that save.
TEST_F(MapUnderAdventure, AQuickLoadFromTheMapEndsTheAdventureWithTheSave) {
  // Neither question nor notice: the quick save (3), its notice (4) and the quick load (5).
  for (u32 q : {3u, 4u, 5u}) g_SystemInf.SetConfirmEnabled(q, false);
  StartNewGame();
  FramesUntilTheMapOpened();
  ASSERT_TRUE(MapTakesInput());
  driver_.Key(kQuickSaveKey);
  ASSERT_TRUE(MapTakesInput()) << "the quick save closed";
  ASSERT_EQ(GetQuickSaveRing().GetUsedCount(), 1u);
  const u32 index = GetQuickLoadFileIndex();
  ASSERT_NE(index, 0u);
  Reports().clear();
  driver_.Key(kQuickLoadKey);
  ASSERT_TRUE(RunUntil([] { return !Reports().empty(); }, 120));
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].code, ADV_END_LOAD);
  EXPECT_EQ(Reports()[0].value, static_cast<i32>(index));
  EXPECT_FALSE(HasFatalError());
}

// A face chosen on the map runs the event's label in the real script: the
// map fades out, auto-saves and ends; the adventure takes its row and its
// window back, the label runs and opens the map again with the next event,
// and its 206 hands control to the new map, whose face runs its own label.
TEST_F(MapUnderAdventure, AChosenEventRunsItsLabelWhichHandsControlBackToTheMap) {
  StartNewGame();
  FramesUntilTheMapOpened();
  ASSERT_TRUE(MapTakesInput());
  const u32 saves = GetAutoSaveRing().GetUsedCount();
  ClickFace(kPierFace, AdvMap());
  EXPECT_EQ(AdvMap()->stateIndex, 20u);
  ASSERT_TRUE(RunUntil([this] { return bench_.Global(2) != 0 || HasFatalError(); }, 120));
  EXPECT_EQ(bench_.Global(2), 10) << "the pier's label ran";
  EXPECT_EQ(GetAutoSaveRing().GetUsedCount(), saves + 1) << "the place saved before the event";
  EXPECT_TRUE(Reports().empty()) << "the adventure goes on";
  EXPECT_EQ(State().GetEventCount(), 1u) << "the chosen map's lists were emptied; the hill's event is new";

  // The label opened the map again and handed it control.
  const u32 frames = FramesUntilTheMapOpened();
  EXPECT_GE(frames, fieldmap::kFadeMs / 16);
  ASSERT_TRUE(MapTakesInput());
  EXPECT_EQ(std::u16string(Adv()->saveData.returnLabel), u"ev_pier");
  EXPECT_EQ(AdvMap()->panels[kHarbour].ButtonCount(), 0u);
  EXPECT_EQ(AdvMap()->panels[kMarket].ButtonCount(), 0u);
  ASSERT_EQ(AdvMap()->panels[kHill].ButtonCount(), 1u);
  driver_.Key(plat::vk::kDown);
  driver_.Key(plat::vk::kReturn);
  ASSERT_TRUE(RunUntil([this] { return bench_.Global(2) == 110 || HasFatalError(); }, 120));
  ASSERT_TRUE(RunUntil([this] { return advCell_->MainProc() == &AdvStepMain; }, 10));
  EXPECT_EQ(Adv()->fieldMapTask, nullptr);
  EXPECT_EQ(Adv()->saveData.fieldMapOpen, 0);
  EXPECT_TRUE(Adv()->trayTask->IsVisible()) << "the row is back";
  EXPECT_NE(Adv()->windows[0], nullptr) << "and the message window";
  EXPECT_FALSE(HasFatalError());
}

// The harbour's definition cut in half: the script's load ends the run
// naming it, and the map with what the script could still add never opens.
TEST_F(MapUnderAdventure, ADefinitionThatCannotBeReadEndsTheRunAtItsLoad) {
  BreakTheHarbour(EntryForm::Cut);
  StartNewGame();
  ASSERT_TRUE(FramesUntilFatal(120));
  EXPECT_EQ(AdvMap(), nullptr);
  EXPECT_EQ(bench_.Global(1), 0) << "the script stopped at the load";
  ExpectTheCutHarbourNamed();
  ResetFatalErrorState();
}

// A save made on the map reopens into it: the definition it loads again,
// cut in half since, ends the run naming it.
TEST_F(MapUnderAdventure, ASaveReopenedOnAMapWhoseDefinitionCannotBeReadEndsTheRun) {
  StartNewGame();
  FramesUntilTheMapOpened();
  ASSERT_TRUE(MapTakesInput());
  ASSERT_TRUE(SaveWindowOpensAfter([this] { driver_.Key(kSaveScreenKey); }));
  ClickItem(3);
  ASSERT_TRUE(Idle());
  ASSERT_EQ(VerifyLocalSaveIndex(3), hr::Ok);
  driver_.Key(plat::vk::kEscape);
  ASSERT_TRUE(Closed());

  BreakTheHarbour(EntryForm::Cut);
  LoadIntoAFreshAdventure(3);
  ASSERT_TRUE(FramesUntilFatal(60));
  EXPECT_EQ(AdvMap(), nullptr);
  ExpectTheCutHarbourNamed();
  ResetFatalErrorState();
}

// The map's pictures cut in half inside a whole "fm.arc": the sheet and the
// faces fail the map's start, the background set (which holds the chips
// too) its load states; each ends the run with the exit dialog naming the
// entry, what ails it and a code of broken data.
TEST_F(MapUnderAdventure, EachPictureThatCannotBeReadEndsTheRunNamingItsEntry) {
  for (const char16_t* entry : {u"image.wag", u"face.wag", u"fmbg.wag"}) {
    SCOPED_TRACE(plat::Utf16ToUtf8(entry));
    ASSERT_TRUE(lwfix::WriteSingleArchive(dir_.Path() + u"/fm.arc",
                                          WithBrokenEntry(lwfix::BuildFieldMapEntries(), entry, EntryForm::Cut)));
    StartNewGame();
    ASSERT_TRUE(FramesUntilFatal(240));
    EXPECT_TRUE(!AdvMap() || !AdvMap()->ready) << "no map opened";
    EXPECT_EQ(GetFatalError().number, exiterr::InstalledDataBroken);
    // Broken data, or the image sets' reader's read past the set's end.
    const u32 code = GetFatalError().code;
    EXPECT_TRUE(code == static_cast<u32>(kHrBrokenData) || code == static_cast<u32>(hr::FromWin32(win32err::ReadFault)))
        << std::hex << code;
    const std::u16string said = ExitDialogText();
    EXPECT_NE(said.find(u"【ファイル】\n" + std::u16string(GetDataRoot()) + u"fm.arc (" + entry + u")\nファイルが壊れています。"),
              std::u16string::npos)
        << plat::Utf16ToUtf8(said);
    ResetFatalErrorState();
    TaskReset(advCell_);
    driver_.Frame();
    State().Reset();
  }
}

}  // namespace
