#pragma once
// Scene position records: where each script thread of a game state stands,
// kept in the save files. One record per thread; the list holds the root
// thread's main record and one record per further thread, keyed by the
// thread's id path (root id first), so a parent's record always comes
// before its children's.
//
// In a save the list is an "LSLh" chunk {count of further records, CRC}
// followed by one "LSNP" block (1651 bytes) and one "CLST" block (the call
// stack) per record, main record first, then in path order.
//
// The blocks keep the first 64 units of every name and the first 18 of the
// save title. So that a loaded game resumes where it was saved, longer
// names are refused when they are set (0x8007007A, nothing stored), and
// save titles are kept to what the block holds.
#include <map>
#include <memory>
#include <vector>

#include "Lib/app/Trace.h"
#include "platform/base/Types.h"

class IRFile;
class IRWFile;

constexpr u32 kSceneNameCapacity = 129;  // the in-memory field: 128 units and the terminator
constexpr u32 kSceneStoredNameUnits = 64;  // what a saved block keeps of a name
constexpr u32 kSceneTitleCapacity = 37;
constexpr u32 kSceneStoredTitleUnits = 18;  // what a saved block (and a save header) keeps of a title
constexpr u32 kSceneIdPathMax = 10;
constexpr u32 kSceneTitleStackMax = 10;
constexpr u32 kSceneReturnPointSize = 16;

constexpr u32 kLocalSceneParamBlockSize = 1651;  // "LSNP"
constexpr u32 kLocalSceneParamVersion = 1;
constexpr u32 kCallStackHeaderSize = 14;  // "CLST"
constexpr u32 kCallStackEntrySize = 263;

constexpr u32 kSceneFontSizeMin = 10, kSceneFontSizeMax = 1000;
constexpr u32 kSceneKindMax = 4;

constexpr HRESULT kHrNotFound = static_cast<HRESULT>(0x80070490u);
constexpr HRESULT kHrNoMoreItems = static_cast<HRESULT>(0x80070103u);
constexpr HRESULT kHrObjectExists = static_cast<HRESULT>(0x80071392u);

