// The field map on a task controller under a stand-in parent: the opening
// states with and without a background, the finish after the fade and the
// thumbnails, input held back until the adventure enables it, faces
// focused by keys, pad and mouse, a decided face (fade, auto-save, report,
// lists emptied, task ended), a parent refusing the report, the system
// screens' rules and results, the events and their limits, goldens, and
// broken data.
#include "Game/fieldmap/FieldMapTestEnv.h"
#include "Game/fieldmap/FieldMapBrokenEntries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "Common/ExitError.h"
#include "Common/SaveControl/LocalSaveDeque.h"
#include "Lib/app/CRC.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/JobWait.h"
#include "Lib/app/FrameTimer.h"
#include "Common/Tasks/SystemCommonFunctions.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Game/AdvPart/AdvStepChain.h"
#include "platform/gfx/Image.h"

namespace {

using namespace fmtest;
using uitest::PadInput;

constexpr u16 kFirst = fieldmap::kFirstButtonId;
// What the image sets' reader answers for a read past the end of a set.
constexpr HRESULT kHrReadPastTheEnd = hr::FromWin32(win32err::ReadFault);
using fieldmap::kFadeMs;

// Two events at Inn, one at Port (through its alias), one at Tower.
class FieldMapScreen : public FieldMapTest {
 protected:
  void FourEvents() {
    Add(u"Inn", 0, u"宿の朝");
    Add(u"Inn", 1, u"宿の夜", u"night");
    Add(u"Docks", 2, u"波止場");
    Add(u"Tower", 3, u"塔");
  }
  // The states the map passes through until `last`, one per frame.
  std::vector<u32> StatesUntil(u32 last, u32 limit = 120) {
    std::vector<u32> seen;
    for (u32 i = 0; i < limit && Map(); ++i) {
      driver_.Frame();
      if (!Map()) break;
      if (seen.empty() || seen.back() != Map()->stateIndex) seen.push_back(Map()->stateIndex);
      if (Map()->stateIndex == last) break;
    }
    return seen;
  }
  // The map's start fails as broken data of fm.arc's `entry`, and leaves no
  // map.
  void ExpectTheStartFailsAsBroken(const char16_t* entry) {
    const Result r = Start();
    EXPECT_EQ(r, kHrBrokenData);
    EXPECT_NE(r.Fault(), nullptr) << testing::PrintToString(r);
    if (r.Fault()) {
      EXPECT_EQ(r.Fault()->file, std::u16string(GetDataRoot()) + u"fm.arc (" + entry + u")");
      EXPECT_EQ(r.Fault()->kind, DataFaultKind::Broken);
    }
    EXPECT_EQ(mapCell_, nullptr);
  }
};

TEST_F(FieldMapScreen, WithABackgroundTheMapLoadsItThenTheChipsThenShowsThePanels) {
  WriteData(TestMap(true));
  FourEvents();
  ASSERT_EQ(Start(), hr::Ok);
  EXPECT_FALSE(mapCell_->IsVisible());
  EXPECT_EQ(Map()->stateIndex, 1u);
  EXPECT_EQ(StatesUntil(10), (std::vector<u32>{1, 4, 5, 7, 8, 6, 9, 10}));  // from the frame after its attachment
  EXPECT_TRUE(mapCell_->IsVisible());
  EXPECT_NE(Map()->background, nullptr);
  ASSERT_NE(Map()->chips.Find(u"inn.png"), nullptr);
  EXPECT_NE(Map()->chips.Find(u"inn.png")->VideoTexture(), nullptr);
}

// The background is decoded on the worker: the map waits hidden in its load
// state while the worker is held and then goes on in its order, background
// before chips before panels.
TEST_F(FieldMapScreen, TheMapWaitsInItsLoadStateForTheBackgroundReadOnTheWorker) {
  WriteData(TestMap(true));
  FourEvents();
  ASSERT_EQ(Start(), hr::Ok);
  ASSERT_EQ(g_ThreadWorker.Suspend(), twr::kOk);
  EXPECT_EQ(StatesUntil(5), (std::vector<u32>{1, 4, 5}));
  driver_.Frames(5);
  EXPECT_EQ(Map()->stateIndex, 5u);
  EXPECT_EQ(Map()->background, nullptr);
  EXPECT_FALSE(mapCell_->IsVisible());
  ASSERT_EQ(g_ThreadWorker.Resume(), twr::kOk);
  EXPECT_EQ(StatesUntil(10), (std::vector<u32>{7, 8, 6, 9, 10}));
  EXPECT_NE(Map()->background, nullptr);
  EXPECT_TRUE(mapCell_->IsVisible());
}

// A background that fails on the worker fails the map in its load state as
// one read by the state itself does; a read lost with its worker is read by
// the state itself.
TEST_F(FieldMapScreen, ABrokenOrLostBackgroundReadTakesTheLoadStatesWay) {
  std::vector<u8> cut = BgWag();
  cut.resize(cut.size() / 2);
  extra_.push_back({u"bg.wag", cut});
  WriteData(TestMap(true), 4, 10, true, true, false);
  FourEvents();
  ASSERT_EQ(Start(), hr::Ok);
  {
    lwtest::TraceCapture trace;
    ASSERT_TRUE(FramesUntilFatal(10));
    EXPECT_EQ(Map()->stateIndex, 5u);
    EXPECT_EQ(Map()->background, nullptr);
    EXPECT_TRUE(trace.Has(u"error"));
  }
  ResetFatalErrorState();
  TaskReset(mapCell_);
  State().ClearEvents();

  extra_.clear();
  WriteData(TestMap(true));
  FourEvents();
  ASSERT_EQ(Start(), hr::Ok);
  ASSERT_EQ(g_ThreadWorker.Suspend(), twr::kOk);
  EXPECT_EQ(StatesUntil(5), (std::vector<u32>{1, 4, 5}));
  g_ThreadWorker.Stop();
  ASSERT_EQ(g_ThreadWorker.Start(nullptr, 0), twr::kOk);
  lwtest::TraceCapture trace;
  EXPECT_EQ(StatesUntil(10), (std::vector<u32>{7, 8, 6, 9, 10}));
  EXPECT_TRUE(trace.Has(u"lost"));
  EXPECT_NE(Map()->background, nullptr);
}

TEST_F(FieldMapScreen, WithoutScenesOrBackgroundTheMapGoesStraightToItsPanels) {
  WriteData(TestMap(false));
  FourEvents();
  ASSERT_EQ(Start(), hr::Ok);
  EXPECT_EQ(StatesUntil(14), (std::vector<u32>{1, 4, 6, 9, 10, 11, 12, 13, 14}));
  EXPECT_EQ(Map()->background, nullptr);
}

// Finished after the opening fade and the thumbnails, not when it closes.
TEST_F(FieldMapScreen, ItIsFinishedOnceTheFadeAndTheThumbnailsAreDone) {
  WriteData(TestMap());
  FourEvents();
  ASSERT_EQ(Start(), hr::Ok);
  u32 frames = 0;
  while (!IsFieldMapFinished(mapCell_) && frames++ < 120) {
    EXPECT_NE(Map()->stateIndex, 11u);
    driver_.Frame();
  }
  EXPECT_EQ(Map()->stateIndex, 11u);
  EXPECT_GE(frames, 500u / 16);  // the 500 ms fade ran
  EXPECT_FALSE(IsTaskActive(Map()->fadeCell));
  lwtest::TraceCapture trace;
  EXPECT_FALSE(IsFieldMapFinished(nullptr));
  EXPECT_FALSE(IsFieldMapFinished(parent_));
  EXPECT_TRUE(trace.Has(u"error"));
}

// The opening fade runs its 500 ms; without window motion in the settings,
// or with a skip requested, it is left out.
TEST_F(FieldMapScreen, TheOpeningFadeIsLeftOutWithoutWindowMotionOrOnASkip) {
  WriteData(TestMap(false));
  FourEvents();
  struct Case {
    const char* name;
    bool motion;
    ScenarioFrameInputSource input;
    bool faded;
  };
  const Case cases[] = {
      {"window motion", true, nullptr, true},
      {"no window motion", false, nullptr, false},
      {"fast-forward held", true, [](ScenarioFrameInput* in) { in->held = skipinput::FastForward; }, false},
      {"decide pressed", true, [](ScenarioFrameInput* in) { in->pressed = skipinput::Decide; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaskReset(mapCell_);
    driver_.Frame();
    g_SystemInf.SetWindowMotion(c.motion);
    SetScenarioFrameInputSource(c.input);
    ASSERT_EQ(Start(), hr::Ok);
    u32 frames = 0;
    while (!IsFieldMapFinished(mapCell_) && frames++ < 120) driver_.Frame();
    SetScenarioFrameInputSource(nullptr);
    if (c.faded) {
      EXPECT_GE(frames, kFadeMs / 16);
    } else {
      EXPECT_LE(frames, 6u);  // one frame a state: 1, 4, 6, 9, 10
    }
  }
}

TEST_F(FieldMapScreen, NothingIsTakenBeforeTheAdventureHandsOverControl) {
  WriteData(TestMap());
  FourEvents();
  Open(0, false);
  ASSERT_TRUE(RunUntil([this] { return Map()->stateIndex == 14; }));
  EXPECT_TRUE(Map()->rootItem->IsDisabled());
  ClickFace(kFirst);
  driver_.Press(plat::vk::kRButton);
  driver_.Release(plat::vk::kRButton);
  driver_.Key(kToSaveKey);
  driver_.Frames(3);
  EXPECT_EQ(Map()->stateIndex, 14u);
  EXPECT_EQ(Map()->systemCell, nullptr);
  ASSERT_EQ(SetFieldMapInputEnabled(mapCell_, true), hr::Ok);
  EXPECT_FALSE(Map()->rootItem->IsDisabled());
  ASSERT_EQ(SetFieldMapInputEnabled(mapCell_, false), hr::Ok);
  EXPECT_TRUE(Map()->rootItem->IsDisabled());
}

enum class By { Keys, Pad, Mouse };

TEST_F(FieldMapScreen, FacesAreFocusedByKeysPadAndMouse) {
  WriteData(TestMap());
  FourEvents();
  for (By by : {By::Keys, By::Pad, By::Mouse}) {
    SCOPED_TRACE(static_cast<int>(by));
    TaskReset(mapCell_);
    driver_.Frame();
    Open();
    const size_t mark = sounds_.size();
    switch (by) {
      case By::Keys:
        driver_.Key(plat::vk::kDown);
        break;
      case By::Pad:
        driver_.Pad(PadInput::Down);
        break;
      case By::Mouse: {
        const Rect r = Face(kFirst)->item->ScreenRect();
        driver_.Move(r.left + 100, r.top + 100);
        break;
      }
    }
    driver_.Frames(12);  // the chip pops up in 140 ms
    FieldMapFaceButton* face = Face(kFirst);
    ASSERT_TRUE(face->item->HasFocus());
    EXPECT_EQ(face->state, 1u);
    ASSERT_GT(sounds_.size(), mark);
    EXPECT_EQ(sounds_[mark], 0);
    EXPECT_EQ(face->panel->Look(), fmpanel::kLookFocused);
    for (u32 i = 1; i < 3; ++i) EXPECT_EQ(Map()->panels[i].Look(), fmpanel::kLookNormal);
    EXPECT_FLOAT_EQ(Map()->chipAlpha.GetValue(), 1.0f);
    EXPECT_FLOAT_EQ(Map()->dim.GetValue(), 1.0f);
    EXPECT_EQ(Map()->mouseMode, 0);
  }
}

// The pad alone: its stick moves the focus over the faces and its decide
// button chooses one; the decision is not the mouse's.
TEST_F(FieldMapScreen, APadAloneChoosesAFace) {
  WriteData(TestMap());
  FourEvents();
  Open(fieldmap::NoSave);
  mouse_ = 1;
  Map()->mouseMode = 1;
  driver_.Pad(PadInput::Down);
  ASSERT_TRUE(Face(kFirst)->item->HasFocus());
  driver_.Pad(PadInput::Down);
  ASSERT_TRUE(Face(kFirst + 1)->item->HasFocus());
  const size_t mark = sounds_.size();
  driver_.Pad(PadInput::Decide);
  ASSERT_GT(sounds_.size(), mark);
  EXPECT_EQ(sounds_[mark], 1);
  ASSERT_TRUE(RunUntil([this] { return !IsTaskActive(mapCell_); }, 60));
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].heading, u"宿の夜");
  EXPECT_EQ(Reports()[0].label, u"night");
  EXPECT_EQ(mouse_, 0);
}

// The chip's motions in 16 ms frames: focus gained takes the scale from 1
// to 1.025 and the chip's opacity and the veil from 0 to 1, linearly over
// 140 ms; focus lost takes the scale to 0.85 and the opacity and the veil
// back to 0 over 140 ms; once the scale rests at 0.85 it settles back to 1
// in 50 ms, slowing down to rest.
TEST_F(FieldMapScreen, TheChipsMotionsFrameByFrame) {
  WriteData(TestMap());
  FourEvents();
  Open();
  struct Sample {
    float scale, alpha, dim;
    u32 armed;
  };
  // Frames from the one in which a motion first shows, each of 16 ms.
  const auto run = [this](u32 frames, const std::function<bool()>& started) {
    std::vector<Sample> seen;
    for (u32 i = 0; i < 60 && seen.size() < frames; ++i) {
      driver_.Frame();
      if (seen.empty() && !started()) continue;
      seen.push_back({Map()->chipScale.GetValue(), Map()->chipAlpha.GetValue(), Map()->dim.GetValue(),
                      Map()->bounceArmed});
    }
    return seen;
  };
  const Rect r = Face(kFirst)->item->ScreenRect();
  driver_.MoveTo(r.left + 100, r.top + 100);
  const std::vector<Sample> up = run(12, [this] { return Map()->chipAlpha.GetValue() > 0.0f; });
  ASSERT_EQ(up.size(), 12u);
  const auto linear = [](float from, float to, u32 ms) { return from + (to - from) * std::min(ms, 140u) / 140.0f; };
  for (u32 j : {0u, 3u, 7u, 8u, 11u}) {
    SCOPED_TRACE(j);
    const u32 ms = 16 * (j + 1);
    EXPECT_NEAR(up[j].scale, linear(1.0f, 1.025f, ms), 1e-5);
    EXPECT_NEAR(up[j].alpha, linear(0.0f, 1.0f, ms), 1e-5);
    EXPECT_NEAR(up[j].dim, linear(0.0f, 1.0f, ms), 1e-5);
    EXPECT_EQ(up[j].armed, 1u) << "the pop-up does not settle";
  }
  EXPECT_EQ(up[11].scale, 1.025f);

  driver_.MoveTo(1270, 700);  // off every face: the focus goes
  const std::vector<Sample> down = run(14, [this] { return Map()->chipAlpha.GetValue() < 1.0f; });
  ASSERT_EQ(down.size(), 14u);
  ASSERT_FALSE(Face(kFirst)->item->HasFocus());
  for (u32 j : {0u, 3u, 7u}) {
    SCOPED_TRACE(j);
    const u32 ms = 16 * (j + 1);
    EXPECT_NEAR(down[j].scale, linear(1.025f, 0.85f, ms), 1e-5);
    EXPECT_NEAR(down[j].alpha, linear(1.0f, 0.0f, ms), 1e-5);
    EXPECT_NEAR(down[j].dim, linear(1.0f, 0.0f, ms), 1e-5);
    EXPECT_EQ(down[j].armed, 1u);
  }
  // At 144 ms the fade is over: the scale rests at 0.85 and the settle is armed.
  EXPECT_EQ(down[8].scale, 0.85f);
  EXPECT_EQ(down[8].alpha, 0.0f);
  EXPECT_EQ(down[8].armed, 0u);
  // The next frame starts the settle from 0.85; then 16, 32 and 48 ms of it.
  EXPECT_EQ(down[9].scale, 0.85f);
  EXPECT_EQ(down[9].armed, 1u);
  const auto settle = [](u32 ms) {
    const float left = 1.0f - static_cast<float>(ms) / 50.0f;
    return 0.85f + 0.15f * (1.0f - left * left);
  };
  EXPECT_NEAR(down[10].scale, settle(16), 1e-5);
  EXPECT_NEAR(down[11].scale, settle(32), 1e-5);
  EXPECT_NEAR(down[12].scale, settle(48), 1e-5);
  EXPECT_EQ(down[13].scale, 1.0f);
  EXPECT_EQ(down[13].armed, 1u);
  EXPECT_EQ(down[13].alpha, 0.0f) << "the chip is hidden while it settles";
}

// The focus moving from one face to another leaves only the new panel focused.
TEST_F(FieldMapScreen, MovingTheFocusKeepsOnePanelFocused) {
  WriteData(TestMap());
  FourEvents();
  Open();
  driver_.Key(plat::vk::kDown);
  ASSERT_TRUE(Face(kFirst)->item->HasFocus());
  // Inn holds 128 and 129; Port (through Docks) 130.
  driver_.Key(plat::vk::kDown);
  driver_.Key(plat::vk::kDown);
  driver_.Frames(10);
  ASSERT_TRUE(Face(kFirst + 2)->item->HasFocus());
  EXPECT_EQ(Map()->panels[0].Look(), fmpanel::kLookNormal);
  EXPECT_EQ(Map()->panels[1].Look(), fmpanel::kLookFocused);
  EXPECT_EQ(Map()->panels[2].Look(), fmpanel::kLookNormal);
}

TEST_F(FieldMapScreen, ADecidedFaceFadesSavesReportsEmptiesTheListsAndEnds) {
  WriteData(TestMap());
  FourEvents();
  Set(u"Tower", u"塔の上");
  ASSERT_EQ(InitSaveRings(), hr::Ok);
  Open();
  const u32 saves = GetAutoSaveRing().GetUsedCount();
  ClickFace(kFirst + 1);
  EXPECT_EQ(Map()->stateIndex, 20u);
  EXPECT_EQ(mouse_, 1);  // the decision came from the mouse
  ASSERT_TRUE(RunUntil([this] { return IsTaskActive(Map()->fadeCell); }, 3));
  ASSERT_TRUE(RunUntil([this] { return !Map() || !IsTaskActive(mapCell_); }, 60));
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].code, fieldmap::ReportEvent);
  EXPECT_EQ(Reports()[0].heading, u"宿の夜");
  EXPECT_EQ(Reports()[0].file, u"ch2");
  EXPECT_EQ(Reports()[0].label, u"night");
  EXPECT_EQ(State().GetEventCount(), 0u);
  EXPECT_EQ(State().GetSetEventCount(), 0u);
  EXPECT_EQ(GetAutoSaveRing().GetUsedCount(), saves + 1);
}

