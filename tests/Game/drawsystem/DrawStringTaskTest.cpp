// The draw-string node on the program's graphics object: the numbers of its
// alpha, colour and alignment, the text it keeps, the properties a parent
// hands its children, the refused font size, a golden of the field map's
// prompt, and the timed value and flag word of the same module.
#include "Game/drawsystem/DrawStringTask.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/WindowControl/DialogFixture.h"
#include "Game/drawsystem/TimedValue.h"

namespace {

using namespace dialogtest;

// Fixture tests create text nodes, set their properties and flags, and check either the computed
// numbers or the picture drawn over black. Make builds the nodes and records the parentless ones
// in nodes_, which TearDown empties before the base fixture goes. DrawOnBlack wraps a draw in one
// scene and hands back the screen, for comparing two pictures or one with a stored one. The timed
// value and the flag word need no graphics, so their tests run without the fixture.
class DrawString : public DialogTest {
 public:
  void TearDown() override {
    for (CTaskDrawStringBuffer* n : nodes_) {
      n->Release();
      delete n;
    }
    DialogTest::TearDown();
  }
  CTaskDrawStringBuffer* Make(CTaskBuffer* parent, const char16_t* text, u32 fontSize = 28) {
    CTaskDrawStringBuffer* n =
        CreateDrawStringTask(parent, u"", 0, 0, text, 256, fontSize, 400, 640, 682, 1.0f, 1.0f, 0.0f, 0xFFFFFFFF);
    // Only parentless nodes are recorded: a child belongs to its parent and goes with the parent's
    // release, so recording it would delete it twice. A refused creation gives null and is not
    // recorded either.
    if (n && !parent) nodes_.push_back(n);
    return n;
  }
  g::Image DrawOnBlack(const std::function<void()>& draw) {
    CGraphics& gr = TheGraphics();
    EXPECT_EQ(gr.BeginScene(), hr::Ok);
    gr.RestoreDefaultStates();
    gr.SetFullViewport();
    const Rect screen{0, 0, 1280, 720};
    // Black over the whole screen covers what an earlier frame left, so two pictures differ only
    // by what draw() put there.
    DrawRectSprite(&gr, &screen, 0, 0, 1, 1, 0, 0x000000, 255, 0);
    draw();
    gr.EndScene();
    return Screen();
  }
  std::vector<CTaskDrawStringBuffer*> nodes_;
};

TEST_F(DrawString, AlphaColourAndAlignmentNumbers) {
  CTaskDrawStringBuffer* n = Make(nullptr, u"x");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->flags & (taskbuf::Move | taskbuf::Draw), taskbuf::Move | taskbuf::Draw);
  // The alphas fit a product over 255 with the fraction cut: 255 x 128 / 255 = 128, and below 200
  // x 200 / 255 = 156.9, so 156.
  ASSERT_EQ(n->SetParentAlpha(128), hr::Ok);
  EXPECT_EQ(n->DrawAlpha(), 128u);
  n->alpha = 200;
  ASSERT_EQ(n->SetParentAlpha(200), hr::Ok);
  EXPECT_EQ(n->DrawAlpha(), 156u);
  EXPECT_EQ(n->DrawColour(), 0xFEFEFEFEu);  // 255 x 255 / 256 in every channel
  n->colour = 0xFF102030;
  // Each channel is scaled by 255 / 256 and cut before the exchange: 0x10 becomes 0x0F, 0x20
  // becomes 0x1F and 0x30 becomes 0x2F.
  EXPECT_EQ(n->DrawColour(), 0xFE2F1F0Fu);  // red and blue exchanged for the text style
  i32 dx = 0, dy = 0;
  const Rect layout{0, 0, 101, 31};
  n->flags |= taskbuf::CentreX | taskbuf::AlignRight;
  n->AlignmentOffset(layout, &dx, &dy);
  // With both flags set the centring wins over the right alignment; half of 101 is cut to 50.
  EXPECT_EQ(dx, -50);
  EXPECT_EQ(dy, 0);
  // Plain assignment drops CentreX, which would otherwise still hide AlignRight.
  n->flags = taskbuf::AlignRight | taskbuf::AlignBottom;
  n->AlignmentOffset(layout, &dx, &dy);
  EXPECT_EQ(dx, -101);
  EXPECT_EQ(dy, -31);
}

