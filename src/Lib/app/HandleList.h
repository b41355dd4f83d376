#pragma once
// CHandleList: 32-bit handles for up to 4095 objects that detect stale use.
// A handle is generation << 12 | slot; every time a slot is given out its
// generation moves on (1..0xFFFFE, then 1 again), so a handle is valid only
// while its slot is in use with the same generation. A handle is never 0 and
// never kInvalidHandle, which callers keep when they hold none.
#include <memory>

#include "platform/base/Types.h"

class CHandleList {
 public:
  static constexpr u32 kInvalidHandle = 0xFFFFFFFFu;
  static constexpr u32 kMaxSlots = 4095;
  static constexpr u32 kInUse = 0x80000000u;
  static constexpr u32 kGenerationMask = 0xFFFFFu;

  struct Slot {
    u32 value;
    u32 state;  // generation in bits 0..19, in use in bit 31
  };

  CHandleList() = default;
  virtual ~CHandleList() = default;
  CHandleList(const CHandleList&) = delete;
  CHandleList& operator=(const CHandleList&) = delete;

  // 1..4095 slots, all free with generation 1.
  bool Create(u32 count);
  void Release();
  // A handle for the first free slot from the cursor on; kInvalidHandle when none.
  u32 Alloc(u32 value);
  bool Free(u32 handle);
  void FreeAll();
  bool IsValid(u32 handle) const;
  u32 GetValue(u32 handle) const;
  u32 CountUsed() const;
  Slot* GetSlot(u32 handle);
  u32 Count() const { return count_; }

 private:
  std::unique_ptr<Slot[]> slots_;
  u32 count_ = 0;
  u32 cursor_ = 0;
};