TEST_F(FieldMapScreen, NoAutoSaveWithoutSavingOrWhereThePlaceSaysNo) {
  WriteData(TestMap());
  struct Case {
    const char* name;
    u32 flags;
    bool placeSaves;
  };
  const Case cases[] = {{"saving forbidden", fieldmap::NoSave, true}, {"place off", 0, false}};
  ASSERT_EQ(InitSaveRings(), hr::Ok);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Add(u"Inn", 0, u"宿");
    ASSERT_EQ(State().SetPlaceAutoSave(u"Inn", c.placeSaves), hr::Ok);
    const u32 saves = GetAutoSaveRing().GetUsedCount();
    Reports().clear();
    Open(c.flags);
    driver_.Key(plat::vk::kDown);
    driver_.Key(plat::vk::kReturn);
    ASSERT_TRUE(RunUntil([this] { return !IsTaskActive(mapCell_); }, 60));
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(mouse_, 0);  // the decide key
    EXPECT_EQ(GetAutoSaveRing().GetUsedCount(), saves);
    driver_.Frame();
  }
}

// An auto-save that cannot be written has told the player; the event is still
// reported and no notice follows.
TEST_F(FieldMapScreen, AFailedAutoSaveStillReportsTheEvent) {
  WriteData(TestMap());
  FourEvents();
  GetAutoSaveRing().Clear();  // a ring without its files cannot save
  Open();
  lwtest::TraceCapture trace;
  ClickFace(kFirst);
  ASSERT_TRUE(RunUntil([this] { return !IsTaskActive(mapCell_); }, 60));
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].heading, u"宿の朝");
  EXPECT_TRUE(trace.Has(u"field map : auto-save failed"));
  EXPECT_FALSE(FatalErrorOccurred());
  EXPECT_EQ(State().GetEventCount(), 0u);
}