// One return point of a call: 131 32-bit words in memory; a saved entry
// keeps the four fields (the argument frame as one byte).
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

  // Count 1..10; resets every field and keys the record by the path.
  HRESULT SetPath(const u16* ids, u32 count);
  const u16* IdPath() const { return path_; }
  u32 IdCount() const { return pathLength_; }
  bool InUse() const { return inUse_ != 0; }
  // Every field but the path takes its new-game value; always 0.
  HRESULT Reset();

  HRESULT SetSaveTitle(const char16_t* text, i32 length);
  HRESULT GetSaveTitle(char16_t* out) const;  // at least kSceneTitleCapacity units
  const char16_t* SaveTitle() const { return title_; }
  HRESULT SetScriptName(const char16_t* name);
  const char16_t* GetScriptName() const { return name_; }
  void SetScriptOffset(u32 offset) { offset_ = offset; }
  u32 GetScriptOffset() const { return offset_; }
  void SetScriptSubPosition(u32 sub) { subPosition_ = sub; }
  u32 GetScriptSubPosition() const { return subPosition_; }
  // The thread's recovery point (16 opaque bytes); null clears it.
  void SetReturnPoint(const u8* point);
  const u8* GetReturnPoint() const { return returnPoint_; }
  HRESULT SetLabel(const char16_t* label);
  const char16_t* GetLabel() const { return label_; }
  HRESULT SetJumpTarget1(const char16_t* file, const char16_t* label);
  HRESULT SetJumpTarget2(const char16_t* file, const char16_t* label);
  const char16_t* GetJumpTarget1File() const { return jump_[0]; }
  const char16_t* GetJumpTarget1Label() const { return jump_[1]; }
  const char16_t* GetJumpTarget2File() const { return jump_[2]; }
  const char16_t* GetJumpTarget2Label() const { return jump_[3]; }

  HRESULT PushCallStack(const SReturnPoint* entry);
  HRESULT PopCallStack(SReturnPoint* out);
  u32 GetCallStackDepth() const { return static_cast<u32>(calls_.size()); }
  const SReturnPoint* GetCallStackEntry(u32 index) const;  // 0 the oldest
  void ClearCallStack() { calls_.clear(); }

  HRESULT PushSaveTitle();
  HRESULT PopSaveTitle();
  void ClearSaveTitles() { titleDepth_ = 0; }
  const char16_t* GetSaveTitleStackEntry(u32 index) const;  // 0 the last pushed
  u32 GetSaveTitleStackDepth() const { return titleDepth_; }

  void SetUserWord(u32 v) { userWord_ = v; }
  u32 GetUserWord() const { return userWord_; }
  HRESULT SetKind1(u32 kind);
  HRESULT SetKind2(u32 kind);
  u32 GetKind1() const { return kind1_; }
  u32 GetKind2() const { return kind2_; }
  HRESULT SetFontSize(u32 percent);
  u32 GetFontSize() const { return fontSize_; }
  void SetFontColor(u32 c) { fontColor_ = c; }
  void SetFontSubColor(u32 c) { fontSubColor_ = c; }
  void SetFontSubColor2(u32 c) { fontSubColor2_ = c; }
  u32 GetFontColor() const { return fontColor_; }
  u32 GetFontSubColor() const { return fontSubColor_; }
  u32 GetFontSubColor2() const { return fontSubColor2_; }
  HRESULT SetCurrentWindow(u32 index);
  u32 GetCurrentWindow() const { return currentWindow_; }
  void SetPictureAlign(u32 bits) { pictureAlign_ = bits & 0xF; }
  u32 GetPictureAlign() const { return pictureAlign_; }
  u32 ResetFlag() const { return resetFlag_; }

  HRESULT CopyFrom(const CLocalSceneParam* other);
  // The "LSNP" and "CLST" blocks at the file's position.
  HRESULT Write(IRWFile* file) const;
  HRESULT Read(IRFile* file);

 private:
  friend HRESULT WriteLocalSceneParam(IRWFile* file, const CLocalSceneParam* record);
  friend HRESULT ReadLocalSceneParam(IRFile* file, CLocalSceneParam* record, u32* version);
  HRESULT WriteCallStack(IRWFile* file) const;
  HRESULT ReadCallStack(IRFile* file);

  u8 inUse_ = 0;
  u16 path_[kSceneIdPathMax] = {};
  u32 pathLength_ = 0;
  char16_t title_[kSceneTitleCapacity] = {};
  char16_t name_[kSceneNameCapacity] = {};
  u32 offset_ = 0;
  u32 subPosition_ = 0;
  u8 returnPoint_[kSceneReturnPointSize] = {};
  char16_t label_[kSceneNameCapacity] = {};
  char16_t jump_[4][kSceneNameCapacity] = {};  // file 1, label 1, file 2, label 2
  u32 reservedA_ = 0;
  u32 userWord_ = 0;
  u32 kind1_ = 0, kind2_ = 0;
  u32 fontSize_ = 0;
  u32 fontColor_ = 0, fontSubColor_ = 0, fontSubColor2_ = 0;
  u32 reservedB_ = 0;
  u32 currentWindow_ = 0;
  u32 pictureAlign_ = 0;
  u8 reservedByte_ = 0;
  char16_t titleStack_[kSceneTitleStackMax][kSceneTitleCapacity] = {};
  u32 titleDepth_ = 0;
  std::vector<SReturnPoint> calls_;
  u32 resetFlag_ = 0;
};

// The "LSNP" block of one record (no call stack). Reading refuses another
// tag, version or a failed CRC with 0x80040205.
HRESULT WriteLocalSceneParam(IRWFile* file, const CLocalSceneParam* record);
HRESULT ReadLocalSceneParam(IRFile* file, CLocalSceneParam* record, u32* version);
// "通常", "通常イベント", "えっちイベント", or "invalid".
const char16_t* GetSceneKindName(u32 index);

