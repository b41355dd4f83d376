// Return and restore points through a running adventure and its work save
// files: the script marks a return point (work file 124), changes its
// variables, permissions and pictures and returns; the scene is the
// snapshot's, the variables are today's, and the restarted adventure
// repairs at the point's label with the snapshot's objects. A return whose
// work file is missing or broken changes nothing and the script goes on;
// the roll-back to work file 125 restarts on that file's whole state and
// refuses an unreadable one before anything is touched.
#include "AdvRunRig.h"
#include "Common/SaveControl/LocalSaveUtility.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/TraceCapture.h"

namespace {

using namespace AdvPart;
using namespace advrun;

// The scenario: a background picture, then the return point at "ret". The first
// pass sets l0, withdraws permission 0, clears the pictures and returns; the
// pass after the return finds l0 set and marks g2.
constexpr const char* kScenario =
    "@A start\n"
    "op 99 i:0 i:2 i:0\n"
    "@A ret\n"
    "op SetReturnPoint s:\"ret\"\n"
    "op 32 v:g2 i:1\n"
    "op 105\n"
    "op 16 mode=1 v:l0 i:1 s:\"again\" i:0\n"
    "op 32 v:l0 i:1\n"
    "op SetPermission i:0 i:0\n"
    "op 99 i:0 i:0 i:0\n"
    "op 32 v:g1 i:1\n"
    "op ReturnToSnapshot\n"
    "op 32 v:g1 i:2\n"
    "op 14 s:\"idle\" i:0\n"
    "@A again\n"
    "op 32 v:g2 i:5\n"
    "@A idle\n"
    "op 105\n"
    "op 14 s:\"idle\" i:0\n";

class AdvSnapshot : public AdvRun {
 protected:
  void SetUp() override {
    AdvRun::SetUp();
    Script(kScenario);
  }
};

TEST_F(AdvSnapshot, TheReturnKeepsTheVariablesAndRestartsOnTheSnapshotsScene) {
  i32& l0 = State().Variables().GetValues()[0];
  i32& g1 = bench.Global(1);
  CTWork_Adventure* w = Start();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(FramesUntil(1, 1)) << "the first pass reaches the return";

  // What the return point wrote: the background picture, permission 0, l0 clear.
  CLocalSavePrivateData& file = ReadWorkFile(124);
  EXPECT_EQ(file.Variables().GetValues()[0], 0);
  EXPECT_EQ(plat::Utf16ToUtf8(file.SceneParams().GetLabel()), "ret");
  const std::vector<u8> snapshotObjects = StoredObjects(file);
  const std::vector<u8> snapshotSound = StoredSound(file);
  ASSERT_FALSE(snapshotObjects.empty());

  // The return: the thread is gone, the chain restarts.
  EXPECT_EQ(w->scenarioTask, nullptr);
  EXPECT_EQ(advCell_->MainProc(), &AdvStepRestart);
  Frames(2);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].code, ADV_END_RESTART);
  EXPECT_EQ(g1, 1) << "nothing after the return ran";
  EXPECT_EQ(l0, 1) << "the variables stay";
  EXPECT_TRUE(Record().GetPermission(0)) << "the snapshot's record";
  EXPECT_EQ(Record().restoreMode, 2);
  EXPECT_EQ(StoredObjects(State()), snapshotObjects) << "the snapshot's pictures";
  EXPECT_EQ(StoredSound(State()), snapshotSound);
  EXPECT_EQ(plat::Utf16ToUtf8(State().SceneParams().GetLabel()), "ret");

  // The restart repairs at "ret" and keeps the snapshot's pictures.
  End();
  lwtest::TraceCapture trace;
  w = Start();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(trace.Count(u"repair : file=0, name=\"ret\""), 1u);
  ASSERT_EQ(AdvObject::g_AdvObjectManager.Objects().size(), 1u) << "the picture is back";
  EXPECT_EQ(AdvObject::g_AdvObjectManager.Objects()[0]->GetImage(), AdvObject::kBankBackground * AdvObject::kImageBankUnit + 1);
  EXPECT_TRUE(FramesUntil(2, 5)) << "the second pass";
  EXPECT_EQ(l0, 1);
  EXPECT_EQ(Reports().size(), 1u);
}

