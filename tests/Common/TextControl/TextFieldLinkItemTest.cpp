// The text field's link item in the UI control tree.
#include <gtest/gtest.h>

#include "Common/DirectGraphics/GraphicsTestUtil.h"
#include "Common/TextControl/TextField.h"
#include "Common/TextControl/TextFieldChar.h"
#include "Common/TextControl/TextTestUtil.h"
#include "Common/UserInterface/UIFControl.h"
#include "Common/UserInterface/UIFEvent.h"
#include "Common/UserInterface/UIFItem.h"

namespace {

using namespace texttest;

// The control is declared before the inner block, so the field is destroyed first and the root can
// still be inspected afterwards.
TEST(TextFieldLinkItem, FollowsTheFieldAndGoesWithIt) {
  FakeFonts fonts;
  dgtest::GraphicsFixture gfx;
  GsUIF::CControl control;
  ASSERT_TRUE(control.Initialize());
  GsUIF::CItem* root = control.GetRootItem();
  // Counted rather than assumed to be zero, so both later checks measure only the field's own
  // item.
  const size_t before = root->ChildCount();
  {
    CTextField field;
    ASSERT_EQ(field.Initialize(&gfx.graphics, &control, nullptr, 7), hr::Ok);
    GsUIF::CItem* item = field.LinkItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(root->ChildCount(), before + 1);
    EXPECT_EQ(item->GetId(), 7);
    EXPECT_EQ(item->GetFlags(), 0u);
    EXPECT_EQ(item->Layout().navUp, 0x20001u);
    EXPECT_EQ(item->Layout().navRight, 0x20000u);
    EXPECT_EQ(item->GetUserData(), &field);
    ASSERT_EQ(field.SetSize(300, 40), hr::Ok);
    ASSERT_EQ(field.SetPosition(100, 600), hr::Ok);
    // Edges, not sizes: right is 100 + 300 = 400 and bottom is 600 + 40 = 640. The item has to
    // pick up both setters, since neither alone gives this rectangle.
    EXPECT_EQ(item->ScreenRect(), (Rect{100, 600, 400, 640}));
    field.SetLinkEnable(false);
    EXPECT_TRUE(item->IsDisabled());
    field.SetLinkEnable(true);
    EXPECT_FALSE(item->IsDisabled());
    // Focus messages are answered, notices without buttons change nothing.
    EXPECT_EQ(TextFieldLinkItemProc(item, GsUIF::kMsgFocusLost, nullptr, &field), 0);
    EXPECT_EQ(TextFieldLinkItemProc(item, GsUIF::kMsgFocusGot, nullptr, &field), 0);
    // The procedure is called directly here, without the control dispatching anything. The notice
    // carries only a code and its item.
    GsUIF::ItemNotice notice;
    notice.code = 2;
    notice.item = item;
    EXPECT_EQ(TextFieldLinkItemProc(item, GsUIF::kMsgNotice, &notice, &field), 0);
    // Still -1 after the notice, so no link callback result was recorded.
    EXPECT_EQ(field.LinkCallbackResult(), -1);
  }
  EXPECT_EQ(root->ChildCount(), before);  // destroyed with the field
}

}  // namespace
