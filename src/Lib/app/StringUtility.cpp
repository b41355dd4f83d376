/*
 * Works on zero-terminated text: joining and taking apart paths, changing case, reading numbers,
 * formatting sizes and short messages. JoinPath runs ParsePath on the base and then on the
 * relative path, both into one PathParts, and builds the result from that. ReplaceExtension rests
 * on FindExtension pointing at the terminator when there is no extension. Functions that lengthen
 * a path in place are not told the buffer's size, so the caller must leave room for what they add.
 */
#include "Lib/app/StringUtility.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <string>
#include <string_view>
#include <vector>

#include "Lib/app/Trace.h"
#include "platform/base/Format.h"
#include "platform/base/Text.h"

// ---- SjisToWide ----

SjisToWide::SjisToWide(const char* sjis) {
  // The zeros also end the text: at most kCapacity - 1 units are copied below, and a null pointer
  // leaves an empty string.
  std::memset(text_, 0, sizeof(text_));
  if (!sjis) return;
  std::u16string wide = plat::Cp932ToUtf16(sjis);
  size_t n = std::min<size_t>(wide.size(), kCapacity - 1);
  // Never keep half of a surrogate pair.
  if (n > 0 && n < wide.size() && wide[n - 1] >= 0xD800 && wide[n - 1] <= 0xDBFF) --n;
  std::memcpy(text_, wide.data(), n * sizeof(char16_t));
}

// ---- JoinPath ----

namespace {

constexpr bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// The views point into the strings given to JoinPath, which must stay unchanged until the joined
// text is built.
struct PathParts {
  std::u16string_view root;
  bool posixRoot = false;  // the root is "/" and takes no separator of its own
  std::vector<std::u16string_view> components;
};

// Parses one path into `parts`; false when it cannot be normalised.
bool ParsePath(std::u16string_view p, PathParts* parts) {
  size_t i = 0;
  if (p.size() >= 1 && p[0] == u'/' && (p.size() == 1 || !IsSeparator(p[1]))) {
    // An absolute path of this system: rooted at "/".
    parts->root = p.substr(0, 1);
    parts->posixRoot = true;
    // A rooted path starts over: "/data" as the relative path throws away the components the base
    // left in parts.
    parts->components.clear();
    i = 1;
  } else if (p.size() > 2 && p[0] < 0x80) {
    if (p[0] == u'\\' && p[1] == u'\\' && p[2] != u'\\') {
      size_t end = 2;
      while (end < p.size() && !IsSeparator(p[end])) ++end;
      // Root of a network path: "\\server\share\x" gives the root "\\server" with share and x as
      // components, so ".." can remove the share but not the server.
      parts->root = p.substr(0, end);
      parts->posixRoot = false;
      parts->components.clear();
      i = end < p.size() ? end + 1 : end;
    } else if (((p[0] >= u'A' && p[0] <= u'Z') || (p[0] >= u'a' && p[0] <= u'z')) && p[1] == u':' &&
               IsSeparator(p[2])) {
      parts->root = p.substr(0, 2);
      parts->posixRoot = false;
      parts->components.clear();
      i = 3;
    } else if (p[0] == u'\\' && p[1] != u'\\') {
      i = 1;  // a leading single backslash is dropped
    }
  }
  while (true) {
    size_t end = i;
    while (end < p.size() && !IsSeparator(p[end])) ++end;
    std::u16string_view c = p.substr(i, end - i);
    if (c.empty()) return end >= p.size();  // empty at the end: done; in the middle: bad
    // Names made of dots alone: one dot is skipped, two remove the last component, three or more
    // are refused.
    if (c.find_first_not_of(u'.') == std::u16string_view::npos) {
      if (c.size() == 2) {
        // ".." may use up components left by the base, but going above the root fails the whole
        // join.
        if (parts->components.empty()) return false;
        parts->components.pop_back();
      } else if (c.size() > 2) {
        return false;
      }
    } else {
      parts->components.push_back(c);
    }
    if (end >= p.size()) return true;
    i = end + 1;
  }
}

}  // namespace

