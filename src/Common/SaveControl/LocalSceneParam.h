#pragma once
// Scene position records: where each script thread of a game state stands,
// kept in the save files. One record per thread; the list holds the root
// thread's main record and one record per further thread, keyed by the
// thread's id path (root id first), so a parent's record always comes
// before its children's.
#include <map>
#include <memory>
#include <vector>

#include "platform/base/Types.h"

constexpr u32 kSceneNameCapacity = 129;  // 128 characters and the terminator
constexpr u32 kSceneIdPathMax = 10;

// One return point of a call: 131 32-bit words as saved.
struct SReturnPoint {
  char16_t file[kSceneNameCapacity];
  char16_t label[kSceneNameCapacity];
  u32 subPosition;
  u32 argumentFrame;  // the call pushed a parameter frame that the return pops
};
static_assert(sizeof(SReturnPoint) == 131 * 4);

class CLocalSceneParam {
 public:
  CLocalSceneParam() = default;
  virtual ~CLocalSceneParam() = default;

  HRESULT SetScriptName(const char16_t* name);
  const char16_t* GetScriptName() const { return name_; }
  void SetScriptOffset(u32 offset) { offset_ = offset; }
  u32 GetScriptOffset() const { return offset_; }
  void SetScriptSubPosition(u32 sub) { subPosition_ = sub; }
  u32 GetScriptSubPosition() const { return subPosition_; }
  // The file digest of the thread (16 bytes); null clears it.
  void SetReturnPoint(const u8* digest);
  const u8* GetReturnPoint() const { return digest_; }

  HRESULT PushCallStack(const SReturnPoint* entry);
  HRESULT PopCallStack(SReturnPoint* out);
  u32 GetCallStackDepth() const { return static_cast<u32>(returns_.size()); }
  u32 GetCurrentWindow() const { return 0; }

  const u16* IdPath() const { return path_; }
  u32 IdCount() const { return idCount_; }
  void SetIdPath(const u16* ids, u32 count);

 private:
  u16 path_[kSceneIdPathMax] = {};
  u32 idCount_ = 0;
  char16_t name_[kSceneNameCapacity] = {};
  u32 offset_ = 0;
  u32 subPosition_ = 0;
  u8 digest_[16] = {};
  std::vector<SReturnPoint> returns_;
};

class CLocalSceneParamList {
 public:
  CLocalSceneParamList() = default;
  virtual ~CLocalSceneParamList() = default;

  CLocalSceneParam* Main() { return &main_; }
  bool Contains(const CLocalSceneParam* record) const;
  u32 GetEntryCount() const { return static_cast<u32>(entries_.size()); }
  CLocalSceneParam* GetEntry(u32 index) const;
  // 0 removed, 1 none or the main record, 0x80070490 not in the list.
  HRESULT RemoveEntry(CLocalSceneParam* record);
  HRESULT CreateEntry(const u16* ids, u32 count, CLocalSceneParam** out);
  void Clear() { entries_.clear(); }

 private:
  CLocalSceneParam main_;
  std::map<std::vector<u16>, std::unique_ptr<CLocalSceneParam>> entries_;
};

constexpr HRESULT kHrNotFound = static_cast<HRESULT>(0x80070490u);
constexpr HRESULT kHrNoMoreItems = static_cast<HRESULT>(0x80070103u);
constexpr HRESULT kHrObjectExists = static_cast<HRESULT>(0x80071392u);
