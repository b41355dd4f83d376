// The staff roll as a pushed scene over a running task controller, on the
// input driver's virtual clock: its tables, where its strips stand and when
// it ends, what shortens it, the frame interval and the background worker
// it borrows, what a bad roll number or a bad image set does, and its look.
#include "Game/StaffRole/StaffRole.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "Common/ExitError.h"
#include "Common/SaveControl/ScenarioSaveVariables.h"
#include "Common/ScenarioControl/ScenarioInputRig.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/ScenarioControl/ScenarioVariable.h"
#include "Common/HeadlessBoxes.h"
#include "Common/TraceCapture.h"
#include "Common/WindowControl/DialogFixture.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/ThreadWorker.h"
#include "lwfixture/lib/staffroll/StaffRollFixture.h"
#include "platform/base/Text.h"
#include "platform/ui/MessageBox.h"

namespace staffrolltest {

using namespace dialogtest;
using namespace StaffRole;

class StaffRoleTest : public DialogTest {
 public:
  static constexpr u32 kFastForward = 0x1000;

  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(WriteData(TestData()));
    ASSERT_EQ(g_ThreadWorker.Start(nullptr, 0), twr::kOk);
    g_InputPlus.AddKeyAssignPacked(kFastForward, 0, 0, vk::kControl);
    SetScenarioFrameInputSource(&ProgramScenarioInput);
    names_.Add(u"bStaffRolePassed", 0);
    ASSERT_EQ(GetGlobalScenarioVariables()->Create(1, &names_), hr::Ok);
    driver_.SetFrameRunner([this] {
      g_FrameTimer.cappedElapsed = frameMs_;
      running_ = controller_.RunFrame() && running_;
    });
  }
  void TearDown() override {
    controller_.ReleaseAll();
    SetScenarioFrameInputSource(nullptr);
    GetGlobalScenarioVariables()->Release();
    g_ThreadWorker.Stop();
    DialogTest::TearDown();
    FrameIntervalOverride = 0;
  }

  // Small pictures and block text: quick to make, and the same on every machine.
  static lwfix::StaffRollDataOptions TestData() {
    lwfix::StaffRollDataOptions options;
    options.pictureWidth = 320, options.pictureHeight = 180, options.fontText = false;
    return options;
  }
  // Writes the set, made once per options in this process.
  bool WriteData(const lwfix::StaffRollDataOptions& o) {
    static std::map<std::tuple<u32, u32, u32, i32, bool>, std::vector<u8>> made;
    std::vector<u8>& bytes = made[{o.pictureWidth, o.pictureHeight, o.dropImages, o.brokenImage, o.blackOpening}];
    if (bytes.empty()) bytes = lwfix::BuildStaffRollWag(o);
    const std::string folder = plat::Utf16ToUtf8(dir_.Path()) + "/gd";
    std::filesystem::create_directories(folder);
    return !bytes.empty() && lwfix::WriteFileBytes(folder + "/StaffRole.wag", bytes.data(), bytes.size());
  }

  static void SetPassed(i32 value) { *GetGlobalScenarioVariables()->Find(u"bStaffRolePassed") = value; }

  // One frame in which `ms` of real time pass (the frame timer caps it at 100).
  void Frame(u32 ms = 16) {
    frameMs_ = std::min(ms, 100u);
    driver_.Frame(ms);
  }
  CTWork_StaffRoleInter* Launcher() const {
    CTaskInfo* root = controller_.SceneRoot();
    return root ? dynamic_cast<CTWork_StaffRoleInter*>(root->Work()) : nullptr;
  }
  CTWork_StaffRole* Roll() const {
    CTWork_StaffRoleInter* l = Launcher();
    return l && l->child ? dynamic_cast<CTWork_StaffRole*>(l->child->Work()) : nullptr;
  }
  // Starts the roll and runs the frames up to its first step (elapsed 0, shown).
  void StartRoll(u32 roll) {
    ASSERT_EQ(StartStaffRole(roll), hr::Ok);
    Frame();  // the scene is pushed at the end of this frame
    Frame();  // the launcher makes the roll
    Frame();  // the roll's first step: shown at elapsed 0
    ASSERT_NE(Roll(), nullptr);
    ASSERT_EQ(Roll()->State(), 2u);
  }
  // Frames until the roll's scene is gone; the frames run.
  u32 RunToEnd(u32 ms = 100, u32 limit = 4000) {
    u32 n = 0;
    while (Launcher() && running_ && n < limit) Frame(ms), ++n;
    return n;
  }
  float LastStripBottom() const {
    const StripPosition& s = Roll()->Strips(0).back();
    return s.y + static_cast<float>(s.source[3] - s.source[1]);
  }

  CScenarioVariableNameList names_;
  u32 frameMs_ = 16;
  bool running_ = true;
};

// ---- tables ----

