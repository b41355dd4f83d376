/*
 * Checks a keyed linked list from two sides: as a sorted list with a node pool, and as bare nodes
 * joined into rings. A list is a ring headed by End(), so walking Next() from First() comes back
 * to End(), and a linked node's Head() tells which list it belongs to. The same inserts run
 * through two comparisons, which shows how the comparison decides where a node lands.
 */
#include "Lib/app/LinkList.h"

#include <gtest/gtest.h>

#include <vector>

#include "Lib/app/DirtyArea.h"

namespace {

using List = CLinkList<i32, int, std::less<i32>>;
using Front = CLinkList<i32, int, CDirtyArea::alway<i32>>;
using Node = CLinkListNode<i32, int, std::less<i32>>;

template <class L>
std::vector<int> Values(L& l) {
  std::vector<int> out;
  for (auto* n = l.First(); n != l.End(); n = n->Next()) out.push_back(n->Value());
  return out;
}

TEST(LinkList, FreshNodeIsEmptyAndAlone) {
  Node n;
  EXPECT_EQ(n.Key(), 0);
  EXPECT_EQ(n.Value(), 0);
  EXPECT_EQ(n.Head(), nullptr);
  EXPECT_EQ(n.Next(), &n);
  EXPECT_EQ(n.Prev(), &n);
}

TEST(LinkList, InsertOrdersByComparison) {
  struct Case {
    const char* name;
    std::vector<std::pair<i32, int>> inserts;
    std::vector<int> ascending;  // with std::less
    std::vector<int> front;      // with a comparison that always holds
  };
  // A new node goes before the first node its key compares less than, so keys 5, 5, 1, 5 give the
  // values 3, 1, 2, 4: equal keys line up behind each other. With the comparison that always
  // holds, it goes before the first node, which reverses the order of insertion.
  const Case cases[] = {
      {"empty", {}, {}, {}},
      {"one", {{4, 40}}, {40}, {40}},
      {"ascending", {{1, 10}, {2, 20}, {3, 30}}, {10, 20, 30}, {30, 20, 10}},
      {"descending", {{3, 30}, {2, 20}, {1, 10}}, {10, 20, 30}, {10, 20, 30}},
      {"equal keys keep insertion order", {{5, 1}, {5, 2}, {1, 3}, {5, 4}}, {3, 1, 2, 4}, {4, 3, 2, 1}},
      {"negative keys", {{0, 1}, {-7, 2}, {3, 3}}, {2, 1, 3}, {3, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List asc;
    Front front;
    for (auto [k, v] : c.inserts) {
      ASSERT_NE(asc.Insert(k, &v), nullptr);
      ASSERT_NE(front.Insert(k, &v), nullptr);
    }
    EXPECT_EQ(Values(asc), c.ascending);
    EXPECT_EQ(Values(front), c.front);
    EXPECT_EQ(asc.Count(), c.inserts.size());
    for (auto* n = asc.First(); n != asc.End(); n = n->Next()) EXPECT_EQ(n->Head(), asc.End());
  }
}

TEST(LinkList, PoolSuppliesAndTakesBackNodes) {
  List l;
  ASSERT_TRUE(l.CreatePool(2));
  EXPECT_EQ(l.PoolCapacity(), 2u);
  EXPECT_EQ(l.PoolCount(), 2u);
  int v = 1;
  auto* a = l.Insert(1, &v);
  auto* b = l.Insert(2, &v);
  auto* c = l.Insert(3, &v);  // pool empty: a new node
  EXPECT_EQ(l.PoolCount(), 0u);
  // Remove answers the node after the removed one, so a caller can go on walking; for the last
  // node that is End().
  EXPECT_EQ(l.Remove(a), b);
  EXPECT_EQ(l.PoolCount(), 1u);
  EXPECT_EQ(l.Remove(c), l.End());
  EXPECT_EQ(l.PoolCount(), 2u);
  EXPECT_EQ(l.Remove(b), l.End());  // pool full: deleted (the sanitizer checks no leak)
  EXPECT_EQ(l.PoolCount(), 2u);
  EXPECT_TRUE(l.IsEmpty());
  // The pooled node comes back first.
  EXPECT_EQ(l.AllocNode(), c);
  // AllocNode took c out of the pool without linking it, so the test has to free it.
  delete c;
}

TEST(LinkList, CreatePoolZeroReleasesEverything) {
  List l;
  ASSERT_TRUE(l.CreatePool(3));
  int v = 0;
  l.Insert(1, &v);
  ASSERT_TRUE(l.CreatePool(0));
  EXPECT_TRUE(l.IsEmpty());
  EXPECT_EQ(l.PoolCapacity(), 0u);
  EXPECT_EQ(l.PoolCount(), 0u);
}

TEST(LinkList, RemoveOfAnotherListsNodeAnswersNullAndChangesNothing) {
  List a, b;
  int v = 7;
  auto* na = a.Insert(1, &v);
  auto* nb = b.Insert(1, &v);
  EXPECT_EQ(a.Remove(nb), nullptr);
  EXPECT_EQ(a.Remove(a.End()), nullptr);
  EXPECT_EQ(a.Remove(nullptr), nullptr);
  EXPECT_EQ(a.Count(), 1u);
  EXPECT_EQ(b.Count(), 1u);
  EXPECT_EQ(nb->Head(), b.End());
  EXPECT_EQ(a.First(), na);
}

TEST(LinkList, UnlinkingTheHeadOfARingOfThreeMakesTheSecondTheHead) {
  Node first, second, third;
  first.InsertBefore(&second);  // ring: first(head), second
  // Before the head of a ring means at its end: third follows second, and first stays the head.
  first.InsertBefore(&third);   // ring: first, second, third
  EXPECT_EQ(second.Head(), &first);
  EXPECT_EQ(third.Head(), &first);
  EXPECT_TRUE(first.Unlink());
  EXPECT_EQ(second.Head(), nullptr);
  EXPECT_EQ(third.Head(), &second);
  EXPECT_EQ(second.Next(), &third);
  EXPECT_EQ(third.Next(), &second);
  EXPECT_EQ(first.Next(), &first);
}

TEST(LinkList, InsertBeforeANonHeadTakesItsHead) {
  Node head, a, b;
  head.InsertBefore(&a);
  // b lands between head and a, and takes a's head rather than a itself.
  a.InsertBefore(&b);
  EXPECT_EQ(b.Head(), &head);
  EXPECT_EQ(head.Next(), &b);
  EXPECT_EQ(b.Next(), &a);
}

}  // namespace
