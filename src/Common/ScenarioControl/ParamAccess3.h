#pragma once
// Command parameters: a script thread's cursor over its compiled file, the
// variable arrays its parameters refer to and the stack of call frames.
//
//   CParamCtrl3 params(&access);
//   if (Failed(params.Fetch(2))) ...
//   i32 a = params.Value(0);
//   const char* name = params.String(1);    // code page 932
//
// Parameters are integers, strings, variables or arguments of the current
// call; an argument may itself be an argument of the caller's call, resolved
// through any number of frames. Every variable id, argument index, frame
// depth and pool position is checked: what does not resolve reads as 0 or an
// empty text and cannot be written.
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "Common/ScenarioControl/cdreader/CdReader3.h"
#include "platform/base/Types.h"
#include "platform/posix/File.h"

// Parameter cell kinds.
namespace paramkind {
constexpr u32 None = 0;       // a record of a type the reader does not know
constexpr u32 Raw = 1;        // address of a command record's last six bytes
constexpr u32 Pool = 2;       // address in the pool
constexpr u32 Integer = 3;
constexpr u32 String = 4;     // code page 932 text
constexpr u32 Variable = 5;   // variable id
constexpr u32 Argument = 6;   // index in the current call frame
constexpr u32 RefInteger = 7; // an integer that a call can pass by reference
}  // namespace paramkind

struct SParamCell {
  u32 kind = paramkind::None;
  i32 value = 0;               // integers, variable ids, argument indexes
  const u8* address = nullptr; // kinds Raw and Pool
  std::string text;            // kind String
};

// One parameter array (a fetched parameter list, or a call frame).
struct SParamStackFactor {
  std::vector<SParamCell> cells;
  u32 Count() const { return static_cast<u32>(cells.size()); }
};

// Call frames, the top (innermost call) first.
using ParamStack = std::list<std::unique_ptr<SParamStackFactor>>;

class CParamAccess3 {
 public:
  static constexpr u32 kUnbound = 0xFFFFFFFF;

  CParamAccess3() = default;
  virtual ~CParamAccess3() = default;
  CParamAccess3(const CParamAccess3&) = delete;
  CParamAccess3& operator=(const CParamAccess3&) = delete;

  void Reset();
  void BindVariables(i32* globals, u32 globalCount, u32 boundary, i32* locals, u32 localCount);
  // Binds the cursor to a file (first record, pool start).
  void BindFile(const CCdReader3Factor* file);
  void Seek(u32 offset);

  CCdReader31& Cursor() { return cursor_; }
  const CCdReader31& Cursor() const { return cursor_; }
  ParamStack& Stack() { return stack_; }
  u32 Boundary() const { return boundary_; }

  // Fetches the next n parameter records after the cursor into *out. A
  // record that runs past the command section, or a string outside the
  // pool, is refused with kHrBrokenData and nothing is handed out.
  HRESULT ParamSetup(std::unique_ptr<SParamStackFactor>* out, u32 n);

  i32 GetParamValue(u32 i, const SParamStackFactor* array) const;
  // The payload of parameter i: a string parameter's text; "" otherwise.
  const char* GetParamString(u32 i, const SParamStackFactor* array) const;
  // The value a cell stands for, reached from the frame at `depth` (0 the
  // top), or null when it names no value.
  i32* ResolveReference(u32 depth, const SParamCell* cell) const;
  // The address of a variable by id, or null (traced) for an id beyond its array.
  i32* VariableAddress(u32 id) const;
  // How many values follow `value` in its array, itself included (1 for a
  // value outside both arrays, such as a by-reference integer).
  u32 RoomFrom(const i32* value) const;

  HRESULT PushParamFrame();
  void PopParamFrame();
  u32 FrameCount() const { return static_cast<u32>(stack_.size()); }

  static void ClearCallStack(ParamStack* stack);
  static HRESULT CopyCallStack(ParamStack* destination, const ParamStack* source);
  static HRESULT CopyParamStack(ParamStack* destination, const ParamStack& source);
  static HRESULT WriteCallStack(plat::FileHandle file, const ParamStack* stack);
  static HRESULT Read(plat::FileHandle file, ParamStack* stack);

  // Lookups of labels in the bound file; on success the cursor stands on
  // the labelled command.
  bool SeekLabel(const char16_t* label);
  bool SeekJumpLabel(const char16_t* label);
  bool SeekCallLabel(const char16_t* label);
  bool SeekReturnLabel(const char16_t* label);

 private:
  const SParamCell* FrameCell(u32 depth, i32 index) const;
  bool SeekIn(const CdLabel* table, u32 count, const char16_t* label);

  CCdReader31 cursor_;
  ParamStack stack_;
  i32* globals_ = nullptr;
  u32 globalCount_ = 0;
  i32* locals_ = nullptr;
  u32 localCount_ = 0;
  u32 boundary_ = kUnbound;
};

// The fetched parameters of one command.
class CParamCtrl3 {
 public:
  explicit CParamCtrl3(CParamAccess3* access) : access_(access) {}
  virtual ~CParamCtrl3() = default;

  HRESULT Fetch(u32 n);
  u32 Count() const { return array_ ? array_->Count() : 0; }
  i32 Value(u32 i) const { return access_->GetParamValue(i, array_.get()); }
  const char* String(u32 i) const { return access_->GetParamString(i, array_.get()); }
  std::u16string WideString(u32 i) const;
  u32 Kind(u32 i) const { return array_ && i < array_->Count() ? array_->cells[i].kind : paramkind::None; }
  // The variable (or by-reference value) parameter i names, or null.
  i32* Target(u32 i) const {
    return array_ && i < array_->Count() ? access_->ResolveReference(0, &array_->cells[i]) : nullptr;
  }
  SParamStackFactor* Array() { return array_.get(); }
  std::unique_ptr<SParamStackFactor> Release() { return std::move(array_); }

 private:
  CParamAccess3* access_;
  std::unique_ptr<SParamStackFactor> array_;
};

// The parameter count of the record under the cursor.
HRESULT GetCurrentParamCount(const CParamAccess3* access, u32* count);
