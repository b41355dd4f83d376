#pragma once
// Text conversions. The program works in UTF-16 (char16_t; wchar_t is 32-bit
// here and never used); scenario text, definition files and trace paths are
// code page 932; the operating system speaks UTF-8.
#include <string>
#include <string_view>

#include "platform/base/Types.h"

namespace plat {

// Code page 932 through glibc's "CP932" table (which keeps 0x5C as '\' and has
// the NEC and IBM extension rows, unlike "SHIFT_JIS").
// Conversion never stops: a byte that cannot be decoded becomes U+30FB and a
// character without a code page 932 form becomes '?'.
std::u16string Cp932ToUtf16(std::string_view sjis);
std::string Utf16ToCp932(std::u16string_view text);
// True for a first byte of a two-byte code page 932 character.
constexpr bool IsCp932LeadByte(u8 b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// UTF-8 <-> UTF-16 (malformed input becomes U+FFFD).
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view text);

// Length of a terminated UTF-16 text.
size_t StrLen16(const char16_t* s);

constexpr char16_t kSubstituteChar = u'\u30FB';
}  // namespace plat
