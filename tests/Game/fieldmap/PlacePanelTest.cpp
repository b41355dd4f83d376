// The place panel: the opened row's width and place, the step between two
// faces, transitions that complete in one long frame, Show growing the
// faces from nothing, the look in force answering 1, a hidden panel keeping
// its place, the button items following the row and the refusals.
#include "Game/fieldmap/PlacePanel.h"

#include <gtest/gtest.h>

#include "Common/TraceCapture.h"

namespace {

using namespace fmpanel;

// A sheet held in no texture: the panel's geometry needs none.
class NoSheet : public IFieldMapFaceSheet {
 public:
  // The tests read positions, sizes and item rectangles and never a texture, so every lookup may
  // answer null.
  CVTexture* Locate(i32, i32*) const override { return nullptr; }
};

FieldMapEvent PlacePanelEvent(const char16_t* place) {
  FieldMapEvent e;
  // The bound stops one unit short of kFieldMapNameUnits, so a longer name is cut and the array's
  // last unit is never written here. Nothing writes a terminator; what follows the name is
  // whatever FieldMapEvent starts out with.
  for (u32 i = 0; place[i] && i + 1 < kFieldMapNameUnits; ++i) e.place[i] = place[i];
  return e;
}

// Gives each test a live control with one root item, and a panel that has not been set up. A test
// calls Build, then Show, then advances time by hand through Update or Settle, so no result
// depends on the real clock.
class PlacePanel : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(control_.Initialize());
    ASSERT_EQ(GsUIF::CreatePlainItem(&root_, &control_, nullptr, 2100, 0, 0, nullptr, nullptr, 0), hr::Ok);
  }
  void TearDown() override {
    // The button items hang below root_, so the panel lets go of them while the control still
    // exists.
    panel_.Reset();
    control_.Release();
  }
  // Set up at (300, 500) with `n` buttons 128, 129, ...
  void Build(u32 n) {
    // The normal and focused looks put the row at `place`, while the opened look centres it on
    // `centre`. `cell` is the size of one face at scale 1.
    const FieldMapPoint place{300, 500}, centre{400, 250}, cell{626, 326};
    ASSERT_EQ(panel_.Setup(&sheet_, &place, &centre, &cell, &control_, root_), hr::Ok);
    const FieldMapEvent e = PlacePanelEvent(u"Inn");
    for (u32 i = 0; i < n; ++i) {
      // Faces lie two to a row on the sheet, the rows starting at y 64: button 2 reads from (1,
      // 390), button 3 from (627, 390).
      const FieldMapPoint face{i % 2 ? 627 : 1, static_cast<i32>(i / 2) * 326 + 64};
      ASSERT_EQ(panel_.AddButton(&e, &face, static_cast<u16>(128 + i)), hr::Ok);
    }
  }
  // Runs frames of `ms` until the panel has stopped (at most 20).
  void Settle(u32 ms = 16) {
    // State 7 is the resting state. The cap only ends the loop and fails nothing, so a panel that
    // never stops shows up in the caller's checks. At 16 ms a frame, 20 frames cover 320 ms,
    // enough for a 100 ms transition.
    for (u32 i = 0; i < 20 && (panel_.Moving() || panel_.State() != 7); ++i) ASSERT_EQ(panel_.Update(ms), hr::Ok);
  }

  GsUIF::CControl control_;
  GsUIF::CItem* root_ = nullptr;
  NoSheet sheet_;
  // Declared last, so it is destroyed before the sheet and the control whose addresses Setup was
  // given.
  CFieldMapPlaceInfoDraw panel_;
};

TEST_F(PlacePanel, OneOpenedButtonIs798WideFromXOne) {
  Build(1);
  EXPECT_EQ(panel_.OpenedWidth(), 798);
  EXPECT_EQ(panel_.FocusedWidth(), 626 + 4 + 40);
  EXPECT_EQ(panel_.NormalWidth(), 0);
  ASSERT_EQ(panel_.Show(kLookOpened), hr::Ok);
  Settle();
  // The row is centred on x 400: 400 - 798 / 2 = 1.
  EXPECT_EQ(panel_.Position().current, (FieldMapPoint{1, 250}));
  EXPECT_EQ(panel_.Size().current, (FieldMapPoint{798, 69}));
  const FieldMapFaceButton* b = panel_.Button(0);
  EXPECT_EQ(b->drawnX, 1);
  EXPECT_EQ(b->drawnY, 250);
  // The item reaches two pixels either side of the face.
  EXPECT_EQ(b->item->ScreenRect(), (Rect{-1, 250, -1 + 630, 250 + 326}));
}

