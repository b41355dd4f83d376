/*
 * Checks parent links, names and composed text on a three-node chain, then the state changes of a
 * critical section wrapper. The fixture rebuilds the chain A, Bee, C for each test, so a test may
 * relink or rename nodes freely. Paths are derived from the current links, which lets the tests
 * use them to confirm a relink.
 */
#include "Lib/app/Hierarchy.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The size passed on may be smaller than the buffer to test cutting, but must not exceed its 256
// units.
std::u16string Path(const CHierarchy& h, u32 size = 256) {
  char16_t buf[256];
  EXPECT_TRUE(h.GetPath(buf, size));
  return buf;
}

class ChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a.SetName(u"A");
    b.SetName(u"Bee");
    c.SetName(u"C");
    ASSERT_TRUE(b.SetParent(&a));
    ASSERT_TRUE(c.SetParent(&b));
  }
  CHierarchy a, b, c;
};

TEST_F(ChainTest, PathNamesTheAncestorsFromTheRoot) {
  EXPECT_EQ(Path(c), u"A : Bee");
  EXPECT_EQ(Path(b), u"A");
  EXPECT_EQ(Path(a), u"");
  EXPECT_EQ(Path(c, 5), u"A : ");  // cut to the buffer, terminated
  char16_t buf[4];
  EXPECT_FALSE(c.GetPath(buf, 0));
  EXPECT_FALSE(c.GetPath(nullptr, 4));
}

TEST_F(ChainTest, LoopsAndSelfAreRefused) {
  EXPECT_FALSE(a.SetParent(&c));  // would loop
  EXPECT_FALSE(c.SetParent(&a));  // A is already an ancestor of C
  EXPECT_FALSE(b.SetParent(&b));
  EXPECT_TRUE(c.SetParent(&b));   // the current parent
  EXPECT_EQ(c.GetParent(), &b);
  EXPECT_TRUE(c.HasAncestor(&a));
  EXPECT_FALSE(a.HasAncestor(&c));
  // Detaching Bee makes it a root, so C's path shrinks to Bee and A drops out of C's ancestors.
  EXPECT_TRUE(b.SetParent(nullptr));
  EXPECT_EQ(Path(c), u"Bee");
  EXPECT_TRUE(c.SetParent(&a));  // no longer an ancestor: allowed
  EXPECT_EQ(Path(c), u"A");
}

TEST_F(ChainTest, NamesAreCutAndDebugTextIsComposed) {
  std::u16string seventy(70, u'n');
  EXPECT_TRUE(a.SetName(seventy.c_str()));
  char16_t buf[128];
  ASSERT_TRUE(a.GetName(buf, 128));
  EXPECT_EQ(std::u16string(buf), std::u16string(64, u'n'));
  ASSERT_TRUE(a.GetName(buf, 4));
  EXPECT_EQ(std::u16string(buf), u"nnn");
  EXPECT_FALSE(a.SetName(nullptr));
  EXPECT_FALSE(a.GetName(buf, 0));
  // Restores the short name because the debug text below ends with C's path, which starts at A.
  a.SetName(u"A");

  ASSERT_TRUE(c.GetDebugText(buf, 128));
  std::u16string t(buf);
  EXPECT_EQ(t.substr(0, 2), u"C(");
  EXPECT_NE(t.find(u") @ A : Bee"), std::u16string::npos);
  ASSERT_TRUE(c.GetDebugText(buf, 3));
  EXPECT_EQ(std::u16string(buf), u"C(");
}

TEST(CCriticalSection, CallsOutOfStateDoNothing) {
  CCriticalSection cs;
  cs.Enter();  // before Init
  EXPECT_EQ(cs.State(), CCriticalSection::kNotInitialised);
  cs.Leave();
  cs.Init();
  EXPECT_EQ(cs.State(), CCriticalSection::kInitialised);
  cs.Leave();  // without enter
  EXPECT_EQ(cs.State(), CCriticalSection::kInitialised);
  cs.Enter();
  cs.Enter();  // neither blocks nor nests
  EXPECT_EQ(cs.State(), CCriticalSection::kEntered);
  cs.Delete();  // not while entered
  EXPECT_EQ(cs.State(), CCriticalSection::kEntered);
  // One Leave undoes both Enter calls, since the second added no level; only then does Delete take
  // effect.
  cs.Leave();
  EXPECT_EQ(cs.State(), CCriticalSection::kInitialised);
  cs.Delete();
  EXPECT_EQ(cs.State(), CCriticalSection::kNotInitialised);
  cs.Delete();
}

}  // namespace