// A work file 124 that is not there or does not read: the return says so
// and the script goes on with everything as it was.
TEST_F(AdvSnapshot, AReturnWithoutAReadableWorkFileChangesNothing) {
  struct Case {
    const char* name;
    bool remove;
  };
  for (const Case& c : {Case{"missing", true}, Case{"broken", false}}) {
    SCOPED_TRACE(c.name);
    State().Variables().GetValues()[0] = 0;
    bench.Global(1) = bench.Global(2) = 0;
    ASSERT_EQ(State().SceneParams().SetLabel(u"start"), hr::Ok);
    Record().restoreMode = 3;
    CTWork_Adventure* w = Start();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(FramesUntil(2, 1));  // the return point is written; the return comes in the next frame
    const std::string path = plat::Utf16ToUtf8(LocalSavePath(124));
    if (c.remove) {
      ASSERT_EQ(std::remove(path.c_str()), 0);
    } else {
      const std::vector<u8> junk(64, 0x5A);
      ASSERT_TRUE(lwfix::WriteFileBytes(path, junk.data(), junk.size()));
    }
    lwtest::TraceCapture trace;
    Frames(3);
    EXPECT_TRUE(trace.Has(u"work file 124 cannot be read"));
    EXPECT_EQ(bench.Global(1), 2) << "the script went on past the return";
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(advCell_->MainProc(), &AdvStepMain);
    EXPECT_NE(w->scenarioTask, nullptr);
    EXPECT_FALSE(w->saveData.GetPermission(0)) << "the record was not taken from the snapshot";
    EXPECT_EQ(State().Variables().GetValues()[0], 1);
    End();
    AdvObject::g_AdvObjectManager.DeleteAllObjects();
  }
}

// The roll-back to work file 125 takes the whole state of the file, the
// variables too, and restarts in the repair mode the file was written with;
// an unreadable file is refused before the adventure is touched.
TEST_F(AdvSnapshot, TheRollBackTakesWorkFile125Whole) {
  // As a running adventure writes it: restore mode 0, written as 2.
  State().Variables().GetValues()[0] = 7;
  ASSERT_EQ(State().SceneParams().SetLabel(u"ret"), hr::Ok);
  Record().restoreMode = 0;
  ASSERT_EQ(WriteSnapshotFile125(), hr::Ok);
  Record().restoreMode = 3;
  State().Variables().GetValues()[0] = 0;
  ASSERT_EQ(State().SceneParams().SetLabel(u"start"), hr::Ok);
  CTWork_Adventure* w = Start();
  ASSERT_NE(w, nullptr);

  const std::string path = plat::Utf16ToUtf8(LocalSavePath(125));
  std::vector<u8> kept;
  ASSERT_TRUE(lwfix::ReadFileBytes(path, &kept));
  ASSERT_TRUE(lwfix::WriteFileBytes(path, kept.data(), kept.size() / 2));
  EXPECT_LT(w->RollBackToSnapshot125(), 0);
  EXPECT_NE(w->scenarioTask, nullptr) << "refused before anything changed";
  EXPECT_EQ(advCell_->MainProc(), &AdvStepMain);
  EXPECT_EQ(State().Variables().GetValues()[0], 0);

  ASSERT_TRUE(lwfix::WriteFileBytes(path, kept.data(), kept.size()));
  ASSERT_EQ(w->RollBackToSnapshot125(), hr::Ok);
  EXPECT_EQ(w->scenarioTask, nullptr);
  EXPECT_EQ(advCell_->MainProc(), &AdvStepRestart);
  EXPECT_EQ(State().Variables().GetValues()[0], 7) << "the file's variables";
  EXPECT_EQ(Record().restoreMode, 2);
  Frames(2);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].code, ADV_END_RESTART);
  End();
  lwtest::TraceCapture trace;
  ASSERT_NE(Start(), nullptr);
  EXPECT_EQ(trace.Count(u"repair : file=0, name=\"ret\""), 1u);
}

