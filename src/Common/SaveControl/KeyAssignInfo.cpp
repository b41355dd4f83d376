/*
 * Keeps a sorted set of key-to-command bindings, stores it in a checksummed block, and turns keys
 * into texts for display. New entries come in through Add, which CopyFrom, Merge, Read and
 * ResetKeyAssignDefaults also use, so its rules hold for them too: no zero mask, and no real key
 * bound twice. A placeholder entry stands for a command that has no key. FindFirst and FindNext
 * share one cursor and filter inside the object, so only one walk can run at a time, and a
 * successful change to the set ends it.
 */
#include "Common/SaveControl/KeyAssignInfo.h"

#include <cstring>
#include <vector>

#include "Lib/app/CRC.h"
#include "Lib/app/Trace.h"
#include "platform/base/Format.h"

CKeyAssignInfo g_KeyAssignInfo;

namespace {

// Four bytes each with no terminator, so they are copied and compared with memcpy and memcmp, not
// as strings.
constexpr char kBlockTag[4] = {'K', 'y', 'A', 'I'};
constexpr char kEntryTag[4] = {'A', 's', '@', ':'};

// Lowest byte first whatever the machine's own byte order: 0x10000 becomes 00 00 01 00.
void KeyAssignInfoPutU32(u8* p, u32 v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}
void PutU64(u8* p, u64 v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}
// The top byte is cast before its shift because a u8 promotes to int, and 0x80 or more shifted by
// 24 would reach the sign bit.
u32 KeyAssignInfoGetU32(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24; }
// The high half is widened first; shifting a 32-bit value by 32 is undefined.
u64 GetU64(const u8* p) { return KeyAssignInfoGetU32(p) | static_cast<u64>(KeyAssignInfoGetU32(p + 4)) << 32; }

// A modifier byte is 0 or 1 in the set and in the file.
u8 Flag(u8 v) { return v ? 1 : 0; }

}  // namespace

// Returns the stored entry, or null when the binding is refused. The pointer stays good while
// other entries come and go, until this one is erased.
const KeyAssignEntry* CKeyAssignInfo::Add(u64 mask, const KeyAssignKey* key) {
  if (mask == 0 || !key) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  KeyAssignEntry e;
  e.mask = mask;
  e.key.code = key->code;
  // Modifiers are brought to 0 or 1 before the duplicate test and before storing. A ctrl of 5 is
  // kept as 1; stored as 5 it would be written out and then refused by Read.
  if (!key->IsPlaceholder()) {
    e.key.shift = Flag(key->shift);
    e.key.ctrl = Flag(key->ctrl);
    e.key.alt = Flag(key->alt);
    // A key drives one command at most, so it is refused even when it is already bound to this
    // same mask.
    if (FindCommand(&e.key) != 0) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return nullptr;
    }
  } else {
    // Entries sort by mask first, so searching with the lowest key lands on the command's first
    // entry if it has one. A placeholder is accepted only for a command with no entry at all.
    auto it = set_.lower_bound(KeyAssignEntry{mask, KeyAssignKey{0, 0, 0, 0}});
    if (it != set_.end() && it->mask == mask) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return nullptr;
    }
  }
  auto [it, inserted] = set_.insert(e);
  if (!inserted) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  // Ends a walk in progress: FindNext answers null until FindFirst starts again.
  cursor_ = set_.end();
  return &*it;
}