TEST_F(DrawString, LongTextsAreCutToWhatEachPartHolds) {
  const std::u16string text(300, u'あ');
  CTaskDrawStringBuffer* n = Make(nullptr, text.c_str());
  ASSERT_NE(n, nullptr);
  // The node and its text field cut the 300 characters separately, so the two lengths differ.
  EXPECT_EQ(std::u16string(n->OwnText()).size(), 254u);
  EXPECT_EQ(std::u16string(n->TextField().Text()).size(), 80u);  // 9 x 9 cells of 28 in 256, less one
  // A font size of 0 is refused: the cells are counted by dividing by it.
  EXPECT_EQ(n->SetFontSize(0), hr::InvalidArg);
  EXPECT_EQ(Make(nullptr, u"x", 0), nullptr);
  EXPECT_EQ(n->InitText(nullptr, 256, 28, 400), hr::InvalidArg);
}

TEST_F(DrawString, ParentsHandTheirPropertiesToTheirChildren) {
  CTaskDrawStringBuffer* parent = Make(nullptr, u"p");
  ASSERT_NE(parent, nullptr);
  DrawStringParams params;
  params.name = u"child";
  params.x = 5;
  params.y = 6;
  CTaskDrawStringBuffer* child = CreateDrawStringTaskFromParams(parent, &params, u"c", 256, 28, 400);
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(child->flags & taskbuf::Owned);
  EXPECT_EQ(parent->FindChild(u"child"), child);
  // A position set through the setter is with the child before any move pass; 682 is the y that
  // Make gave the parent.
  ASSERT_EQ(parent->SetX(100), hr::Ok);
  EXPECT_EQ(child->parentX, 100);
  EXPECT_EQ(child->parentY, 682);
  // These fields are written directly, with no setter to pass them on, so the child gets them from
  // the move pass.
  parent->alpha = 128;
  parent->scaleX = 2.0f;
  parent->rotation = 0.5f;
  parent->colour = 0xFF808080;
  EXPECT_EQ(parent->RunMovePass(), 0);
  EXPECT_EQ(child->parentAlpha, 128);
  EXPECT_FLOAT_EQ(child->parentScaleX, 2.0f);
  EXPECT_FLOAT_EQ(child->parentRotation, 0.5f);
  EXPECT_EQ(child->parentColour, 0xFF808080u);
  EXPECT_FLOAT_EQ(child->parentPair[0], 2.0f);
  // Scale and rotation do not change what is drawn.
  const g::Image before = DrawOnBlack([&] { EXPECT_EQ(child->RunDrawPass(), 0); });
  ASSERT_EQ(child->SetParentScaleX(3.0f), hr::Ok);
  ASSERT_EQ(child->SetParentRotation(1.0f), hr::Ok);
  const g::Image after = DrawOnBlack([&] { EXPECT_EQ(child->RunDrawPass(), 0); });
  EXPECT_EQ(before.pixels, after.pixels);
  // Property numbers outside the six are ignored.
  EXPECT_EQ(DrawStringSetParentProperty(child, 9, 0), hr::Ok);
  // Starting from 5 shows that the 0 was written by the callback.
  i32 r = 5;
  DrawStringNoOpCallback(&r, child);
  EXPECT_EQ(r, 0);
}

TEST_F(DrawString, PromptGolden) {
  CTaskDrawStringBuffer* n = Make(nullptr, u"キャラクタを選択してください。");
  ASSERT_NE(n, nullptr);
  // Centred on the x of 640 that Make passes, the middle of the 1280 wide screen.
  n->flags = (n->flags | taskbuf::CentreX) & ~taskbuf::AlignRight;
  EXPECT_GT(n->GetTextWidth(), 0);
  const g::Image shot = DrawOnBlack([&] {
    EXPECT_EQ(n->RunMovePass(), 0);
    EXPECT_EQ(n->RunDrawPass(), 0);
  });
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(shot, "fieldmap/prompt.png", &report)) << report;
}

