/*
 * Checks the item tree itself: the order of children, positions, inherited disabling, navigation
 * searches, destruction and the debug outlines. Items are mostly built with Add under the
 * fixture's panel and then asked directly, without input. Neighbours follow the identifiers and
 * not the order of creation, so the ids chosen in a test decide what its searches find. Some tests
 * swap in an event procedure that writes to the shared log or changes the answer, and take the log
 * first to drop what the set-up left there.
 */
#include <gtest/gtest.h>

#include "Common/DirectGraphics/GraphicsTestUtil.h"
#include "Common/DirectGraphics/Surface.h"
#include "Common/TraceCapture.h"
#include "Common/UserInterface/UIFDebugDraw.h"
#include "Common/UserInterface/UiFixture.h"

namespace uitest {
namespace {

class Items : public UiTest {
 protected:
  // Makes a 20 x 20 item, under the panel when no parent is given. A failed creation is reported
  // by EXPECT, since ASSERT cannot be used in a function that returns a value, and the caller then
  // gets null.
  CItem* Add(u16 id, u32 flags, CItem* parent = nullptr, i32 x = 0, i32 y = 0) {
    ItemLayout l;
    l.id = id;
    l.flags = flags;
    l.x = x;
    l.y = y;
    l.width = 20;
    l.height = 20;
    // The four words are what SetLayoutParam0 to SetLayoutParam3 change later, in the order up,
    // down, left, right.
    l.navUp = kNavPrevSibling;
    l.navDown = kNavNextSibling;
    l.navLeft = kNavPrevSibling;
    l.navRight = kNavNextSibling;
    CItem* item = nullptr;
    EXPECT_EQ(control.CreateItem(&item, parent ? parent : panel, u"Item", &l, nullptr), hr::Ok);
    return item;
  }
};

TEST_F(Items, ChildrenAreKeptInIdentifierOrder) {
  CItem* c = Add(30, ItemFocusable);
  CItem* a = Add(10, ItemFocusable);
  CItem* b = Add(20, ItemFocusable);
  EXPECT_EQ(panel->GetFirstChild(), a);
  EXPECT_EQ(panel->GetLastChild(), c);
  EXPECT_EQ(panel->GetChildAt(1), b);
  // Three children have the indexes 0 to 2; an index past the end gives null.
  EXPECT_EQ(panel->GetChildAt(3), nullptr);
  EXPECT_EQ(b->FindSibling(30), c);
  EXPECT_EQ(control.GetRootItem()->FindSibling(1), nullptr);
  // Down from the first goes by identifier, not by creation.
  EXPECT_EQ(a->FindNavigationTarget(navsearch::Down | navfilter::Usual), b);
}

TEST_F(Items, PositionsFollowTheParent) {
  CItem* box = Add(10, 0, nullptr, 50, 60);
  CItem* inner = Add(11, ItemFocusable, box, 5, 6);
  // The offsets add up along the parents: 100 + 50 + 5 across and 100 + 60 + 6 down. Nothing is
  // stored in the child, so moving the box below moves it too.
  EXPECT_EQ(inner->AbsoluteX(), 155);
  EXPECT_EQ(inner->AbsoluteY(), 166);
  box->SetPosition(0, 0);
  EXPECT_EQ(inner->ScreenRect(), (Rect{105, 106, 125, 126}));
  lwtest::TraceCapture trace;
  // A refused size changes neither dimension.
  EXPECT_FALSE(inner->SetSize(-1, 5));
  EXPECT_EQ(inner->Layout().width, 20);
  EXPECT_FALSE(inner->SetPositionFrom(nullptr));
  EXPECT_TRUE(trace.Has(u"error"));
  EXPECT_TRUE(inner->HitTest(105, 106));
  // The rectangle runs from 105 up to but not including 125.
  EXPECT_FALSE(inner->HitTest(125, 106));
  // The procedure narrows the hit area and gets screen coordinates: 112 is inside the rectangle
  // but not below 110, so it misses.
  inner->SetHitTestProc([](CItem*, i32 x, i32) { return x < 110; });
  EXPECT_TRUE(inner->HitTest(109, 110));
  EXPECT_FALSE(inner->HitTest(112, 110));
}

TEST_F(Items, DisablingAContainerDisablesItsChildrenWithoutTheirBits) {
  CItem* box = Add(10, ItemFocusable);
  CItem* a = Add(11, ItemFocusable, box);
  CItem* own = Add(12, ItemFocusable | ItemDisabled, box);
  // Four cases under one container: a plain child, one disabled by its own bit, one that keeps its
  // own enable state, and a child of the latter.
  CItem* free = Add(13, ItemFocusable | ItemOwnEnable, box);
  CItem* grandchild = Add(14, ItemFocusable, free);
  ASSERT_TRUE(control.SetFocus(free, false));
  box->Enable(false);
  EXPECT_TRUE(a->IsDisabled());
  // The inherited state is kept apart from the item's own bit. That is what lets enabling the box
  // bring this child back while the one with its own bit stays disabled.
  EXPECT_EQ(a->GetFlags() & ItemDisabled, 0u);
  EXPECT_TRUE(a->IsInheritedDisabled());
  // The own-enable child stays usable but gave up the focus; its children follow its own bit.
  EXPECT_FALSE(free->IsDisabled());
  EXPECT_TRUE(free->IsOperable());
  EXPECT_EQ(control.GetFocusedItem(), nullptr);
  EXPECT_FALSE(grandchild->IsDisabled());
  box->Enable(true);
  EXPECT_FALSE(a->IsDisabled());
  EXPECT_TRUE(own->IsDisabled());
  // A child added under a disabled item starts disabled.
  box->Enable(false);
  CItem* late = Add(15, ItemFocusable, box);
  EXPECT_TRUE(late->IsDisabled());
  EXPECT_FALSE(late->IsOperable());
  // A search may start from a disabled item. From 15 it wraps to the front, passes 11 and 12,
  // which are disabled, and stops at 13.
  EXPECT_EQ(late->FindNavigationTarget(navsearch::Down | navfilter::Usual), free);
}

TEST_F(Items, SiblingSearchesWrapOrStop) {
  CItem* a = Add(10, ItemFocusable);
  CItem* b = Add(11, ItemFocusable);
  CItem* c = Add(12, ItemFocusable);
  EXPECT_EQ(c->FindNavigationTarget(navsearch::Down | navfilter::Usual), a);
  // The wrap to the first item counts as a fallback, so NoFallback turns the same search into
  // null.
  EXPECT_EQ(c->FindNavigationTarget(navsearch::Down | navfilter::Usual | navfilter::NoFallback), nullptr);
  EXPECT_EQ(a->FindNavigationTarget(navsearch::Up | navfilter::Usual), c);
  EXPECT_EQ(a->FindNavigationTarget(navsearch::PrevSibling | navfilter::Usual | navfilter::NoFallback), nullptr);
  b->Enable(false);
  EXPECT_EQ(a->FindNavigationTarget(navsearch::NextSibling | navfilter::Usual), c);
  // Alone in its group, an item finds itself.
  a->Enable(false);
  c->Enable(false);
  // The three others are disabled by now, so the wrapping search comes back to its start.
  CItem* only = Add(13, ItemFocusable);
  EXPECT_EQ(only->FindNavigationTarget(navsearch::Down | navfilter::Usual), only);
  // Skipped items are passed over only with filter bit 4.
  CItem* skip = Add(14, ItemFocusable | ItemNavSkip);
  EXPECT_EQ(only->FindNavigationTarget(navsearch::NextSibling | navfilter::Operable), skip);
  EXPECT_EQ(only->FindNavigationTarget(navsearch::NextSibling | navfilter::Usual), only);
  // No parent: no target.
  EXPECT_EQ(control.GetRootItem()->FindNavigationTarget(navsearch::Down | 7), nullptr);
}

TEST_F(Items, NavigationWords) {
  CItem* x = Add(40, ItemFocusable);
  CItem* y = Add(41, ItemFocusable | ItemDisabled);
  CItem* z = Add(42, ItemFocusable);
  // A word holding a plain identifier names the sibling to go to. If that sibling is not usable
  // its own word for the same direction is followed: 40 to 41, which is disabled, to 42.
  x->SetLayoutParam1(41);  // down: a chain through the disabled item
  y->SetLayoutParam1(42);
  EXPECT_EQ(x->FindNavigationTarget(navsearch::Down | navfilter::Usual), z);
  y->SetLayoutParam1(40);  // the chain comes back to its source
  EXPECT_EQ(x->FindNavigationTarget(navsearch::Down | navfilter::Usual), x);
  y->SetLayoutParam1(kNavStay);  // a word with a high half ends the chain
  EXPECT_EQ(x->FindNavigationTarget(navsearch::Down | navfilter::Usual), x);
  // Staying on the source is the fallback of an ended chain, so NoFallback answers null.
  EXPECT_EQ(x->FindNavigationTarget(navsearch::Down | navfilter::Usual | navfilter::NoFallback), nullptr);
  x->SetLayoutParam1(99);  // no such sibling
  // Unlike an ended chain, an identifier that no sibling has gives null even with the fallback
  // allowed.
  EXPECT_EQ(x->FindNavigationTarget(navsearch::Down | navfilter::Usual), nullptr);
  x->SetLayoutParam2(kNavStay);
  EXPECT_EQ(x->FindNavigationTarget(navsearch::Left | navfilter::Usual), x);
  x->SetLayoutParam3(kNavNone);
  EXPECT_EQ(x->FindNavigationTarget(navsearch::Right | navfilter::Usual), nullptr);
  lwtest::TraceCapture trace;
  // This word and the one after it are not accepted: each search gives null and writes one error,
  // which makes the count of 2.
  x->SetLayoutParam0(0x10000);
  EXPECT_EQ(x->FindNavigationTarget(navsearch::Up | navfilter::Usual), nullptr);
  x->SetLayoutParam0(0x20002);
  EXPECT_EQ(x->FindNavigationTarget(navsearch::Up | navfilter::Usual), nullptr);
  EXPECT_EQ(trace.Count(u"error"), 2u);
  EXPECT_EQ(x->FindNavigationTarget(0x807), nullptr);
}

// The panel holds A (group start), G (a container of G1, group start, and
// G2) and B (a stop): the tree searches enter and leave G.
TEST_F(Items, TreeSearchesEnterAndLeaveContainers) {
  CItem* a = Add(10, ItemFocusable | ItemGroupStop);
  CItem* g = Add(20, 0);
  CItem* g1 = Add(21, ItemFocusable | ItemGroupStop, g);
  CItem* g2 = Add(22, ItemFocusable, g);
  CItem* b = Add(30, ItemFocusable | ItemNavStop);
  const u32 next = navsearch::NextInTree | navfilter::Usual, prev = navsearch::PrevInTree | navfilter::Usual;
  EXPECT_EQ(a->FindNavigationTarget(next), g1);
  // The search passes 22 because it is neither the start of a group nor a stop, and climbs out of
  // the container to 30.
  EXPECT_EQ(g1->FindNavigationTarget(next), b);
  EXPECT_EQ(g2->FindNavigationTarget(next), b);
  // Tree searches do not wrap: past the last stop there is no target, and likewise before the
  // first.
  EXPECT_EQ(b->FindNavigationTarget(next), nullptr);
  EXPECT_EQ(b->FindNavigationTarget(prev), g1);
  EXPECT_EQ(g1->FindNavigationTarget(prev), a);
  EXPECT_EQ(a->FindNavigationTarget(prev), nullptr);
  // A stop that fails the filter answers the item remembered on the way.
  g1->Enable(false);
  // Going back from 30 the search meets 22 first and remembers it, then reaches the stop 21, which
  // is disabled, and so answers 22.
  EXPECT_EQ(b->FindNavigationTarget(prev), g2);
  // The words of high half 2 run the same searches.
  a->SetLayoutParam1(kNavNextInTree);
  g1->Enable(true);
  EXPECT_EQ(a->FindNavigationTarget(navsearch::Down | navfilter::Usual), g1);
}

// Sends the focus on from a group to its first or last child by writing the target into the
// parameter, and logs from which end it was entered. Other messages keep their default handling.
i32 RedirectEnter(CItem* item, u32 message, void* param, void* userData) {
  if (message == kMsgFocusEnter) {
    auto* p = static_cast<FocusEnterParam*>(param);
    Log().push_back(std::string("enter:") + (p->fromEnd ? "end" : "start") + ":" + std::to_string(p->repeat));
    p->target = p->fromEnd ? item->GetLastChild() : item->GetFirstChild();
    return 0;
  }
  return DefaultItemProc(item, message, param, userData);
}

TEST_F(Items, RootEntersTheFirstOrLastGroupAndTargetsMayRedirect) {
  control.DestroyAllItems();
  ItemLayout l;
  l.id = 5, l.flags = ItemFocusable, l.x = 500, l.y = 500, l.width = 100, l.height = 100;
  CItem* group = nullptr;
  ASSERT_EQ(control.CreateItem(&group, nullptr, u"Item", &l, nullptr), hr::Ok);
  group->SetEventProc(&RedirectEnter);
  CItem* first = Add(1, ItemFocusable, group);
  Add(2, ItemFocusable, group);
  CItem* last = Add(3, ItemFocusable, group);
  driver.Key(plat::vk::kRight);
  EXPECT_EQ(control.GetFocusedItem(), first);
  // Clears the focus so that Left enters from the root again instead of moving on from the first
  // child.
  control.SetFocus(nullptr, false);
  driver.Key(plat::vk::kLeft);
  EXPECT_EQ(control.GetFocusedItem(), last);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"enter:start:0", "enter:end:0"}));
}