TEST_F(PlacePanel, TheSecondFaceStarts630PixelsRightOfTheFirst) {
  Build(3);
  ASSERT_EQ(panel_.Show(kLookNormal), hr::Ok);
  Settle();
  EXPECT_EQ(panel_.Scale().current, 1.0f);
  for (u32 i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // The step is the 626 pixel face plus a gap of 4, so the third face starts at 300 + 1260 =
    // 1560.
    EXPECT_EQ(panel_.Button(i)->drawnX, 300 + 630 * static_cast<i32>(i));
    EXPECT_EQ(panel_.Button(i)->drawnY, 500);
    EXPECT_EQ(panel_.Button(i)->drawnWidth, 626);
    EXPECT_EQ(panel_.Button(i)->drawnHeight, 326);
  }
  EXPECT_EQ(panel_.OpenedWidth(), 3 * 630 + 168);
}

TEST_F(PlacePanel, AFrameOf250MsCompletesATransition) {
  Build(2);
  ASSERT_EQ(panel_.Show(kLookNormal), hr::Ok);
  ASSERT_EQ(panel_.Update(250), hr::Ok);  // state 1: the transition starts
  ASSERT_EQ(panel_.Update(250), hr::Ok);  // one step reaches the targets
  EXPECT_EQ(panel_.Progress(), 100u);
  EXPECT_EQ(panel_.Alpha().current, 255);
  EXPECT_EQ(panel_.Scale().current, 1.0f);
  EXPECT_EQ(panel_.State(), 3u);

  Settle();
  // From rest a new look starts moving at once, without the extra starting frame that Show needs,
  // so a single Update completes it.
  ASSERT_EQ(panel_.SetLook(kLookOpened), hr::Ok);
  EXPECT_TRUE(panel_.Moving());
  ASSERT_EQ(panel_.Update(250), hr::Ok);
  EXPECT_FALSE(panel_.Moving());
  EXPECT_EQ(panel_.State(), 7u);
  // Two opened faces make a row of 1428, so its left edge is 400 - 714 = -314, off the screen.
  EXPECT_EQ(panel_.Position().current, (FieldMapPoint{400 - (2 * 630 + 168) / 2, 250}));
}

// Show puts the row in place at once and grows the faces from scale 0 and
// opacity 0 to scale 1 and opacity 255 over 100 ms.
TEST_F(PlacePanel, ShowGrowsTheFacesFromNothingInPlace) {
  Build(1);
  ASSERT_EQ(panel_.Show(kLookFocused), hr::Ok);
  EXPECT_EQ(panel_.Position().current, (FieldMapPoint{300, 500}));
  EXPECT_EQ(panel_.Scale().current, 0.0f);
  EXPECT_EQ(panel_.Alpha().current, 0);
  // This frame only starts the transition and its 16 ms are not counted: the next 25 ms give
  // exactly a quarter.
  ASSERT_EQ(panel_.Update(16), hr::Ok);  // state 1
  const struct {
    u32 ms;
    u16 alpha;
    float scale;
    i32 width;
  } steps[] = {{25, 63, 0.25f, 156}, {25, 127, 0.5f, 313}, {25, 191, 0.75f, 469}, {25, 255, 1.0f, 626}};
  // Each value is cut, not rounded: at 25 ms the opacity is 63.75, giving 63, and the width is
  // 156.5, giving 156.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.alpha);
    ASSERT_EQ(panel_.Update(s.ms), hr::Ok);
    EXPECT_EQ(panel_.Alpha().current, s.alpha);
    EXPECT_EQ(panel_.Scale().current, s.scale);
    EXPECT_EQ(panel_.Button(0)->drawnWidth, s.width);
    EXPECT_EQ(panel_.Position().current, (FieldMapPoint{300, 500}));
  }
  EXPECT_EQ(panel_.Size().current, (FieldMapPoint{626 + 44, 69}));
}

TEST_F(PlacePanel, TheLookInForceAnswersOneAndRestartsNothing) {
  Build(1);
  ASSERT_EQ(panel_.Show(kLookNormal), hr::Ok);
  Settle();
  ASSERT_EQ(panel_.SetLook(kLookFocused), hr::Ok);
  ASSERT_EQ(panel_.Update(50), hr::Ok);
  // Taken partway through the transition, so a restart would show as a changed value.
  const u32 progress = panel_.Progress();
  EXPECT_EQ(panel_.SetLook(kLookFocused), hr::False);
  EXPECT_EQ(panel_.Progress(), progress);
  EXPECT_EQ(panel_.State(), 8u);
}

