/*
 * Gives out, checks and takes back handles to a fixed array of slots, each holding one 32-bit
 * value. Create comes first; Alloc then moves a slot's generation on and marks it in use, and Free
 * removes only that mark. Lookups by handle go through IsValid, so a handle kept after its slot
 * was freed is refused.
 */
#include "Lib/app/HandleList.h"

#include <new>

#include "Lib/app/Trace.h"

bool CHandleList::Create(u32 count) {
  if (count == 0 || count > kMaxSlots) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  Release();
  slots_.reset(new (std::nothrow) Slot[count]);
  if (!slots_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  for (u32 i = 0; i < count; ++i) slots_[i] = {0, 1};
  count_ = count;
  return true;
}

void CHandleList::Release() {
  slots_.reset();
  count_ = 0;
}

u32 CHandleList::Alloc(u32 value) {
  if (count_ == 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kInvalidHandle;
  }
  // The cursor survives a re-creation with fewer slots; keep it in range.
  cursor_ %= count_;
  for (u32 n = 0; n < count_; ++n) {
    const u32 slot = (cursor_ + n) % count_;
    Slot& s = slots_[slot];
    if (s.state & kInUse) continue;
    u32 generation = (s.state & kGenerationMask) + 1;
    // Skipping 0xFFFFF keeps the upper 20 bits of a handle different from those of kInvalidHandle.
    if (generation == kGenerationMask) generation = 1;
    s.value = value;
    s.state = kInUse | generation;
    // One step from where this search began, even when the free slot lay further on.
    cursor_ = (cursor_ + 1) % count_;
    // Slot 3 going from generation 1 to 2 gives 0x00002003.
    return generation << 12 | slot;
  }
  TraceLog(LW_HERE, kTraceError, u"error");
  return kInvalidHandle;
}

bool CHandleList::IsValid(u32 handle) const {
  if (handle == kInvalidHandle) return false;
  const u32 slot = handle & 0xFFF;
  if (slot >= count_) return false;
  // One comparison covers both the in-use bit and the generation.
  return slots_[slot].state == (kInUse | (handle >> 12));
}

bool CHandleList::Free(u32 handle) {
  if (!IsValid(handle)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  slots_[handle & 0xFFF].state &= ~kInUse;
  return true;
}

void CHandleList::FreeAll() {
  for (u32 i = 0; i < count_; ++i) slots_[i].state &= ~kInUse;
}

u32 CHandleList::GetValue(u32 handle) const {
  if (!IsValid(handle)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return 0;
  }
  return slots_[handle & 0xFFF].value;
}

u32 CHandleList::CountUsed() const {
  u32 n = 0;
  for (u32 i = 0; i < count_; ++i)
    if (slots_[i].state & kInUse) ++n;
  return n;
}

CHandleList::Slot* CHandleList::GetSlot(u32 handle) {
  return IsValid(handle) ? &slots_[handle & 0xFFF] : nullptr;
}
