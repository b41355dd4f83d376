// A save made while a text, a choice or the window's motion wait waits,
// loaded into a fresh adventure that starts as the adventure part starts
// it (the button row, the windows, the saved page, the fade-in): the thread
// dispatches the waiting command again, and it waits again as it did, on
// the screen it was saved on.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "AdvRunRig.h"
#include "Common/AdvObject/BgAnimationObject.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/SaveControl/SystemInfGuard.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/TextControl/TextTestUtil.h"
#include "Common/WindowControl/AdvWindowSkinData.h"
#include "Common/WindowControl/Dest.h"
#include "Common/WindowControl/SystemTray.h"
#include "Game/AdvPart/ScriptHandlers/APS_Text.h"
#include "Lib/app/FrameTimer.h"
#include "platform/base/Format.h"
#include "Lib/user/BitSwitch.h"
#include "lwfixture/lib/choice/ChoiceFixture.h"
#include "lwfixture/lib/skin/SkinFixture.h"
#include "lwfixture/lib/tray/TrayFixture.h"

namespace {

using namespace AdvPart;
using namespace advrun;

ScenarioFrameInput gAdvWaitLoadInput;
void AdvWaitLoadFeedInput(ScenarioFrameInput* out) { *out = gAdvWaitLoadInput; }

class AdvWaitLoad : public AdvRun {
 protected:
  void SetUp() override {
    AdvRun::SetUp();
    ASSERT_TRUE(lwfix::WriteTrayData(data_.Path()));
    ASSERT_TRUE(lwfix::WriteSkinData(data_.Path(), false));
    ASSERT_TRUE(lwfix::WriteChoiceData(data_.Path()));
    u32 id = 0;
    ASSERT_EQ(AdvWindow::StartSkinDatabaseLoad(&id), hr::Ok);
    g_ThreadWorker.WaitJob(id);
    g_SystemInf.SetTextSpeed(20);
    g_SystemInf.SetWindowMotion(true);
    SetCurrentLocalScenarioVariables(&State().Variables());
    gAdvWaitLoadInput = {};
    SetScenarioFrameInputSource(&AdvWaitLoadFeedInput);
    // Frames of 16 ms: the text's reveal, the fade-in and the window's
    // motion run on the frame time, and stand still in frames of none.
    g_FrameTimer.SetElapsed(16);
  }
  void TearDown() override {
    g_FrameTimer.SetElapsed(0);
    SetScenarioFrameInputSource(nullptr);
    ResetAutoSkipModes();
    SetSkipFlag(false);
    controller.ReleaseAll();
    ReleaseSystemTrayImages();
    AdvWindow::ReleaseSkinDatabase();
    AdvRun::TearDown();
  }
  // The script "run" with `body` between g1 = 1 and g1 = 2.
  void Scene(const std::string& body) {
    Script("@A start\nop 32 v:g1 i:1\n" + body + "\nop 32 v:g1 i:2\n@A idle\nop 105\nop 14 s:\"idle\" i:0\n");
  }
  // The adventure as the part starts it, through its whole opening into the script.
  CTWork_Adventure* StartWhole() {
    EXPECT_EQ(AdvPart::CreateAdventureTask(&advCell_, creator_, 100, nullptr, nullptr, 900), hr::Ok);
    CTWork_Adventure* w = nullptr;
    if (!advCell_ || Failed(TaskGetWorkAs(advCell_, &w))) return nullptr;
    for (int i = 0; i < 100 && advCell_ && advCell_->MainProc() != &AdvPart::AdvStepMain && !FatalErrorOccurred();
         ++i) {
      Frame();
      std::this_thread::yield();
    }
    EXPECT_EQ(advCell_->MainProc(), &AdvPart::AdvStepMain);
    return w;
  }
  static bool ClickWaiting(const CTWork_Adventure* w) { return w->clickWait && w->textPhase == 4; }
  bool FramesUntilClickWait(const CTWork_Adventure* w, int limit = 200) {
    for (int i = 0; i < limit && !ClickWaiting(w) && !FatalErrorOccurred(); ++i) Frame();
    return ClickWaiting(w);
  }
  static CTWork_Dest* Window(const CTWork_Adventure* w) {
    return IsTaskActive(w->choiceTask) ? static_cast<CTWork_Dest*>(w->choiceTask->Work()) : nullptr;
  }
  bool FramesUntilChoiceReady(const CTWork_Adventure* w, int limit = 200) {
    for (int i = 0; i < limit && !FatalErrorOccurred(); ++i) {
      if (CTWork_Dest* d = Window(w)) {
        if (d->State() == 10) return true;
        if (d->State() == 2) g_ThreadWorker.WaitJob(d->JobId());
      }
      Frame();
    }
    return false;
  }
  static plat::gfx::Image Screen() { return plat::gfx::ReadBackBuffer(TheGraphics().GetDevice()); }
  using Ready = std::function<bool(const CTWork_Adventure*)>;
  // The scene with `body` started whole until `ready` (where `whileWaiting`
  // looks at it); three frames on, the screen is kept and the state saved
  // while the command waits. The save is loaded into a fresh adventure,
  // which comes to `ready` again and, three frames on, shows the golden,
  // the same as the saved screen.
  void WaitsAgainOnTheSameScreen(const std::string& body, Ready ready, const char* golden, CTWork_Adventure** loaded,
                                 const std::function<void()>& whileWaiting = {}) {
    Scene(body);
    CTWork_Adventure* w = StartWhole();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(ready(w));
    ASSERT_EQ(bench.Global(1), 1);
    if (whileWaiting) {
      ASSERT_NO_FATAL_FAILURE(whileWaiting());
    }
    Frames(3);
    const plat::gfx::Image saved = Screen();

    SaveEndAndLoad();
    bench.Global(1) = 0;
    *loaded = w = StartWhole();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(ready(w)) << "the command waits again";
    EXPECT_EQ(bench.Global(1), 0) << "the thread goes on from the waiting command, not before it";
    Frames(3);
    const plat::gfx::Image again = Screen();
    std::string report;
    EXPECT_TRUE(plat::gfx::MatchesGolden(again, golden, &report)) << report;
    EXPECT_TRUE(again == saved) << "the loaded screen is the saved one";
  }
  void Press(u32 bits) {
    gAdvWaitLoadInput.pressed = bits;
    Frame();
    gAdvWaitLoadInput = {};
  }

