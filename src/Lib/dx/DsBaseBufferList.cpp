/*
 * Tracks voices without owning them, keeping the set in step with each member's owner_ pointer,
 * through which Free leaves the list.
 */
#include "Lib/dx/DsBaseBufferList.h"

#include <exception>

#include "Lib/app/Trace.h"
#include "Lib/dx/DsBaseBuffer.h"

HRESULT CDsBaseBufferList::Add(CDsBaseBuffer* buffer) {
  // A voice belongs to one list at a time; adding it to the same list again changes nothing and
  // returns Ok.
  if (!buffer || (buffer->owner_ && buffer->owner_ != this)) return hr::InvalidArg;
  if (set_.count(buffer)) return hr::Ok;
  try {
    if (!set_.insert(buffer).second) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  } catch (const std::exception& e) {
    return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"%S", e.what());
  }
  buffer->owner_ = this;
  return hr::Ok;
}

HRESULT CDsBaseBufferList::Remove(CDsBaseBuffer* buffer) {
  if (!buffer) return hr::False;
  auto it = set_.find(buffer);
  if (it == set_.end()) return TraceLogHr(hr::False, LW_HERE, kTraceError, u"error");
  buffer->owner_ = nullptr;
  set_.erase(it);
  return hr::Ok;
}

void CDsBaseBufferList::RemoveAll() {
  // With the back pointers cleared, a voice freed later does not call Remove here. The voices
  // themselves stay alive.
  for (CDsBaseBuffer* b : set_) b->owner_ = nullptr;
  set_.clear();
}

HRESULT CDsBaseBufferList::Initialize() {
  RemoveAll();
  return hr::Ok;
}

void CDsBaseBufferList::Terminate() { RemoveAll(); }

bool CDsBaseBufferList::Contains(CDsBaseBuffer* buffer) const { return set_.count(buffer) != 0; }
