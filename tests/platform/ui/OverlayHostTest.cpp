#include "platform/ui/OverlayHost.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/CaughtFailure.h"
#include "platform/base/Keyboard.h"
#include "platform/ui/BoxOverDialog.h"
#include "platform/ui/FakeSurface.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Screen.h"

namespace {

using namespace plat::ui;

using lwtest::FakeSurface;

Point Centre(const Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

TEST(OverlayHost, AClickOnAButtonAnswersTheBoxOverTheFrozenFrame) {
  FakeSurface s;
  OverlayHost host(&s);
  bool clicked = false;
  host.SetStepObserver([&](Dialog& d) {
    if (clicked) return;
    clicked = true;
    s.Click(host.ClientToSurface(d, Centre(d.Item(box::IdYes).Bounds())));
  });
  EXPECT_EQ(RunMessageBox(host, nullptr, u"続けますか？", u"ランタンウェイク", box::YesNo | box::DefButton2), box::IdYes);
  ASSERT_GT(s.presents, 0);
  EXPECT_EQ(s.last.At(5, 5), 0xFF336699u);  // the frozen frame around the box
}

// What a modal loop meets that it cannot go on from (its painting running
// out of memory, its procedure failing) does not leave it: the dialog goes,
// unanswered, and the program hears of the failure with its code.
TEST(OverlayHost, AFailureInAModalLoopClosesItsDialogUnanswered) {
  struct FailingSurface : FakeSurface {
    void Present(const plat::gfx::Image& f) override {
      if (failPainting) throw std::bad_alloc();
      FakeSurface::Present(f);
    }
    bool failPainting = false;
  };
  static std::vector<std::pair<std::string, HRESULT>> caught;
  plat::SetFailureSink([](const char* file, u32, HRESULT code, const char*) { caught.emplace_back(file, code); });
  const struct {
    const char* name;
    bool failPainting, failProcedure;
    HRESULT code;
  } cases[] = {
      {"the painting runs out of memory", true, false, hr::OutOfMemory},
      {"the procedure fails", false, true, hr::Fail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    caught.clear();
    FailingSurface s;
    s.failPainting = c.failPainting;
    OverlayHost host(&s);
    const bool failProcedure = c.failProcedure;
    const auto proc = [failProcedure](Dialog&, const Msg& m) -> intptr_t {
      if (failProcedure && m.kind == MsgKind::Init) throw std::runtime_error("broken");
      return 0;
    };
    const intptr_t answer = host.RunModal(MessageBoxTemplate(u"t", u"c", box::Ok), proc);
    EXPECT_EQ(answer, answer::Failed);
    EXPECT_TRUE(host.OpenDialogs().empty());
    EXPECT_FALSE(s.dialogsOpen);
    ASSERT_EQ(caught.size(), 1u);
    EXPECT_TRUE(caught[0].first.ends_with("platform/ui/Host.cpp")) << caught[0].first;
    EXPECT_EQ(caught[0].second, c.code);
  }
  plat::SetFailureSink(nullptr);
}

TEST(OverlayHost, KeysTypingAndTheCloseBoxReachTheTopDialog) {
  FakeSurface s;
  OverlayHost host(&s);
  s.input.push_back({InputEvent::Kind::KeyDown, {}, plat::vk::kTab});  // to the second button
  s.input.push_back({InputEvent::Kind::KeyDown, {}, plat::vk::kReturn});
  EXPECT_EQ(RunMessageBox(host, nullptr, u"t", u"c", box::OkCancel), box::IdCancel);
  // The close box of an OK/Cancel box cancels it.
  bool once = false;
  host.SetStepObserver([&](Dialog& d) {
    if (once) return;
    once = true;
    const Rect w = d.WindowRect();
    s.Click({w.right - 6, w.top + 8});
  });
  EXPECT_EQ(RunMessageBox(host, nullptr, u"t", u"c", box::OkCancel), box::IdCancel);
  // Pressing on one button and releasing over another clicks neither.
  host.SetStepObserver(nullptr);
  DialogTemplate t = MessageBoxTemplate(u"t", u"c", box::OkCancel);
  int steps = 0;
  host.SetStepObserver([&](Dialog& d) {
    if (steps++ != 0) return;
    s.input.push_back({InputEvent::Kind::MouseDown, host.ClientToSurface(d, Centre(d.Item(1).Bounds()))});
    s.input.push_back({InputEvent::Kind::MouseUp, host.ClientToSurface(d, Centre(d.Item(2).Bounds()))});
    s.input.push_back({InputEvent::Kind::Text, {}, 0, 0, u"x"});
    s.input.push_back({InputEvent::Kind::KeyDown, {}, plat::vk::kEscape});
  });
  EXPECT_EQ(RunMessageBox(host, nullptr, u"t", u"c", box::OkCancel), box::IdCancel);
}

// A modal dialog waiting for the player is painted when it opens and then
// only when something changes (input, a timer): not at every turn of its loop.
TEST(OverlayHost, AWaitingDialogIsPaintedAgainOnlyWhenSomethingChanged) {
  struct WaitingSurface : FakeSurface {
    lwtest::ClockedOverlayHost* host = nullptr;
    int presentsAtMove = -1, presentsAtTimer = -1;
    void WaitInput(u32 ms) override {
      ++waits;
      host->now += ms;
      if (waits == 50) Move({5, 5});  // a move over nothing: the box is painted again
      if (waits == 60) presentsAtMove = presents;
      if (waits == 100) input.push_back({InputEvent::Kind::KeyDown, {}, plat::vk::kEscape});
    }
  } s;
  lwtest::ClockedOverlayHost host(&s);
  s.host = &host;
  EXPECT_EQ(RunMessageBox(host, nullptr, u"待っています", u"ランタンウェイク", box::OkCancel), box::IdCancel);
  EXPECT_GE(s.waits, 100);
  ASSERT_GE(s.presentsAtMove, 1);
  EXPECT_LE(s.presentsAtMove, 3) << "painted at every turn while nothing changed";
  EXPECT_LE(s.presents, s.presentsAtMove + 1);
}

// The surface hears when the first dialog opens and when the last one went
// (a window of the dialogs' own is shown only in between), with a box over
// a modeless dialog and alone.
TEST(OverlayHost, TheSurfaceKnowsWhileDialogsAreOpen) {
  FakeSurface s;
  OverlayHost host(&s);
  Dialog* modeless = host.OpenModeless(MessageBoxTemplate(u"t", u"c", box::Ok), [](Dialog&, const Msg&) { return intptr_t{0}; });
  ASSERT_NE(modeless, nullptr);
  EXPECT_TRUE(s.dialogsOpen);
  std::vector<bool> duringBoxes;
  host.SetStepObserver([&](Dialog& d) {
    duringBoxes.push_back(s.dialogsOpen);
    d.End(box::IdOk);
  });
  RunMessageBox(host, nullptr, u"t", u"c", box::Ok);
  EXPECT_TRUE(s.dialogsOpen) << "the modeless dialog is still open";
  host.Dismiss(modeless);
  EXPECT_FALSE(s.dialogsOpen);
  RunMessageBox(host, nullptr, u"t", u"c", box::Ok);
  EXPECT_EQ(duringBoxes, (std::vector<bool>{true, true}));
  EXPECT_FALSE(s.dialogsOpen);
}

// A dialog that places itself where its frame leaves the window (centred on
// another window's screen rectangle, kept on the screen by its client area
// alone) is shown wholly inside, and its buttons take clicks there.
TEST(OverlayHost, ADialogPlacedOutOfTheWindowIsMovedIntoIt) {
  struct Case {
    Point at;  // where the dialog's own Init puts it
  } cases[] = {{{1000, 600}}, {{-50, -40}}, {{1270, 10}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y);
    FakeSurface s;
    OverlayHost host(&s);
    DialogTemplate t = MessageBoxTemplate(u"続けますか？", u"ランタンウェイク", box::YesNo);
    bool clicked = false;
    host.SetStepObserver([&](Dialog& d) {
      // Inside already at the first turn, before anything was painted.
      if (clicked) return;
      clicked = true;
      const Rect w = d.WindowRect();
      const Size outer = Painter::WindowSize(d.ClientSize());
      EXPECT_GE(w.left, 0);
      EXPECT_GE(w.top, 0);
      EXPECT_LE(w.left + outer.cx, 1280);
      EXPECT_LE(w.top + outer.cy, 720);
      s.Click(host.ClientToSurface(d, Centre(d.Item(box::IdYes).Bounds())));
    });
    const intptr_t answer = host.RunModal(t, [&](Dialog& d, const Msg& m) -> intptr_t {
      if (m.kind == MsgKind::Init) {
        const Size size = d.ClientSize();
        d.SetWindowRect({c.at.x, c.at.y, c.at.x + size.cx, c.at.y + size.cy});
      } else if (m.kind == MsgKind::Command) {
        d.End(m.id);
      }
      return 0;
    });
    EXPECT_EQ(answer, box::IdYes);
  }
}

// A window that stands only for its dialogs: it becomes what the host says
// they cover, and keeps what it was told.
class FollowingSurface : public FakeSurface {
 public:
  bool FollowsDialogs() const override { return true; }
  void Cover(const Rect& r) override {
    if (r.Width() > 0) covered = r;
    ++covers;
  }
  Size ClientSize() const override { return {covered.Width(), covered.Height()}; }
  Point Origin() const override { return {covered.left, covered.top}; }
  plat::gfx::Image Background() override { return {}; }
  Rect covered{100, 100, 1380, 820};  // where the window stood before any dialog
  int covers = 0;
};

// A desktop larger than the game's window, with a panel along its bottom.
std::vector<MonitorInfo> WideDesktop() { return {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}}; }

// A dialog in a window of its own is that window: the window covers the
// dialog at its place on the desktop, grows to take a box opened over it
// and shrinks back once the box went; the dialogs centre and keep
// themselves on the desktop's work area, and clicks where the window shows
// their buttons press them.
TEST(OverlayHost, AWindowOfTheDialogsOwnCoversWhatTheyShowAndNoMore) {
  SetMonitorSource(&WideDesktop);
  FollowingSurface s;
  OverlayHost host(&s);
  EXPECT_EQ(host.WorkArea(), (Rect{0, 0, 1920, 1040}));
  Rect wideAt, boxAt, coveredWithBox, frameWithBox;
  u32 titleWithBox = 0, gapWithBox = 0;
  int boxAnswer = 0;
  enum { First, InBox, Back, Done } stage = First;
  int painted = -1;  // the frames presented when the stage's dialog came on top
  host.SetStepObserver([&](Dialog& d) {
    // A stage acts on the frame painted after its dialog came on top.
    if (painted < 0) painted = s.presents;
    if (s.presents == painted) return;
    painted = -1;
    if (d.ResourceId() == kMessageBoxTemplateId && stage == InBox) {
      // The box, narrower and taller than the dialog under it.
      boxAt = Painter::OuterRect(d);
      coveredWithBox = s.covered;
      frameWithBox = {0, 0, static_cast<i32>(s.last.width), static_cast<i32>(s.last.height)};
      titleWithBox = s.last.At(static_cast<u32>(boxAt.left - s.covered.left + 40), static_cast<u32>(boxAt.top - s.covered.top + 2));
      gapWithBox = s.last.At(0, 0);
      s.Click(host.ClientToSurface(d, Centre(d.Item(box::IdOk).Bounds())));
      stage = Back;
      return;
    }
    if (stage == First) {
      wideAt = Painter::OuterRect(d);
      EXPECT_EQ(s.covered, wideAt);
      ASSERT_EQ(s.last.width, static_cast<u32>(wideAt.Width()));
      ASSERT_EQ(s.last.height, static_cast<u32>(wideAt.Height()));
      EXPECT_EQ(s.last.At(0, 0), colour::Frame);
      EXPECT_EQ(s.last.At(40, 2), colour::Title);
      s.Click(host.ClientToSurface(d, Centre(d.Item(lwtest::kOpenBoxButton).Bounds())));
      stage = InBox;
    } else if (stage == Back) {
      EXPECT_EQ(s.covered, wideAt) << "the window kept the box's size";
      s.Click(host.ClientToSurface(d, Centre(d.Item(box::IdOk).Bounds())));
      stage = Done;
    }
  });
  const intptr_t answer = host.RunModal(lwtest::WideDialog(), lwtest::OpenBoxOnClick(host, &boxAnswer));
  host.SetStepObserver(nullptr);
  SetMonitorSource(nullptr);
  EXPECT_EQ(answer, box::IdOk);
  EXPECT_EQ(boxAnswer, box::IdOk);
  EXPECT_EQ(stage, Done);
  // Centred on the desktop's work area, not on where the window stood.
  EXPECT_EQ(wideAt.left, (1920 - 420) / 2);
  EXPECT_EQ(wideAt.top, (1040 - 60) / 2);
  // Both at once: the smallest rectangle that holds them, and the frame of that size.
  ASSERT_LT(boxAt.Width(), wideAt.Width());
  ASSERT_GT(boxAt.Height(), wideAt.Height());
  EXPECT_EQ(coveredWithBox, (Rect{wideAt.left, boxAt.top, wideAt.right, boxAt.bottom}));
  EXPECT_EQ(frameWithBox, (Rect{0, 0, coveredWithBox.Width(), coveredWithBox.Height()}));
  EXPECT_EQ(titleWithBox, colour::Title);
  EXPECT_EQ(gapWithBox, 0xFF202020u) << "the corner that neither covers";
}

}  // namespace
