#pragma once
// Items of whole cells placed on pages of a small grid. Each item has an id
// below 100 and a user value; it goes to a chosen place or the first free
// one, and when nothing is free one narrow item may move to a later page to
// make room (the owner hears of it through the callback).
#include <list>
#include <vector>

#include "platform/base/Types.h"

namespace AdvObject {

class CRectArrangement {
 public:
  static constexpr u32 kMaxIds = 100;
  static constexpr u16 kEmptyId = 0xFFFF;
  static constexpr u32 kEmptyCell = 0xFFFF0000u;
  static constexpr u32 kEventMoved = 1;

  struct Item {
    u8 width;
    u8 height;
    u16 id;
  };
  struct PlaceRequest {
    u8 width;
    u8 height;
    uintptr_t user;
  };
  struct MoveInfo {
    u32 width, height;
    u32 toPage, toColumn, toRow;
    u32 fromPage, fromColumn, fromRow;
    uintptr_t user;
  };
  using Callback = HRESULT (*)(u32 event, const MoveInfo* info, uintptr_t user);

  CRectArrangement();
  virtual ~CRectArrangement();
  CRectArrangement(const CRectArrangement&) = delete;
  CRectArrangement& operator=(const CRectArrangement&) = delete;

  HRESULT Create(u32 pages, u32 columns, u32 rows);
  void Release();
  void Clear();
  void SetCallback(Callback function, uintptr_t user);

  HRESULT Place(const Item& item, u32 page, u32 column, u32 row, uintptr_t user);
  HRESULT PlaceAuto(const PlaceRequest& request, u16* idOut);
  HRESULT PlaceAt(u32 page, u32 column, u32 row, u8 width, u8 height, uintptr_t user, u16* idOut);
  HRESULT Remove(u16 id);
  const u32* FindItem(u16 id) const;
  HRESULT GetItem(u16 id, const u32** cellOut, u32* pageOut, u32* columnOut, u32* rowOut) const;
  HRESULT CopyFrom(const CRectArrangement* other);
  u16 AllocId() const;
  HRESULT NewItem(Item* out) const;
  bool IsFree(u32 page, u32 column, u32 row, u32 width, u32 height) const;

  HRESULT FindFree(u32 width, u32 height, u32* page, u32* column, u32* row) const;
  HRESULT FindFreeFromLast(u32 width, u32 height, u32* page, u32* column, u32* row) const;

  u32 GetPages() const { return pages_; }
  u32 GetColumns() const { return columns_; }
  u32 GetRows() const { return rows_; }
  u32 GetCell(u32 page, u32 column, u32 row) const { return cells_[Index(page, column, row)]; }
  size_t GetCellCount() const { return cells_.size(); }
  size_t GetRecordCount() const { return records_.size(); }

  static u32 MakeCell(u8 width, u8 height, u16 id) {
    return static_cast<u32>(width) | static_cast<u32>(height) << 8 | static_cast<u32>(id) << 16;
  }

 private:
  struct Record {
    u32 cell;  // index of the top-left cell
    u32 page, column, row;
    uintptr_t user;
  };
  size_t Index(u32 page, u32 column, u32 row) const { return column + (row + page * rows_) * columns_; }
  bool FitsGrid(u32 page, u32 column, u32 row, u32 width, u32 height) const;
  HRESULT FindFreeIn(u32 width, u32 height, bool fromLast, u32* page, u32* column, u32* row) const;
  Record* FindMovable(u32 width, u32 height);
  HRESULT Move(u32 toPage, u32 toColumn, u32 toRow, u32 fromPage, u32 fromColumn, u32 fromRow, Record* record);

  std::vector<u32> cells_;
  u32 pages_ = 0, columns_ = 0, rows_ = 0;
  std::list<Record> records_;
  u8 ids_[kMaxIds] = {};
  Callback callback_;
  uintptr_t user_ = 0;
};

}  // namespace AdvObject