  texttest::FakeFonts fonts_;
  lwtest::SystemInfGuard settings_;
};

TEST_F(AdvWaitLoad, ATextLandsOnceAndWaitsAgain) {
  CTWork_Adventure* w = nullptr;
  const auto waiting = [this](const CTWork_Adventure* a) { return FramesUntilClickWait(a); };
  const auto onePage = [] { ASSERT_EQ(GetCurrentTextInfoPack()->text.LineCount(), 1u); };
  ASSERT_NO_FATAL_FAILURE(WaitsAgainOnTheSameScreen("text number=5 \"ただいま、灯台の町へ。\"", waiting,
                                                    "adv/wait_load_text.png", &w, onePage));
  EXPECT_EQ(GetCurrentTextInfoPack()->text.LineCount(), 1u) << "the text is on the page once";
  EXPECT_TRUE(TextPageHasMessage(GetCurrentTextInfoPack()));
  EXPECT_FALSE(GetReadTextFlags().IsSet(u"run", 5));
  Frames(17);
  EXPECT_EQ(bench.Global(1), 0) << "until the player clicks";
  Press(skipinput::LeftClick);
  EXPECT_TRUE(FramesUntil(1, 2));
  EXPECT_TRUE(GetReadTextFlags().IsSet(u"run", 5));
  EXPECT_FALSE(FatalErrorOccurred());
}

TEST_F(AdvWaitLoad, TheChoiceWindowOpensAgain) {
  CTWork_Adventure* w = nullptr;
  const auto open = [this](const CTWork_Adventure* a) { return FramesUntilChoiceReady(a); };
  ASSERT_NO_FATAL_FAILURE(
      WaitsAgainOnTheSameScreen("op Choice value=2 s:\"灯台へ\" s:\"港へ\"", open, "adv/wait_load_choice.png", &w));
  EXPECT_EQ(Window(w)->Count(), 2u);
  i32* rv = FindScenarioVariable(u"rv");
  ASSERT_NE(rv, nullptr);
  *rv = 0;
  // The second bar decided, as its item tells the window (the inputs
  // themselves are the choice commands' tests).
  CTWork_Dest* d = Window(w);
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(DestIsDecided(w->choiceTask));
  GsUIF::ItemNotice decided;
  decided.code = GsUIF::notice::Decided;
  decided.item = d->EntryAt(1).item;
  d->RootEvent(d->RootItem(), GsUIF::kMsgNotice, &decided);
  EXPECT_TRUE(DestIsDecided(w->choiceTask));
  EXPECT_TRUE(FramesUntil(1, 2));
  EXPECT_EQ(*rv, 2);
  EXPECT_FALSE(FatalErrorOccurred());
}

TEST_F(AdvWaitLoad, TheWindowMotionWaitEndsAfterTheLoad) {
  Scene("op 64 i:0 i:1 i:1\nop 65 i:0 i:0");
  CTWork_Adventure* w = StartWhole();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(FramesUntil(1, 1));
  Frame();
  ASSERT_TRUE(w->IsWindowMotionRunning());
  ASSERT_EQ(bench.Global(1), 1) << "waiting for the motion";

  SaveEndAndLoad();
  bench.Global(1) = 0;
  w = StartWhole();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(FramesUntil(1, 2)) << "the wait ends without input";
  EXPECT_FALSE(w->IsWindowMotionRunning());
  EXPECT_FALSE(FatalErrorOccurred());
}


// Holds the background worker: a job that runs until it is opened, so that
// the jobs queued after it wait in the queue. The worker's stop cancels it,
// which opens it too. Its time limit only turns a wait of the main thread on
// a held job into a failure instead of a hang.
class WorkerHold {
 public:
  ~WorkerHold() { Open(); }
  bool Close() {
    auto job = std::make_unique<HoldJob>(state_);
    if (g_ThreadWorker.AddJob(&id_, job.get(), 0) != twr::kOk) return false;
    job.release();  // the worker's now
    held_ = true;
    return true;
  }
  // Lets the queue go on; whether the hold lasted until now.
  bool Open() {
    if (!held_) return false;
    held_ = false;
    g_ThreadWorker.CancelJob(id_);
    return !state_->lapsed.load();
  }