// Set on the panel as the parent. It logs the direction, the target found and the source, and
// replaces the target for Right only. The rest goes to PanelProc, so the panel's usual logging
// goes on.
i32 ReplaceNavTarget(CItem* item, u32 message, void* param, void* userData) {
  if (message == kMsgNavTarget) {
    auto* p = static_cast<NavTargetParam*>(param);
    Log().push_back("nav:" + std::to_string(p->direction) + ":" + IdOf(p->target) + ":" + IdOf(p->source));
    if (p->direction == navdir::Right) p->target = item->FindChild(12);
    return 0;
  }
  return PanelProc(item, message, param, userData);
}

TEST_F(Items, TheParentMayReplaceANavigationTarget) {
  panel->SetEventProc(&ReplaceNavTarget);
  CItem* a = Add(10, ItemFocusable);
  Add(11, ItemFocusable);
  CItem* c = Add(12, ItemFocusable);
  // Leaves Down without a target, while Right still finds the next sibling, 11, which the parent
  // then replaces by 12.
  a->SetLayoutParam1(kNavNone);
  control.SetFocus(a, false);
  TakeLog();
  driver.Key(plat::vk::kRight);
  EXPECT_EQ(control.GetFocusedItem(), c);
  control.SetFocus(a, false);
  TakeLog();
  driver.Key(plat::vk::kDown);  // no target and no replacement: the focus is cleared
  EXPECT_EQ(control.GetFocusedItem(), nullptr);
  // The parent is asked even when the search found nothing, and before the focus is cleared; 256
  // is the direction logged for Down.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"nav:256:none:10", "9@10"}));
}

