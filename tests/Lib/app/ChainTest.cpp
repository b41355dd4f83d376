/*
 * Builds small rings of CChain nodes and checks the order and the links after linking, moving,
 * keyed insertion, splicing and destruction. A plain CChain serves as head of a ring and Item
 * nodes carry a key. Each walk starts behind the head and stops when the head comes round again,
 * then the keys or node addresses are compared with the expected order. A separate pass checks
 * that backward links agree with forward ones.
 */
#include "Lib/app/Chain.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Item : CChain {
  explicit Item(u32 k) : key(k) {}
  u32 key;
};

u32 KeyOf(const CChain* c) { return static_cast<const Item*>(c)->key; }

// The head itself is skipped because KeyOf casts to Item and a plain head has no key. A lone head
// gives an empty vector.
std::vector<u32> Keys(const CChain& head) {
  std::vector<u32> out;
  for (const CChain* c = head.Next(); c != &head; c = c->Next()) out.push_back(KeyOf(c));
  return out;
}

// Every node's neighbours point back at it.
void ExpectConsistent(const CChain& head) {
  // Testing at the bottom of the loop checks the head's own link too, even when it is alone.
  const CChain* c = &head;
  do {
    ASSERT_EQ(c->Next()->Prev(), c);
    c = c->Next();
  } while (c != &head);
}

TEST(Chain, LoneNodeLinksToItself) {
  CChain c;
  EXPECT_EQ(c.Next(), &c);
  EXPECT_EQ(c.Prev(), &c);
  EXPECT_FALSE(c.IsLinked());
  EXPECT_EQ(c.Count(), 0u);
  EXPECT_EQ(c.Owner(), nullptr);
}

TEST(Chain, LinkBeforeHeadAppendsAfterHeadPrepends) {
  CChain head;
  Item a(1), b(2), c(3);
  // True puts the node in front of the head, which is the tail of the ring; false puts it right
  // behind the head. The order grows 1, then 1 2, then 3 1 2.
  head.Link(&a, true);
  head.Link(&b, true);
  head.Link(&c, false);
  EXPECT_EQ(Keys(head), (std::vector<u32>{3, 1, 2}));
  EXPECT_EQ(head.Count(), 3u);
  ExpectConsistent(head);
}

TEST(Chain, LinkMovesANodeOutOfItsPreviousRing) {
  CChain h1, h2;
  Item a(1), b(2);
  h1.Link(&a, true);
  h1.Link(&b, true);
  h2.Link(&a, true);
  EXPECT_EQ(Keys(h1), (std::vector<u32>{2}));
  EXPECT_EQ(Keys(h2), (std::vector<u32>{1}));
  ExpectConsistent(h1);
  ExpectConsistent(h2);
}

TEST(Chain, InsertByKeyKeepsAscendingOrderAndInsertionOrderForEqualKeys) {
  CChain head;
  Item a(5), b(1), c(5), d(0), e(9), f(1);
  // Equal keys keep their order of arrival: b before f for key 1, a before c for key 5. Addresses
  // are compared below because keys could not show this.
  for (Item* i : {&a, &b, &c, &d, &e, &f}) head.InsertByKey(i, KeyOf);
  std::vector<const CChain*> order;
  for (const CChain* n = head.Next(); n != &head; n = n->Next()) order.push_back(n);
  EXPECT_EQ(order, (std::vector<const CChain*>{&d, &b, &f, &a, &c, &e}));
  ExpectConsistent(head);
}

TEST(Chain, InsertByKeyComparesUnsigned) {
  CChain head;
  // Read as signed, 0x80000000 would be negative and sort ahead of 1.
  Item big(0x80000000u), small(1);
  head.InsertByKey(&big, KeyOf);
  head.InsertByKey(&small, KeyOf);
  EXPECT_EQ(Keys(head), (std::vector<u32>{1, 0x80000000u}));
}

TEST(Chain, DestroyedNodeLeavesItsRing) {
  CChain head;
  Item a(1);
  {
    Item b(2);
    head.Link(&a, true);
    head.Link(&b, true);
  }
  EXPECT_EQ(Keys(head), (std::vector<u32>{1}));
  ExpectConsistent(head);
}

TEST(Chain, SpliceMovesAWholeRing) {
  CChain head, other;
  Item a(1), b(2), x(10), y(11);
  head.Link(&a, true);
  head.Link(&b, true);
  other.Link(&x, true);
  other.Link(&y, true);
  // Ring of `other` starting at x: x, y, other.
  a.Splice(&x, false);
  // The spliced run includes `other`, which is no Item, so this walk collects addresses and does
  // not call KeyOf.
  std::vector<const CChain*> order;
  for (const CChain* n = head.Next(); n != &head; n = n->Next()) order.push_back(n);
  EXPECT_EQ(order, (std::vector<const CChain*>{&a, &x, &y, &other, &b}));
  ExpectConsistent(head);
  // Splicing a ring into itself changes nothing.
  head.Splice(&b, true);
  EXPECT_EQ(head.Count(), 5u);
  ExpectConsistent(head);
}

}  // namespace
