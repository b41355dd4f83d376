#pragma once
// The key assignment: which keyboard keys, mouse buttons, DirectInput pad
// inputs and XInput pad buttons drive which of the game's commands. Commands
// are bits of a 64-bit mask; the bindings are an ordered set kept in the
// system file as the "KyAI" block, and handed to the input state by
// ApplyKeyAssign (KeyAssignApply.h).
#include <set>
#include <string>

#include "platform/base/Types.h"
#include "platform/posix/File.h"

// Key code: byte 0 the key or button, byte 1 the device, bytes 2-3 zero.
// Devices: 0 keyboard and mouse, 1..32 DirectInput pads, 33..36 XInput pads 1..4.
constexpr u32 kKeyPlaceholder = 0xFFFFFFFF;  // a command without a key
constexpr u32 kKeyDeviceKeyboard = 0;
constexpr u32 kKeyDeviceFirstDirectInput = 1;
constexpr u32 kKeyDeviceLastDirectInput = 32;
constexpr u32 kKeyDeviceFirstXInput = 33;
constexpr u32 kKeyDeviceLastXInput = 36;

constexpr u32 MakeKeyCode(u32 device, u32 key) { return (device & 0xFF) << 8 | (key & 0xFF); }
constexpr u32 KeyCodeDevice(u32 code) { return code >> 8 & 0xFF; }
constexpr u32 KeyCodeKey(u32 code) { return code & 0xFF; }

// Command bits used internally for the mouse-button actions of the settings.
constexpr u64 kCommandOpenMenu = 0x40000000;
constexpr u64 kCommandToggleWindow = 0x80000000;

// "KyAI" block tags.
constexpr u32 kKeyAssignBlockTag = 0x4941794B;  // "KyAI" as stored
constexpr u32 kKeyAssignEntryTag = 0x3A407341;  // "As@:" as stored
constexpr u32 kKeyAssignHeaderSize = 10;
constexpr u32 kKeyAssignEntrySize = 21;

// A key with its modifiers (each 0 or 1).
struct KeyAssignKey {
  u32 code = kKeyPlaceholder;
  u8 shift = 0;
  u8 ctrl = 0;
  u8 alt = 0;

  bool IsPlaceholder() const { return code == kKeyPlaceholder; }
  u32 ModifierValue() const { return ctrl * 4u + shift * 2u + alt; }
  // Same key code and modifiers; a placeholder matches a placeholder.
  bool SameKey(const KeyAssignKey& o) const {
    if (IsPlaceholder() || o.IsPlaceholder()) return IsPlaceholder() && o.IsPlaceholder();
    return code == o.code && ModifierValue() == o.ModifierValue();
  }
};

struct KeyAssignEntry {
  u64 mask = 0;
  KeyAssignKey key;
};

// Set order: command mask, then key code, then Ctrl*4 + Shift*2 + Alt.
struct KeyAssignEntryLess {
  bool operator()(const KeyAssignEntry& a, const KeyAssignEntry& b) const {
    if (a.mask != b.mask) return a.mask < b.mask;
    if (a.key.code != b.key.code) return a.key.code < b.key.code;
    return a.key.ModifierValue() < b.key.ModifierValue();
  }
};

class CKeyAssignInfo {
 public:
  using Set = std::set<KeyAssignEntry, KeyAssignEntryLess>;

  CKeyAssignInfo() = default;
  virtual ~CKeyAssignInfo() = default;
  CKeyAssignInfo(const CKeyAssignInfo&) = delete;
  CKeyAssignInfo& operator=(const CKeyAssignInfo&) = delete;

  // Adds a binding; answers the stored entry, or null when refused: mask 0, a
  // null key, a real key already bound to any command, a placeholder for a
  // command that has an entry, or an identical entry.
  const KeyAssignEntry* Add(u64 mask, const KeyAssignKey* key);
  // Removes the first entry (set order) with this key code and modifiers.
  bool RemoveKey(const KeyAssignKey* key);
  bool RemoveCommand(u64 mask);
  void Clear();
  // The command of the first entry with this key; 0 when none.
  u64 FindCommand(const KeyAssignKey* key) const;
  // Position (set order) of the entry with the same mask and key; -1 when absent.
  i32 IndexOf(const KeyAssignEntry* entry) const;
  // Walks the entries of one command (mask 0: every entry) in set order.
  const KeyAssignEntry* FindFirst(u64 mask);
  const KeyAssignEntry* FindNext();
  bool Contains(const KeyAssignEntry* entry) const;
  bool CopyFrom(const CKeyAssignInfo* other);
  bool Merge(const CKeyAssignInfo* other);

  // The "KyAI" block at the file's position.
  HRESULT Read(plat::FileHandle file);
  HRESULT Write(plat::FileHandle file) const;

  const Set& Entries() const { return set_; }
  size_t Count() const { return set_.size(); }

 private:
  const KeyAssignEntry* SeekMatch();

  Set set_;
  Set::const_iterator cursor_ = set_.end();
  u64 filter_ = 0;
};

// The program's key assignment.
extern CKeyAssignInfo g_KeyAssignInfo;

// Clears the set and adds the default bindings.
bool ResetKeyAssignDefaults(CKeyAssignInfo* set);

// Display texts for the settings pages. GetKeyDisplayName answers false for a
// keyboard key it has no name for (it then writes "[@xx]").
bool GetKeyDisplayName(std::u16string* out, const KeyAssignKey* key);
bool GetDeviceDisplayName(std::u16string* out, const KeyAssignKey* key);
bool GetDeviceKeyDisplayName(std::u16string* out, const KeyAssignKey* key);

// Command bit of a click action of the settings record (0 menu, 1 window);
// 0 for any other action.
constexpr u64 ClickActionToCommandMask(u32 action) {
  return action == 0 ? kCommandOpenMenu : action == 1 ? kCommandToggleWindow : 0;
}
