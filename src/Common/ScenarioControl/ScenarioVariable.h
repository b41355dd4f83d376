#pragma once
// Scenario variables: arrays of 32-bit values with a name list, and the
// "SVAR" block in which a save file keeps one array.
//
// Ids in compiled scripts below the variable boundary name global
// variables, ids from it on local ones (id - boundary). An array reaches its
// values by index or, through its name list, by name.
#include <map>
#include <memory>
#include <string>

#include "platform/base/Types.h"
#include "platform/posix/File.h"

constexpr u32 kScenarioVariableBoundary = 0x8000;
constexpr u32 kGlobalScenarioVariableCount = 50;
constexpr u32 kLocalScenarioVariableCount = 500;
constexpr u32 kScenarioVariableCountMax = 0x10000000;
constexpr u32 kSvarNameBytesMax = 1024;

// Names (UTF-16, compared by code units) to indexes.
class CScenarioVariableNameList {
 public:
  CScenarioVariableNameList() = default;
  virtual ~CScenarioVariableNameList() = default;

  HRESULT Add(const char16_t* name, i32 index);
  // 0 when removed, 1 when absent; E_INVALIDARG without a name.
  HRESULT Remove(const char16_t* name);
  i32 IndexOf(const char16_t* name) const;
  // The first name (in name order) mapped to the index, or null.
  const char16_t* NameOf(i32 index) const;
  u32 GetCount() const { return static_cast<u32>(names_.size()); }
  void Clear() { names_.clear(); }
  void RemoveAll() { names_.clear(); }
  HRESULT CopyFrom(const CScenarioVariableNameList* other);

  const std::map<std::u16string, i32>& Names() const { return names_; }

 private:
  std::map<std::u16string, i32> names_;
};

class CScenarioVariable {
 public:
  CScenarioVariable() = default;
  virtual ~CScenarioVariable() = default;
  CScenarioVariable(const CScenarioVariable&) = delete;
  CScenarioVariable& operator=(const CScenarioVariable&) = delete;

  HRESULT Create(u32 count, CScenarioVariableNameList* names);
  void Release();
  void ClearAll();
  // The value at an index, or null (traced) beyond the array.
  i32* At(u32 index) const;
  // The value of a name, or null (traced) for an unknown name or one whose
  // index lies beyond the array.
  i32* Find(const char16_t* name) const;
  i32 IndexOf(const char16_t* name) const;
  i32 IndexOfAddress(const i32* value) const;
  const char16_t* NameOf(i32 index) const;
  u32 GetNameCount() const;
  i32* GetValues() const { return values_.get(); }
  u32 GetCount() const { return count_; }
  CScenarioVariableNameList* GetNameList() const { return names_; }
  HRESULT CopyFrom(const CScenarioVariable* other);

  // The "SVAR" block at the file's position.
  HRESULT WriteToFile(plat::FileHandle file, u32* written) const;
  // With `assign` each value goes to the variable of its name; without it
  // the block is only checked.
  HRESULT ReadFromFile(plat::FileHandle file, u32* read, bool assign);

 private:
  std::unique_ptr<i32[]> values_;
  u32 count_ = 0;
  CScenarioVariableNameList* names_ = nullptr;
};