// A parent that fails the report keeps both lists; the failure is fatal.
TEST_F(FieldMapScreen, AFailingParentKeepsTheListsAndEndsTheProgram) {
  WriteData(TestMap());
  FourEvents();
  Open(fieldmap::NoSave);
  ParentAnswer() = hr::Fail;
  ClickFace(kFirst);
  lwtest::TraceCapture trace;
  ASSERT_TRUE(FramesUntilFatal(60));
  EXPECT_EQ(State().GetEventCount(), 4u);
  EXPECT_TRUE(trace.Has(u"error"));
  ResetFatalErrorState();
  TaskReset(mapCell_);
}

// ---- the system screens ----

u32 OpenedKind(CTaskInfo* systemCell) {
  CTWork_SystemCommonFunctions* w = nullptr;
  if (!systemCell || Failed(GetSystemCommonFunctionsWork(systemCell, &w))) return 99;
  // The first state of each kind, as the task starts it.
  constexpr u32 kFirst[] = {5, 6, 1, 3, 10, 13};
  for (u32 k = 0; k < 6; ++k) {
    if (w->state == kFirst[k]) return k;
  }
  return 98;
}

TEST_F(FieldMapScreen, EachRuleOpensItsScreen) {
  WriteData(TestMap());
  FourEvents();
  struct Case {
    const char* name;
    std::function<void(FieldMapScreen*)> input;
    u32 kind;
    u8 mouseAfter;
  };
  const Case cases[] = {
      {"right click", [](FieldMapScreen* t) { t->driver_.Hold(plat::vk::kRButton); }, sysfn::SaveWindow, 0},
      {"input bit 0x200", [](FieldMapScreen* t) { t->driver_.Hold(kSaveScreenKey); }, sysfn::SaveWindow, 0},
      {"quick save", [](FieldMapScreen* t) { t->driver_.Hold(kQuickSaveKey); }, sysfn::QuickSave, 0},
      {"save", [](FieldMapScreen* t) { t->driver_.Hold(kToSaveKey); }, sysfn::SaveWindow, 0},
      {"load", [](FieldMapScreen* t) { t->driver_.Hold(kToLoadKey); }, sysfn::LoadWindow, 0},
      // An empty quick-save ring lets the load rule below it answer.
      {"quick load, empty ring",
       [](FieldMapScreen* t) {
         t->driver_.Hold(kQuickLoadKey);
         t->driver_.Hold(kToLoadKey);
       },
       sysfn::LoadWindow, 0},
      {"backlog", [](FieldMapScreen* t) { t->driver_.Hold(kBacklogKey); }, sysfn::BackLog, 0},
      {"wheel", [](FieldMapScreen*) { SetWheelNotches(1); }, sysfn::BackLog, 1},
      {"settings", [](FieldMapScreen* t) { t->driver_.Hold(kSettingsKey); }, sysfn::Settings, 0},
  };
  g_SystemInf.SetWheelOpensBacklog(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaskReset(mapCell_);
    driver_.Frame();
    Open();
    Map()->mouseMode = 1 - c.mouseAfter;
    const size_t mark = sounds_.size();
    c.input(this);
    driver_.Frame();
    SetWheelNotches(0);
    for (u32 k : {plat::vk::kRButton, kSaveScreenKey, kQuickSaveKey, kToSaveKey, kToLoadKey, kQuickLoadKey, kBacklogKey,
                  kSettingsKey}) {
      driver_.Hold(k, false);
    }
    EXPECT_EQ(Map()->stateIndex, 22u);
    EXPECT_EQ(OpenedKind(Map()->systemCell), c.kind);
    EXPECT_EQ(Map()->mouseMode, c.mouseAfter);
    ASSERT_GT(sounds_.size(), mark);
    EXPECT_EQ(sounds_[mark], 1);
    TaskReset(Map()->systemCell);
  }
}

