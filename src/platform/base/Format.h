#pragma once
// printf-style formatting of UTF-16 text with the conversions of the classic
// window-system formatter: c C d i u x X s S with the prefixes h and l, the
// flags '-', '0' and '#', a width and a precision. There are no floating-point
// conversions. In a UTF-16 format, %s and %ls take a char16_t text, %S and %hs
// a code page 932 text; %c and %lc a char16_t, %C and %hc a narrow char.
#include <cstdarg>
#include <string>

#include "platform/base/Types.h"

namespace plat {

// The classic formatter's output limit, in characters with the terminator.
constexpr size_t kFormatLimit = 1024;

// Formats into out[0..cap); always terminates when cap > 0; returns the number
// of characters written before the terminator.
size_t FormatV(char16_t* out, size_t cap, const char16_t* format, va_list args);
size_t Format(char16_t* out, size_t cap, const char16_t* format, ...);

// The classic formatter: at most kFormatLimit characters with the terminator.
inline size_t WvsPrintf(char16_t* out, const char16_t* format, va_list args) {
  return FormatV(out, kFormatLimit, format, args);
}

// Convenience for code and tests that want a string (no output limit beyond cap).
std::u16string FormatString(const char16_t* format, ...);
std::u16string FormatStringV(const char16_t* format, va_list args);

}  // namespace plat