// Base "C:\game\data" with relative "..\save\a.dat" parses to root "C:" and components game, save,
// a.dat, giving "C:\game\save\a.dat".
int JoinPath(char16_t* out, u32 capacity, const char16_t* base, const char16_t* relative) {
  if (!out || capacity == 0) return kJoinPathTooLong;
  // Leaves an empty string for the failure returns below. It happens before the inputs are read,
  // so out must not be the buffer of base or relative.
  out[0] = 0;
  std::u16string_view b = base ? std::u16string_view(base) : std::u16string_view();
  std::u16string_view r = relative ? std::u16string_view(relative) : std::u16string_view();
  PathParts parts;
  if (!ParsePath(b, &parts) || !ParsePath(r, &parts)) return kJoinPathBad;
  // Built whole first, so that the capacity is judged on the final text and
  // nothing is ever written past it.
  std::u16string joined;
  if (!parts.root.empty()) {
    joined += parts.root;
    if (!parts.posixRoot) joined += u'\\';
  }
  for (std::u16string_view c : parts.components) {
    joined += c;
    joined += u'\\';
  }
  // A trailing separator stays only where the relative path ended in one: "save\" keeps it, "save"
  // loses the backslash the loop added.
  if ((r.empty() || !IsSeparator(r.back())) && !joined.empty() && joined.back() == u'\\') joined.pop_back();
  if (joined.size() + 1 > capacity) return kJoinPathTooLong;
  std::memcpy(out, joined.data(), joined.size() * sizeof(char16_t));
  out[joined.size()] = 0;
  return kJoinPathOk;
}

// ---- names and extensions ----

const char16_t* FindFileNamePart(const char16_t* path) {
  if (!path) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  const char16_t* name = path;
  for (const char16_t* p = path; *p; ++p)
    if (IsSeparator(*p)) name = p + 1;
  return name;
}

char16_t* FindFileNamePart(char16_t* path) {
  return const_cast<char16_t*>(FindFileNamePart(static_cast<const char16_t*>(path)));
}

const char16_t* FindExtension(const char16_t* path) {
  if (!path) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  const char16_t* end = path + plat::StrLen16(path);
  for (const char16_t* p = end; p > path;) {
    --p;
    // A dot in a folder name is no extension: for "a.b\c" the search stops at the backslash and
    // the end of the text is returned.
    if (IsSeparator(*p)) break;
    if (*p == u'.') return p;
  }
  return end;
}

char16_t* FindExtension(char16_t* path) {
  return const_cast<char16_t*>(FindExtension(static_cast<const char16_t*>(path)));
}

bool ReplaceExtension(char16_t* path, const char16_t* extension) {
  if (!path || !extension) return false;
  // Either the old dot or the terminator, so a missing extension is appended. "a.bmp" and "png"
  // give "a.png"; the extension comes without its dot.
  char16_t* at = FindExtension(path);
  *at++ = u'.';
  size_t n = plat::StrLen16(extension);
  std::memcpy(at, extension, n * sizeof(char16_t));
  at[n] = 0;
  return true;
}

char* DuplicateStringA(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  // The caller owns the copy and must free it with delete[].
  char* copy = new char[n];
  std::memcpy(copy, text, n);
  return copy;
}

char16_t* DuplicateStringW(const char16_t* text) {
  if (!text) return nullptr;
  size_t n = plat::StrLen16(text) + 1;
  char16_t* copy = new char16_t[n];
  std::memcpy(copy, text, n * sizeof(char16_t));
  return copy;
}

// ---- case and digits ----

void StrToLower(char16_t* text) {
  if (!text) return;
  // Goes unit by unit under the current C locale, so the length cannot change.
  for (; *text; ++text) *text = static_cast<char16_t>(std::towlower(*text));
}

void StrToUpper(char16_t* text) {
  if (!text) return;
  for (; *text; ++text) *text = static_cast<char16_t>(std::towupper(*text));
}