TEST_F(FieldMapScreen, WithoutSavingRightClickAndTheSaveKeyDoNothing) {
  WriteData(TestMap());
  FourEvents();
  Open(fieldmap::NoSave | fieldmap::NoQuickSave);
  for (u32 key : {static_cast<u32>(plat::vk::kRButton), kToSaveKey, kQuickSaveKey}) {
    driver_.Key(key);
    EXPECT_EQ(Map()->stateIndex, 14u);
    EXPECT_EQ(Map()->systemCell, nullptr);
  }
  // The cancel key alone never leaves the map.
  driver_.Key(plat::vk::kEscape);
  EXPECT_EQ(Map()->stateIndex, 14u);
}

TEST_F(FieldMapScreen, TheScreensResultsReturnLoadOrLeave) {
  WriteData(TestMap());
  FourEvents();
  struct Case {
    u32 result;
    u32 state;
    size_t reports;
    u32 code;
  };
  const Case cases[] = {{sysfn::ScreenOpened, 22, 0, 0},
                        {sysfn::ScreenClosed, 22, 0, 0},
                        {sysfn::Over, 13, 0, 0},
                        {sysfn::LoadFile, 0, 1, fieldmap::ReportLoad},
                        {sysfn::FadedToTitle, 0, 1, fieldmap::ReportTitle}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    TaskReset(mapCell_);
    driver_.Frame();
    Open();
    Reports().clear();
    driver_.Key(kBacklogKey);
    ASSERT_NE(Map()->systemCell, nullptr);
    SystemFunctionsNotice n{Map()->systemCell, c.result, 7};
    // A notice from another task is not the screens'.
    SystemFunctionsNotice other{parent_, sysfn::Over, 0};
    EXPECT_EQ(mapCell_->SendMessage(TASK_MSG_CHILD_RESULT, reinterpret_cast<uintptr_t>(&other)), 0);
    EXPECT_EQ(Map()->stateIndex, 22u);
    EXPECT_EQ(mapCell_->SendMessage(TASK_MSG_CHILD_RESULT, reinterpret_cast<uintptr_t>(&n)), 0);
    EXPECT_EQ(Map()->stateIndex, c.state);
    ASSERT_EQ(Reports().size(), c.reports);
    if (c.reports) {
      EXPECT_EQ(Reports()[0].code, c.code);
      if (c.code == fieldmap::ReportLoad) {
        EXPECT_EQ(Reports()[0].value, 7);
      }
    }
    TaskReset(Map()->systemCell);
  }
}

