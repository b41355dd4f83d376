// The wait icon task: its cell steps on the frame clock (one step a frame
// at most, the rest carried), a new record restarts the cells, a hidden icon
// stands still, and its cells drawn from the demo skin's Push icon.
#include "Common/WindowControl/AdvWindowFixture.h"
#include "Common/WindowControl/WindowWaitIcon.h"

using namespace advwintest;
using AdvWindow::WaitIconRecord;

namespace {

// Fixture with one message window and one wait icon task. The window's skin supplies the Push
// record and the texture list that the tests hand to WaitIconSetup, usually through an edited copy
// so that push_ stays as loaded.
class WaitIconTest : public AdvWindowTest {
 public:
  void SetUp() override {
    AdvWindowTest::SetUp();
    window_ = MakeWindow();
    ASSERT_EQ(AdvWindowGetWaitIconSkin(window_, &push_, &textures_, true, 0), hr::Ok);
    WaitIconCreateInfo info{20, 0x60027D8};
    ASSERT_EQ(CreateWaitIconTask(&icon_, nullptr, &info), hr::Ok);
    // work_ points into the icon task's own work, which lets the tests read the cell, the carried
    // time and the position directly.
    ASSERT_EQ(GetWaitIconWork(icon_, &work_), hr::Ok);
    Frame(0);  // tasks attached in a frame run from the next one
  }
  CTaskInfo* window_ = nullptr;
  CTaskInfo* icon_ = nullptr;
  CTWork_WaitIcon* work_ = nullptr;
  WaitIconRecord push_;
  AdvWindow::CSkinVTextureList* textures_ = nullptr;
};

TEST_F(WaitIconTest, CellsStepOnTheFrameClock) {
  WaitIconRecord r = push_;
  // Time and count are fixed here so that the expected numbers do not depend on the skin's values.
  r.frameTime = 100;
  r.frameCount = 4;
  struct Step {
    const char* what;
    u32 ms;
    bool shown;
    u32 frame, time;
  };
  // Each shown frame adds its milliseconds and takes at most one step of 100. 80 + 40 = 120 leaves
  // 20; 20 + 350 = 370 steps once and leaves 270; a frame of 0 ms still steps and leaves 170. At
  // the end 170 + 30 = 200 wraps from cell 3 to 0 and leaves 100.
  const Step steps[] = {
      {"first frame", 40, true, 0, 40},
      {"second frame", 40, true, 0, 80},
      {"third frame passes 100 ms", 40, true, 1, 20},
      {"a long frame steps once", 350, true, 2, 270},
      {"the rest carried", 0, true, 3, 170},
      {"hidden: no step", 500, false, 3, 170},
      {"shown again", 30, true, 0, 100},
  };
  ASSERT_EQ(WaitIconSetup(icon_, &r, textures_, 100, 600), hr::Ok);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.shown)
      TaskShow(icon_);
    else
      TaskHide(icon_);
    Frame(s.ms);
    EXPECT_EQ(work_->Frame(), s.frame);
    EXPECT_EQ(work_->Time(), s.time);
  }
}

TEST_F(WaitIconTest, RecordChangesRestartTheCellsOnlyWhenTheCellsChange) {
  WaitIconRecord r = push_;
  r.frameTime = 100;
  ASSERT_EQ(WaitIconSetup(icon_, &r, textures_, 10, 20), hr::Ok);
  TaskShow(icon_);
  struct Change {
    const char* what;
    void (*edit)(WaitIconRecord*);
    bool restarts;
  };
  // Changes to the cells' size, place, spacing or number restart the animation, as the old cell
  // index may no longer fit. Display time and placement leave the running cell alone.
  const Change changes[] = {
      {"the same record", [](WaitIconRecord*) {}, false},
      {"the display time", [](WaitIconRecord* x) { x->frameTime = 250; }, false},
      {"the placement", [](WaitIconRecord* x) { x->placement ^= 0x200; }, false},
      {"the cell width", [](WaitIconRecord* x) { x->cellWidth = 16; }, true},
      {"the cell height", [](WaitIconRecord* x) { x->cellHeight = 16; }, true},
      {"the cell place", [](WaitIconRecord* x) { x->cellX += 32; }, true},
      {"the next-cell step", [](WaitIconRecord* x) { x->nextCellY = 32; }, true},
      {"the frame count", [](WaitIconRecord* x) { x->frameCount = 2; }, true},
  };
  // One pixel of difference in the cell place is enough to count as other cells, so setting this
  // record and then r forces a restart at cell 0, whatever the previous case left behind.
  WaitIconRecord elsewhere = r;
  elsewhere.cellX += 1;
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(WaitIconSetup(icon_, &elsewhere, textures_, 10, 20), hr::Ok);
    ASSERT_EQ(WaitIconSetup(icon_, &r, textures_, 10, 20), hr::Ok);
    ASSERT_EQ(work_->Frame(), 0u);
    // Two frames of exactly 100 ms make two steps, so reaching the display time is enough to step.
    // The skin's Push icon needs more than two cells here, or the index would wrap before 2.
    Frames(2, 100);
    const u32 before = work_->Frame();
    ASSERT_EQ(before, 2u);
    WaitIconRecord changed = r;
    c.edit(&changed);
    ASSERT_EQ(WaitIconSetup(icon_, &changed, textures_, 30, 40), hr::Ok);
    EXPECT_EQ(work_->Frame(), c.restarts ? 0u : before);
    // The new position is taken whether or not the cells restart.
    EXPECT_EQ(work_->Position(), (Point{30, 40}));
  }
  // A position alone never restarts.
  const u32 frame = work_->Frame();
  ASSERT_EQ(WaitIconSetPosition(icon_, 5, 6), hr::Ok);
  EXPECT_EQ(work_->Frame(), frame);
  EXPECT_EQ(work_->Position(), (Point{5, 6}));
}

