#pragma once
// A database of named scenario flag sets, read from a definition file, for a
// tool that shows and edits scenario flags:
//
//   flags "system" "common" 1 {
//     flag "opened_title"; comment "title shown";
//     separator "----";
//     flag "cleared"; index 10;
//   }
//
// Each set keeps its flags by name and, in file order, its flags and
// separators. Separators are list entries only (index -1, the text as
// name): two separators of the same text are two entries, not a clash with
// each other or with a flag.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/ScenarioControl/ScenarioResults.h"
#include "Lib/app/Result.h"
#include "platform/base/Types.h"
#include "platform/posix/File.h"

constexpr u32 kFlagTextUnits = 64;  // names and comments, with the terminator
constexpr u32 kFlagSetKeyUnits = 260;
// The buffer-too-small code: a name or comment of more than 63 units.
constexpr HRESULT kHrTextTooLong = static_cast<HRESULT>(0x8007007Au);

struct ScenarioFlagRecord {
  i32 index = 0;  // -1 for a separator
  char16_t name[kFlagTextUnits] = {};
  char16_t comment[kFlagTextUnits] = {};
  bool IsSeparator() const { return index == -1; }
};

class CScenarioFlagInfoSet {
 public:
  CScenarioFlagInfoSet() = default;
  virtual ~CScenarioFlagInfoSet() = default;
  CScenarioFlagInfoSet(const CScenarioFlagInfoSet&) = delete;
  CScenarioFlagInfoSet& operator=(const CScenarioFlagInfoSet&) = delete;

  HRESULT AddFlag(const char16_t* name, i32 index, const char16_t* comment, ScenarioFlagRecord** out);
  // A separator goes to the end of the list only.
  HRESULT AddSeparator(const char16_t* text, ScenarioFlagRecord** out);
  HRESULT RemoveFlag(const char16_t* name);  // S_FALSE when the set has no such flag
  ScenarioFlagRecord* FindFlag(const char16_t* name);
  const ScenarioFlagRecord* FindFlag(const char16_t* name) const;
  // The i-th flag or separator in the order of addition, or null.
  ScenarioFlagRecord* GetFlagAt(int i);
  const ScenarioFlagRecord* GetFlagAt(int i) const;
  int GetCount() const { return static_cast<int>(order_.size()); }
  void Clear();

  HRESULT SetName(const char16_t* name);
  const char16_t* GetName() const { return name_; }
  void SetValue(i32 value) { value_ = value; }
  i32 GetValue() const { return value_; }

 private:
  std::map<std::u16string, std::unique_ptr<ScenarioFlagRecord>> flags_;
  std::vector<std::unique_ptr<ScenarioFlagRecord>> separators_;
  std::vector<ScenarioFlagRecord*> order_;
  char16_t name_[kFlagTextUnits] = {};
  i32 value_ = 0;
};

class CScenarioFlagDatabase {
 public:
  CScenarioFlagDatabase() = default;
  virtual ~CScenarioFlagDatabase() = default;
  CScenarioFlagDatabase(const CScenarioFlagDatabase&) = delete;
  CScenarioFlagDatabase& operator=(const CScenarioFlagDatabase&) = delete;

  // Reads the text form of a definition file; the `user` value is not used.
  // A file that cannot be read, or whose statements are refused, fails with
  // its fault: the file and what ails it.
  Result LoadFile(const char16_t* path, void* user);
  HRESULT Load(plat::FileHandle file, u32 size, void* user);

  HRESULT AddSet(const char16_t* key, CScenarioFlagInfoSet** out);
  CScenarioFlagInfoSet* FindSet(const char16_t* key);
  const CScenarioFlagInfoSet* FindSet(const char16_t* key) const;
  // The i-th set in key order, or null.
  CScenarioFlagInfoSet* GetSetAt(int i);
  const CScenarioFlagInfoSet* GetSetAt(int i) const;
  int GetCount() const { return static_cast<int>(sets_.size()); }
  void Clear();

  // The key of a set: "\"first\" @ second[number]".
  static std::u16string MakeSetKey(const char16_t* first, const char16_t* second, const char16_t* number);

 private:
  struct Handlers;

  std::map<std::u16string, std::unique_ptr<CScenarioFlagInfoSet>> sets_;
  CScenarioFlagInfoSet* currentSet_ = nullptr;
  ScenarioFlagRecord* currentFlag_ = nullptr;
  i32 nextIndex_ = 0;
};

// S_OK when `ok`, else "error" traced and E_INVALIDARG.
HRESULT CheckTrue(bool ok);