// ---- events and their limits ----

TEST_F(FieldMapScreen, AliasesCountForTheNineButNotAgainstSetEvents) {
  WriteData(TestMap());
  Add(u"Docks", 0, u"alias");  // Port through its alias
  Set(u"Port", u"set at port");
  Add(u"Inn", 1, u"direct");
  Set(u"Inn", u"set at inn");  // Inn has a direct event: not shown
  Set(u"Tower", u"set at tower");
  Set(u"Nowhere", u"lost");
  lwtest::TraceCapture trace;
  Open();
  EXPECT_EQ(Map()->directCount[0], 1);
  EXPECT_EQ(Map()->directCount[1], 0);
  EXPECT_EQ(Map()->panels[0].ButtonCount(), 1u);
  EXPECT_EQ(Map()->panels[1].ButtonCount(), 2u);
  EXPECT_EQ(Map()->panels[2].ButtonCount(), 1u);
  EXPECT_TRUE(trace.Has(u"イベント \"lost\" で指定されている場所 \"Nowhere\" はマップ \"test\" に存在していません。"));
  EXPECT_EQ(Map()->faceCount, 2u);
}

TEST_F(FieldMapScreen, TheTenthEventAtAPlaceIsLeftOffAndLoadsNoFace) {
  WriteData(TestMap(), 10);
  for (i32 i = 0; i < 10; ++i) Add(u"Inn", i, u"e" + std::u16string(1, static_cast<char16_t>(u'0' + i)));
  Open();
  EXPECT_EQ(Map()->panels[0].ButtonCount(), 9u);
  EXPECT_EQ(Map()->faceCount, 9u);
}

