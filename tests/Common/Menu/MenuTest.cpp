#include <gtest/gtest.h>

#include <memory>

#include "Common/Menu/Menu.h"
#include "Common/TraceCapture.h"

namespace {

using namespace GsMenu;

MenuItem Entry(u32 command, u32 flags = 0) {
  MenuItem e;
  e.command = command;
  e.flags = flags;
  return e;
}

std::vector<u32> Commands(const CMenu& m) {
  std::vector<u32> out;
  for (const MenuItem& e : m.Items()) out.push_back(e.command);
  return out;
}

TEST(MenuModel, InsertSetGetAndRemove) {
  CMenu m;
  MenuItem a = Entry(1), b = Entry(2), c = Entry(3);
  EXPECT_EQ(m.InsertItem(0, &a), hr::Ok);
  EXPECT_EQ(m.InsertItem(1, &c), hr::Ok);  // at the count: appended
  EXPECT_EQ(m.InsertItem(1, &b), hr::Ok);  // before the entry at 1
  EXPECT_EQ(m.InsertItem(99, &c), hr::Ok);
  EXPECT_EQ(Commands(m), (std::vector<u32>{1, 2, 3, 3}));
  MenuItem out;
  EXPECT_EQ(m.GetItem(1, &out), hr::Ok);
  EXPECT_EQ(out.command, 2u);
  lwtest::TraceCapture trace;
  EXPECT_EQ(m.GetItem(4, &out), kHrNotFound);
  EXPECT_EQ(m.GetItem(0, nullptr), hr::InvalidArg);
  MenuItem d = Entry(4);
  EXPECT_EQ(m.SetItem(3, &d), hr::Ok);
  EXPECT_EQ(m.SetItem(4, &d), kHrNotFound);
  EXPECT_EQ(m.RemoveItem(0), hr::Ok);
  EXPECT_EQ(m.RemoveItem(3), hr::False);
  EXPECT_EQ(Commands(m), (std::vector<u32>{2, 3, 4}));
  // A separator never owns a sub-menu.
  CMenu* sub = new CMenu();
  MenuItem bad = Entry(5, kMenuSeparator);
  bad.subMenu = sub;
  EXPECT_EQ(m.InsertItem(0, &bad), hr::InvalidArg);
  EXPECT_EQ(m.SetItem(0, &bad), hr::InvalidArg);
  EXPECT_EQ(m.InsertItem(0, nullptr), hr::InvalidArg);
  delete sub;
  MenuItem sep = Entry(0, kMenuSeparator);
  m.InsertItem(0, &sep);
  EXPECT_EQ(m.GetSubMenu(0, nullptr), hr::InvalidArg);
  EXPECT_TRUE(trace.Has(u"error"));
}

TEST(MenuModel, SubMenusAreOwnedReplacedAndDetached) {
  CMenu m;
  MenuItem a = Entry(1), b = Entry(2);
  m.InsertItem(0, &a);
  m.InsertItem(1, &b);
  CMenu* sub = nullptr;
  ASSERT_EQ(m.GetSubMenu(0, &sub), hr::Ok);
  MenuItem inner = Entry(10);
  sub->InsertItem(0, &inner);
  CMenu* deeper = nullptr;
  ASSERT_EQ(sub->GetSubMenu(0, &deeper), hr::Ok);
  EXPECT_TRUE(m.ContainsSubMenu(sub, false));
  EXPECT_FALSE(m.ContainsSubMenu(deeper, false));
  EXPECT_TRUE(m.ContainsSubMenu(deeper, true));
  EXPECT_FALSE(m.ContainsSubMenu(nullptr, true));
  EXPECT_FALSE(m.IsAncestor(sub));
  // Asking again replaces the filled sub-menu with an empty one.
  CMenu* fresh = nullptr;
  ASSERT_EQ(m.GetSubMenu(0, &fresh), hr::Ok);
  EXPECT_EQ(fresh->GetCount(), 0u);
  CMenu* taken = nullptr;
  EXPECT_EQ(m.DetachSubMenu(0, &taken), hr::Ok);
  EXPECT_EQ(taken, fresh);
  MenuItem out;
  m.GetItem(0, &out);
  EXPECT_EQ(out.subMenu, nullptr);
  delete taken;
  ASSERT_EQ(m.GetSubMenu(1, &sub), hr::Ok);
  EXPECT_EQ(m.RemoveSubMenu(1), hr::Ok);
  m.GetItem(1, &out);
  EXPECT_EQ(out.subMenu, nullptr);
  m.GetSubMenu(1, nullptr);
  m.DeleteSubMenus();
  EXPECT_EQ(m.GetCount(), 0u);
}

// A record copied out with GetItem carries its sub-menu's pointer; put
// back, the entry it goes into takes the sub-menu over from the one that
// held it, so that it is deleted once (the sanitizer build checks it).
TEST(MenuModel, ASubMenuPutBackHasOneOwner) {
  auto m = std::make_unique<CMenu>();
  MenuItem a = Entry(1), b = Entry(2);
  m->InsertItem(0, &a);
  m->InsertItem(1, &b);
  CMenu* sub = nullptr;
  ASSERT_EQ(m->GetSubMenu(0, &sub), hr::Ok);
  MenuItem inner = Entry(10);
  sub->InsertItem(0, &inner);
  CMenu* deeper = nullptr;
  ASSERT_EQ(sub->GetSubMenu(0, &deeper), hr::Ok);

  MenuItem copy;
  ASSERT_EQ(m->GetItem(0, &copy), hr::Ok);
  ASSERT_EQ(m->InsertItem(2, &copy), hr::Ok);  // a second record with the same sub-menu
  MenuItem out;
  m->GetItem(0, &out);
  EXPECT_EQ(out.subMenu, nullptr) << "taken from the first record";
  m->GetItem(2, &out);
  EXPECT_EQ(out.subMenu, sub);

  // Set over an entry, from a level further down: the sub-menu moves up
  // before the entry's own sub-menu (which held it) is deleted.
  MenuItem nested;
  ASSERT_EQ(sub->GetItem(0, &nested), hr::Ok);
  ASSERT_EQ(nested.subMenu, deeper);
  nested.command = 20;
  ASSERT_EQ(m->SetItem(2, &nested), hr::Ok);
  m->GetItem(2, &out);
  EXPECT_EQ(out.subMenu, deeper);
  ASSERT_EQ(m->SetItem(1, &nested), hr::Ok);  // set twice: one holder still
  m->GetItem(2, &out);
  EXPECT_EQ(out.subMenu, nullptr);
  m->GetItem(1, &out);
  EXPECT_EQ(out.subMenu, deeper);
  ASSERT_EQ(m->SetItem(1, &nested), hr::Ok) << "the same record again keeps it";
  EXPECT_TRUE(m->ContainsSubMenu(deeper, false));

  // A menu never holds itself.
  lwtest::TraceCapture trace;
  MenuItem self = Entry(30);
  self.subMenu = m.get();
  EXPECT_EQ(m->InsertItem(0, &self), hr::InvalidArg);
  EXPECT_EQ(m->SetItem(0, &self), hr::InvalidArg);
  m.reset();
}

TEST(MenuModel, CheckAndEnableByCommandOrPosition) {
  CMenu m;
  MenuItem check = Entry(7, kMenuCheckable), plain = Entry(7), withSub = Entry(7, kMenuCheckable), other = Entry(8);
  m.InsertItem(0, &check);
  m.InsertItem(1, &plain);
  m.InsertItem(2, &withSub);
  m.InsertItem(3, &other);
  m.GetSubMenu(2, nullptr);
  CMenu* sub = nullptr;
  m.GetSubMenu(3, &sub);
  MenuItem nested = Entry(7);
  sub->InsertItem(0, &nested);
  EXPECT_EQ(m.CheckItem(7, true), hr::Ok);
  std::vector<u32> flags;
  for (const MenuItem& e : m.Items()) flags.push_back(e.flags);
  EXPECT_EQ(flags, (std::vector<u32>{kMenuCheckable | kMenuChecked, 0, kMenuCheckable, 0}));
  EXPECT_EQ(m.EnableItem(7, false), hr::Ok);
  flags.clear();
  for (const MenuItem& e : m.Items()) flags.push_back(e.flags & kMenuDisabled);
  EXPECT_EQ(flags, (std::vector<u32>{kMenuDisabled, kMenuDisabled, kMenuDisabled, 0}));
  EXPECT_EQ(sub->Items().front().flags, 0u);  // entries of sub-menus are not touched
  EXPECT_EQ(m.CheckItemAt(0, false), hr::Ok);
  EXPECT_EQ(m.EnableItemAt(0, true), hr::Ok);
  EXPECT_EQ(m.Items().front().flags, kMenuCheckable);
  lwtest::TraceCapture trace;
  EXPECT_EQ(m.CheckItem(0, true), hr::InvalidArg);
  EXPECT_EQ(m.EnableItem(0, true), hr::InvalidArg);
  EXPECT_EQ(m.CheckItemAt(9, true), kHrNotFound);
  EXPECT_EQ(m.EnableItemAt(9, true), kHrNotFound);
}

}  // namespace