class CLocalSceneParamList {
 public:
  CLocalSceneParamList() = default;
  virtual ~CLocalSceneParamList() = default;
  CLocalSceneParamList(const CLocalSceneParamList&) = delete;
  CLocalSceneParamList& operator=(const CLocalSceneParamList&) = delete;

  CLocalSceneParam* Main() { return &main_; }
  const CLocalSceneParam* Main() const { return &main_; }

  // Drops the further records; the main record becomes a new game's, path (0).
  void Reset();
  void RemoveAllEntries() { entries_.clear(); }
  void ResetContents();

  bool Contains(const CLocalSceneParam* record) const;
  CLocalSceneParam* FindEntry(const u16* ids, u32 count) const;
  u32 GetEntryCount() const { return static_cast<u32>(entries_.size()); }
  CLocalSceneParam* GetEntry(u32 index) const;
  // 0 removed, 1 none or the main record, 0x80070490 not in the list.
  HRESULT RemoveEntry(CLocalSceneParam* record);
  HRESULT CreateEntry(const u16* ids, u32 count, CLocalSceneParam** out);
  // Expects a list without further records (the caller resets it first).
  HRESULT CopyFrom(const CLocalSceneParamList* other);
  // Exchanges the records with another list; the main record stays where it
  // is, so pointers to it stay valid.
  void SwapContents(CLocalSceneParamList* other);

  HRESULT Write(IRWFile* file) const;
  // Reads into a fresh list and takes its records only when all of them
  // read; a failure leaves this list as it was.
  HRESULT Read(IRFile* file);

  // The main record's operations.
  HRESULT SetSaveTitle(const char16_t* text, i32 length);
  HRESULT GetSaveTitle(char16_t* out) const;
  HRESULT SetScriptName(const char16_t* name);
  const char16_t* GetScriptName() const { return main_.GetScriptName(); }
  void SetScriptOffset(u32 v) { main_.SetScriptOffset(v); }
  u32 GetScriptOffset() const { return main_.GetScriptOffset(); }
  void SetScriptSubPosition(u32 v) { main_.SetScriptSubPosition(v); }
  u32 GetScriptSubPosition() const { return main_.GetScriptSubPosition(); }
  HRESULT SetLabel(const char16_t* label);
  const char16_t* GetLabel() const { return main_.GetLabel(); }
  HRESULT SetJumpTarget1(const char16_t* file, const char16_t* label);
  HRESULT SetJumpTarget2(const char16_t* file, const char16_t* label);
  const char16_t* GetJumpTarget1File() const { return main_.GetJumpTarget1File(); }
  const char16_t* GetJumpTarget1Label() const { return main_.GetJumpTarget1Label(); }
  const char16_t* GetJumpTarget2File() const { return main_.GetJumpTarget2File(); }
  const char16_t* GetJumpTarget2Label() const { return main_.GetJumpTarget2Label(); }
  void SetUserWord(u32 v) { main_.SetUserWord(v); }
  u32 GetUserWord() const { return main_.GetUserWord(); }
  HRESULT PushSaveTitle();
  HRESULT PopSaveTitle();
  void ClearSaveTitles() { main_.ClearSaveTitles(); }
  const char16_t* GetSaveTitleStackEntry(u32 index) const;
  u32 GetSaveTitleStackDepth() const { return main_.GetSaveTitleStackDepth(); }
  u32 GetCallStackDepth() const { return main_.GetCallStackDepth(); }
  const SReturnPoint* GetCallStackEntry(u32 index) const { return main_.GetCallStackEntry(index); }

 private:
  CLocalSceneParam main_;
  std::map<std::vector<u16>, std::unique_ptr<CLocalSceneParam>> entries_;
};