// Past 30 faces and past item id 208 events are skipped with a trace.
TEST_F(FieldMapScreen, The31stFaceAndThe82ndButtonAreSkipped) {
  lwfix::FieldMapDefSource map;
  for (u32 i = 0; i < 100; ++i) map.places.push_back(Place(PlaceName(i), 0, 0));
  WriteData(map, 30, 31);
  for (u32 i = 0; i < 31; ++i) Add(PlaceName(i), static_cast<i32>(i), u"face");
  for (u32 i = 31; i < 100; ++i) Set(PlaceName(i), u"set");
  lwtest::TraceCapture trace;
  Open();
  EXPECT_EQ(Map()->faceCount, 30u);
  EXPECT_TRUE(trace.Has(u"no face slot left"));
  EXPECT_TRUE(trace.Has(u"no button id left"));
  u32 buttons = 0;
  for (CFieldMapPlaceInfoDraw& p : Map()->panels) buttons += p.ButtonCount();
  EXPECT_EQ(buttons, 81u);
  EXPECT_EQ(Map()->sheet.BandCount(), 3u);
  EXPECT_EQ(Map()->sheet.SystemBytes(), 48ull << 20);
}

TEST_F(FieldMapScreen, AnInvisiblePlaceShowsNoPanelAndCannotBeChosen) {
  WriteData(TestMap());
  FourEvents();
  ASSERT_EQ(State().SetPlaceVisible(u"Inn", false), hr::Ok);
  Open();
  EXPECT_EQ(Map()->panels[0].ButtonCount(), 0u);
  EXPECT_EQ(Face(kFirst)->panel, &Map()->panels[1]);  // ids are counted over the panels shown
  EXPECT_EQ(Map()->panels[0].Look(), fmpanel::kLookHidden);
}

// ---- goldens ----

TEST_F(FieldMapScreen, GoldenPanelsWithOneFocusedAndItsChipPopped) {
  WriteData(TestMap());
  FourEvents();
  Open();
  driver_.Key(plat::vk::kDown);
  driver_.Frames(12);
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(Screen(), "fieldmap/panels_focused.png", &report)) << report;
}

// Without a background the map is black behind its panels; a focused place
// without a chip keeps its panel on screen.
TEST_F(FieldMapScreen, GoldenWithoutBackgroundAndAFocusedPlaceWithoutChip) {
  WriteData(TestMap(false));
  Add(u"Tower", 3, u"塔");
  Add(u"Inn", 0, u"宿");
  Open();
  driver_.Key(plat::vk::kDown);
  driver_.Key(plat::vk::kDown);
  driver_.Frames(12);
  ASSERT_EQ(Map()->panels[2].Look(), fmpanel::kLookFocused);
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(Screen(), "fieldmap/no_background.png", &report)) << report;
}

// Thirty faces, each drawn from its band with its own pixels.
TEST_F(FieldMapScreen, ThirtyFacesEachDrawnWithItsOwnPixels) {
  lwfix::FieldMapDefSource map;
  for (u32 i = 0; i < 30; ++i) {
    map.places.push_back(Place(PlaceName(i), 40 * static_cast<i32>(i % 6), 120 * static_cast<i32>(i / 6)));
  }
  WriteData(map, 30, 31);
  for (u32 i = 0; i < 30; ++i) Add(PlaceName(i), static_cast<i32>(i), u"f");
  Open();
  for (u32 i = 0; i < 30; ++i) {
    SCOPED_TRACE(i);
    const FieldMapFaceButton* b = Map()->panels[i].Button(0);
    i32 top = 0;
    CVTexture* t = Map()->sheet.Locate(b->faceY, &top);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t, Map()->sheet.Band(i / 12));
  }
  EXPECT_EQ(Map()->sheet.SystemBytes(), 48ull << 20);
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(Screen(), "fieldmap/thirty_faces.png", &report)) << report;
}

// ---- broken data ----

