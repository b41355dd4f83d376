#include <gtest/gtest.h>

#include "Common/TraceCapture.h"
#include "Common/UserInterface/UIFScrollBar.h"
#include "Common/UserInterface/UiFixture.h"

namespace uitest {
namespace {

using Strings = std::vector<std::string>;
namespace vk = plat::vk;

// A vertical bar at (600, 100), 20 x 300, over a list of 1000 lines showing
// 100: buttons of 20 pixels, a track of 260 from y 120 to 380, a box of 26.
class ScrollBar : public UiTest {
 protected:
  void Make(u32 options, i32 range = 1000, i32 page = 100, i32 buttonSize = 20, i32 boxSize = 0) {
    ItemLayout l;
    l.id = 10, l.flags = ItemFocusable, l.x = 500, l.y = 0, l.width = 20, l.height = 300;
    l.navUp = l.navLeft = kNavPrevSibling, l.navDown = l.navRight = kNavNextSibling;
    ScrollBarCreateData data{options, buttonSize, boxSize};
    ASSERT_EQ(control.CreateItem(&item, panel, u"ScrollBar", &l, &data), hr::Ok);
    bar = FormOf<CScrollBarForm>(item->GetUserData());
    bar->Relayout();
    bar->SetRange(range);
    bar->SetPageSize(page);
    TakeLog();
  }
  CItem* item = nullptr;
  CScrollBarForm* bar = nullptr;
};

TEST_F(ScrollBar, BoxDraggedOverALongList) {
  Make(sbopt::Vertical | sbopt::PageLimited);
  EXPECT_EQ(bar->GetTrackLength(), 260);
  EXPECT_EQ(bar->GetBoxSize(), 26);
  EXPECT_EQ(bar->GetMovableLength(), 234);
  EXPECT_EQ(bar->GetState(), CScrollBarForm::Suspend);
  driver.Move(610, 125);  // over the box
  EXPECT_EQ(bar->GetState(), CScrollBarForm::Select);
  driver.Press(vk::kLButton);
  EXPECT_EQ(bar->GetState(), CScrollBarForm::ScrollBoxHold);
  driver.Move(610, 242);  // 117 pixels down: half the movable length
  EXPECT_EQ(bar->GetValue(), 450);
  EXPECT_EQ(bar->GetBoxOffset(), 117);
  driver.Move(700, 242);  // more than 32 pixels off the track: back where the drag began
  EXPECT_EQ(bar->GetValue(), 0);
  EXPECT_EQ(bar->GetState(), CScrollBarForm::ScrollBoxLost);
  driver.Move(612, 242);  // back: the drag resumes from the same grab point
  EXPECT_EQ(bar->GetValue(), 450);
  driver.Release(vk::kLButton);
  EXPECT_EQ(bar->GetState(), CScrollBarForm::Select);
  EXPECT_FALSE(control.IsCaptured());
  // The pointer part was taken before the last drag step moved the box under
  // the pointer: the release leaves the box for the margin it was over.
  EXPECT_EQ(TakeLog(), (Strings{"8@10", "2@10", "17@10:2,1", "18@10:2,1", "21@10:0,0", "21@10:450,450",
                                "19@10:2,1", "21@10:0,-450", "18@10:2,1", "21@10:450,450", "21@10:450,0",
                                "20@10:2,1", "20@10:2,1", "17@10:3,1"}));
  EXPECT_EQ(bar->GetActivePart(), sbpart::UpMargin);
  Rect box;
  ASSERT_TRUE(bar->GetPartScreenRect(sbpart::Box, &box));
  EXPECT_EQ(box, (Rect{600, 237, 620, 263}));
}

TEST_F(ScrollBar, PagedByTheTrackAndWheeledAndKeyed) {
  Make(sbopt::Vertical | sbopt::PageLimited);
  bar->SetValue(450);
  driver.MoveTo(610, 300);  // the track below the box
  driver.Press(vk::kLButton);
  EXPECT_EQ(bar->GetValue(), 550);
  driver.Frames(25);  // held: the page repeats once after 400 ms
  EXPECT_EQ(bar->GetValue(), 650);
  driver.Release(vk::kLButton);
  EXPECT_EQ(bar->GetState(), CScrollBarForm::Select);
  EXPECT_EQ(TakeLog(), (Strings{"8@10", "2@10", "17@10:3,1", "18@10:3,1", "21@10:550,100", "21@10:650,100",
                                "17@10:3,1"}));
  driver.Scroll(-1);  // one notch towards the player: three lines on
  EXPECT_EQ(bar->GetValue(), 653);
  driver.Key(vk::kDown);
  EXPECT_EQ(bar->GetValue(), 654);
  EXPECT_EQ(bar->GetState(), CScrollBarForm::Select);
  driver.Key(vk::kLeft);  // a vertical bar ignores left and right (the item navigates: alone, it stays)
  EXPECT_EQ(bar->GetValue(), 654);
  driver.Hold(vk::kReturn);
  driver.Key(vk::kUp);  // with decide held, a page
  driver.Release(vk::kReturn);
  EXPECT_EQ(bar->GetValue(), 554);
  // The release asked for a re-evaluation: the box had come under the pointer.
  EXPECT_EQ(TakeLog(), (Strings{"20@10:3,1", "17@10:2,1", "wheel@10:-1,3", "21@10:653,3", "20@10:2,0",
                                "18@10:0,0", "21@10:654,1", "20@10:0,0", "20@10:0,0", "18@10:1,0",
                                "21@10:554,-100", "20@10:1,0"}));
  // The last full page is the bound, also for a value already past it.
  bar->SetValue(950);
  driver.Key(vk::kDown);
  EXPECT_EQ(bar->GetValue(), 900);
}

TEST_F(ScrollBar, ButtonsAndTheirLimits) {
  Make(sbopt::Vertical | sbopt::PageLimited, 10, 3);
  bar->SetValue(9);
  driver.Click(610, 390);  // the far button: + 1, bounded by range - page
  EXPECT_EQ(bar->GetValue(), 7);
  driver.Click(610, 105);  // the near button: - 1
  EXPECT_EQ(bar->GetValue(), 6);
  bar->SetPageLimited(false);
  bar->SetValue(9);
  driver.Click(610, 390);
  EXPECT_EQ(bar->GetValue(), 10);
  // A press that strays off the button and comes back.
  TakeLog();
  driver.MoveTo(610, 105);
  driver.Press(vk::kLButton);
  driver.Move(610, 200);
  driver.Move(610, 106);
  driver.Release(vk::kLButton);
  EXPECT_EQ(TakeLog(), (Strings{"20@10:0,1", "17@10:1,1", "18@10:1,1", "21@10:9,-1", "19@10:1,1", "18@10:1,1",
                                "17@10:1,1"}));
}

TEST_F(ScrollBar, JumpGrabsTheBoxAtItsCentre) {
  Make(sbopt::Vertical | sbopt::Jump);
  driver.MoveTo(610, 250);
  driver.Press(vk::kLButton);  // a margin counts as the box: the box centre comes to the pointer
  EXPECT_EQ(bar->GetState(), CScrollBarForm::ScrollBoxHold);
  EXPECT_EQ(bar->GetBoxOffset(), 250 - 120 - 13);
  driver.Release(vk::kLButton);
}

TEST_F(ScrollBar, Arithmetic) {
  Make(0, 100, 10, 0);
  bar->SetGeometry(0, 0, 200, 20, 0, -1);  // horizontal, no buttons, a track of 200
  EXPECT_EQ(bar->GetBoxSize(), 20);
  EXPECT_EQ(bar->GetMovableLength(), 180);
  bar->SetValue(50);
  EXPECT_EQ(bar->GetBoxOffset(), 90);
  bar->SetRange(0);
  EXPECT_EQ(bar->GetRange(), 1);
  EXPECT_EQ(bar->GetPage(), 1);
  bar->SetRange(40000);
  EXPECT_EQ(bar->GetRange(), 30000);
  bar->SetPageSize(-5);
  EXPECT_EQ(bar->GetPage(), 1);
  bar->SetBoxSize(50);  // a minimum for a proportional box
  EXPECT_EQ(bar->GetBoxSize(), 50);
  bar->SetFixedBox(true);
  bar->SetBoxSize(300);  // at most the track
  EXPECT_EQ(bar->GetBoxSize(), 200);
  EXPECT_EQ(bar->GetMovableLength(), 0);
  bar->MoveBox(10);
  EXPECT_EQ(bar->GetValue(), 0);
  lwtest::TraceCapture trace;
  Rect r;
  EXPECT_FALSE(bar->GetPartScreenRect(5, &r));
  EXPECT_FALSE(bar->SetPartRect(3, &r));
  EXPECT_FALSE(bar->SetState(8));
  EXPECT_FALSE(bar->SetGeometry(0, 0, -1, 5, 0, 0));
  EXPECT_EQ(std::u16string(ScrollBarPartName(4)), u"DownMatgin");
  EXPECT_EQ(std::u16string(ScrollBarPartName(9)), u"none");
  EXPECT_EQ(std::u16string(ScrollBarStateName(7)), u"KeyHold");
  EXPECT_EQ(std::u16string(ScrollBarStateName(8)), u"unknown");
}

TEST_F(ScrollBar, PixelScale) {
  Make(sbopt::Vertical);
  ScrollBarPixelScale scale{100, 1100, 10, 5};
  EXPECT_TRUE(ScrollBarSetRangeFromPixels(bar, &scale));
  EXPECT_EQ(bar->GetRange(), 100);
  EXPECT_EQ(bar->GetPage(), 5);
  EXPECT_TRUE(ScrollBarSetPosFromPixel(bar, &scale, 2000));
  EXPECT_EQ(bar->GetValue(), 100);
  EXPECT_TRUE(ScrollBarSetPosFromPixel(bar, &scale, 355));
  EXPECT_EQ(bar->GetValue(), 25);
  EXPECT_EQ(ScrollBarGetPixelFromPos(bar, &scale), 350);
  lwtest::TraceCapture trace;
  EXPECT_FALSE(ScrollBarSetRangeFromPixels(nullptr, &scale));
  EXPECT_EQ(ScrollBarGetPixelFromPos(bar, nullptr), 0);
  ScrollBarPixelScale flat{0, 10, 0, 1};  // no step: refused, not divided by
  EXPECT_FALSE(ScrollBarSetPosFromPixel(bar, &flat, 5));
}

}  // namespace
}  // namespace uitest
