/*
 * Packs items into pages of a two-by-two cell grid, keeping three views of the same state in step:
 * a flat array of cells, a record per item and a table of used ids. Create sizes the grid and must
 * succeed before anything fits. Automatic placing takes an id, finds a free spot and writes all
 * three; when a full-page item finds no room, a half-page item may first move to a later page,
 * which the callback is told. Removal and lookup go from the id to the record and then to the
 * cells.
 */
#include "Common/AdvObject/RectArrangement.h"

#include <cstring>

#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"
#include "platform/base/LastError.h"

namespace AdvObject {
namespace {

// Win32 error codes wrapped as HRESULTs: 0x8007 in the high half, the code in the low half, so
// 0x80070490 wraps 1168, ERROR_NOT_FOUND.
constexpr HRESULT kHrAlreadyExists = static_cast<HRESULT>(0x80071392u);
constexpr HRESULT kHrNoMoreItems = static_cast<HRESULT>(0x80070103u);
constexpr HRESULT kHrNotFound = static_cast<HRESULT>(0x80070490u);
constexpr HRESULT kHrInvalidData = static_cast<HRESULT>(0x8007000Du);

// Stands in when no callback is set, so callback_ is never null and Move can call it unchecked.
HRESULT DefaultCallback(u32, const CRectArrangement::MoveInfo*, uintptr_t) { return hr::Ok; }

// A cell holds the id in its high 16 bits, the height in bits 8 to 15 and the width in the low
// byte: 0x00050201 is item 5, one wide and two high.
u16 CellId(u32 cell) { return static_cast<u16>(cell >> 16); }
u32 CellWidth(u32 cell) { return cell & 0xFF; }
u32 CellHeight(u32 cell) { return (cell >> 8) & 0xFF; }

HRESULT RectArrangementRefuse(const SourcePos* where, HRESULT hr) {
  TraceLog(where, kTraceError, u"error");
  return hr;
}

}  // namespace

CRectArrangement::CRectArrangement() : callback_(DefaultCallback) {}

CRectArrangement::~CRectArrangement() { Release(); }

HRESULT CRectArrangement::Create(u32 pages, u32 columns, u32 rows) {
  if (pages < 1 || pages > 100 || columns < 1 || columns > 100 || rows < 1 || rows > 100) {
    return RectArrangementRefuse(LW_HERE, hr::InvalidArg);
  }
  // Only the 2-by-2 grid is supported.
  if (columns != 2 || rows != 2) return RectArrangementRefuse(LW_HERE, hr::InvalidArg);
  // Runs only after the arguments pass, so a refused Create leaves the current arrangement as it
  // was.
  Release();
  cells_.assign(static_cast<size_t>(pages) * 4, kEmptyCell);
  pages_ = pages;
  columns_ = columns;
  rows_ = rows;
  return hr::Ok;
}

void CRectArrangement::Release() {
  records_.clear();
  cells_.clear();
  // With no pages FitsGrid refuses every position, so nothing can be placed until the next Create.
  pages_ = 0;
  std::memset(ids_, 0, sizeof(ids_));
}

// Empties the grid but keeps its size, so items can be placed again without Create.
void CRectArrangement::Clear() {
  for (u32& c : cells_) c = kEmptyCell;
  records_.clear();
  std::memset(ids_, 0, sizeof(ids_));
}

void CRectArrangement::SetCallback(Callback function, uintptr_t user) {
  if (function == nullptr) {
    callback_ = DefaultCallback;
    user_ = 0;
  } else {
    callback_ = function;
    user_ = user;
  }
}

// The page test also keeps Index within cells_, so callers check this before they touch a cell.
bool CRectArrangement::FitsGrid(u32 page, u32 column, u32 row, u32 width, u32 height) const {
  return page < pages_ && width >= 1 && height >= 1 && column + width <= columns_ && row + height <= rows_;
}

bool CRectArrangement::IsFree(u32 page, u32 column, u32 row, u32 width, u32 height) const {
  if (!FitsGrid(page, column, row, width, height)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  for (u32 r = row; r < row + height; ++r) {
    for (u32 c = column; c < column + width; ++c) {
      if (cells_[Index(page, c, r)] != kEmptyCell) return false;
    }
  }
  return true;
}

HRESULT CRectArrangement::Place(const Item& item, u32 page, u32 column, u32 row, uintptr_t user) {
  if (page >= pages_ || item.id >= kMaxIds || !FitsGrid(page, column, row, item.width, item.height)) {
    return RectArrangementRefuse(LW_HERE, hr::InvalidArg);
  }
  // The id must be unused as well as the cells, because Remove and the lookups stop at the first
  // record with a matching id.
  if (ids_[item.id] != 0 || !IsFree(page, column, row, item.width, item.height)) {
    return RectArrangementRefuse(LW_HERE, kHrAlreadyExists);
  }
  ids_[item.id] = 1;
  for (u32 r = row; r < row + item.height; ++r) {
    for (u32 c = column; c < column + item.width; ++c) cells_[Index(page, c, r)] = MakeCell(0, 0, item.id);
  }
  // Only the top-left cell carries the size; the others hold the id with width and height 0. Later
  // scans rely on this to count an item once.
  cells_[Index(page, column, row)] = MakeCell(item.width, item.height, item.id);
  records_.push_back({static_cast<u32>(Index(page, column, row)), page, column, row, user});
  return hr::Ok;
}

// Returns the lowest unused id without reserving it: ids_ changes only in Place, so two calls with
// no Place between them give the same id.
u16 CRectArrangement::AllocId() const {
  for (u32 i = 0; i < kMaxIds; ++i) {
    if (ids_[i] == 0) return static_cast<u16>(i);
  }
  TraceLog(LW_HERE, kTraceError, u"error");
  return kEmptyId;
}

HRESULT CRectArrangement::NewItem(Item* out) const {
  u16 id = AllocId();
  if (id == kEmptyId) return hr::Fail;
  *out = {2, 2, id};
  return hr::Ok;
}

// Searches page by page, then by column, then by row. fromLast reverses only the pages: with three
// pages it visits 2, 1, 0. The outputs stay untouched when nothing fits.
HRESULT CRectArrangement::FindFreeIn(u32 width, u32 height, bool fromLast, u32* page, u32* column,
                                     u32* row) const {
  for (u32 i = 0; i < pages_; ++i) {
    u32 p = fromLast ? pages_ - 1 - i : i;
    for (u32 c = 0; c + width <= columns_; ++c) {
      for (u32 r = 0; r + height <= rows_; ++r) {
        if (IsFree(p, c, r, width, height)) {
          *page = p;
          *column = c;
          *row = r;
          return hr::Ok;
        }
      }
    }
  }
  TraceLog(LW_HERE, kTraceInfo, u"report");
  return kHrNotFound;
}

HRESULT CRectArrangement::FindFree(u32 width, u32 height, u32* page, u32* column, u32* row) const {
  return FindFreeIn(width, height, false, page, column, row);
}

HRESULT CRectArrangement::FindFreeFromLast(u32 width, u32 height, u32* page, u32* column, u32* row) const {
  return FindFreeIn(width, height, true, page, column, row);
}

// The first 1-by-2 item on the second page or later that could make room
// for a 2-by-2 one.
CRectArrangement::Record* CRectArrangement::FindMovable(u32 width, u32 height) {
  // A one-wide request gains nothing from a move, since any free column would already have
  // satisfied it.
  if (width != 2 || height != 2) return nullptr;
  for (u32 p = 1; p < pages_; ++p) {
    for (u32 c = 0; c + 1 <= columns_; ++c) {
      for (u32 r = 0; r + 2 <= rows_; ++r) {
        u32 cell = cells_[Index(p, c, r)];
        if (CellWidth(cell) != 1 || CellHeight(cell) != 2) continue;
        for (Record& rec : records_) {
          // Points into records_, so it is good only until a record is added or erased; PlaceAuto
          // finishes with it before Place appends one.
          if (rec.cell == Index(p, c, r)) return &rec;
        }
      }
    }
  }
  return nullptr;
}

// Carries an item's cells and record to a new place. The target is not tested here: the caller
// must pass a free area that does not overlap the source.
HRESULT CRectArrangement::Move(u32 toPage, u32 toColumn, u32 toRow, u32 fromPage, u32 fromColumn, u32 fromRow,
                               Record* record) {
  size_t from = Index(fromPage, fromColumn, fromRow);
  if (record == nullptr || record->cell != from) return RectArrangementRefuse(LW_HERE, hr::InvalidArg);
  // The size is read up front because the loop empties the source cells, this one first.
  u32 top = cells_[from];
  u32 width = CellWidth(top), height = CellHeight(top);
  for (u32 r = 0; r < height; ++r) {
    for (u32 c = 0; c < width; ++c) {
      u32& src = cells_[Index(fromPage, fromColumn + c, fromRow + r)];
      cells_[Index(toPage, toColumn + c, toRow + r)] = src;
      src = kEmptyCell;
    }
  }
  record->cell = static_cast<u32>(Index(toPage, toColumn, toRow));
  record->page = toPage;
  record->column = toColumn;
  record->row = toRow;
  MoveInfo info{width, height, toPage, toColumn, toRow, fromPage, fromColumn, fromRow, record->user};
  // The cells and the record already hold the new place here, and the callback's result becomes
  // the result of Move.
  HRESULT hr = callback_(kEventMoved, &info, user_);
  if (hr < 0) LogHResultError(LW_HERE, hr);
  return hr;
}

HRESULT CRectArrangement::PlaceAuto(const PlaceRequest& request, u16* idOut) {
  if (idOut == nullptr) return RectArrangementRefuse(LW_HERE, hr::InvalidArg);
  if ((request.width != 1 && request.width != 2) || request.height != 2) return RectArrangementRefuse(LW_HERE, hr::NotImpl);
  u16 id = AllocId();
  if (id == kEmptyId) return RectArrangementRefuse(LW_HERE, kHrNoMoreItems);
  u32 page = 0, column = 0, row = 0;
  // Example: page 0 is full, and pages 1 and 2 each hold one 1-by-2 item in column 0. A 2-by-2
  // request finds no room, so the item on page 1 moves to column 1 of page 2, and the second
  // search returns page 1.
  if ((FindFree(request.width, request.height, &page, &column, &row)) < 0) {
    Record* movable = FindMovable(request.width, request.height);
    if (movable == nullptr) return RectArrangementRefuse(LW_HERE, kHrNoMoreItems);
    u32 toPage = 0, toColumn = 0, toRow = 0;
    // Only a strictly later page will do: shifting the item within its own page could not empty
    // that page.
    if ((FindFreeFromLast(1, 2, &toPage, &toColumn, &toRow)) < 0 || toPage <= movable->page) {
      return RectArrangementRefuse(LW_HERE, kHrNoMoreItems);
    }
    if ((Move(toPage, toColumn, toRow, movable->page, movable->column, movable->row, movable)) < 0 ||
        (FindFree(request.width, request.height, &page, &column, &row)) < 0) {
      return RectArrangementRefuse(LW_HERE, kHrNoMoreItems);
    }
  }
  HRESULT hr = Place({request.width, request.height, id}, page, column, row, request.user);
  if (hr < 0) return hr;
  *idOut = id;
  return hr::Ok;
}

// Places at a fixed spot and never moves other items; an occupied spot fails in Place.
HRESULT CRectArrangement::PlaceAt(u32 page, u32 column, u32 row, u8 width, u8 height, uintptr_t user,
                                  u16* idOut) {
  if (idOut == nullptr) return RectArrangementRefuse(LW_HERE, hr::InvalidArg);
  if ((width != 1 && width != 2) || height != 2) return RectArrangementRefuse(LW_HERE, hr::NotImpl);
  u16 id = AllocId();
  if (id == kEmptyId) return RectArrangementRefuse(LW_HERE, kHrNoMoreItems);
  HRESULT hr = Place({width, height, id}, page, column, row, user);
  if (hr < 0) {
    LogHResultError(LW_HERE, hr);
    return hr;
  }
  *idOut = id;
  return hr::Ok;
}

// An unknown id gives hr::False, which is a success code, so a caller testing for a negative
// result does not see it as an error.
HRESULT CRectArrangement::Remove(u16 id) {
  auto it = records_.begin();
  for (; it != records_.end(); ++it) {
    if (CellId(cells_[it->cell]) == id) break;
  }
  if (it == records_.end()) return hr::False;
  // Copied by value, because the first pass of the loop clears this cell while the bounds still
  // need its size.
  u32 top = cells_[it->cell];
  for (u32 r = 0; r < CellHeight(top); ++r) {
    for (u32 c = 0; c < CellWidth(top); ++c) cells_[Index(it->page, it->column + c, it->row + r)] = kEmptyCell;
  }
  records_.erase(it);
  if (id < kMaxIds) ids_[id] = 0;
  return hr::Ok;
}

// The pointer is tied to the grid cell, not to the item: after a Move it shows the emptied cell,
// so look the item up again.
const u32* CRectArrangement::FindItem(u16 id) const {
  for (const Record& r : records_) {
    if (CellId(cells_[r.cell]) == id) return &cells_[r.cell];
  }
  return nullptr;
}

// Any output may be null. Unlike FindItem, a missing id is logged and returned as an error.
HRESULT CRectArrangement::GetItem(u16 id, const u32** cellOut, u32* pageOut, u32* columnOut, u32* rowOut) const {
  for (const Record& r : records_) {
    if (CellId(cells_[r.cell]) != id) continue;
    if (cellOut) *cellOut = &cells_[r.cell];
    if (pageOut) *pageOut = r.page;
    if (columnOut) *columnOut = r.column;
    if (rowOut) *rowOut = r.row;
    return hr::Ok;
  }
  return RectArrangementRefuse(LW_HERE, kHrNotFound);
}

HRESULT CRectArrangement::CopyFrom(const CRectArrangement* other) {
  if (other == nullptr || other->cells_.empty()) return RectArrangementRefuse(LW_HERE, hr::InvalidArg);
  if (other->columns_ == 0 || other->rows_ == 0) return RectArrangementRefuse(LW_HERE, kHrInvalidData);
  // Both grids must already have the same dimensions, so this one needs its own Create first.
  if (other->pages_ != pages_ || other->columns_ != columns_ || other->rows_ != rows_) {
    return RectArrangementRefuse(LW_HERE, hr::InvalidArg);
  }
  records_.clear();
  std::memcpy(ids_, other->ids_, sizeof(ids_));
  cells_ = other->cells_;
  for (u32 p = 0; p < pages_; ++p) {
    for (u32 r = 0; r < rows_; ++r) {
      for (u32 c = 0; c < columns_; ++c) {
        u32 cell = cells_[Index(p, c, r)];
        // Only top-left cells have a width, so each item yields one record. The user values are
        // not in the cells and become 0, and the callback stays as it was.
        if (cell != kEmptyCell && CellWidth(cell) != 0) {
          records_.push_back({static_cast<u32>(Index(p, c, r)), p, c, r, 0});
        }
      }
    }
  }
  return hr::Ok;
}

}  // namespace AdvObject