// The start's failure names the entry it could not read: one missing, or a
// sheet of no pictures.
TEST_F(FieldMapScreen, MissingFilesFailTheStartAndLeaveNothing) {
  struct Case {
    const char* name;
    bool sheet, faces, bg;
    std::vector<u8> sheetBytes;
    const char16_t* entry;
    DataFaultKind kind;
  };
  lwfix::WagSet empty;
  const Case cases[] = {
      {"no image.wag", false, true, true, {}, u"image.wag", DataFaultKind::Missing},
      {"image.wag of no pictures", true, true, true, lwfix::BuildWag(empty), u"image.wag", DataFaultKind::Broken},
      {"no face.wag", true, false, true, {}, u"face.wag", DataFaultKind::Missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    extra_.clear();
    if (!c.sheetBytes.empty()) extra_.push_back({u"image.wag", c.sheetBytes});
    WriteData(TestMap(), 4, 10, c.faces, c.sheet && c.sheetBytes.empty(), c.bg);
    Add(u"Inn", 0, u"宿");
    lwtest::TraceCapture trace;
    const Result r = Start();
    EXPECT_TRUE(Failed(r));
    ASSERT_NE(r.Fault(), nullptr);
    EXPECT_EQ(r.Fault()->file, std::u16string(GetDataRoot()) + u"fm.arc (" + c.entry + u")");
    EXPECT_EQ(r.Fault()->kind, c.kind);
    EXPECT_EQ(mapCell_, nullptr);
    EXPECT_EQ(GsUIF::g_UIFControl.GetRootItem()->FindChild(fieldmap::kRootItemId), nullptr);
    State().ClearEvents();
  }
}

// A whole set of another shape in the face set's place: one that holds no
// picture of a face an event shows, or whose face does not fit the sheet
// the map puts it on, fails the start naming the face set as broken.
TEST_F(FieldMapScreen, AFaceSetOfAnotherShapeFailsTheStartNamingIt) {
  lwfix::WagSet wide;
  wide.images.push_back(lwfix::WagSimpleImage(SolidPng(4100, 326, FaceColour(0))));
  const struct {
    const char* name;
    u32 facePictures;
    std::vector<u8> faceBytes;  // empty: the fixture's faces
  } cases[] = {
      {"fewer faces than the event shows", 2, {}},
      {"a face wider than the sheet", 10, lwfix::BuildWag(wide)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    extra_.clear();
    if (!c.faceBytes.empty()) extra_.push_back({u"face.wag", c.faceBytes});
    WriteData(TestMap(), 4, c.facePictures, c.faceBytes.empty());
    Add(u"Inn", c.faceBytes.empty() ? 5 : 0, u"宿");
    lwtest::TraceCapture trace;
    ExpectTheStartFailsAsBroken(u"face.wag");
    State().ClearEvents();
  }
  extra_.clear();
}

// The face set in the sheet's place: a sheet of one face's size, with no
// room for the second slot, fails the start naming the sheet's set as broken
// (not the faces, which fit their cells), read by the start itself or on the
// worker ahead of it.
TEST_F(FieldMapScreen, ASheetOfAnotherShapeFailsTheStartNamingIt) {
  for (const bool readAhead : {false, true}) {
    SCOPED_TRACE(readAhead ? "read ahead" : "read by the start");
    extra_ = {{u"image.wag", FaceWag(10)}};
    WriteData(TestMap(), 4, 10, true, false);
    Add(u"Inn", 0, u"宿の朝");
    Add(u"Docks", 1, u"波止場");  // slot 1, at x 627
    lwtest::TraceCapture trace;
    if (readAhead) {
      StartReadingFieldMapSheet();
      while (!FieldMapSheetRead()) std::this_thread::yield();
    }
    ExpectTheStartFailsAsBroken(u"image.wag");
    State().ClearEvents();
  }
  extra_.clear();
}

// The map's pictures cut in half, their first 64 bytes zeroed or empty,
// inside a whole "fm.arc": the sheet (read by the start itself, or on the
// worker ahead of it) and the faces fail the start, the background set its
// load state; each failure names the entry and what ails it under a code of
// broken data (or of a read that found the set's end), and the map's move
// procedure reports it so. A face set cut in half fails at a face the map
// draws from its lost half.
TEST_F(FieldMapScreen, EachPictureThatCannotBeReadFailsNamingItsEntry) {
  struct Picture {
    const char16_t* entry;
    bool readAhead;  // the sheet read on the worker before the start
  };
  const Picture pictures[] = {{u"image.wag", false}, {u"image.wag", true}, {u"face.wag", false}, {u"bg.wag", false}};
  for (const Picture& p : pictures) {
    for (const EntryFormInfo& form : BrokenEntryForms()) {
      if (form.form == EntryForm::Missing) continue;  // the tests above
      SCOPED_TRACE(plat::Utf16ToUtf8(p.entry) + (p.readAhead ? " read ahead, " : ", ") + form.name);
      const std::u16string entry = p.entry;
      const std::vector<u8>& whole = entry == u"image.wag" ? SheetWag(4) : entry == u"face.wag" ? FaceWag(10) : BgWag();
      extra_ = WithBrokenEntry({{entry, whole}}, entry, form.form);
      WriteData(TestMap(), 4, 10, entry != u"face.wag", entry != u"image.wag", entry != u"bg.wag");
      FourEvents();
      Add(u"Tower", 9, u"塔の上");  // the face set's last picture
      const std::u16string file = std::u16string(GetDataRoot()) + u"fm.arc (" + entry + u")";
      const DataFaultKind kind = form.form == EntryForm::Empty ? DataFaultKind::Empty : DataFaultKind::Broken;
      lwtest::TraceCapture trace;
      if (p.readAhead) {
        StartReadingFieldMapSheet();
        while (!FieldMapSheetRead()) std::this_thread::yield();
      }
      const Result r = Start();
      const auto brokenCode = [](HRESULT code) { return code == kHrBrokenData || code == kHrReadPastTheEnd; };
      if (entry != u"bg.wag") {
        EXPECT_PRED1(brokenCode, r.Code());
        ASSERT_NE(r.Fault(), nullptr);
        EXPECT_EQ(r.Fault()->file, file);
        EXPECT_EQ(r.Fault()->kind, kind);
        EXPECT_EQ(mapCell_, nullptr);
      } else {
        ASSERT_EQ(r, hr::Ok);
        ASSERT_TRUE(FramesUntilFatal(10));
        EXPECT_EQ(GetFatalError().number, exiterr::InstalledDataBroken);
        EXPECT_PRED1(brokenCode, static_cast<HRESULT>(GetFatalError().code));
        const std::u16string said = ExitDialogText();
        EXPECT_NE(said.find(u"【ファイル】\n" + file + u"\n" + form.told), std::u16string::npos) << plat::Utf16ToUtf8(said);
        ResetFatalErrorState();
        TaskReset(mapCell_);
      }
      State().ClearEvents();
    }
  }
  extra_.clear();
}

// The sheet read on the worker ahead of the start: the start takes it and
// the map looks as it does when the start reads the sheet itself; a missing
// or empty sheet fails the start with the same code and leaves nothing;
// once taken, the next start reads the sheet itself again.
TEST_F(FieldMapScreen, TheSheetReadAheadGivesTheSameMapAndTheSameFailures) {
  WriteData(TestMap());
  FourEvents();
  StartReadingFieldMapSheet();
  // However long the worker takes on a loaded machine: a read that never
  // ends is left to the test's time limit.
  while (!FieldMapSheetRead()) std::this_thread::yield();
  Open();
  driver_.Key(plat::vk::kDown);
  driver_.Frames(12);
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(Screen(), "fieldmap/panels_focused.png", &report)) << report;
  TaskReset(mapCell_);
  State().ClearEvents();

  lwfix::WagSet empty;
  struct Case {
    const char* name;
    bool sheet;
    std::vector<u8> sheetBytes;
  };
  const Case cases[] = {{"no image.wag", false, {}}, {"empty image.wag", true, lwfix::BuildWag(empty)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    extra_.clear();
    if (!c.sheetBytes.empty()) extra_.push_back({u"image.wag", c.sheetBytes});
    WriteData(TestMap(), 4, 10, true, c.sheet && c.sheetBytes.empty(), true);
    Add(u"Inn", 0, u"宿");
    lwtest::TraceCapture trace;
    const HRESULT itself = Start().Code();
    EXPECT_LT(itself, 0);
    StartReadingFieldMapSheet();
    EXPECT_EQ(Start(), itself);  // taking the read, finished or not
    EXPECT_EQ(mapCell_, nullptr);
    EXPECT_EQ(GsUIF::g_UIFControl.GetRootItem()->FindChild(fieldmap::kRootItemId), nullptr);
    State().ClearEvents();
  }
  extra_.clear();
}

// A read queued on a worker that was stopped and started again is lost with
// it: the start reads the sheet itself and opens the same map, and a job of
// the new worker that was given the lost read's id is left alone.
TEST_F(FieldMapScreen, ASheetReadLostWithItsWorkerLeavesTheStartToReadIt) {
  WriteData(TestMap());
  FourEvents();
  StartReadingFieldMapSheet();
  u32 other = 0;
  ASSERT_NO_FATAL_FAILURE(lwtest::RestartWorkerWithAnotherJob(&other));
  EXPECT_TRUE(FieldMapSheetRead()) << "a lost read has ended";
  Open();
  driver_.Key(plat::vk::kDown);
  driver_.Frames(12);
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(Screen(), "fieldmap/panels_focused.png", &report)) << report;
  u32 state = kJobPending;
  EXPECT_EQ(g_ThreadWorker.GetJobState(other, &state, nullptr), twr::kOk) << "the other job's end is still its own";
  EXPECT_EQ(state, kJobSucceeded);
}

// The read ahead fails at its start, a frame before the map takes it: the
// fatal error still names the set that failed.
TEST_F(FieldMapScreen, AMissingBackgroundSetIsFatalInItsStateNamingTheSet) {
  WriteData(TestMap(), 4, 10, true, true, false);
  FourEvents();
  ASSERT_EQ(Start(), hr::Ok);
  lwtest::TraceCapture trace;
  ASSERT_TRUE(FramesUntilFatal(10));
  EXPECT_EQ(Map()->stateIndex, 5u);
  const std::u16string said = ExitDialogText();
  EXPECT_NE(said.find(u"【ファイル】"), std::u16string::npos) << plat::Utf16ToUtf8(said);
  EXPECT_NE(said.find(u"bg.wag"), std::u16string::npos) << plat::Utf16ToUtf8(said);
  ResetFatalErrorState();
  TaskReset(mapCell_);
}

// A map name from a script or a save never opens a file outside the data root.
TEST_F(FieldMapScreen, AMapNameThatClimbsOutOpensNothing) {
  WriteData(TestMap());
  // Beside the archive's loose-file folder "fm", where "fm/../x" would lead.
  const std::string outside = plat::Utf16ToUtf8(dir_.Path()) + "/x.dtax";
  ASSERT_TRUE(lwfix::WriteFileBytes(outside, "Place \"Out\" { }\n", 16));
  ASSERT_EQ(State().SetMapName(u"../x"), hr::Ok);
  EXPECT_TRUE(Failed(LoadFieldMapDefinition(&TheFieldMapDefData())));
  EXPECT_EQ(TheFieldMapDefData().FindPlace(u"Out", false), nullptr);
  std::remove(outside.c_str());
}

}  // namespace

