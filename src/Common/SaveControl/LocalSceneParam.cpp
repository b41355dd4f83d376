#include "Common/SaveControl/LocalSceneParam.h"

#include <cstring>

#include "Lib/app/Trace.h"
#include "platform/base/Text.h"

HRESULT CLocalSceneParam::SetScriptName(const char16_t* name) {
  if (!name) return hr::InvalidArg;
  const size_t n = plat::StrLen16(name);
  if (n >= kSceneNameCapacity) return TraceLogHr(hr::InsufficientBuffer, LW_HERE, kTraceError, u"error");
  std::memcpy(name_, name, (n + 1) * sizeof(char16_t));
  return hr::Ok;
}

void CLocalSceneParam::SetReturnPoint(const u8* digest) {
  if (digest)
    std::memcpy(digest_, digest, 16);
  else
    std::memset(digest_, 0, 16);
}

HRESULT CLocalSceneParam::PushCallStack(const SReturnPoint* entry) {
  if (!entry) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  returns_.push_back(*entry);
  return hr::Ok;
}

HRESULT CLocalSceneParam::PopCallStack(SReturnPoint* out) {
  if (!out) return hr::InvalidArg;
  if (returns_.empty()) return TraceLogHr(kHrNoMoreItems, LW_HERE, kTraceError, u"error");
  *out = returns_.back();
  returns_.pop_back();
  return hr::Ok;
}

void CLocalSceneParam::SetIdPath(const u16* ids, u32 count) {
  idCount_ = count > kSceneIdPathMax ? kSceneIdPathMax : count;
  if (idCount_) std::memcpy(path_, ids, idCount_ * sizeof(u16));
}

bool CLocalSceneParamList::Contains(const CLocalSceneParam* record) const {
  if (!record) return false;
  if (record == &main_) return true;
  for (const auto& [path, r] : entries_)
    if (r.get() == record) return true;
  return false;
}

CLocalSceneParam* CLocalSceneParamList::GetEntry(u32 index) const {
  if (index >= entries_.size()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  auto it = entries_.begin();
  std::advance(it, index);
  return it->second.get();
}

HRESULT CLocalSceneParamList::RemoveEntry(CLocalSceneParam* record) {
  if (!record || record == &main_) return hr::False;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->second.get() == record) {
      entries_.erase(it);
      return hr::Ok;
    }
  }
  return kHrNotFound;
}

HRESULT CLocalSceneParamList::CreateEntry(const u16* ids, u32 count, CLocalSceneParam** out) {
  if (!ids || count == 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  if (count > kSceneIdPathMax) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  std::vector<u16> path(ids, ids + count);
  if (entries_.count(path)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrObjectExists;
  }
  // A path of two ids hangs under the main record; a longer one needs its parent's record.
  if (count > 2 && !entries_.count(std::vector<u16>(ids, ids + count - 1))) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrNotFound;
  }
  auto record = std::make_unique<CLocalSceneParam>();
  record->SetIdPath(ids, count);
  CLocalSceneParam* raw = record.get();
  entries_.emplace(std::move(path), std::move(record));
  if (out) *out = raw;
  return hr::Ok;
}
