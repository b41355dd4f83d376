/*
 * Exercises a grid of pages, each 2 by 2 cells, in which items with a size, an id and a user value
 * are placed. The tests place items at fixed cells or let the grid find room, then read cells and
 * records back to see that both agree. Automatic placement may shift an existing item to another
 * page and reports that through a callback. Failures are told apart by their HRESULT codes.
 */
#include "Common/AdvObject/RectArrangement.h"

#include <gtest/gtest.h>

#include <vector>

using AdvObject::CRectArrangement;

namespace {

// Win32 error codes wrapped as HRESULTs: 0x8007 in the high half, the code in the low half.
constexpr HRESULT kAlreadyExists = static_cast<HRESULT>(0x80071392u);
constexpr HRESULT kNoMoreItems = static_cast<HRESULT>(0x80070103u);
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x80070490u);

// Records each reported move. The user value carries the address of this object, so it must
// outlive the grid's use of the callback.
struct Moves {
  std::vector<CRectArrangement::MoveInfo> seen;
  static HRESULT Hear(u32 event, const CRectArrangement::MoveInfo* info, uintptr_t user) {
    EXPECT_EQ(event, CRectArrangement::kEventMoved);
    reinterpret_cast<Moves*>(user)->seen.push_back(*info);
    return hr::Ok;
  }
};

TEST(RectArrangement, CreatesOnlyTwoByTwoPages) {
  CRectArrangement a;
  ASSERT_EQ(a.Create(3, 2, 2), hr::Ok);
  EXPECT_EQ(a.GetCellCount(), 12u);
  for (u32 p = 0; p < 3; ++p) EXPECT_EQ(a.GetCell(p, 1, 1), CRectArrangement::kEmptyCell);
  EXPECT_EQ(a.Create(3, 3, 2), hr::InvalidArg);
  EXPECT_EQ(a.Create(0, 2, 2), hr::InvalidArg);
  EXPECT_EQ(a.Create(101, 2, 2), hr::InvalidArg);
}

TEST(RectArrangement, PlacesItemsAndRefusesOverlaps) {
  CRectArrangement a;
  ASSERT_EQ(a.Create(2, 2, 2), hr::Ok);
  u16 id = 0xFFFF;
  ASSERT_EQ(a.PlaceAt(0, 0, 0, 1, 2, 77, &id), hr::Ok);
  EXPECT_EQ(id, 0);
  // The top left cell holds the item's size and id; the other cells it covers hold size 0 by 0 and
  // the same id.
  EXPECT_EQ(a.GetCell(0, 0, 0), CRectArrangement::MakeCell(1, 2, 0));
  EXPECT_EQ(a.GetCell(0, 0, 1), CRectArrangement::MakeCell(0, 0, 0));
  EXPECT_EQ(a.Place({2, 2, 5}, 0, 0, 0, 0), kAlreadyExists);
  EXPECT_EQ(a.Place({1, 2, 0}, 1, 0, 0, 0), kAlreadyExists);  // id in use
  EXPECT_EQ(a.Place({1, 2, 100}, 1, 0, 0, 0), hr::InvalidArg);
  EXPECT_EQ(a.Place({2, 2, 5}, 1, 1, 0, 0), hr::InvalidArg);  // leaves the grid
  EXPECT_EQ(a.PlaceAt(0, 0, 0, 3, 2, 0, &id), hr::NotImpl);
  EXPECT_EQ(a.PlaceAt(0, 0, 0, 1, 2, 0, nullptr), hr::InvalidArg);
  // Starting at 9 shows that all three outputs are really written; their sum is 0 only if each is
  // 0.
  u32 page = 9, column = 9, row = 9;
  const u32* cell = nullptr;
  EXPECT_EQ(a.GetItem(0, &cell, &page, &column, &row), hr::Ok);
  EXPECT_EQ(cell, a.FindItem(0));
  EXPECT_EQ(page + column + row, 0u);
  EXPECT_EQ(a.GetItem(3, nullptr, nullptr, nullptr, nullptr), kNotFound);
  EXPECT_EQ(a.Remove(42), hr::False);
  EXPECT_EQ(a.Remove(0), hr::Ok);
  EXPECT_EQ(a.GetCell(0, 0, 1), CRectArrangement::kEmptyCell);
  // A removed item's id is free to be given out again.
  EXPECT_EQ(a.AllocId(), 0);
}