// Logs the destruction and still hands the message on, so the item goes through its normal
// handling.
i32 CountDestroy(CItem* item, u32 message, void* param, void* userData) {
  if (message == kMsgDestroy) Log().push_back("destroy@" + IdOf(item));
  return DefaultItemProc(item, message, param, userData);
}

TEST_F(Items, DestroyingASubtreeTellsEveryItemAndDropsTheFocus) {
  CItem* box = Add(10, 0);
  CItem* a = Add(11, ItemFocusable, box);
  CItem* b = Add(12, ItemFocusable, box);
  for (CItem* i : {box, a, b}) i->SetEventProc(&CountDestroy);
  control.SetFocus(b, false);
  // Drops the entries of the focus change, so the log holds only what the destruction causes.
  TakeLog();
  EXPECT_TRUE(control.DestroyItem(box));
  EXPECT_EQ(control.GetFocusedItem(), nullptr);
  // From here on box, a and b point to destroyed items and must not be used.
  EXPECT_EQ(panel->ChildCount(), 0u);
  // The container hears of its destruction first; the focused child gives up the focus in its own turn.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"destroy@10", "destroy@11", "9@12", "destroy@12"}));
}

TEST_F(Items, MarksAndFocusRecord) {
  CItem* a = Add(10, ItemFocusable);
  // The setter returns the earlier state, not the new one: false on the first call, true on the
  // second. SetHighlight does the same.
  EXPECT_FALSE(a->SetHidden(true));
  EXPECT_TRUE(a->SetHidden(false));
  EXPECT_FALSE(a->SetHighlight(true));
  EXPECT_NE(a->GetFlags() & ItemHighlightMark, 0u);
  EXPECT_EQ(std::u16string(a->GetClassName()), u"Item");
  // An item made without a control has no class data, but asking it for its name or whether it is
  // operable still gets an answer.
  CItem orphan;
  EXPECT_EQ(std::u16string(orphan.GetClassName()), u"no class data");
  EXPECT_FALSE(orphan.IsOperable());

  CItemFocus f;
  EXPECT_FALSE(f.IsSimple());
  f.Set(0xFFFF);
  EXPECT_TRUE(f.IsSimple());
  EXPECT_EQ(f.GetKey(), 0xFFFF);
  // While marked as handled, the value survives a Reset. Once ClearResult has removed the mark,
  // Reset takes the index back to -1.
  f.SetHandled();
  f.Reset();
  EXPECT_EQ(f.Index(), 0xFFFF);
  f.ClearResult();
  f.Reset();
  EXPECT_EQ(f.Index(), -1);
}