 private:
  static constexpr u32 kLimitMs = 30000;
  struct State {
    plat::ManualResetEvent open;
    std::atomic<bool> lapsed{false};
  };
  class HoldJob : public IThreadJob {
   public:
    explicit HoldJob(std::shared_ptr<State> state) : state_(std::move(state)) {}
    u32 Run(IThreadJobHandlerInterface*) override {
      if (!state_->open.Wait(kLimitMs)) state_->lapsed = true;
      return kJobSucceeded;
    }
    void Cancel() override { state_->open.Set(); }

   private:
    std::shared_ptr<State> state_;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
  u32 id_ = 0;
  bool held_ = false;
};

// The waiting commands of the scene's pictures, each stored while it waits
// and loaded into a fresh adventure: the thread dispatches the command
// again. A transition or fade is not part of the game state, so a command
// that starts one starts it again, and a transition wait whose transition
// was started by the command before it finds none and goes on; a
// background animation is part of the state and is waited for again.
struct EffectRow {
  const char* name;
  const char* body;
  CTaskInfo* CTWork_Adventure::*effect;  // running when the state is stored (null: none)
  bool startedAgain;                     // the same effect runs again after the load
  u32 pressed;                           // the input that ends the wait (0: it ends by itself)
  int endsWithin;                        // frames after the load (and the input)
  bool holdLoads;                        // the picture loads wait until the state is stored
};

class AdvEffectWaitLoad : public AdvWaitLoad, public ::testing::WithParamInterface<EffectRow> {
 protected:
  void SetUp() override {
    AdvWaitLoad::SetUp();
    ASSERT_TRUE(data_.WriteFile(u"bu0000.wag", lwfix::BuildWag(advtest::CentredSet({{300, 500}, {200, 400}}, 11))));
    for (u32 i = 1; i <= 3; ++i) {
      lwfix::JpegParams p;
      p.width = 32, p.height = 16, p.seed = i;
      char16_t name[64];
      plat::Format(name, 64, u"ef\\lp%03u.jpg", i);
      ASSERT_TRUE(data_.WriteFile(name, lwfix::MakeTestJpeg(p)));
    }
    g_SystemInf.SetTransitionFlags(1);
    g_SystemInf.SetEffectOption(2, true);
  }
  void Frames(int n) {
    for (int i = 0; i < n && !FatalErrorOccurred(); ++i) {
      Frame();
      std::this_thread::yield();
    }
  }
};

// Waits (at most 30 s) until the worker has run every job queued so far.
// The frames run on the fake clock as fast as the machine draws them, and
// the worker on a thread of its own: counting frames while a load is on the
// worker counts how busy the machine is, not the game's frames.
bool WorkerRanItsQueue() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + std::chrono::seconds(30);
  std::vector<WorkerJobInfo> jobs(64);
  while (Clock::now() < until) {
    if (g_ThreadWorker.IsSuspended()) return true;  // nothing runs until the game resumes it
    u32 n = static_cast<u32>(jobs.size());
    if (g_ThreadWorker.ListJobs(jobs.data(), &n) != twr::kOk) return true;
    bool open = false;
    for (u32 i = 0; i < n; ++i) open = open || jobs[i].state != CThreadJobHandlerInterface::kFinished;
    if (!open && !g_ThreadWorker.IsBusy()) return true;
    std::this_thread::yield();
  }
  return false;
}

TEST_P(AdvEffectWaitLoad, TheCommandIsDispatchedAgainAndItsWaitEnds) {
  const EffectRow& row = GetParam();
  Scene(row.body);
  WorkerHold hold;
  CTWork_Adventure* w = StartWhole();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(FramesUntil(1, 1));
  if (row.holdLoads) {
    // Frames of a few pixels could all load before the state is stored
    // while the wait still runs. The body's click wait comes first: from
    // there the loads are held, and they wait in the queue until then.
    Frames(2);
    ASSERT_TRUE(hold.Close());
    Press(skipinput::Decide);
    Frames(1);
    ASSERT_TRUE(IsAnimationObjectLoading(&AdvObject::g_AdvObjectManager, 5)) << "its frames are held";
  }
  for (int i = 0; i < 100000 && row.effect && !IsTaskActive(w->*row.effect) && bench.Global(1) == 1; ++i) Frames(1);
  Frames(3);
  ASSERT_EQ(bench.Global(1), 1) << "waiting";
  if (row.effect) {
    ASSERT_TRUE(IsTaskActive(w->*row.effect));
  }

  SaveEndAndLoad([&] {
    if (row.holdLoads) {
      EXPECT_TRUE(hold.Open()) << "the loads were held until the state was stored";
    }
  });
  bench.Global(1) = 0;
  w = StartWhole();
  ASSERT_NE(w, nullptr);
  bool again = false;
  if (row.pressed) {
    Frames(30);
    EXPECT_EQ(bench.Global(1), 0) << "waiting again";
    gAdvWaitLoadInput.pressed = row.pressed;
    Frame();
    gAdvWaitLoadInput = {};
  }
  int frames = 0;
  for (; frames <= row.endsWithin && bench.Global(1) != 2 && !FatalErrorOccurred(); ++frames) {
    again = again || (row.effect && IsTaskActive(w->*row.effect));
    ASSERT_TRUE(WorkerRanItsQueue()) << "the worker's jobs end";
    Frames(1);
  }
  EXPECT_EQ(again, row.startedAgain);
  EXPECT_EQ(bench.Global(1), 2) << "the wait ends";
  EXPECT_LE(frames, row.endsWithin);
  if (row.startedAgain) {
    EXPECT_GE(frames, 30) << "the effect runs its whole time again";
  }
  EXPECT_FALSE(FatalErrorOccurred());
}

INSTANTIATE_TEST_SUITE_P(
    Waits, AdvEffectWaitLoad,
    ::testing::Values(
        EffectRow{"TransitionWait", "op 99 i:0 i:1 i:0\nop 132 i:0 i:0 i:0 i:0 i:1000\nop 133",
                  &CTWork_Adventure::transitionTask, false, 0, 3, false},
        // 1000 ms: 63 frames of 16 ms.
        EffectRow{"FadeOut", "op 134 i:1000 i:0", &CTWork_Adventure::fadeTask, true, 0, 70, false},
        // The click wait first: the test holds the picture loads from there.
        EffectRow{"AnimationLoad", "op ClickWait i:0\nop 163 i:5 i:0 i:7 s:\"lp\" i:1 i:3 i:100 i:0", nullptr, false, 0,
                  2000, true},
        // A looping animation: only a click ends its skippable wait.
        EffectRow{"AnimationWait", "op 164 i:8 i:0 i:0 s:\"lp\" i:1 i:3 i:50 i:1\nop 165 i:8 i:1", nullptr, false,
                  skipinput::LeftClick, 3, false},
        EffectRow{"BustupCrossFade", "op 99 i:0 i:1 i:0\nop 160 value=1 i:1000 i:1 i:1 i:1 i:0 i:640 i:720",
                  &CTWork_Adventure::transitionTask, true, 0, 2000, false}),
    [](const ::testing::TestParamInfo<EffectRow>& info) { return std::string(info.param.name); });

}  // namespace