// The return with the game's sound on the frame-clocked sink: music 1 plays
// when the return point is marked; the scene then stops it, starts music 2
// and a looping effect, and returns. The restarted adventure plays the
// snapshot's sound objects, music 1 alone, as heard through the sink.
constexpr const char* kHeardScenario =
    "@A start\n"
    "op 86 i:1 i:0 i:256\n"
    "@A ret\n"
    "op SetReturnPoint s:\"ret\"\n"
    "op 16 mode=1 v:l0 i:1 s:\"again\" i:0\n"
    "op 32 v:l0 i:1\n"
    "op 88 i:1 i:0\n"
    "op 86 i:2 i:0 i:256\n"
    "op 91 i:1 i:0 i:256 i:1\n"
    "op 32 v:g1 i:1\n"
    "op ClickWait i:0\n"
    "op ReturnToSnapshot\n"
    "op 14 s:\"idle\" i:0\n"
    "@A again\n"
    "op 32 v:g2 i:5\n"
    "@A idle\n"
    "op 105\n"
    "op 14 s:\"idle\" i:0\n";

ScenarioFrameInput gAdvSnapshotInput;
void AdvSnapshotFeedInput(ScenarioFrameInput* out) { *out = gAdvSnapshotInput; }

class AdvSnapshotHeard : public AdvRun {
 protected:
  AdvSnapshotHeard() { withSound_ = true; }
  void SetUp() override {
    AdvRun::SetUp();
    gAdvSnapshotInput = {};
    SetScenarioFrameInputSource(&AdvSnapshotFeedInput);
    Script(kHeardScenario);
  }
  void TearDown() override {
    SetScenarioFrameInputSource(nullptr);
    AdvRun::TearDown();
  }
  // The sound objects by name, with whether each plays.
  static std::vector<std::string> Playing() {
    std::vector<std::string> out;
    for (AdvSound::CSndObject* o : g_SndManager.Objects())
      out.push_back(plat::Utf16ToUtf8(o->GetName()) + (o->IsPlaying() ? " play" : ""));
    return out;
  }
  // What the sink played over `n` frames.
  std::vector<i16> Heard(int n) {
    dev_->Sink().TakeRecording();
    Frames(n);
    return dev_->Sink().TakeRecording();
  }
};

TEST_F(AdvSnapshotHeard, AfterTheReturnTheSoundObjectsAreTheSnapshots) {
  using sndtest::kBgmHz;
  using sndtest::kSeHz;
  using sndtest::ToneLevel;
  using Listed = std::vector<std::string>;
  CTWork_Adventure* w = Start();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(FramesUntil(1, 1)) << "the scene changed its sound and waits for the click";
  EXPECT_EQ(Playing(), (Listed{"BGM-0", "BGM-1 play", "SE-0 play"})) << "music 1 stopped";
  std::vector<i16> heard = Heard(5);
  EXPECT_LT(ToneLevel(heard, kBgmHz[0]), 100);
  EXPECT_GT(ToneLevel(heard, kBgmHz[1]), 1000);
  EXPECT_GT(ToneLevel(heard, kSeHz), 1000);
  const std::vector<u8> snapshotSound = StoredSound(ReadWorkFile(124));

  gAdvSnapshotInput.pressed = skipinput::Decide;
  Frame();
  gAdvSnapshotInput = {};
  for (int i = 0; i < 10 && Reports().empty(); ++i) Frame();
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].code, ADV_END_RESTART);
  EXPECT_EQ(StoredSound(State()), snapshotSound) << "the state holds the snapshot's sound";

  End();
  w = Start();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Playing(), (Listed{"BGM-0 play"})) << "the snapshot's sound objects";
  heard = Heard(5);
  EXPECT_GT(ToneLevel(heard, kBgmHz[0]), 1000);
  EXPECT_LT(ToneLevel(heard, kBgmHz[1]), 100);
  EXPECT_LT(ToneLevel(heard, kSeHz), 100);
  EXPECT_TRUE(FramesUntil(2, 5)) << "the second pass";
  EXPECT_EQ(Playing(), (Listed{"BGM-0 play"})) << "the script did not start music 1 again";
  EXPECT_FALSE(FatalErrorOccurred());
}

}  // namespace
