#include "platform/ui/OverlayHost.h"

#include <gtest/gtest.h>

#include "platform/base/Keyboard.h"
#include "platform/ui/FakeSurface.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Painter.h"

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

}  // namespace
