// The boxes the game shows over a running scene, each answered by Enter,
// Escape and a click, the key held on a while after the box has gone as a
// player's is: nothing behind the box moves. The frame archive's box (a
// picture of the close-up cut in half, the archive packed whole) stands over
// a playing animation and a skippable wait for three seconds: the wait runs
// down by the frame's time in every frame, neither cut by the key nor by the
// box's time, and the animation goes on to its good frames. The scene's
// question and its notice, answered, leave the page after them waiting for
// its click.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "Common/AdvObject/BgAnimationObject.h"
#include "Common/AdvObject/Module/PictAnimModule.h"
#include "Common/AdvObject/Object.h"
#include "Common/SaveControl/LocalSaveData.h"
#include "Common/ScenarioControl/ScenarioStdCommands.h"
#include "Common/ScenarioControl/ScenarioThread.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/WindowControl/MessageDialog.h"
#include "e2e/GameRun.h"
#include "e2e/SaveScripts.h"
#include "e2e/Scripts.h"
#include "lwfixture/lib/ArcWriter.h"
#include "platform/base/Text.h"
#include "platform/posix/Clock.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/MessageBox.h"
#include "platform/window/HeadlessWindow.h"

namespace e2e {
namespace boxes {

// The close-up of the demo (six frames of 100 ms, the third one broken),
// started at once so that it loads its frames as it plays, and a wait that
// runs while it plays.
constexpr const char *kScene = R"(@A _begin
op SetSaveTitle s:"箱"
op WindowShow
text number=1 "一頁目です。"
op AnimationStart i:200 i:3 i:0x200 s:"lantern" i:1 i:6 i:100 i:0
op WaitTime i:1500 i:1
text number=2 "二頁目です。"
op QueryDialog s:"灯籠を買いますか？" s:"はい" s:"いいえ"
text number=3 "三頁目です。"
op MessageDialog s:"お知らせです。"
text number=4 "四頁目です。"
op EndAdventure
)";

constexpr u32 kBoxUpMs = 3000;
// Frames a key that answered stays down, longer than a key takes to repeat.
constexpr u32 kHeldFrames = 40;

enum class Answer { Enter, Escape, Click };

u32 PageNumber() {
  const CAdvTextInfoPack *pack = GetCurrentTextInfoPack();
  return pack ? pack->textNumber : 0;
}

bool WaitsAtPage(u32 page) { return AtPageEnd() && PageNumber() == page; }

plat::InjectedKeyboard &Keyboard() {
  return dynamic_cast<plat::HeadlessWindow *>(GetMainWindow())->Keyboard();
}

CQelWork_TimeWait *WaitIn(const CScenarioThread *thread) {
  if (auto *w = dynamic_cast<CQelWork_TimeWait *>(thread->GetWork()))
    return w;
  for (const CScenarioThread *child : thread->Children())
    if (CQelWork_TimeWait *w = WaitIn(child))
      return w;
  return nullptr;
}

// The scene's timed wait, while one runs.
CQelWork_TimeWait *TimedWait() {
  auto *scenario = FindWorkOf<CTWork_Scenario>();
  return scenario ? WaitIn(scenario->Root()) : nullptr;
}

AdvObject::CModule_Animation_PictAnim *CloseUp() {
  auto *o = FindWorkOf<AdvObject::CObject>([](AdvObject::CObject *x) { return x->GetId() == 200; });
  return o ? dynamic_cast<AdvObject::CModule_Animation_PictAnim *>(o->FindModule(AdvObject::kAnimationSlot))
           : nullptr;
}

struct Sample {
  u32 frame;
  bool waiting;
  u32 remaining;
  i32 picture;  // the close-up's frame index, -1 without it
};

// What is seen while a box is answered and after, shared by the steps.
struct Watch {
  Answer answer;
  u32 key = 0;  // the answering key, 0 for a click
  u32 boxFrame = 0;
  bool boxUp = false;
  std::vector<Sample> samples;
};

// Page 2 reached after the box: the wait ran down by the frame's time in
// every frame, the box's three seconds and the key that answered it taking
// none of it, and the close-up showed its good frames after the box.
void CheckTheWait(const Watch &w) {
  const u32 frameMs = g_SystemInf.GetFrameInterval();
  std::set<i32> after;
  for (size_t i = 1; i < w.samples.size(); ++i) {
    const Sample &a = w.samples[i - 1], &b = w.samples[i];
    if (b.frame > w.boxFrame)
      after.insert(b.picture);
    if (!a.waiting)
      continue;
    const u32 drop = b.waiting ? a.remaining - b.remaining : a.remaining;
    if (drop > frameMs)
      FailRun("frame " + std::to_string(b.frame) + " took " + std::to_string(drop) + " ms off the wait (" +
              std::to_string(a.remaining) + " ms left, box in frame " + std::to_string(w.boxFrame) +
              "): a frame is " + std::to_string(frameMs) + " ms");
  }
  for (i32 picture : {3, 4, 5})
    if (!after.count(picture))
      FailRun("the close-up did not show its frame " + std::to_string(picture + 1) + " after the box");
}

// Frames in which the page after an answered question or notice must wait
// for its click, the answering key held on and then let go.
Step StillAt(u32 page, Watch &w, u32 frames) {
  auto start = std::make_shared<u32>(0);
  return {"page " + std::to_string(page) + " still waiting", [page, &w, frames, start] {
            if (!*start)
              *start = Frame();
            if (!WaitsAtPage(page))
              FailRun("page " + std::to_string(page) + " was read past (now page " + std::to_string(PageNumber()) +
                      ")");
            if (w.key && Frame() - *start == kHeldFrames)
              HoldKey(w.key, false);
            return Frame() - *start >= frames;
          },
          {}};
}

std::vector<Step> Script(Watch &w) {
  std::vector<Step> s = IntoTheScene(false);
  s.push_back({"the first page", [] { return WaitsAtPage(1); },
               [&w] {
                 plat::ui::HeadlessHost *host = Host();
                 host->SetStepObserver([&w](plat::ui::Dialog &d) {
                   if (w.boxUp || d.ResourceId() != plat::ui::kMessageBoxTemplateId)
                     return;
                   w.boxUp = true;
                   w.boxFrame = Frame();
                   if (w.key)
                     Keyboard().SetDown(w.key, true);
                   dynamic_cast<plat::FakeClock &>(plat::GetClock()).Advance(kBoxUpMs);
                 });
                 if (w.answer == Answer::Click)
                   host->Answer(plat::ui::box::IdOk);
                 else
                   host->Key(w.key);
                 OnFrameEnd([&w] {
                   const CQelWork_TimeWait *t = TimedWait();
                   const AdvObject::CModule_Animation_PictAnim *m = CloseUp();
                   w.samples.push_back(
                       {Frame(), t != nullptr, t ? t->remaining : 0, m ? static_cast<i32>(m->Params().current) : -1});
                 });
                 Click(640, 360);
               }});
  s.push_back({"the frame archive's box answered", [] { return Host()->Boxes().size() == 1; }, {}});
  s.push_back(WaitFrames(kHeldFrames, [&w] {
    if (w.key)
      HoldKey(w.key, false);
  }));
  s.push_back({"the second page after the wait", [] { return WaitsAtPage(2); },
               [&w] {
                 OnFrameEnd({});
                 Host()->SetStepObserver({});
                 if (!Host()->Boxes()[0].text.starts_with(u"アニメーション画像ファイルを読み込めませんでした。"))
                   FailRun("another box came: " + plat::Utf16ToUtf8(Host()->Boxes()[0].text));
                 CheckTheWait(w);
                 Click(640, 360);
               }});
  // The question: Escape does not answer it (it cannot be cancelled) and
  // moves nothing behind it either.
  s.push_back({"the question", [] { return Question() != nullptr; },
               [&w] {
                 if (w.answer == Answer::Click)
                   ClickCentre(Question()->Button(0).item->ScreenRect());
                 else
                   HoldKey(w.key, true);
               }});
  if (w.answer == Answer::Escape) {
    s.push_back(WaitFrames(kHeldFrames, [] {
      if (!Question() || PageNumber() >= 3)
        FailRun("Escape answered the question or moved the scene behind it");
      HoldKey(plat::vk::kEscape, false);
    }));
    s.push_back(WaitFrames(2, [] { ClickCentre(Question()->Button(0).item->ScreenRect()); }));
  }
  s.push_back({"the third page after the question", [] { return WaitsAtPage(3); }, {}});
  s.push_back(StillAt(3, w, w.answer == Answer::Escape ? 20 : kHeldFrames + 20));
  s.push_back({"the page read on", [] { return true; }, [] { Click(640, 360); }});
  s.push_back({"the notice",
               [] { return FindWorkOf<CTWork_MessageDialog>([](CTWork_MessageDialog *d) { return d->State() == 4; }); },
               [&w] {
                 if (w.answer == Answer::Click)
                   Click(640, 360);
                 else
                   HoldKey(w.key, true);
               }});
  s.push_back({"the fourth page after the notice", [] { return WaitsAtPage(4); }, {}});
  s.push_back(StillAt(4, w, kHeldFrames + 20));
  s.push_back(WaitFrames(2, &SendTerminate));
  return s;
}

class BoxesOverAScene : public ::testing::TestWithParam<Answer> {};

TEST_P(BoxesOverAScene, TheAnswerMovesNothingBehindTheBoxAndTheBoxTakesNoTimeFromIt) {
  Install install;
  std::string error;
  ASSERT_TRUE(install.UseScene(kScene, &error)) << error;
  const std::u16string arc = install.Data() + u"/ef.arc";
  ASSERT_TRUE(lwfix::BreakArchiveEntry(arc, u"lantern003.jpg", lwfix::ArcEntryBreak::Cut, &error)) << error;
  Watch w;
  w.answer = GetParam();
  w.key = w.answer == Answer::Enter ? plat::vk::kReturn : w.answer == Answer::Escape ? plat::vk::kEscape : 0;
  const Outcome o = install.Play(Script(w), kFrames);
  EXPECT_EQ(o.failure, "") << o.TraceTail();
  EXPECT_EQ(o.Count(u"box : アニメーション画像ファイルを読み込めませんでした。"), 1u) << o.TraceTail();
}

INSTANTIATE_TEST_SUITE_P(Answers, BoxesOverAScene, ::testing::Values(Answer::Enter, Answer::Escape, Answer::Click),
                         [](const ::testing::TestParamInfo<Answer> &i) {
                           return i.param == Answer::Enter ? "Enter" : i.param == Answer::Escape ? "Escape" : "Click";
                         });

} // namespace boxes
} // namespace e2e