// Each page holds one 1-by-2 item in column 0 or 1.
void FillNarrow(CRectArrangement& a, u32 pages) {
  ASSERT_EQ(a.Create(pages, 2, 2), hr::Ok);
  for (u32 p = 0; p < pages; ++p) ASSERT_EQ(a.Place({1, 2, static_cast<u16>(p)}, p, 0, 0, 100 + p), hr::Ok);
}

TEST(RectArrangement, PlaceAutoMovesANarrowItemToALaterPage) {
  CRectArrangement a;
  FillNarrow(a, 3);
  Moves moves;
  a.SetCallback(&Moves::Hear, reinterpret_cast<uintptr_t>(&moves));
  u16 id = 0xFFFF;
  // A 2 by 2 item needs a whole page. The item of page 1 moves to the free column 1 of page 2, and
  // the new one takes page 1. The id 9 passed in is replaced by 3, the lowest one free.
  ASSERT_EQ(a.PlaceAuto({2, 2, 9}, &id), hr::Ok);
  EXPECT_EQ(id, 3);
  ASSERT_EQ(moves.seen.size(), 1u);
  EXPECT_EQ(moves.seen[0].fromPage, 1u);
  EXPECT_EQ(moves.seen[0].toPage, 2u);
  EXPECT_EQ(moves.seen[0].toColumn, 1u);
  EXPECT_EQ(moves.seen[0].user, 101u);
  EXPECT_EQ(a.GetCell(1, 0, 0), CRectArrangement::MakeCell(2, 2, 3));
  EXPECT_EQ(a.GetCell(2, 1, 0), CRectArrangement::MakeCell(1, 2, 1));
  u32 page = 0;
  EXPECT_EQ(a.GetItem(1, nullptr, &page, nullptr, nullptr), hr::Ok);
  EXPECT_EQ(page, 2u);
}

TEST(RectArrangement, PlaceAutoFailsWhenTheOnlyRoomIsOnTheSamePage) {
  CRectArrangement a;
  FillNarrow(a, 2);
  u16 id = 0xFFFF;
  EXPECT_EQ(a.PlaceAuto({2, 2, 0}, &id), kNoMoreItems);
  // A failed placement leaves the caller's id untouched.
  EXPECT_EQ(id, 0xFFFF);
  EXPECT_EQ(a.PlaceAuto({1, 2, 0}, &id), hr::Ok);  // a narrow one still fits
  EXPECT_EQ(a.PlaceAuto({2, 1, 0}, &id), hr::NotImpl);
}

TEST(RectArrangement, CopiesAnotherGrid) {
  CRectArrangement a, b, c;
  FillNarrow(a, 2);
  ASSERT_EQ(b.Create(2, 2, 2), hr::Ok);
  ASSERT_EQ(b.CopyFrom(&a), hr::Ok);
  EXPECT_EQ(b.GetRecordCount(), 2u);
  EXPECT_EQ(b.GetCell(1, 0, 0), a.GetCell(1, 0, 0));
  EXPECT_EQ(b.AllocId(), 2);
  EXPECT_EQ(b.CopyFrom(nullptr), hr::InvalidArg);
  // The source must have been created, and both grids need the same number of pages: 3 against 2
  // is refused below.
  EXPECT_EQ(b.CopyFrom(&c), hr::InvalidArg);
  ASSERT_EQ(c.Create(3, 2, 2), hr::Ok);
  EXPECT_EQ(c.CopyFrom(&a), hr::InvalidArg);
  a.Clear();
  EXPECT_EQ(a.GetRecordCount(), 0u);
  CRectArrangement::Item item{};
  EXPECT_EQ(a.NewItem(&item), hr::Ok);
  EXPECT_EQ(item.width, 2);
  EXPECT_EQ(item.id, 0);
}

}  // namespace