TEST(StaffRollTables, FourRollsOfTwoStripListsAndTheirSlideshows) {
  struct Row {
    u32 roll, strips, keys;
    i32 scroll;
    u32 end;
    const i32* pictures;
    size_t pictureCount;
  } rows[] = {{0, 273, 49, 260000, 260000, kPicturesRoll0, 13},
              {1, 164, 36, 165000, 160000, kPicturesRoll1, 8},
              {2, 164, 36, 165000, 160000, kPicturesRoll2, 8},
              {3, 164, 36, 165000, 160000, kPicturesRoll3, 8}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.roll);
    const StaffRollDefinition* d = GetStaffRollDefinition(r.roll, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(GetStaffRollDefinition(r.roll, 1), nullptr);
    EXPECT_EQ(d->stripCount, r.strips);
    EXPECT_EQ(d->keyCount, r.keys);
    EXPECT_EQ(d->scrollTime, r.scroll);
    EXPECT_EQ(d->leadInBase, r.scroll);
    EXPECT_EQ(d->leadInTime, 3000);
    EXPECT_EQ(d->endTime, r.end);
    EXPECT_EQ(d->fadeTime, 2000u);
    EXPECT_EQ(d->music, 1);
    EXPECT_EQ(d->skippable, 1);
    EXPECT_LE(d->secondPartTime, 0);
    EXPECT_EQ(d->xOffset, 0);
    // Every strip cuts a rectangle of a text sheet inside the sheet.
    for (u32 i = 0; i < d->stripCount; ++i) {
      const StaffRollEntry& e = d->strips[i];
      EXPECT_GE(e.slot, kTitleSheet);
      EXPECT_LE(e.slot, kSecondNameSheet);
      EXPECT_LE(e.left + e.width, kSheetSize);
      EXPECT_LE(e.top + e.height, kSheetSize);
    }
    // The slideshow: slot 0 first, then the roll's pictures in order, then the closing one.
    std::vector<i32> shown;
    for (u32 i = 0; i < d->keyCount; ++i) {
      const StaffRollKey& k = d->keys[i];
      EXPECT_EQ(k.group[2].slot, kNoPicture);
      for (const StaffRollPicture& p : k.group) {
        EXPECT_EQ(p.x, 0.0f);
        EXPECT_EQ(p.y, 0.0f);
        EXPECT_TRUE(p.slot < kPictureCount || p.slot == kNoPicture);
        if (p.alpha == 255 && (shown.empty() || shown.back() != p.slot)) shown.push_back(p.slot);
      }
    }
    std::vector<i32> expected{0};
    expected.insert(expected.end(), r.pictures, r.pictures + r.pictureCount);
    expected.push_back(kClosingPicture);
    EXPECT_EQ(shown, expected);
  }
  EXPECT_EQ(GetStaffRollDefinition(0, 0)->strips, GetStaffRollDefinition(0, 0)->strips);
  EXPECT_EQ(GetStaffRollDefinition(1, 0)->strips, GetStaffRollDefinition(3, 0)->strips);
  EXPECT_NE(GetStaffRollDefinition(0, 0)->strips, GetStaffRollDefinition(1, 0)->strips);
  EXPECT_EQ(GetStaffRollDefinition(4, 0), nullptr);
  lwtest::TraceCapture trace;
  EXPECT_EQ(GetStaffRollDefinition(5, 0), nullptr);
  EXPECT_EQ(trace.Count(kTraceError, u"error"), 1u);
}

