#pragma once
// The older loader of compiled scenario files: CScenario keeps up to three
// loaded files (CScenarioData) and walks the 12-byte command records of the
// current one with a cursor; a separate parameter file can hold the
// commands' parameters.
//
// Scenario file (little-endian):
//   0    16     run-key digest: MD5 of the run key's UTF-16 units, then the file id (u32)
//   16   16     content id: equal ids are equal contents
//   32   260    source name: code page 932, zero-padded, every byte XOR the source-name key
//   292  u32 c  label count
//   296  u32 d  command area size (whole 12-byte records)
//   300  u32    a third value, kept
//   304  12 c   labels {u32 a; u32 b; u32 command offset}
//   ...  d      commands {u16 code; u16; u32; u32 parameter offset}
//   ...         any further bytes
//   end-16 16   MD5 of everything before it
// Parameter file: 16-byte id, u32 name length L (<= 260), L bytes of name
// (code page 932), then chains of blocks {u32 value; u32 n; n bytes}; a
// command's parameter offset counts from the file's first byte.
//
// The header's counts and every parameter block are checked against the
// bytes that hold them: the MD5 trailer only shows that a file is whole, not
// that it is sound.
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Types.h"
#include "platform/posix/File.h"

constexpr u32 kLegacyHeaderSize = 304;
constexpr u32 kLegacySourceNameBytes = 260;
constexpr u32 kLegacyLabelSize = 12;
constexpr u32 kLegacyRecordSize = 12;
constexpr u32 kLegacyDigestSize = 16;
constexpr u32 kLegacyCacheSize = 3;
constexpr u32 kLegacyParamNameMax = 260;
constexpr u16 kLegacyNoCode = 0xFFFF;

struct LegacyLabel {
  u32 a = 0;
  u32 b = 0;
  u32 offset = 0;  // into the command area
  u32 zero[2] = {};
};

// A parameter block of the parameter file; `valid` false for none.
struct LegacyParam {
  bool valid = false;
  u32 offset = 0;  // from the parameter file's first byte
  u32 value = 0;
  std::string_view payload;
};

// The run-key digest of a file id.
void ComputeLegacyRunKeyDigest(const char16_t* runKey, u32 fileId, u8 digest[16]);

class CScenarioData {
 public:
  CScenarioData() = default;
  virtual ~CScenarioData() = default;
  CScenarioData(const CScenarioData&) = delete;
  CScenarioData& operator=(const CScenarioData&) = delete;

  HRESULT Load(const char16_t* path, const void* aux, u32 fileId, const char16_t* runKey);
  // Reads and checks the first 32 bytes of an open file; *same tells whether
  // this object holds a file of that content id already.
  HRESULT CheckRunKey(plat::FileHandle file, u32 fileId, const char16_t* runKey, bool* same);
  bool LoadParameterFile(const char16_t* path, const u8 id[16]);
  void Reset();

  bool IsLoaded() const { return !bytes_.empty(); }
  u32 FileId() const { return fileId_; }
  const SystemTime& LoadTime() const { return loadTime_; }
  const std::u16string& Path() const { return path_; }
  const std::u16string& SourceName() const { return sourceName_; }
  const std::u16string& ParamFileName() const { return paramName_; }
  size_t ParamFileNamePart() const { return paramNamePart_; }
  const u8* ContentId() const { return bytes_.empty() ? nullptr : bytes_.data() + 16; }
  u32 LabelCount() const { return labelCount_; }
  u32 CommandSize() const { return commandSize_; }
  u32 ThirdValue() const { return third_; }
  bool GetLabel(u32 index, LegacyLabel* out) const;
  // The record at a command-area offset (false when it is not whole inside).
  bool GetRecord(u32 offset, u16* code, u32* paramOffset) const;
  const std::vector<u8>& ParamBytes() const { return params_; }

 private:
  u32 fileId_ = 0;
  SystemTime loadTime_{};
  std::vector<u8> bytes_;
  u32 labelCount_ = 0;
  u32 commandStart_ = 0;
  u32 commandSize_ = 0;
  u32 third_ = 0;
  std::u16string path_;
  std::u16string sourceName_;
  std::vector<u8> params_;
  std::u16string paramName_;
  size_t paramNamePart_ = 0;
};

class CScenario {
 public:
  CScenario() = default;
  virtual ~CScenario() = default;
  CScenario(const CScenario&) = delete;
  CScenario& operator=(const CScenario&) = delete;

  HRESULT Open(const char16_t* path, const void* aux, u32 fileId, const char16_t* runKey);
  bool Next();
  int CountSame(u16 code) const;
  bool JumpToOffset(int offset);
  bool JumpToRecord(int index) { return JumpToOffset(index * static_cast<int>(kLegacyRecordSize)); }
  bool GetLabel(int index, LegacyLabel* out) const;
  bool JumpToLabel(int index);
  const char16_t* GetParamFileName() const;
  const char16_t* GetParamFileNamePart() const;
  const char16_t* GetSourceName() const;
  LegacyParam GetParam() const { return param_; }
  // The block behind `p` (invalid when it leaves the parameter file).
  LegacyParam NextParam(const LegacyParam& p) const;
  // The cursor becomes the record at `offset` of the command area, and the
  // parameter block that record names becomes current.
  void SetCursor(u32 offset);

  CScenarioData* Current() { return current_; }
  u32 CursorOffset() const { return cursor_; }
  u16 CurrentCode() const { return code_; }
  size_t CachedCount() const { return cache_.size(); }

 private:
  LegacyParam ParamAt(u32 offset) const;

  u32 capacity_ = kLegacyCacheSize;
  std::list<std::unique_ptr<CScenarioData>> cache_;  // newest first
  CScenarioData* current_ = nullptr;
  u32 cursor_ = 0;
  u16 code_ = kLegacyNoCode;
  LegacyParam param_;
};

// The source name of a scenario file, without loading the file.
bool ReadScenarioSourceName(const char16_t* path, std::u16string* out);