namespace {

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

bool IsDigitString(const char16_t* text) {
  if (!text) return false;
  for (; *text; ++text)
    if (!std::iswdigit(*text)) return false;
  // Empty text passes too, having no character that could fail.
  return true;
}

bool IsHexString(const char16_t* text) {
  if (!text) return false;
  for (; *text; ++text)
    if (HexValue(*text) < 0) return false;
  return true;
}

u32 ParseHex(const char16_t* text) {
  if (!text) return 0;
  u32 v = 0;
  for (; *text; ++text) {
    int d = HexValue(*text);
    // One bad character voids the whole text, a prefix included: "1F" gives 31, "0x1F" gives 0.
    // The caller cannot tell that 0 from a real one.
    if (d < 0) return 0;
    v = (v << 4) | static_cast<u32>(d);  // longer texts keep their last eight digits
  }
  return v;
}

u32 ParseBinaryDigits(const char16_t* text) {
  if (!text) return 0;
  u32 v = 0;
  for (; *text; ++text) {
    if (std::iswspace(*text)) continue;
    // Stops at the first other character but keeps what was read: "10 1" gives 5 and "102" gives
    // 2.
    if (*text != u'0' && *text != u'1') break;
    v = (v << 1) | static_cast<u32>(*text - u'0');
  }
  return v;
}

bool ParseVersionNumbers(const char16_t* text, u32 count, u32* values) {
  if (!text || (count > 0 && !values)) return false;
  constexpr int kMaxDigits = 10;
  const char16_t* p = text;
  u32 found = 0;
  bool separatorAfterLast = false;
  while (true) {
    u64 v = 0;
    int digits = 0;
    bool endOfText = false;
    while (true) {
      char16_t c = *p;
      if (c == 0) {
        endOfText = true;
        break;
      }
      ++p;
      if (std::iswspace(c)) continue;
      if (c == u'.' || c == u',') break;
      if (c < u'0' || c > u'9') return false;
      // Ten digits are enough for 4294967295 and keep v well inside 64 bits, so the range check
      // after the loop sees the true value.
      if (++digits > kMaxDigits) return false;
      v = v * 10 + (c - u'0');
    }
    // An empty number ends the list; "1..2" and "1.2." then fail on separatorAfterLast.
    if (digits == 0) break;
    if (v > 0xFFFFFFFFull) return false;
    if (found >= count) return false;
    values[found++] = static_cast<u32>(v);
    separatorAfterLast = !endOfText;
    if (endOfText) break;
  }
  // "1, 2.30" with count 3 gives 1, 2 and 30. On a false return, values may already hold the first
  // numbers.
  return found == count && !separatorAfterLast;
}

// ---- separators ----

bool AppendBackslash(char16_t* path) {
  if (!path || !*path) return false;
  size_t n = plat::StrLen16(path);
  if (!IsSeparator(path[n - 1])) {
    path[n] = u'\\';
    path[n + 1] = 0;
  }
  return true;
}

bool RemoveTrailingBackslash(char16_t* path) {
  if (!path || !*path) return false;
  size_t n = plat::StrLen16(path);
  if (IsSeparator(path[n - 1])) path[n - 1] = 0;
  return true;
}

const char16_t* NullToEmpty(const char16_t* text) { return text ? text : u""; }

// ---- byte sizes ----

bool FormatByteSize(char16_t* out, u64 bytes) {
  static const char* const kUnits[] = {"", "K", "M", "G", "T", "P", "E"};
  u64 value = bytes;
  u32 remainder = 0;
  int unit = 0;
  while (value >= 1024 && unit < 6) {
    // Only the last step's remainder is kept, as it supplies the decimals: 1572864 goes to 1536,
    // then to 1 with remainder 512, shown as "1.50M".
    remainder = static_cast<u32>(value & 0x3FF);
    value >>= 10;
    ++unit;
  }
  float shown = static_cast<float>(value) + static_cast<float>(remainder) / 1024.0f;
  char narrow[64];
  std::snprintf(narrow, sizeof(narrow), "%.2f%s", static_cast<double>(shown), kUnits[unit]);
  size_t i = 0;
  // Rounding can print as much as "1024.00K", so out needs room for nine units.
  for (; narrow[i]; ++i) out[i] = static_cast<char16_t>(narrow[i]);
  out[i] = 0;
  return true;
}

// ---- fixed text ----

CFixedText::CFixedText(const char16_t* format, ...) {
  text_[0] = 0;
  if (!format) return;
  va_list args;
  va_start(args, format);
  std::u16string s = plat::FormatStringV(format, args);
  va_end(args);
  // A text that does not fit with its terminator is logged and left empty, not cut short.
  if (s.size() >= kCapacity) {
    LogHResultError(LW_HERE, hr::InsufficientBuffer);
    return;
  }
  std::memcpy(text_, s.data(), s.size() * sizeof(char16_t));
  text_[s.size()] = 0;
}