// The credits come from the game's credits file: its headings and names,
// in order, are what the strips of both lists show, each once, spread over
// the roll; a file whose sections differ from the strips' is refused with
// where it differs.
TEST(StaffRollTables, TheStripsShowTheCreditsFileInOrder) {
  lwfix::StaffRollCredits credits;
  std::string error;
  ASSERT_TRUE(lwfix::ReadDemoCredits(&credits, &error)) << error;
  ASSERT_EQ(credits.sections.size(), static_cast<size_t>(kCreditSections));
  EXPECT_EQ(credits.sections[0].heading, u"企画・シナリオ");
  EXPECT_EQ(credits.sections[4].names, (std::vector<std::u16string>{u"アカリ", u"ミナト"}));
  for (u32 roll : {0u, 1u}) {
    SCOPED_TRACE(roll);
    const StaffRollDefinition* d = GetStaffRollDefinition(roll, 0);
    std::vector<i32> headings, names;
    i32 pixels = 0;
    for (u32 i = 0; i < d->stripCount; ++i) {
      const StaffRollEntry& e = d->strips[i];
      if (e.slot == kTitleSheet && e.left == kHeadingLeft && e.width > 0) headings.push_back(e.top / kHeadingHeight);
      if (e.slot == kFirstNameSheet || e.slot == kSecondNameSheet) names.push_back(e.top / kNameHeight);
      pixels += e.advance;
    }
    EXPECT_EQ(headings, (std::vector<i32>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(names, (std::vector<i32>{0, 1, 2, 3, 4, 5, 6}));
    // The sections spread over the roll: the last heading comes past half of it.
    i32 lastHeading = 0;
    for (u32 i = 0, at = 0; i < d->stripCount; at += d->strips[i].advance, ++i) {
      if (d->strips[i].slot == kTitleSheet && d->strips[i].left == kHeadingLeft) lastHeading = static_cast<i32>(at);
    }
    EXPECT_GT(lastHeading, pixels / 2);
  }

  const struct {
    const char* name;
    const char* text;
    const char* error;
  } refused[] = {
      {"a name before any heading", "# credits\nsomeone\nheading a\n", "credits.txt: line 2 names someone before the first heading"},
      {"too few headings", "heading a\nx\n", "credits.txt: 1 headings; the roll's strips show 6"},
      {"a section of another size",
       "heading a\nx\nheading b\nx\nheading c\nx\nheading d\nx\nheading e\nx\nheading f\nx\n",
       "credits.txt: heading 5 has 1 names; the roll's strips show 2"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    lwfix::StaffRollCredits out;
    std::string why;
    EXPECT_FALSE(lwfix::ParseStaffRollCredits(c.text, &out, &why));
    EXPECT_EQ(why, c.error);
  }
}

// ---- positions and times ----

TEST_F(StaffRoleTest, RollZeroStartsBelowTheScreenAndEndsAsItsLastStripLeavesTheTop) {
  SetPassed(1);
  const u32 depth = controller_.SceneDepth();
  StartRoll(0);
  EXPECT_EQ(FrameIntervalOverride, 16u);
  EXPECT_EQ(Roll()->Elapsed(), 0u);
  EXPECT_EQ(Roll()->LayerStart(0), 935);
  EXPECT_EQ(Roll()->Strips(0)[0].y, 935.0f);
  Frame(3000);
  EXPECT_EQ(Roll()->Elapsed(), 3000u);
  EXPECT_NEAR(Roll()->Strips(0)[0].y, 719.0f, 0.5f);
  Frame(256999);
  EXPECT_EQ(Roll()->State(), 2u);
  Frame(1);
  EXPECT_EQ(Roll()->Elapsed(), 260000u);
  EXPECT_NEAR(LastStripBottom(), -1.0f, 0.5f);
  EXPECT_EQ(Roll()->State(), 6u);  // the fade starts next
  // The fade's start, 2000 ms of fade in frames of 100, and the launcher's
  // frame after, at whose end the scene is popped.
  const u32 frames = RunToEnd(100);
  EXPECT_TRUE(running_);
  EXPECT_EQ(frames, 22u);
  EXPECT_EQ(FrameIntervalOverride, 0u);
  EXPECT_EQ(controller_.SceneDepth(), depth);
}

TEST_F(StaffRoleTest, RollsOneToThreeFadeOutAt160SecondsWithTheirColumnStillShowing) {
  for (u32 roll : {1u, 2u, 3u}) {
    SCOPED_TRACE(roll);
    SetPassed(1);
    StartRoll(roll);
    Frame(159999);
    EXPECT_EQ(Roll()->State(), 2u);
    EXPECT_GT(LastStripBottom(), 0.0f);
    Frame(1);
    EXPECT_GT(LastStripBottom(), 0.0f);
    Frame(16);
    EXPECT_EQ(Roll()->State(), 7u);
    // The fade counts frame time: 2000 ms at 16 ms a frame.
    u32 frames = 0;
    while (Roll() && Roll()->State() == 7u) Frame(16), ++frames;
    EXPECT_EQ(frames, 125u);
    RunToEnd();
    EXPECT_EQ(FrameIntervalOverride, 0u);
  }
}

// ---- what shortens it ----

TEST_F(StaffRoleTest, OnlyHeldDecideShortensARollNotYetPassedWhileAnyAdvanceDoesOnceItWas) {
  struct Case {
    const char* name;
    i32 passed;
    u32 key;
    bool held;  // held across frames rather than pressed for one
    bool ends;
  } cases[] = {
      {"click, not passed", 0, vk::kLButton, false, false},
      {"cancel, not passed", 0, vk::kEscape, false, false},
      {"fresh fast-forward, not passed", 0, vk::kControl, false, false},
      {"decide held, not passed", 0, vk::kReturn, true, true},
      {"click, passed", 1, vk::kLButton, false, true},
      {"cancel, passed", 1, vk::kEscape, false, true},
      {"fresh fast-forward, passed", 1, vk::kControl, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    SetPassed(c.passed);
    StartRoll(0);
    EXPECT_EQ(Roll()->NotPassed(), c.passed == 0);
    Frame(1000);
    driver_.Hold(c.key, true);
    Frame();
    if (!c.held) driver_.Hold(c.key, false);
    Frame();
    driver_.Hold(c.key, false);
    EXPECT_EQ(Roll()->State() >= 6u, c.ends);
    EXPECT_LT(Roll()->Elapsed(), 2000u);
  }
}

TEST_F(StaffRoleTest, FastForwardHeldFromBeforeTheRollCountsOnlyWhenPressedAnew) {
  SetPassed(1);
  driver_.Hold(vk::kControl, true);
  Frame();
  StartRoll(0);
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(Roll()->State(), 2u);
  driver_.Hold(vk::kControl, false);
  Frame();
  EXPECT_EQ(Roll()->State(), 2u);
  driver_.Hold(vk::kControl, true);
  Frame();
  EXPECT_EQ(Roll()->State(), 6u);
  driver_.Hold(vk::kControl, false);
}

// ---- refusal, frame interval, worker ----

TEST_F(StaffRoleTest, RefusedWhileAnotherSceneWaitsToBePushed) {
  CTaskInfo* other = CreateTask(nullptr, u"other");
  ASSERT_NE(other, nullptr);
  TaskPushScene(other);
  lwtest::TraceCapture trace;
  EXPECT_EQ(StartStaffRole(0), static_cast<HRESULT>(0x80040200u));
  EXPECT_EQ(trace.Count(kTraceError, u"error"), 1u);
  EXPECT_EQ(TaskPushScene(nullptr), other);  // still the one waiting
  EXPECT_EQ(FrameIntervalOverride, 0u);
  TaskDelete(other, LW_HERE);
}

TEST_F(StaffRoleTest, KeepsTheWorkerRunningForTheRollAndSuspendsItAgainAfter) {
  SetPassed(1);
  g_ThreadWorker.Suspend();
  StartRoll(0);
  EXPECT_FALSE(g_ThreadWorker.IsSuspended());
  // Every picture and sheet the first frame drew finished loading.
  for (i32 slot : {0, kTitleSheet}) EXPECT_EQ(Roll()->Image(slot).jobId, CSRImage::kNoJob) << slot;
  driver_.Click(10, 10);
  RunToEnd();
  EXPECT_EQ(Launcher(), nullptr);
  EXPECT_TRUE(g_ThreadWorker.IsSuspended());
  g_ThreadWorker.Resume();
  // A worker that ran before the roll runs after it.
  StartRoll(0);
  driver_.Click(10, 10);
  RunToEnd();
  EXPECT_FALSE(g_ThreadWorker.IsSuspended());
}

// Someone else suspending the worker while slots still load: the draw skips
// those slots instead of waiting for a job that cannot run, and draws them
// once the worker runs again.
TEST_F(StaffRoleTest, NeverWaitsOnAWorkerSuspendedUnderIt) {
  SetPassed(1);
  ASSERT_EQ(StartStaffRole(0), hr::Ok);
  Frame();
  g_ThreadWorker.Suspend();
  Frame();  // the roll queues its loads and lets the worker run
  g_ThreadWorker.Suspend();
  Frame();  // first step and draw with the worker stopped: no wait
  Frame();
  ASSERT_NE(Roll(), nullptr);
  EXPECT_EQ(Roll()->State(), 2u);
  g_ThreadWorker.Resume();
  Frame();
  for (i32 slot = 0; slot < kSlotCount; ++slot) {
    const CSRImage& image = Roll()->Image(slot);
    if (slot == 0 || slot >= kTitleSheet) {
      EXPECT_EQ(image.jobId, CSRImage::kNoJob) << slot;
      EXPECT_FALSE(image.failed) << slot;
    }
  }
  EXPECT_NE(Roll()->Image(kTitleSheet).video, nullptr);
}

// The roll keeps all its pictures at once and draws each whole at its place:
// a picture takes a texture one column and row larger than itself, not one
// of the next power of two (512 for these 320x180 pictures; 2048 for the
// game's 1280x720 ones, more than twice the memory). The text sheets, whose
// strips scroll by fractions of a pixel, keep theirs.
TEST_F(StaffRoleTest, HoldsItsPicturesInTexturesFittedToThemAndItsSheetsWhole) {
  SetPassed(1);
  StartRoll(0);
  const CSRImage& picture = Roll()->Image(0);
  ASSERT_EQ(picture.jobId, CSRImage::kNoJob);
  ASSERT_EQ(picture.size[0], 320u);
  ASSERT_EQ(picture.size[1], 180u);
  EXPECT_EQ(picture.system.Size(), 321u);
  ASSERT_NE(picture.video, nullptr);
  EXPECT_EQ(picture.video->Size(), 321u);
  const CSRImage& sheet = Roll()->Image(kTitleSheet);
  ASSERT_EQ(sheet.jobId, CSRImage::kNoJob);
  const u32 side = sheet.system.Size();
  EXPECT_EQ(side & (side - 1), 0u) << side;
  EXPECT_GE(side, std::max(sheet.size[0], sheet.size[1]));
  driver_.Click(10, 10);
  RunToEnd();
}

// The roll's picture slots that hold a picture or wait for one.
u32 PicturesHeld(const CTWork_StaffRole& roll) {
  u32 held = 0;
  for (i32 slot = 0; slot < kPictureCount; ++slot) {
    const CSRImage& image = roll.Image(slot);
    if (image.system.DeviceTexture() || image.jobId != CSRImage::kNoJob) ++held;
  }
  return held;
}

// Each roll played through in half seconds: a picture is queued well
// before the frame that first shows it (not loaded by that frame in a
// hurry), every picture a frame shows is drawn, none held once the
// slideshow has left it (no picture shows twice), never more than two at
// once, and the text sheets all along.
TEST_F(StaffRoleTest, HoldsOnlyThePicturesTheSlideshowIsAboutToShowEachLoadedBeforeItShows) {
  for (u32 roll : {0u, 1u}) {
    SCOPED_TRACE(roll);
    TearDown();
    SetUp();
    SetPassed(1);
    StartRoll(roll);
    const StaffRollDefinition* d = Roll()->Definition();
    std::set<i32> sheets;
    for (u32 i = 0; i < d->stripCount; ++i) sheets.insert(d->strips[i].slot);
    ASSERT_FALSE(sheets.empty());
    // Per slot: the first frame that held it and that showed it, and the
    // first that drew it without its picture or held it after it had shown.
    std::map<i32, u32> queuedAt, firstShown, undrawn, heldAfter;
    std::set<i32> left, sheetsMissing;
    u32 most = 0;
    for (u32 elapsed = 0; elapsed < d->endTime - 500; elapsed += 500) {
      if (elapsed > 0) Frame(500);
      ASSERT_NE(Roll(), nullptr);
      ASSERT_EQ(Roll()->State(), 2u) << elapsed;
      ASSERT_EQ(Roll()->Elapsed(), elapsed);
      std::set<i32> shown;
      for (const StaffRollPicture& p : Roll()->KeyOutput().group)
        if (p.slot < kPictureCount && p.alpha > 0) shown.insert(p.slot);
      for (i32 slot = 0; slot < kPictureCount; ++slot) {
        const CSRImage& image = Roll()->Image(slot);
        const bool held = image.system.DeviceTexture() || image.jobId != CSRImage::kNoJob;
        if (held) queuedAt.emplace(slot, elapsed);
        if (shown.count(slot)) {
          firstShown.emplace(slot, elapsed);
          if (!image.video || image.failed) undrawn.emplace(slot, elapsed);
        } else if (firstShown.count(slot)) {
          left.insert(slot);
        }
        if (left.count(slot) && held) heldAfter.emplace(slot, elapsed);
      }
      most = std::max(most, PicturesHeld(*Roll()));
      for (i32 sheet : sheets)
        if (!Roll()->Image(sheet).video) sheetsMissing.insert(sheet);
    }
    EXPECT_EQ(undrawn, (std::map<i32, u32>{})) << "slot: first frame shown without its picture";
    EXPECT_EQ(heldAfter, (std::map<i32, u32>{})) << "slot: first frame held after the slideshow left it";
    EXPECT_TRUE(sheetsMissing.empty());
    EXPECT_LE(most, 2u);
    std::set<i32> expected{0, kClosingPicture};
    for (u32 i = 0; i < d->keyCount; ++i)
      for (const StaffRollPicture& p : d->keys[i].group)
        if (p.slot < kPictureCount && p.alpha > 0) expected.insert(p.slot);
    std::set<i32> seen;
    for (const auto& [slot, at] : firstShown) {
      seen.insert(slot);
      ASSERT_TRUE(queuedAt.count(slot)) << slot;
      // The opening picture is there from the start; every other comes
      // seconds before it shows.
      if (at > 0) {
        EXPECT_GE(at - queuedAt[slot], 2000u) << "slot " << slot << " shown at " << at;
      }
    }
    EXPECT_EQ(seen, expected);
    // Roll 0's scroll ends on transparent keys; the others' while their
    // closing picture still shows.
    EXPECT_EQ(PicturesHeld(*Roll()), roll == 0 ? 0u : 1u);
    driver_.Click(10, 10);
    RunToEnd();
  }
}

// The same frame whether the roll got there second by second, its pictures
// loaded ahead and the passed ones given back, or in one leap that reaches
// pictures never loaded, which the frame loads and waits for.
TEST_F(StaffRoleTest, TheSameFrameWhetherThePicturesWereLoadedAheadOrInOneLeap) {
  g::Image stepped;
  for (bool leap : {false, true}) {
    SCOPED_TRACE(leap);
    TearDown();
    SetUp();
    SetPassed(1);
    StartRoll(0);
    if (leap) {
      Frame(40000);
    } else {
      for (int i = 0; i < 40; ++i) Frame(1000);
    }
    ASSERT_EQ(Roll()->Elapsed(), 40000u);
    EXPECT_LE(PicturesHeld(*Roll()), 2u);
    EXPECT_EQ(Roll()->Image(1).system.DeviceTexture(), nullptr);  // passed
    if (leap) {
      EXPECT_TRUE(Screen() == stepped);
    } else {
      stepped = Screen();
    }
    driver_.Click(10, 10);
    RunToEnd();
  }
}

// The roll's last fade moves in every frame: each 16-ms frame of the closing
// picture's fade-in shows it brighter than the frame before, and no frame
// shows the picture the frame before showed. (A fade at whole alpha levels
// that takes ten seconds holds each level for two or three frames, and a
// recording at 25 frames a second repeats frames.) Roll 0, whose column
// shows no strip then, leapt to a second before the fade.
TEST_F(StaffRoleTest, EveryFrameOfTheClosingPicturesFadeInMoves) {
  SetPassed(1);
  StartRoll(0);
  const StaffRollDefinition* d = Roll()->Definition();
  // Where the closing picture's fade-in starts and ends: a key's length is
  // the time from the key before to it.
  u32 from = 0, to = 0, start = 0;
  int group = -1;
  for (u32 i = 0; i + 1 < d->keyCount && group < 0; ++i) {
    if (i > 0) start += static_cast<u32>(d->keys[i].length);
    for (int g = 0; g < 3 && group < 0; ++g) {
      const StaffRollPicture &a = d->keys[i].group[g], &b = d->keys[i + 1].group[g];
      if (a.slot == kClosingPicture && a.alpha == 0 && b.alpha > 0) {
        group = g;
        from = start;
        to = start + static_cast<u32>(d->keys[i + 1].length);
      }
    }
  }
  ASSERT_GE(group, 0);
  Frame(from - 1000);
  while (Roll()->Elapsed() < from) Frame(16);
  u32 frames = 0, dimmer = 0, repeated = 0;
  i32 alpha = Roll()->KeyOutput().group[group].alpha;
  g::Image shown = Screen();
  const u32 end = std::min(to, from + 1500);
  while (Roll()->Elapsed() + 16 <= end) {
    Frame(16);
    ++frames;
    const StaffRollPicture& p = Roll()->KeyOutput().group[group];
    ASSERT_EQ(p.slot, kClosingPicture);
    if (p.alpha <= alpha) ++dimmer;
    alpha = p.alpha;
    g::Image now = Screen();
    if (now == shown) ++repeated;
    shown = std::move(now);
  }
  EXPECT_GT(frames, 50u);
  EXPECT_EQ(dimmer, 0u) << "frames of " << frames << " whose closing picture was no brighter than the frame before";
  EXPECT_EQ(repeated, 0u) << "frames of " << frames << " that showed what the frame before showed";
  EXPECT_GT(alpha, 240) << "the fade-in has not ended in " << frames << " frames";
  driver_.Click(10, 10);
  RunToEnd();
}

// ---- bad numbers and bad data ----

TEST_F(StaffRoleTest, BadRollNumbersEndTheProgramLeavingNothingBehind) {
  for (const u32 roll : {4u, 7u}) {
    SCOPED_TRACE(roll);
    TearDown();
    SetUp();
    ResetFatalErrorState();
    running_ = true;
    ASSERT_EQ(StartStaffRole(roll), hr::Ok);  // the number is checked by the roll
    Frame();
    EXPECT_EQ(FrameIntervalOverride, 16u);
    Frame();  // the launcher's first frame fails
    EXPECT_FALSE(running_);
    EXPECT_TRUE(HasFatalError());
    ASSERT_NE(Launcher(), nullptr);
    EXPECT_EQ(Launcher()->child, nullptr);
    EXPECT_FALSE(g_ThreadWorker.IsSuspended());
    controller_.ReleaseAll();
    EXPECT_EQ(FrameIntervalOverride, 0u);
  }
  ResetFatalErrorState();
}

// Boxes shown to the player, each text as it is told.
std::vector<std::u16string>& ToldBoxes() {
  static std::vector<std::u16string> boxes;
  return boxes;
}

class StaffRoleToldTest : public StaffRoleTest {
 public:
  void SetUp() override {
    StaffRoleTest::SetUp();
    ToldBoxes().clear();
    SetMessageBoxHandler([](void*, const MessageBoxRequest& r) {
      ToldBoxes().push_back(r.text);
      return plat::ui::UnattendedAnswer(r.type);
    });
  }
  void TearDown() override {
    SetMessageBoxHandler(nullptr);
    StaffRoleTest::TearDown();
  }
  // The fixture's set is the loose file in the archive's place.
  std::u16string SetName() const { return dir_.Path() + u"gd/StaffRole.wag"; }
  static std::u16string Told(const std::u16string& file, const char16_t* cause) {
    return u"スタッフロールの画像を読み込めませんでした。\n\n" + file + u"\n" + cause +
           u"\n\n画像を表示せずにスタッフロールを続けます。";
  }
  // Roll 0 started over a set whose picture 1 cannot be decoded.
  void StartRollWithABrokenPicture(i32 passed) {
    lwfix::StaffRollDataOptions options = TestData();
    options.brokenImage = 1;
    ASSERT_TRUE(WriteData(options));
    SetPassed(passed);
    StartRoll(0);
  }
};

// A picture slot whose image cannot be decoded is traced once and skipped
// while the roll goes on; the player is told once in the run which file it
// is and what ails it, however many pictures fail and however often the
// roll is seen.
TEST_F(StaffRoleToldTest, ABrokenPictureIsToldOnceAndTheRollGoesOn) {
  StartRollWithABrokenPicture(1);
  lwtest::TraceCapture trace;
  Frame(11000);  // picture 1 is shown from here on
  EXPECT_TRUE(Roll()->Image(1).failed);
  EXPECT_TRUE(ToldBoxes().empty()) << "told in the move after the draw";
  const u32 before = Roll()->Elapsed();
  Frame(16);
  ASSERT_EQ(ToldBoxes().size(), 1u);
  EXPECT_EQ(ToldBoxes()[0], Told(SetName(), u"ファイルが壊れています。"));
  EXPECT_LE(Roll()->Elapsed(), before + 16) << "the time the box was up is no time of the roll";
  const size_t first = trace.Lines().size();
  EXPECT_GT(first, 0u);
  for (int i = 0; i < 5; ++i) Frame(1000);
  EXPECT_EQ(trace.Lines().size(), first);
  EXPECT_TRUE(running_);
  EXPECT_EQ(Roll()->State(), 2u);
  EXPECT_FALSE(Roll()->Image(2).failed);
  driver_.Click(10, 10);
  RunToEnd();
  // The roll seen again in the same run fails the same way, untold.
  StartRoll(0);
  Frame(11000);
  Frame(16);
  EXPECT_TRUE(Roll()->Image(1).failed);
  EXPECT_EQ(ToldBoxes().size(), 1u);
}

// A picture set that cannot be read in any form (missing, not a set, short
// of the roll's images, empty, cut in half) is told once naming the file and
// what ails it, and the roll goes on to its end over black, its time and
// music as they are: no picture of the set is loaded.
TEST_F(StaffRoleToldTest, ABadImageSetIsToldOnceAndTheRollGoesOnOverBlack) {
  enum class Put { Remove, Text, Short, Empty, Cut };
  const struct {
    const char* name;
    Put put;
    bool fromArchive;  // without its loose file the set is looked for in its archive
    const char16_t* cause;
  } cases[] = {
      {"missing", Put::Remove, true, u"ファイルが見つかりません。"},
      {"not a set", Put::Text, false, u"ファイルが壊れています。"},
      {"short of images", Put::Short, false, u"ファイルが壊れています。"},
      {"empty", Put::Empty, false, u"ファイルが空です。"},
      {"cut in half", Put::Cut, false, u"ファイルが壊れています。"},
  };
  const std::string path = plat::Utf16ToUtf8(SetName());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ForgetDataFaults();
    std::vector<u8> whole;
    ASSERT_TRUE(lwfix::ReadFileBytes(path, &whole));
    switch (c.put) {
      case Put::Remove: ASSERT_TRUE(std::filesystem::remove(path)); break;
      case Put::Text: ASSERT_TRUE(lwfix::WriteFileBytes(path, "not an image set", 16)); break;
      case Put::Short: {
        lwfix::StaffRollDataOptions options = TestData();
        options.dropImages = 1;
        ASSERT_TRUE(WriteData(options));
        break;
      }
      case Put::Empty: ASSERT_TRUE(lwfix::WriteFileBytes(path, "", 0)); break;
      case Put::Cut: ASSERT_TRUE(lwfix::WriteFileBytes(path, whole.data(), whole.size() / 2)); break;
    }
    ResetFatalErrorState();
    running_ = true;
    SetPassed(0);
    StartRoll(0);
    for (int i = 0; i < 30; ++i) Frame(1000);  // past the first pictures' keys
    ASSERT_EQ(ToldBoxes().size(), 1u);
    EXPECT_EQ(ToldBoxes()[0], Told(c.fromArchive ? dir_.Path() + u"gd.arc" : SetName(), c.cause));
    EXPECT_FALSE(HasFatalError());
    EXPECT_TRUE(running_);
    EXPECT_EQ(Roll()->State(), 2u);
    EXPECT_NEAR(Roll()->Elapsed(), 30000, 200);
    if (c.put != Put::Cut) {
      for (i32 slot = 0; slot < kSlotCount; ++slot) {
        EXPECT_TRUE(Roll()->Image(slot).failed) << slot;
        EXPECT_EQ(Roll()->Image(slot).jobId, CSRImage::kNoJob) << slot;
        EXPECT_EQ(Roll()->Image(slot).video, nullptr) << slot;
      }
    }
    EXPECT_GT(RunToEnd(), 200u) << "the roll runs its time";
    EXPECT_FALSE(HasFatalError());
    EXPECT_EQ(ToldBoxes().size(), 1u);
    ToldBoxes().clear();
  }
}

// The pictures are read as the slideshow comes near them: a set that has
// gone away since the roll began leaves the pictures still to come
// unloaded, told once as missing, and the roll goes on over the ones it
// holds and the credits.
TEST_F(StaffRoleToldTest, ASetGoneAfterTheStartIsToldOnceAsMissingAndTheRollGoesOn) {
  SetPassed(1);
  StartRoll(0);
  ASSERT_TRUE(std::filesystem::remove(plat::Utf16ToUtf8(SetName())));
  lwtest::TraceCapture trace;
  Frame(8000);  // picture 1 shows from 10000 and is queued now
  EXPECT_TRUE(Roll()->Image(1).failed);
  Frame(16);
  // Without its loose file the set is looked for in its archive.
  ASSERT_EQ(ToldBoxes().size(), 1u);
  EXPECT_EQ(ToldBoxes()[0], Told(dir_.Path() + u"gd.arc", u"ファイルが見つかりません。"));
  // Each picture still to come fails once, when it is queued, and is traced
  // then only.
  u32 failed = 1, tracingFrames = 0;
  for (int i = 0; i < 40; ++i) {
    const size_t before = trace.Lines().size();
    Frame(1000);
    tracingFrames += trace.Lines().size() > before;
  }
  for (i32 slot = 2; slot < kPictureCount; ++slot) failed += Roll()->Image(slot).failed;
  EXPECT_EQ(failed, 3u);  // pictures 1 to 3 of the first 49 seconds
  EXPECT_EQ(tracingFrames, failed - 1);
  EXPECT_TRUE(running_);
  EXPECT_EQ(Roll()->State(), 2u);
  EXPECT_EQ(ToldBoxes().size(), 1u);
  EXPECT_NE(Roll()->Image(kTitleSheet).video, nullptr);
}

// The box over a roll not yet passed, answered by Enter on the program's
// dialog host, where the key stays down a while after the box has gone: the
// Enter was the box's, so the roll goes on while it is held and once it is
// let go, and the second and more the box stood there is no time of the
// roll; pressed anew, Enter held shortens the roll as holding decide does.
TEST_F(StaffRoleToldTest, TheEnterThatAnswersItsBoxLeavesTheRollRolling) {
  StartRollWithABrokenPicture(0);
  lwtest::HeadlessBoxes boxes;
  bool up = false;
  boxes.host.SetStepObserver([&](plat::ui::Dialog&) {
    if (up) return;
    up = true;
    driver_.Hold(vk::kReturn);
    driver_.Clock().Advance(1300);
  });
  boxes.host.Key(vk::kReturn);
  Frame(11000);  // picture 1 is drawn from here on, and fails
  const u32 before = Roll()->Elapsed();
  Frame(16);
  ASSERT_EQ(boxes.host.Boxes().size(), 1u);
  EXPECT_FALSE(boxes.host.Boxes()[0].unattended) << "answered by the Enter";
  EXPECT_LE(Roll()->Elapsed(), before + 16) << "the time the box was up is no time of the roll";
  for (int i = 0; i < 10; ++i) Frame(100);
  EXPECT_EQ(Roll()->State(), 2u) << "the Enter held on after the box";
  driver_.Hold(vk::kReturn, false);
  Frame(100);
  EXPECT_EQ(Roll()->State(), 2u) << "the Enter let go";
  EXPECT_NEAR(Roll()->Elapsed(), before + 16 + 1100, 1);
  driver_.Hold(vk::kReturn);
  Frame(100);
  driver_.Hold(vk::kReturn, false);
  EXPECT_GE(Roll()->State(), 6u) << "Enter pressed anew";
  RunToEnd();
}

// Pictures that cannot be made for want of memory (the device refuses the
// textures) are told as that, once, and not as a broken file; the roll goes
// on with its pictures missing, as it does for a broken one.
TEST_F(StaffRoleToldTest, PicturesRefusedForWantOfMemoryAreToldOnceAsThat) {
  SetPassed(1);
  StartRoll(0);
  // Every load queued has run: only the draw makes textures from here on.
  for (i32 slot = 0; slot < kSlotCount; ++slot)
    if (const u32 job = Roll()->Image(slot).jobId; job != CSRImage::kNoJob) g_ThreadWorker.WaitJob(job);
  TheGraphics().GetDevice()->Testing().FailNextCreate(hr::OutOfMemory, 1000);
  Frame(11000);
  for (int i = 0; i < 20; ++i) Frame(1000);
  TheGraphics().GetDevice()->Testing().FailNextCreate(hr::OutOfMemory, 0);
  EXPECT_TRUE(Roll()->Image(1).failed);
  EXPECT_TRUE(running_);
  EXPECT_EQ(Roll()->State(), 2u);
  ASSERT_EQ(ToldBoxes().size(), 1u);
  EXPECT_EQ(ToldBoxes()[0], Told(SetName(), u"メモリが足りません。"));
}

// The demo's roll rises out of black: its opening picture, shown whole at
// once, is black, so nothing but black shows at the start and while it fades
// out (the first strip is still below the screen); the first landscape shows
// once it has faded in. (The demo's pictures, small, with block text.)
TEST_F(StaffRoleTest, TheDemosRollRisesOutOfBlack) {
  const auto brightest = [](const g::Image& image, u32 width, u32 height) {
    u32 most = 0;
    for (u32 y = 0; y < height; ++y)
      for (u32 x = 0; x < width; ++x) {
        const u32 p = image.At(x, y);
        most = std::max({most, p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF});
      }
    return most;
  };
  lwfix::StaffRollDataOptions data = lwfix::DemoStaffRollOptions();
  data.pictureWidth = TestData().pictureWidth, data.pictureHeight = TestData().pictureHeight;
  data.fontText = false;
  ASSERT_TRUE(WriteData(data));
  SetPassed(1);
  StartRoll(0);
  EXPECT_EQ(brightest(Screen(), 1280, 720), 0u) << "at the start";
  Frame(2500);
  EXPECT_EQ(brightest(Screen(), 1280, 720), 0u) << "half way through the opening picture's fade";
  Frame(8500);
  EXPECT_GT(brightest(Screen(), data.pictureWidth, 60), 40u) << "the first landscape faded in";
}

// ---- looks ----

class StaffRoleGoldenTest : public StaffRoleTest {};

TEST_F(StaffRoleGoldenTest, RollZeroAtItsStartAfterThreeSecondsHalfWayAndMidFade) {
  SetPassed(1);
  StartRoll(0);
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(Screen(), "staffroll/roll0_0000.png", &report)) << report;
  Frame(3000);
  EXPECT_TRUE(g::MatchesGolden(Screen(), "staffroll/roll0_3000.png", &report)) << report;
  Frame(127000);
  EXPECT_EQ(Roll()->Elapsed(), 130000u);
  EXPECT_TRUE(g::MatchesGolden(Screen(), "staffroll/roll0_130000.png", &report)) << report;
  driver_.Click(10, 10);
  for (int i = 0; i < 10; ++i) Frame(100);
  EXPECT_EQ(Roll()->FadeElapsed(), 1000u);  // the click frame, the fade's start, ten of 100
  EXPECT_TRUE(g::MatchesGolden(Screen(), "staffroll/roll0_fade.png", &report)) << report;
}

TEST_F(StaffRoleGoldenTest, TiltedStripsAtAFixedTime) {
  SetPassed(1);
  StartRoll(0);
  Roll()->SetDrawMode(1);
  Frame(20000);
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(Screen(), "staffroll/tilted_20000.png", &report)) << report;
}

// The honeycomb on a fixed random source: cells appear every 500 ms, fade in
// over 200, stay 3000 and fade out over 200, at most 20 at a time.
TEST_F(StaffRoleGoldenTest, HoneycombCellsFollowTheirClockAndDraw) {
  static u32 calls = 0;
  calls = 0;
  CRaudomHoneycomb comb([]() -> int { return static_cast<int>(calls++ * 7); });
  CVTexture* texture = nullptr;
  ASSERT_EQ(TheGraphics().CreateVideoTexture(&texture, 64, 1, g::fmt::A8R8G8B8, false, u""), hr::Ok);
  ASSERT_EQ(texture->Fill(u8{250}, u8{200}, u8{90}, u8{255}), hr::Ok);
  std::vector<i32> positions;
  for (i32 row = 0; row < 6; ++row)
    for (i32 col = 0; col < 12; ++col) positions.insert(positions.end(), {col * 100 + (row % 2) * 50, row * 86 + 100});
  positions.insert(positions.end(), {-1, -1});
  const Rect source{0, 0, 48, 48};
  EXPECT_EQ(comb.Initialise(nullptr, &source, positions.data()), hr::InvalidArg);
  ASSERT_EQ(comb.Initialise(texture, &source, positions.data()), hr::Ok);
  EXPECT_EQ(comb.Cells().size(), 72u);
  comb.Update(499);
  EXPECT_EQ(comb.IdleCells().size(), 72u);
  comb.Update(1);  // the first spawn: rand 0 picks idle cell 0
  EXPECT_EQ(comb.Cells()[0].state, 1u);
  EXPECT_EQ(comb.IdleCells().size(), 71u);
  comb.Update(100);
  EXPECT_EQ(comb.Cells()[0].alpha, 128);  // 101 ms of 200 (the spawning update counted 1)
  comb.Update(100);
  EXPECT_EQ(comb.Cells()[0].state, 2u);
  for (int i = 0; i < 40; ++i) comb.Update(250);
  size_t active = comb.Cells().size() - comb.IdleCells().size();
  EXPECT_LE(active, 20u);
  EXPECT_GT(active, 0u);
  TheGraphics().BeginScene();
  const Rect screen{0, 0, 1280, 720};
  DrawRectSprite(&TheGraphics(), &screen, 0, 0, 1, 1, 0, 0x202040, 255, blendslot::Normal);
  EXPECT_EQ(comb.Draw(200), hr::Ok);
  TheGraphics().EndScene();
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(Screen(), "staffroll/honeycomb.png", &report)) << report;
  TheGraphics().ReleaseVideoTexture(texture);
}

}  // namespace staffrolltest