namespace {

// The adventure's entries reach the map once installed: its start, its
// finish and the definition named in the state.
TEST_F(FieldMapScreen, TheAdventuresEntriesStartWatchAndLoadTheMap) {
  WriteData(TestMap());
  FourEvents();
  InstallFieldMap(true);
  TheFieldMapDefData().Clear();
  EXPECT_EQ(AdvPart::LoadFieldMapDefinition(), hr::Ok);
  EXPECT_NE(TheFieldMapDefData().FindPlace(u"Docks", true), nullptr);
  ASSERT_EQ(AdvPart::StartFieldMap(&mapCell_, parent_, &mouse_), hr::Ok);
  EXPECT_EQ(Map()->flags, 0u);
  bool finished = true;
  ASSERT_EQ(AdvPart::IsFieldMapFinished(mapCell_, &finished), hr::Ok);
  EXPECT_FALSE(finished);
  ASSERT_TRUE(RunUntil([&] { return Succeeded(AdvPart::IsFieldMapFinished(mapCell_, &finished)) && finished; }, 120));
  InstallFieldMap(false);
  lwtest::TraceCapture trace;
  AdvPart::ResetFieldMapEntryTraces();
  EXPECT_TRUE(Failed(AdvPart::LoadFieldMapDefinition()));
  EXPECT_TRUE(trace.Has(u"not available: LoadFieldMapDefinition"));
}

}  // namespace