// Stops at the first match, which is enough because Add keeps real keys unique. No placeholder is
// put in its place, so a command may end up with no entry.
bool CKeyAssignInfo::RemoveKey(const KeyAssignKey* key) {
  if (!key || key->IsPlaceholder()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  for (auto it = set_.begin(); it != set_.end(); ++it) {
    if (it->key.SameKey(*key)) {
      set_.erase(it);
      cursor_ = set_.end();
      return true;
    }
  }
  return false;
}

// Takes out the command's keys and its placeholder alike. The cursor is reset even when nothing
// matched.
bool CKeyAssignInfo::RemoveCommand(u64 mask) {
  bool removed = false;
  for (auto it = set_.begin(); it != set_.end();) {
    if (it->mask == mask) {
      // erase hands back the following entry; the old iterator may not be advanced once its entry
      // is gone.
      it = set_.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  cursor_ = set_.end();
  return removed;
}

void CKeyAssignInfo::Clear() {
  set_.clear();
  cursor_ = set_.end();
}

// 0 means unbound, which is unambiguous because Add refuses a zero mask.
u64 CKeyAssignInfo::FindCommand(const KeyAssignKey* key) const {
  if (!key) return 0;
  for (const KeyAssignEntry& e : set_)
    if (e.key.SameKey(*key)) return e.mask;
  return 0;
}

// Compares by value, so a copy of an entry is found as well. The position counts in set order,
// which groups entries by mask, and -1 means absent.
i32 CKeyAssignInfo::IndexOf(const KeyAssignEntry* entry) const {
  if (!entry) return -1;
  i32 i = 0;
  for (const KeyAssignEntry& e : set_) {
    if (e.mask == entry->mask && e.key.SameKey(entry->key)) return i;
    ++i;
  }
  return -1;
}

// Moves only while the cursor stands on another command, so an entry that already matches is
// returned as it is. A filter of 0 accepts every entry.
const KeyAssignEntry* CKeyAssignInfo::SeekMatch() {
  while (cursor_ != set_.end() && filter_ != 0 && cursor_->mask != filter_) ++cursor_;
  return cursor_ == set_.end() ? nullptr : &*cursor_;
}

const KeyAssignEntry* CKeyAssignInfo::FindFirst(u64 mask) {
  filter_ = mask;
  cursor_ = set_.begin();
  return SeekMatch();
}

const KeyAssignEntry* CKeyAssignInfo::FindNext() {
  if (cursor_ == set_.end()) return nullptr;
  // Step off the entry returned last time, or SeekMatch would return it again.
  ++cursor_;
  return SeekMatch();
}

// Compares addresses, unlike IndexOf: an equal copy held elsewhere answers false.
bool CKeyAssignInfo::Contains(const KeyAssignEntry* entry) const {
  for (const KeyAssignEntry& e : set_)
    if (&e == entry) return true;
  return false;
}

// Rebuilds the set through Add. If an entry is refused the copy stops there, with the old contents
// gone and the earlier entries in place.
bool CKeyAssignInfo::CopyFrom(const CKeyAssignInfo* other) {
  if (!other) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  if (other == this) return true;  // clearing first would lose everything
  Clear();
  for (const KeyAssignEntry& e : other->set_) {
    if (!Add(e.mask, &e.key)) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return false;
    }
  }
  return true;
}

// Adds the other set's bindings to this one. A real key already bound here ends the merge with
// false, and entries merged before it stay. Merging a set into itself therefore fails at its first
// real key.
bool CKeyAssignInfo::Merge(const CKeyAssignInfo* other) {
  if (!other) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // Walk a snapshot: the loop removes entries of this set (which may be `other`).
  const std::vector<KeyAssignEntry> incoming(other->set_.begin(), other->set_.end());
  for (const KeyAssignEntry& e : incoming) {
    auto first = set_.lower_bound(KeyAssignEntry{e.mask, KeyAssignKey{0, 0, 0, 0}});
    const bool hasCommand = first != set_.end() && first->mask == e.mask;
    if (e.key.IsPlaceholder()) {
      // An incoming placeholder says nothing new about a command that already has an entry, and
      // Add would refuse it.
      if (hasCommand) continue;
    } else {
      if (FindCommand(&e.key) != 0) {
        TraceLog(LW_HERE, kTraceError, u"error");
        return false;
      }
      // A real key replaces the placeholder. With 0x80 unassigned here and Enter incoming for
      // 0x80, the placeholder goes and Enter is added. Add alone would leave both.
      if (hasCommand && first->key.IsPlaceholder()) RemoveCommand(e.mask);
    }
    if (!Add(e.mask, &e.key)) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return false;
    }
  }
  return true;
}

// Writes the tag and entry count with their checksum, then one record per entry in set order. A
// failure part way leaves what was already written in the file.
HRESULT CKeyAssignInfo::Write(plat::FileHandle file) const {
  if (file == plat::kInvalidFile) return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error");
  u8 header[8];
  std::memcpy(header, kBlockTag, 4);
  KeyAssignInfoPutU32(header + 4, static_cast<u32>(set_.size()));
  u16 crc = 0;
  if (!WriteFileCrc16(file, header, sizeof(header), &crc) || !WriteCrc16Trailer(file, crc)) {
    // Fetched before logging, since the log call may change the last error.
    const HRESULT h = plat::HResultFromLastError();
    LogHResultError(LW_HERE, h);
    return h;
  }
  for (const KeyAssignEntry& e : set_) {
    // The record without its two checksum bytes, which WriteCrc16Trailer appends; Read takes both
    // parts in one go. The offsets here and in Read must match: mask at 4, key code at 12, then
    // ctrl, shift and alt.
    u8 b[kKeyAssignEntrySize - 2];
    std::memcpy(b, kEntryTag, 4);
    PutU64(b + 4, e.mask);
    KeyAssignInfoPutU32(b + 12, e.key.code);
    b[16] = e.key.ctrl;
    b[17] = e.key.shift;
    b[18] = e.key.alt;
    // Each record carries its own checksum, so the sum starts again from 0.
    crc = 0;
    if (!WriteFileCrc16(file, b, sizeof(b), &crc) || !WriteCrc16Trailer(file, crc)) {
      const HRESULT h = plat::HResultFromLastError();
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  return hr::Ok;
}

// Replaces the contents. The set is emptied before the first byte is read, and a failure leaves
// the entries read so far, so a caller that needs the old bindings must keep a copy.
HRESULT CKeyAssignInfo::Read(plat::FileHandle file) {
  if (file == plat::kInvalidFile) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  Clear();
  u8 header[kKeyAssignHeaderSize];
  u16 crc = 0;
  if (!ReadFileCrc16(file, header, sizeof(header), &crc)) return plat::HResultFromLastError();
  // The sum runs over the data and its stored checksum together, which comes to 0 when the block
  // is intact. This also covers the count, so it is checked before the loop uses it.
  if (std::memcmp(header, kBlockTag, 4) != 0 || crc != 0)
    return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error");
  const u32 count = KeyAssignInfoGetU32(header + 4);
  for (u32 i = 0; i < count; ++i) {
    u8 b[kKeyAssignEntrySize];
    crc = 0;
    if (!ReadFileCrc16(file, b, sizeof(b), &crc)) return plat::HResultFromLastError();
    KeyAssignKey key;
    key.code = KeyAssignInfoGetU32(b + 12);
    key.ctrl = b[16];
    key.shift = b[17];
    key.alt = b[18];
    // Bytes 2-3 of a real key code are always zero; anything else was not
    // written by this program.
    const bool codeOk = key.IsPlaceholder() || (key.code >> 16) == 0;
    if (std::memcmp(b, kEntryTag, 4) != 0 || key.ctrl > 1 || key.shift > 1 || key.alt > 1 || !codeOk || crc != 0)
      return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error");
    // Add still applies its own rules, so a zero mask or a repeated key in the file ends the load,
    // with hr::Fail instead of the broken-data code.
    if (!Add(GetU64(b + 4), &key)) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  }
  return hr::Ok;
}

// ---------------------------------------------------------------------------
// Defaults.

namespace {

namespace vk {
constexpr u32 Back = 8, Return = 13, Control = 17, Escape = 27, Space = 32, Prior = 33, Next = 34;
constexpr u32 Left = 37, Up = 38, Right = 39, Down = 40;
constexpr u32 F1 = 112, F2 = 113, F3 = 114, F4 = 115, F6 = 117, F7 = 118, F8 = 119, F9 = 120;
}  // namespace vk

// DirectInput pad inputs.
namespace di {
// These numbers are also indexes into kDirectInputNames. The hat names are grouped by direction
// with four hats in each group, so the directions of one hat lie four apart.
constexpr u32 XPlus = 0, XMinus = 1, YPlus = 2, YMinus = 3;
constexpr u32 Pov1Up = 16, Pov1Right = 20, Pov1Down = 24, Pov1Left = 28;
// Buttons count from 1 and follow the 32 axis and hat inputs: Button(1) is 32. GetKeyDisplayName
// subtracts the same 31.
constexpr u32 Button(u32 n) { return 31 + n; }
}  // namespace di

// XInput pad buttons.
namespace xi {
// Indexes into kXInputNames, and the button numbers XInputButtonBits takes: A is 10 and gives
// 0x1000.
constexpr u32 Up = 0, Down = 1, Left = 2, Right = 3, Start = 4, Back = 5, LB = 8, RB = 9, A = 10, B = 11, X = 12;
constexpr u32 LT = 14, RT = 15, LStickLeft = 16, LStickRight = 17, LStickUp = 18, LStickDown = 19;
}  // namespace xi

constexpr u32 Key(u32 vkCode) { return MakeKeyCode(kKeyDeviceKeyboard, vkCode); }
// Pad and XI name the first device of their range, so the defaults reach only the first controller
// of each kind.
constexpr u32 Pad(u32 input) { return MakeKeyCode(kKeyDeviceFirstDirectInput, input); }
constexpr u32 XI(u32 button) { return MakeKeyCode(kKeyDeviceFirstXInput, button); }

struct DefaultBinding {
  u64 mask;
  u32 code;
};

// In the order they are added.
constexpr DefaultBinding kDefaults[] = {
    {0x8, Key(vk::Up)},        {0x8, Pad(di::YMinus)},       {0x8, Pad(di::Pov1Up)},
    {0x8, XI(xi::Up)},         {0x8, XI(xi::LStickUp)},      {0x10, Key(vk::Down)},
    {0x10, Pad(di::YPlus)},    {0x10, Pad(di::Pov1Down)},    {0x10, XI(xi::Down)},
    {0x10, XI(xi::LStickDown)}, {0x20, Key(vk::Left)},       {0x20, Pad(di::XMinus)},
    {0x20, Pad(di::Pov1Left)}, {0x20, XI(xi::Left)},         {0x20, XI(xi::LStickLeft)},
    {0x40, Key(vk::Right)},    {0x40, Pad(di::XPlus)},       {0x40, Pad(di::Pov1Right)},
    {0x40, XI(xi::Right)},     {0x40, XI(xi::LStickRight)},  {0x80, Key(vk::Return)},
    {0x80, Pad(di::Button(1))}, {0x80, XI(xi::A)},           {0x100, Key(vk::Escape)},
    {0x100, Pad(di::Button(2))}, {0x100, XI(xi::B)},         {0x400, Key(vk::Prior)},
    {0x400, Pad(di::Button(5))}, {0x400, XI(xi::LB)},        {0x800, Key(vk::Next)},
    {0x800, Pad(di::Button(6))}, {0x800, XI(xi::RB)},        {0x10000, Key(vk::F4)},
    {0x10000, Key(vk::Space)}, {0x1000, Key(vk::Control)},   {0x1000, Pad(di::Button(3))},
    {0x1000, XI(xi::X)},       {0x4000, Key(vk::F6)},        {0x4000, XI(xi::Start)},
    {0x2000, Key(vk::F7)},     {0x8000, Key(vk::Back)},      {0x8000, XI(xi::Back)},
    {0x100000, Key(vk::F2)},   {0x200000, Key(vk::F3)},      {0x400000, Key(vk::F8)},
    {0x400000, XI(xi::LT)},    {0x400000, Pad(di::Button(7))}, {0x800000, Key(vk::F9)},
    {0x800000, XI(xi::RT)},    {0x800000, Pad(di::Button(8))}, {0x80000, Key(vk::F1)},
};
static_assert(sizeof(kDefaults) / sizeof(kDefaults[0]) == 51);

}  // namespace

// Clears first, as Add would otherwise refuse keys that are still bound. A table row repeating an
// earlier key makes the reset stop and return false.
bool ResetKeyAssignDefaults(CKeyAssignInfo* set) {
  if (!set) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  set->Clear();
  for (const DefaultBinding& d : kDefaults) {
    KeyAssignKey key;
    key.code = d.code;
    if (!set->Add(d.mask, &key)) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Display texts.

namespace {

struct NamedCode {
  u32 code;
  const char16_t* name;
};

// Digits and letters are missing because KeyboardName makes them from the code. The punctuation
// follows the Japanese keyboard layout. The rows for 16, 17, 18 and 0xFFFFFFFF must stay:
// GetKeyDisplayName uses their names without a null test.
constexpr NamedCode kKeyboardNames[] = {
    {0xFFFFFFFF, u"<未設定>"}, {8, u"BackSpace"}, {9, u"Tab"}, {12, u"Clear"}, {13, u"Enter"},
    {16, u"Shift"}, {17, u"Ctrl"}, {18, u"Alt"}, {19, u"Pause"}, {27, u"Esc"}, {28, u"Convert"},
    {29, u"NonConvert"}, {32, u"Space"}, {33, u"PageUp"}, {34, u"PageDown"}, {35, u"End"},
    {36, u"Home"}, {37, u"←"}, {38, u"↑"}, {39, u"→"}, {40, u"↓"}, {45, u"Insert"},
    {46, u"Delete"}, {47, u"Help"}, {93, u"Apps"}, {96, u"NumPad 0"}, {97, u"NumPad 1"},
    {98, u"NumPad 2"}, {99, u"NumPad 3"}, {100, u"NumPad 4"}, {101, u"NumPad 5"}, {102, u"NumPad 6"},
    {103, u"NumPad 7"}, {104, u"NumPad 8"}, {105, u"NumPad 9"}, {106, u"NumPad *"}, {107, u"NumPad +"},
    {109, u"NumPad -"}, {110, u"NumPad ."}, {111, u"NumPad /"}, {112, u"F1"}, {113, u"F2"},
    {114, u"F3"}, {115, u"F4"}, {116, u"F5"}, {117, u"F6"}, {118, u"F7"}, {119, u"F8"},
    {120, u"F9"}, {121, u"F10"}, {122, u"F11"}, {123, u"F12"}, {124, u"F13"}, {125, u"F14"},
    {126, u"F15"}, {127, u"F16"}, {128, u"F17"}, {129, u"F18"}, {130, u"F19"}, {131, u"F20"},
    {132, u"F21"}, {133, u"F22"}, {134, u"F23"}, {135, u"F24"}, {144, u"NumLock"},
    {145, u"ScrollLock"}, {186, u":"}, {187, u";"}, {188, u","}, {189, u"-"}, {190, u"."},
    {191, u"/"}, {192, u"@"}, {219, u"["}, {220, u"\\"}, {221, u"]"}, {222, u"^"},
    {226, u"BackSlash"},
};
static_assert(sizeof(kKeyboardNames) / sizeof(kKeyboardNames[0]) == 78);

// Indexed by input number up to 31. The last entry, 32, is the word shared by all buttons, to
// which the button's number is added.
constexpr const char16_t* kDirectInputNames[] = {
    u"Ｘ軸(+)", u"Ｘ軸(-)", u"Ｙ軸(+)", u"Ｙ軸(-)", u"Ｚ軸(+)", u"Ｚ軸(-)",
    u"Ｘ回転(+)", u"Ｘ回転(-)", u"Ｙ回転(+)", u"Ｙ回転(-)", u"Ｚ回転(+)", u"Ｚ回転(-)",
    u"スライダー 1(+)", u"スライダー 2(+)", u"スライダー 1(-)", u"スライダー 2(-)",
    u"Pov1 ↑", u"Pov2 ↑", u"Pov3 ↑", u"Pov4 ↑", u"Pov1 →", u"Pov2 →", u"Pov3 →", u"Pov4 →",
    u"Pov1 ↓", u"Pov2 ↓", u"Pov3 ↓", u"Pov4 ↓", u"Pov1 ←", u"Pov2 ←", u"Pov3 ←", u"Pov4 ←",
    u"ボタン",
};

// Indexed by button number, so the order must agree with the constants in xi.
constexpr const char16_t* kXInputNames[] = {
    u"方向キー ↑", u"方向キー ↓", u"方向キー ←", u"方向キー →", u"Start", u"Back",
    u"左スティックボタン", u"右スティックボタン", u"LB", u"RB", u"A", u"B", u"X", u"Y", u"LT", u"RT",
    u"左スティック ←", u"左スティック →", u"左スティック ↑", u"左スティック ↓",
    u"右スティック ←", u"右スティック →", u"右スティック ↑", u"右スティック ↓",
};

const char16_t* KeyboardTableName(u32 code) {
  for (const NamedCode& n : kKeyboardNames)
    if (n.code == code) return n.name;
  return nullptr;
}

// The keyboard name of a virtual-key code; false when it has none.
bool KeyboardName(std::u16string* out, u32 vkCode) {
  // Virtual-key codes of digits and letters equal their character codes, so 65 is simply "A".
  if ((vkCode >= '0' && vkCode <= '9') || (vkCode >= 'A' && vkCode <= 'Z')) {
    *out = std::u16string(1, static_cast<char16_t>(vkCode));
    return true;
  }
  if (const char16_t* name = KeyboardTableName(vkCode)) {
    *out = name;
    return true;
  }
  *out = plat::FormatString(u"[@%02x]", vkCode);
  // The text is filled in even so: code 7 gives "[@07]".
  return false;
}

}  // namespace

// False means bad arguments or a keyboard key without a name. Unnamed pad inputs and unknown
// devices still get a text and answer true.
bool GetKeyDisplayName(std::u16string* out, const KeyAssignKey* key) {
  if (!out || !key) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // Tested before the code is split, because the placeholder is one special value and not a device
  // and key pair.
  if (key->IsPlaceholder()) {
    *out = KeyboardTableName(kKeyPlaceholder);
    return true;
  }
  const u32 device = KeyCodeDevice(key->code);
  const u32 code = KeyCodeKey(key->code);
  if (device >= kKeyDeviceFirstDirectInput && device <= kKeyDeviceLastDirectInput) {
    // Codes 32 to 63 are buttons 1 to 32, so 40 shows number 9. From 64 on the raw code is shown
    // in hex.
    if (code >= 32 && code <= 63)
      *out = plat::FormatString(u"%s %u", kDirectInputNames[32], code - 31);
    else if (code < 32)
      *out = kDirectInputNames[code];
    else
      *out = plat::FormatString(u"[@%02x]", code);
    return true;
  }
  if (device >= kKeyDeviceFirstXInput && device <= kKeyDeviceLastXInput) {
    if (code < sizeof(kXInputNames) / sizeof(kXInputNames[0]))
      *out = kXInputNames[code];
    else
      *out = plat::FormatString(u"Button %u", code);
    return true;
  }
  if (device != kKeyDeviceKeyboard) {
    *out = u"no device";
    return true;
  }
  std::u16string name;
  const bool known = KeyboardName(&name, code);
  out->clear();
  // Codes 16 to 18 are Shift, Ctrl and Alt themselves; with a prefix, Ctrl held as its own
  // modifier would read "Ctrl+Ctrl". Key 65 with ctrl and shift gives "Ctrl+Shift+A".
  if (code < 16 || code > 18) {
    // Modifiers in the order Ctrl, Shift, Alt, each by its own key's name.
    if (key->ctrl) *out += plat::FormatString(u"%s+", KeyboardTableName(17));
    if (key->shift) *out += plat::FormatString(u"%s+", KeyboardTableName(16));
    if (key->alt) *out += plat::FormatString(u"%s+", KeyboardTableName(18));
  }
  *out += name;
  return known;
}

bool GetDeviceDisplayName(std::u16string* out, const KeyAssignKey* key) {
  if (!out || !key) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  if (key->IsPlaceholder()) {
    out->clear();
    return true;
  }
  const u32 device = KeyCodeDevice(key->code);
  // The order of the tests matters: each upper limit is enough only because the devices before it
  // are already ruled out.
  if (device == kKeyDeviceKeyboard)
    *out = u"キーボード";
  else if (device <= kKeyDeviceLastDirectInput)
    *out = plat::FormatString(u"ゲームコントローラＤＩ：%u", device);
  else if (device <= kKeyDeviceLastXInput)
    *out = plat::FormatString(u"ゲームコントローラＸＩ：%u", device - kKeyDeviceLastDirectInput);
  else
    *out = u"no device";
  return true;
}

bool GetDeviceKeyDisplayName(std::u16string* out, const KeyAssignKey* key) {
  if (!out || !key) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  std::u16string device, name;
  // The result can be ignored: with both pointers tested above, this call has no way to fail.
  GetDeviceDisplayName(&device, key);
  const bool known = GetKeyDisplayName(&name, key);
  *out = plat::FormatString(u"%s - %s", device.c_str(), name.c_str());
  return known;
}
