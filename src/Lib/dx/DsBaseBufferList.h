#pragma once
// The set of live voices with one switch: while it is off, voices that are
// not always-audible are held silent at their next Play or state change.
#include <set>

#include "platform/base/Types.h"

class CDsBaseBuffer;

class CDsBaseBufferList {
 public:
  CDsBaseBufferList() = default;
  CDsBaseBufferList(const CDsBaseBufferList&) = delete;
  CDsBaseBufferList& operator=(const CDsBaseBufferList&) = delete;
  ~CDsBaseBufferList() { RemoveAll(); }

  HRESULT Add(CDsBaseBuffer* buffer);
  HRESULT Remove(CDsBaseBuffer* buffer);
  void RemoveAll();
  HRESULT Initialize();
  void Terminate();
  bool Contains(CDsBaseBuffer* buffer) const;
  u32 GetCount() const { return static_cast<u32>(set_.size()); }
  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool on) { enabled_ = on; }

 private:
  std::set<CDsBaseBuffer*> set_;
  bool enabled_ = true;
};

// The program's one list; every created voice registers with it.
extern CDsBaseBufferList g_DsBaseBufferList;