TEST_F(PlacePanel, AHiddenPanelKeepsItsPlaceAndOnlyFades) {
  Build(2);
  ASSERT_EQ(panel_.Show(kLookOpened), hr::Ok);
  Settle();
  const FieldMapPoint at = panel_.Position().current;
  ASSERT_EQ(panel_.SetLook(kLookHidden), hr::Ok);
  ASSERT_EQ(panel_.Update(50), hr::Ok);
  EXPECT_EQ(panel_.Alpha().current, 128);  // 255 - 127.5, truncated towards zero
  ASSERT_EQ(panel_.Update(50), hr::Ok);
  EXPECT_EQ(panel_.Alpha().current, 0);
  EXPECT_EQ(panel_.Position().current, at);
  EXPECT_EQ(panel_.Scale().current, 1.0f);
  // The size stays that of the opened row, 1428 wide, although the look is now hidden.
  EXPECT_EQ(panel_.Size().current, (FieldMapPoint{2 * 630 + 168, 69}));
}

TEST_F(PlacePanel, ButtonsAreFoundFocusedEnabledAndDestroyedWithTheReset) {
  Build(3);
  // Starts at a value no button has, so the check for 2 proves that FindButton wrote it.
  u32 index = 9;
  EXPECT_TRUE(panel_.FindButton(130, &index));
  EXPECT_EQ(index, 2u);
  EXPECT_FALSE(panel_.FindButton(131, &index));
  EXPECT_TRUE(panel_.FocusButton(1));
  EXPECT_TRUE(panel_.Button(1)->item->HasFocus());
  EXPECT_FALSE(panel_.FocusButton(3));
  panel_.EnableButtons(false);
  EXPECT_TRUE(panel_.Button(0)->item->IsDisabled());
  panel_.EnableButtons(true);
  EXPECT_FALSE(panel_.Button(0)->item->IsDisabled());
  EXPECT_EQ(root_->ChildCount(), 3u);
  panel_.Reset();
  EXPECT_EQ(root_->ChildCount(), 0u);
  EXPECT_EQ(panel_.ButtonCount(), 3u);  // the entries stay; their items are gone
  // Index 0 is still below ButtonCount, so the refusal comes from the missing item. The count
  // alone does not tell whether a button can be used.
  EXPECT_FALSE(panel_.FocusButton(0));
  EXPECT_EQ(panel_.Look(), kLookHidden);
}

TEST_F(PlacePanel, RefusalsAreTraced) {
  lwtest::TraceCapture trace;
  const FieldMapPoint p{0, 0};
  const FieldMapEvent e = PlacePanelEvent(u"Inn");
  struct Case {
    const char* name;
    HRESULT got, want;
  };
  // The calls run here, in order, as the array is filled. "no control yet" relies on both Setup
  // calls before it having been refused, and "no event" shows that the null event is reported
  // ahead of the missing control.
  const Case cases[] = {
      {"no sheet", panel_.Setup(nullptr, &p, &p, &p, &control_, root_), hr::InvalidArg},
      {"no parent", panel_.Setup(&sheet_, &p, &p, &p, &control_, nullptr), hr::InvalidArg},
      {"no control yet", panel_.AddButton(&e, &p, 128), static_cast<HRESULT>(0x8000000Au)},
      {"no event", panel_.AddButton(nullptr, &p, 128), hr::InvalidArg},
      {"look 4", panel_.SetLook(4), hr::InvalidArg},
      {"state 9", panel_.SetState(9), hr::InvalidArg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
  // One trace for each of the six refusals, so none is silent and none is reported twice.
  EXPECT_EQ(trace.Count(u"error"), 6u);
}

TEST(FieldMapValuePair, IntegersTruncateTowardsZero) {
  FieldMapValuePair<FieldMapPoint> p;
  p.Set({0, 10}, {-7, 3});
  // The change is truncated before it is added to the start. Half of -7 is -3.5, cut to -3, so y
  // becomes 10 - 3 = 7; cutting the sum 6.5 instead would give 6.
  p.Interpolate(50);
  EXPECT_EQ(p.current, (FieldMapPoint{-3, 7}));
  FieldMapValuePair<u16> a;
  a.Set(255, 0);
  // One percent of -255 is -2.55, cut to -2, which leaves 253.
  a.Interpolate(1);
  EXPECT_EQ(a.current, 253);
}

}  // namespace