TEST_F(Items, DebugOutlinesByState) {
  CItem* plain = Add(10, 0, nullptr, 0, 0);
  CItem* focused = Add(11, ItemFocusable, nullptr, 30, 0);
  CItem* disabled = Add(12, ItemFocusable | ItemDisabled, nullptr, 60, 0);
  control.SetFocus(focused, false);
  std::vector<u32> pixels(1280 * 720, 0);
  // The canvas draws straight into the vector, which must outlive it; the last value is the row
  // length in pixels, as the index in the lambda below.
  DebugCanvas canvas{pixels.data(), 1280, 720, 1280};
  EXPECT_TRUE(control.DebugDrawItems(&canvas));
  auto at = [&](i32 x, i32 y) { return pixels[y * 1280 + x]; };
  EXPECT_EQ(at(100, 100), 0xFF808080u);  // not focusable: grey pen, transparent
  // The outline is dotted: the corner pixel has the pen's colour and its neighbour the background,
  // which stays 0 where the background is transparent.
  EXPECT_EQ(at(101, 100), 0u);
  EXPECT_EQ(at(130, 100), 0xFFFF0000u);  // the focused item: red pen (COLORREF 0x0000FF), opaque background
  EXPECT_EQ(at(131, 100), 0xFFFF8080u);
  EXPECT_EQ(at(160, 100), 0xFFC8C8C8u);
  EXPECT_EQ(at(161, 100), 0xFF646464u);
  // These values are COLORREF, with red in the lowest byte, while the canvas holds ARGB: 0x0000FF
  // here is 0xFFFF0000 there.
  EXPECT_EQ(DebugItemColor(disabled), 0x808080u);
  EXPECT_EQ(DebugItemColor(focused), 0x0000FFu);
  plain->SetHidden(true);
  plain->SetHighlight(true);
  EXPECT_EQ(DebugItemColor(plain), 0xFF8080u);
  lwtest::TraceCapture trace;
  EXPECT_FALSE(control.DebugDrawItems(nullptr));
  EXPECT_TRUE(trace.Has(u"error"));
}

