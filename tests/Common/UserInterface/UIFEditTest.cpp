#include <gtest/gtest.h>

#include "Common/MainWindow.h"
#include "Common/UserInterface/UIFEdit.h"
#include "Common/UserInterface/UiFixture.h"
#include "platform/window/HeadlessWindow.h"

namespace uitest {
namespace {

using Strings = std::vector<std::string>;
namespace vk = plat::vk;

// An edit field at (300, 150), 300 x 30, with a button below it; the main
// window is a headless one whose input method and caret the test reads.
class EditForm : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    SetMainWindow(&window);
    driver.InstallKeyboard();
    ItemLayout l;
    l.id = 10, l.flags = ItemFocusable | ItemGroupStop, l.x = 200, l.y = 50, l.width = 300, l.height = 30;
    l.navUp = kNavPrevSibling, l.navDown = kNavNextSibling, l.navLeft = kNavPrevSibling, l.navRight = kNavNextSibling;
    ASSERT_EQ(control.CreateItem(&edit, panel, u"Edit", &l, nullptr), hr::Ok);
    button = AddButton(11, 200, 100);
    form = FormOf<CEditBoxForm>(edit->GetUserData());
    ASSERT_NE(form, nullptr);
  }
  void TearDown() override {
    UiTest::TearDown();
    SetMainWindow(nullptr);
  }
  bool Editing() const { return window.IsImeEnabled() && window.GetCaret().exists && window.GetCaret().visible; }

  plat::HeadlessWindow window{plat::WindowDesc{}};
  CItem* edit = nullptr;
  CItem* button = nullptr;
  CEditBoxForm* form = nullptr;
};

TEST_F(EditForm, ClickStartsEditingWithInputMethodAndCaret) {
  EXPECT_EQ(form->GetState(), CEditBoxForm::Unbound);
  EXPECT_FALSE(window.IsImeEnabled());
  driver.Click(310, 160);
  EXPECT_EQ(form->GetState(), CEditBoxForm::Editing);
  EXPECT_TRUE(Editing());
  EXPECT_EQ(window.GetCaret().position, (Point{300, 150}));
  EXPECT_EQ(window.GetCaret().size, (Size{2, 30}));
  EXPECT_TRUE(control.IsCaptured());
  // Every input is the editor's: keys do not navigate, the pointer does not move the focus.
  driver.Key(vk::kDown);
  driver.Move(310, 210);
  EXPECT_EQ(control.GetFocusedItem(), edit);
  EXPECT_TRUE(Editing());
  EXPECT_EQ(TakeLog(), (Strings{"8@10", "2@10"}));
}

TEST_F(EditForm, DecideAndCancelEndEditingAndTheFieldWorksOn) {
  driver.Key(vk::kDown);  // the field takes the focus by key
  ASSERT_EQ(control.GetFocusedItem(), edit);
  EXPECT_EQ(form->GetState(), CEditBoxForm::Focused);
  driver.Key(vk::kReturn);
  EXPECT_TRUE(Editing());
  driver.Key(vk::kReturn);
  EXPECT_FALSE(window.IsImeEnabled());
  EXPECT_FALSE(window.GetCaret().exists);
  EXPECT_FALSE(control.IsCaptured());
  EXPECT_EQ(form->GetState(), CEditBoxForm::Focused);
  driver.Key(vk::kReturn);  // editing again
  EXPECT_TRUE(Editing());
  driver.Key(vk::kEscape);
  EXPECT_FALSE(Editing());
  driver.Key(vk::kDown);  // and the keys navigate again
  EXPECT_EQ(control.GetFocusedItem(), button);
  EXPECT_EQ(form->GetState(), CEditBoxForm::NotFocused);
  EXPECT_EQ(TakeLog(), (Strings{"8@10", "3@10", "9@10", "7@10", "8@11", "3@11"}));
}

TEST_F(EditForm, LosingTheFocusWhileEditingSwitchesTheInputMethodOff) {
  driver.Click(310, 160);
  ASSERT_TRUE(Editing());
  edit->ClearFocus();
  EXPECT_FALSE(window.IsImeEnabled());
  EXPECT_FALSE(window.GetCaret().exists);
  EXPECT_EQ(form->GetState(), CEditBoxForm::NotFocused);
  // Destroying a field that is editing leaves nothing behind either.
  driver.Click(310, 160);
  ASSERT_TRUE(Editing());
  control.DestroyItem(edit);
  EXPECT_FALSE(window.IsImeEnabled());
  EXPECT_FALSE(window.GetCaret().exists);
}

}  // namespace
}  // namespace uitest
