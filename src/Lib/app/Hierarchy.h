#pragma once
// Two small diagnostic helpers of the library: a named node with a parent
// link that can describe its place in a tree, and a critical section with a
// state word that makes stray calls harmless.
#include <memory>

#include "platform/base/Types.h"
#include "platform/posix/Sync.h"

class CHierarchy {
 public:
  static constexpr u32 kNameChars = 64;

  CHierarchy() = default;
  virtual ~CHierarchy() { parent_ = nullptr; }
  CHierarchy(const CHierarchy&) = delete;
  CHierarchy& operator=(const CHierarchy&) = delete;

  // Keeps at most 64 characters; a null name is refused.
  bool SetName(const char16_t* name);
  // Refuses the node itself and any parent that would close a loop, and a
  // node that is already an ancestor further up.
  bool SetParent(CHierarchy* parent);
  bool HasAncestor(const CHierarchy* node) const;
  CHierarchy* GetParent() const { return parent_; }
  // Each fills `buffer` (of `size` units, cut to fit, always terminated);
  // a null buffer or a zero size is refused.
  bool GetName(char16_t* buffer, u32 size) const;
  // The names from the root down to the parent, joined with " : ".
  bool GetPath(char16_t* buffer, u32 size) const;
  // "name(address) @ path".
  bool GetDebugText(char16_t* buffer, u32 size) const;

 private:
  CHierarchy* parent_ = nullptr;
  char16_t name_[kNameChars + 1] = {};
};

// States: 0 not initialised, 1 initialised, 2 entered. A call that does not
// fit the state does nothing: an enter while entered neither blocks nor nests.
class CCriticalSection {
 public:
  enum : u32 { kNotInitialised = 0, kInitialised = 1, kEntered = 2 };

  CCriticalSection() = default;
  // Does not delete the section; the owner calls Delete first.
  virtual ~CCriticalSection() = default;
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;

  void Init();
  void Delete();
  void Enter();
  void Leave();
  u32 State() const { return state_; }

 private:
  u32 state_ = kNotInitialised;
  std::unique_ptr<plat::CriticalSection> section_;
};