TEST_F(DrawString, HitAreasLiveOnTheController) {
  CLUICtrl ctrl;
  CTaskBuffer node;
  node.SetName(u"hit");
  EXPECT_EQ(node.SetHitArea(nullptr, 5, 0, 0, 10, 10), hr::InvalidArg);
  ASSERT_EQ(node.SetHitArea(&ctrl, 5, 100, 100, 200, 150), hr::Ok);
  EXPECT_NE(ctrl.RootItem(), nullptr);
  // Setting the hit area also makes the node the controller's task buffer and installs the focus
  // callback.
  EXPECT_EQ(ctrl.GetTaskBuffer(), &node);
  EXPECT_EQ(ctrl.GetCallback(luicb::FocusGot), &TaskBufferHitAreaCallback);
  EXPECT_TRUE(node.flags & taskbuf::HitArea);
  ASSERT_NE(ctrl.FindButton(5), nullptr);
  EXPECT_FALSE(node.IsHitAreaMode1());
  node.SetHitAreaPrimary(false);
  EXPECT_TRUE(node.IsHitAreaMode1());
  node.SetHitAreaDisabled(true);
  EXPECT_TRUE(node.IsHitAreaDisabled());
  EXPECT_FALSE(node.IsHitAreaState1());
  // Clearing removes the button from the controller and forgets the disabled state set above.
  node.ClearHitAreas();
  EXPECT_EQ(ctrl.FindButton(5), nullptr);
  EXPECT_FALSE(node.flags & taskbuf::HitArea);
  EXPECT_FALSE(node.IsHitAreaDisabled());
  // The force flags make the queries answer true even though no hit area is left.
  node.flags |= taskbuf::ForceState1 | taskbuf::ForceState2 | taskbuf::ForceMode1;
  EXPECT_TRUE(node.IsHitAreaState1() && node.IsHitAreaState2() && node.IsHitAreaMode1());
  ctrl.Release();
}

TEST(TimedValue, ModesMoveAsTheyShould) {
  const struct {
    i16 mode;
    // Halfway from 0 to 10, mode 0 is linear, mode 1 fits 10 x 0.5 x 0.5 = 2.5 and mode -1 fits 10
    // x (1 - 0.25) = 7.5.
    float half;
  } cases[] = {{0, 5.0f}, {1, 2.5f}, {-1, 7.5f}};
  for (const auto& c : cases) {
    CTimedValue v;
    v.Start(1.0f, 0.0f, 10.0f, c.mode);
    EXPECT_TRUE(v.IsRunning());
    EXPECT_TRUE(v.Step(0.5f));
    EXPECT_NEAR(v.GetValue(), c.half, 1e-4) << c.mode;
    // 0.5 + 0.6 passes the duration of 1.0: the step answers false and the value stops at the end
    // exactly.
    EXPECT_FALSE(v.Step(0.6f));
    EXPECT_FLOAT_EQ(v.GetValue(), 10.0f);
  }
  CTimedValue trip;
  // The 1000 ms cover both ways, 500 each, so 250 ms is halfway out.
  trip.StartRoundTripMs(1000, 0.0f, 10.0f, 0);
  EXPECT_TRUE(trip.StepRoundTripMs(250));
  EXPECT_NEAR(trip.GetValue(), 5.0f, 1e-4);
  EXPECT_TRUE(trip.StepRoundTripMs(500));  // 250 ms into the way back
  EXPECT_TRUE(trip.IsReturning());
  EXPECT_NEAR(trip.GetValue(), 5.0f, 1e-3);
  EXPECT_FALSE(trip.StepRoundTripMs(300));
  EXPECT_FLOAT_EQ(trip.GetValue(), 0.0f);
  CTimedValue zero;
  // A duration of 0 is finished at once and holds the end value.
  zero.Start(0.0f, 1.0f, 4.0f, 0);
  EXPECT_FALSE(zero.IsRunning());
  EXPECT_FLOAT_EQ(zero.GetValue(), 4.0f);
}

TEST(Flg, BitsAnswerTheirPreviousState) {
  CFlg f;
  EXPECT_FALSE(f.SetBit(3));
  EXPECT_TRUE(f.SetBit(3));
  EXPECT_TRUE(f.Toggle(3));
  EXPECT_FALSE(f.Test(3));
  f.SetBit(31);
  EXPECT_EQ(f.Get(), 0x80000000u);
  // C++ leaves a 32-bit shift by 32 or more undefined, so such bit numbers must be turned away
  // with the word unchanged.
  for (u32 bit : {32u, 40u}) {
    EXPECT_FALSE(f.SetBit(bit));
    EXPECT_FALSE(f.Toggle(bit));
    EXPECT_FALSE(f.Test(bit));
    EXPECT_EQ(f.Get(), 0x80000000u);
  }
  f.Clear();
  EXPECT_EQ(f.Get(), 0u);
}

}  // namespace
