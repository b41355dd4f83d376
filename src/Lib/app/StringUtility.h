#pragma once
// Small text routines shared by the whole program: code page 932 to UTF-16
// for one use on the stack, path joining and splitting, case conversion,
// digit tests, the version-text parser and the byte-size formatter.
// Texts are terminated UTF-16 unless said otherwise.
#include "platform/base/Types.h"

// Code page 932 text converted for one use, as a terminated UTF-16 text:
//   TraceLog(LW_HERE, kTraceError, u"entry %s", static_cast<const char16_t*>(SjisToWide(name)));
// At most 1024 units are kept; a longer conversion is cut on a character
// boundary, and the buffer always ends with zero. Bad bytes are substituted.
class SjisToWide {
 public:
  static constexpr u32 kCapacity = 1025;
  explicit SjisToWide(const char* sjis);
  operator const char16_t*() const { return text_; }
  const char16_t* c_str() const { return text_; }

 private:
  char16_t text_[kCapacity];
};

// Results of JoinPath.
constexpr int kJoinPathOk = 0;
constexpr int kJoinPathBad = 1;       // a component that cannot be normalised
constexpr int kJoinPathTooLong = 2;   // the result does not fit in `capacity` units

// Joins `relative` to `base` and normalises the result into out[0..capacity):
// "." is dropped, ".." climbs (and fails above the root), an empty component
// in the middle or three or more dots fail. A second path with a root (a
// drive "X:\", a network root "\\server", or on this system a leading '/')
// replaces the first; a leading single '\' is dropped. Both '\' and '/'
// separate components (the file system treats them alike); the result uses
// '\'. It ends with a separator only when `relative` does.
// Callers that join untrusted names must refuse rooted names first.
int JoinPath(char16_t* out, u32 capacity, const char16_t* base, const char16_t* relative);

// The character after the last '\' or '/', or the path itself.
const char16_t* FindFileNamePart(const char16_t* path);
char16_t* FindFileNamePart(char16_t* path);
// The last '.' of the file-name part, or the terminating zero.
const char16_t* FindExtension(const char16_t* path);
char16_t* FindExtension(char16_t* path);
// Writes ".<extension>" at FindExtension(path); the buffer must have room.
bool ReplaceExtension(char16_t* path, const char16_t* extension);

// Copies into a new array that the caller releases with delete[].
char* DuplicateStringA(const char* text);
char16_t* DuplicateStringW(const char16_t* text);

void StrToLower(char16_t* text);
void StrToUpper(char16_t* text);
// Every character a decimal digit / hexadecimal digit; an empty text is true.
bool IsDigitString(const char16_t* text);
bool IsHexString(const char16_t* text);
// The value of a hexadecimal text (the last character is the lowest digit);
// 0 when a character is not a hexadecimal digit.
u32 ParseHex(const char16_t* text);
// The value of '0' and '1' characters, most significant first, white space
// skipped, ending at the first other character.
u32 ParseBinaryDigits(const char16_t* text);
// Exactly `count` unsigned 32-bit numbers separated by '.' or ',' (white space
// ignored), e.g. "1.0.2.3" or "1, 0, 2, 3".
bool ParseVersionNumbers(const char16_t* text, u32 count, u32* values);

// Appends '\' unless the path already ends with '\' or '/'; false for an empty path.
bool AppendBackslash(char16_t* path);
// Removes a last '\' or '/'; false for an empty path.
bool RemoveTrailingBackslash(char16_t* path);
const char16_t* NullToEmpty(const char16_t* text);

// "512.00", "1.50K", "1.00M", ... up to "E"; `out` needs room for about 12 characters.
bool FormatByteSize(char16_t* out, u64 bytes);

// A formatted text of at most 1023 characters. A text that does not fit is
// replaced by an empty text and the overflow is traced.
class CFixedText {
 public:
  static constexpr u32 kCapacity = 1024;
  CFixedText() { text_[0] = 0; }
  explicit CFixedText(const char16_t* format, ...);
  const char16_t* Text() const { return text_; }

 private:
  char16_t text_[kCapacity];
};
