#include <gtest/gtest.h>

#include "Common/TraceCapture.h"
#include "Common/UserInterface/UIFRadio.h"
#include "Common/UserInterface/UiFixture.h"

namespace uitest {
namespace {

using Strings = std::vector<std::string>;
namespace vk = plat::vk;

// Three options side by side at (300, 150), (360, 150), (420, 150), each
// 50 x 30; option 1 is disabled.
class RadioForm : public UiTest {
 protected:
  void Make(u32 options, u32 itemFlags = ItemFocusable) {
    ItemLayout l;
    l.id = 10, l.flags = itemFlags, l.x = 200, l.y = 50, l.width = 200, l.height = 30;
    l.navUp = l.navLeft = kNavPrevSibling, l.navDown = l.navRight = kNavNextSibling;
    RadioCreateData data{options, 3, records};
    ASSERT_EQ(control.CreateItem(&item, panel, u"Radio", &l, &data), hr::Ok);
    form = FormOf<CRadioButtonForm>(item->GetUserData());
    TakeLog();
  }
  RadioOptionRecord records[3] = {{0, 0, 0, 50, 30}, {kRadioOptionDisabled, 60, 0, 50, 30}, {0, 120, 0, 50, 30}};
  CItem* item = nullptr;
  CRadioButtonForm* form = nullptr;
};

TEST_F(RadioForm, ForwardMovesPassOverTheDisabledOption) {
  Make(radioopt::LeftRightKeys);
  control.SetFocus(item, false);  // by key: the cursor starts on option 0
  EXPECT_EQ(form->CursorOption(), 0);
  EXPECT_TRUE(form->MoveCursor(true));
  EXPECT_EQ(form->CursorOption(), 2);
  EXPECT_TRUE(form->MoveCursor(true));
  EXPECT_EQ(form->CursorOption(), 0);
  EXPECT_TRUE(form->MoveCursor(false));
  EXPECT_EQ(form->CursorOption(), 2);
  EXPECT_EQ(TakeLog(), (Strings{"8@10", "3@10", "26@10:0,0", "23@10:2,0", "23@10:2,0", "26@10:2,0", "23@10:0,0",
                                "23@10:0,0", "26@10:0,0", "23@10:2,0", "23@10:2,0"}));
  Rect r;
  EXPECT_TRUE(form->GetOptionRect(2, &r));
  EXPECT_EQ(r, (Rect{420, 150, 470, 180}));
  lwtest::TraceCapture trace;
  EXPECT_FALSE(form->GetOptionRect(3, &r));
  EXPECT_FALSE(form->IsOptionDisabled(-1));
  EXPECT_TRUE(form->IsOptionDisabled(1));
}

TEST_F(RadioForm, PointerPressAndReleaseSelects) {
  Make(radioopt::LeftRightKeys | radioopt::Wheel);
  driver.Move(310, 160);   // focus by pointer, cursor on option 0
  driver.Move(370, 160);   // the disabled option is no target: the cursor goes
  driver.MoveTo(430, 160);
  driver.Press(vk::kLButton);
  driver.Release(vk::kLButton);
  EXPECT_EQ(form->SelectedOption(), 2);
  EXPECT_EQ(TakeLog(), (Strings{"8@10", "2@10", "23@10:0,1", "26@10:0,1", "23@10:2,1", "24@10:2,1", "27@10:2,1",
                                "23@10:2,1"}));
  // Pressed, dragged off the option and released there: no selection.
  driver.MoveTo(310, 160);
  driver.Press(vk::kLButton);
  driver.Move(330, 160);  // still option 0
  driver.Move(250, 160);  // off every option
  driver.Release(vk::kLButton);
  EXPECT_EQ(form->SelectedOption(), 2);
  EXPECT_EQ(TakeLog(), (Strings{"26@10:2,1", "23@10:0,1", "24@10:0,1", "25@10:0,1", "26@10:0,1", "26@10:0,1"}));
  // The wheel moves the cursor: a negative notch forward.
  driver.Frame();  // the re-evaluation the release asked for: nothing under the pointer
  control.SetFocus(nullptr, false);
  control.SetFocus(item, false);
  TakeLog();
  driver.Scroll(-1);
  EXPECT_EQ(form->CursorOption(), 0);
  driver.Key(vk::kReturn);  // the decide key selects the cursor option
  EXPECT_EQ(form->SelectedOption(), 0);
  EXPECT_EQ(TakeLog(), (Strings{"wheel@10:-1,3", "26@10:2,0", "23@10:0,0", "23@10:0,0", "28@10:0,0"}));
}

TEST_F(RadioForm, KeysByOptionAndHitOnOptionsOnly) {
  Make(radioopt::UpDownKeys | radioopt::HitOptionsOnly);
  control.SetFocus(item, false);
  driver.Key(vk::kRight);  // not a key of this radio: the item navigates (alone: it stays)
  EXPECT_EQ(form->CursorOption(), 0);
  driver.Key(vk::kDown);
  EXPECT_EQ(form->CursorOption(), 2);
  driver.Key(vk::kUp);
  EXPECT_EQ(form->CursorOption(), 0);
  HitPoint between{355, 160}, onOption{425, 160}, onDisabled{365, 160};
  EXPECT_EQ(item->SendEvent(kMsgHitTest, &between), 0);
  EXPECT_EQ(item->SendEvent(kMsgHitTest, &onOption), 1);
  EXPECT_EQ(item->SendEvent(kMsgHitTest, &onDisabled), 1);
  EXPECT_EQ(form->HitOption(365, 160), -1);
  // SetCursor from the program, silently and not.
  TakeLog();
  form->SetCursor(2, true, true);
  EXPECT_EQ(form->CursorOption(), 2);
  form->SetCursor(2, true, false);
  EXPECT_EQ(TakeLog(), (Strings{"26@10:0,0", "23@10:2,0", "23@10:2,1"}));
}

}  // namespace
}  // namespace uitest
