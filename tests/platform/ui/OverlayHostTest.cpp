#include "platform/ui/OverlayHost.h"

#include <gtest/gtest.h>

#include "platform/base/Keyboard.h"
#include "platform/ui/FakeSurface.h"
#include "platform/ui/MessageBox.h"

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

}  // namespace
