/*
 * Exercises a handle table through creation, allocation, lookup and release. A handle holds a slot
 * index in its low 12 bits and a generation above them, so the expected constants depend on the
 * exact order of calls. A freed slot returns under a new generation, which makes old handles fail.
 */
#include "Lib/app/HandleList.h"

#include <gtest/gtest.h>

namespace {

TEST(HandleList, CreateAcceptsOneTo4095Slots) {
  CHandleList h;
  EXPECT_FALSE(h.Create(0));
  EXPECT_FALSE(h.Create(4096));
  EXPECT_TRUE(h.Create(4095));
  EXPECT_EQ(h.Count(), 4095u);
  EXPECT_TRUE(h.Create(1));
}

TEST(HandleList, AllocFreeAndStaleHandles) {
  CHandleList h;
  EXPECT_EQ(h.Alloc(1), CHandleList::kInvalidHandle);  // not created
  ASSERT_TRUE(h.Create(3));
  EXPECT_EQ(h.Alloc(10), 0x2000u);
  EXPECT_EQ(h.Alloc(11), 0x2001u);
  EXPECT_EQ(h.Alloc(12), 0x2002u);
  EXPECT_EQ(h.Alloc(13), CHandleList::kInvalidHandle);
  EXPECT_EQ(h.CountUsed(), 3u);
  EXPECT_EQ(h.GetValue(0x2001), 11u);

  EXPECT_TRUE(h.Free(0x2001));
  EXPECT_FALSE(h.Free(0x2001));  // twice
  // The cursor is back at slot 0: slots 0 and 1 are scanned, slot 1 is taken.
  EXPECT_EQ(h.Alloc(14), 0x3001u);
  EXPECT_FALSE(h.IsValid(0x2001));
  EXPECT_EQ(h.GetValue(0x2001), 0u);
  EXPECT_EQ(h.GetSlot(0x2001), nullptr);
  ASSERT_NE(h.GetSlot(0x3001), nullptr);
  EXPECT_EQ(h.GetSlot(0x3001)->value, 14u);

  // With three slots, 0x2003 and 0x2FFF index past the end; 0 and 0x1000 name slot 0 with
  // generation 0 or 1, but it holds 2.
  const u32 bad[] = {0, CHandleList::kInvalidHandle, 0x2003, 0x2FFF, 0x1000};
  for (u32 b : bad) {
    EXPECT_FALSE(h.IsValid(b)) << b;
    EXPECT_FALSE(h.Free(b)) << b;
  }
  h.FreeAll();
  EXPECT_EQ(h.CountUsed(), 0u);
  EXPECT_FALSE(h.IsValid(0x3001));
}

TEST(HandleList, GenerationWrapsFrom0xFFFFEBackTo1) {
  CHandleList h;
  ASSERT_TRUE(h.Create(1));
  u32 handle = 0;
  // The first handle has generation 2, so the last of 0xFFFFD rounds gets 2 + 0xFFFFC = 0xFFFFE.
  for (u32 i = 0; i < 0xFFFFD; ++i) {
    handle = h.Alloc(i);
    ASSERT_TRUE(h.Free(handle));
  }
  EXPECT_EQ(handle, 0xFFFFEu << 12);
  handle = h.Alloc(0);
  EXPECT_EQ(handle, 1u << 12);
  EXPECT_NE(handle, 0u);
}

TEST(HandleList, RecreatingWithFewerSlotsKeepsTheCursorInRange) {
  CHandleList h;
  ASSERT_TRUE(h.Create(10));
  for (int i = 0; i < 7; ++i) h.Alloc(0);
  ASSERT_TRUE(h.Create(2));
  const u32 a = h.Alloc(0);
  ASSERT_NE(a, CHandleList::kInvalidHandle);
  EXPECT_LT(a & 0xFFF, 2u);
}

}  // namespace