TEST_F(Items, OutlinesOnASystemSurface) {
  dgtest::GraphicsFixture g;
  ASSERT_EQ(g.result, hr::Ok);
  CSSurface surface;
  ASSERT_EQ(CSurface::CreateSystemSurface(&surface, &g.graphics, 1280, 720, plat::gfx::fmt::A8R8G8B8), hr::Ok);
  // Clears the surface so that a pixel nothing was drawn on reads as 0.
  surface.ColorFillARGB(0);
  CItem* a = Add(10, ItemFocusable, nullptr, 0, 0);
  CItem* other = Add(11, ItemFocusable, nullptr, 40, 0);
  control.SetFocus(a, false);
  auto at = [&](i32 x, i32 y) {
    void* bits = nullptr;
    i32 pitch = 0;
    surface.LockRect(nullptr, 0, &bits, &pitch);
    // The pitch is in bytes, so the row is found on a byte pointer and only then is x counted in
    // pixels. The surface is unlocked again after each read so that drawing can go on.
    const u32 v = reinterpret_cast<u32*>(static_cast<u8*>(bits) + y * pitch)[x];
    surface.UnlockRect();
    return v;
  };
  // One item through its procedure: a plain item draws nothing of itself.
  EXPECT_FALSE(DebugDrawItemOnSurface(&control, other, &surface));
  EXPECT_EQ(at(140, 100), 0u);
  EXPECT_TRUE(DebugDrawControlOnSurface(&control, &surface));
  EXPECT_EQ(at(100, 100), 0xFFFF0000u);
  EXPECT_EQ(at(140, 100), 0xFFFF0000u);
  EXPECT_EQ(at(141, 100), 0u);  // not focused: a transparent background
  lwtest::TraceCapture trace;
  EXPECT_FALSE(DebugDrawControlOnSurface(&control, nullptr));
  CItem stray;
  EXPECT_FALSE(DebugDrawItemOnSurface(&control, &stray, &surface));
  // One error for the missing surface and one for the item that belongs to no control.
  EXPECT_EQ(trace.Count(u"error"), 2u);
}

}  // namespace
}  // namespace uitest