// A record is checked before anything is stored, so after the refusal both the old image index and
// the old position are still there.
TEST_F(WaitIconTest, RefusalsChangeNothing) {
  ASSERT_EQ(WaitIconSetup(icon_, &push_, textures_, 10, 20), hr::Ok);
  WaitIconRecord bad = push_;
  bad.image = 3;  // the window has one skin texture
  EXPECT_EQ(WaitIconSetup(icon_, &bad, textures_, 70, 80), hr::FromWin32(259));
  EXPECT_EQ(work_->Record().image, 0);
  EXPECT_EQ(work_->Position(), (Point{10, 20}));
  EXPECT_EQ(WaitIconSetup(icon_, nullptr, textures_, 0, 0), hr::InvalidArg);
  EXPECT_EQ(WaitIconSetup(icon_, &push_, nullptr, 0, 0), hr::InvalidArg);
  // The window is a valid task but carries another kind of work, which is told apart from a null
  // task by its own error.
  EXPECT_EQ(WaitIconSetup(window_, &push_, textures_, 0, 0), hr::BadCast);
  EXPECT_EQ(WaitIconSetPosition(nullptr, 0, 0), hr::InvalidArg);
  EXPECT_EQ(CreateWaitIconTask(&icon_, nullptr, nullptr), hr::InvalidArg);
  // Icon opacity is capped at 256, not at 255 as the alpha of a window renderer is.
  work_->SetOpacity(900);
  EXPECT_EQ(work_->Opacity(), 256u);
}

TEST_F(WaitIconTest, GoldensOfTheFirstTwoCells) {
  AdvWindowShow(window_, false);
  ASSERT_EQ(WaitIconSetup(icon_, &push_, textures_, 600, 640), hr::Ok);
  TaskShow(icon_);
  // 16 ms is below the skin's display time, so the first cell is still up; 120 ms more brings the
  // total to 136 and makes one step.
  Frame(16);
  ASSERT_EQ(work_->Frame(), 0u);
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(Screen(), "msgwin/wait_icon_0.png", &report)) << report;
  Frame(120);
  ASSERT_EQ(work_->Frame(), 1u);
  EXPECT_TRUE(g::MatchesGolden(Screen(), "msgwin/wait_icon_1.png", &report)) << report;
}

TEST_F(WaitIconTest, AKindTheSkinLacksDrawsNothing) {
  WaitIconRecord none;
  ASSERT_EQ(AdvWindowGetWaitIconSkin(window_, &none, &textures_, true, 1), hr::Ok);  // Break: not defined
  ASSERT_EQ(none.frameCount, 0);
  // A record without cells is accepted. Its clock stands still, so five frames of 200 ms leave
  // both cell and time at 0.
  ASSERT_EQ(WaitIconSetup(icon_, &none, textures_, 600, 640), hr::Ok);
  TaskShow(icon_);
  Frame(16);
  const g::Image without = Screen();
  Frames(5, 200);
  EXPECT_EQ(work_->Frame(), 0u);
  EXPECT_EQ(work_->Time(), 0u);
  // Drawing the Push icon at the same spot must change the picture, which shows that the place is
  // visible and that the empty record was the reason nothing appeared there.
  ASSERT_EQ(WaitIconSetup(icon_, &push_, textures_, 600, 640), hr::Ok);
  Frame(16);
  EXPECT_NE(Screen().pixels, without.pixels);
}

}  // namespace
