/*
 * Formats UTF-16 text into a bounded buffer. FormatV walks the format, parses each conversion into
 * a Conversion and takes its argument; PutNumber and PutPadded then lay out digits or text, and
 * every character goes through Sink, which enforces the limit. The other entry points wrap
 * FormatV. Argument types must match the format, since they are taken from the va_list unchecked.
 */
#include "platform/base/Format.h"

#include <cstring>

#include "platform/base/Text.h"

namespace plat {
namespace {

// len goes on counting after the room is used up, while nothing more is stored; FormatV therefore
// clamps it before placing the terminator.
struct Sink {
  char16_t* out;
  size_t cap;  // room for characters, the terminator excluded
  size_t len = 0;
  void Put(char16_t c) {
    if (len < cap) out[len] = c;
    ++len;
  }
  bool Full() const { return len >= cap; }
};

struct Conversion {
  bool left = false, zero = false, alt = false;
  int width = 0;
  int precision = -1;
};

// Blanks go before the prefix but zeros after it: width 6 with prefix "-" and body "42" gives "
// -42", or "-00042" with the zero flag. Left alignment overrides the zero flag.
void PutPadded(Sink& s, const Conversion& sp, const char16_t* body, size_t n, const char16_t* prefix = u"") {
  size_t plen = StrLen16(prefix);
  size_t total = n + plen;
  size_t pad = sp.width > 0 && static_cast<size_t>(sp.width) > total ? sp.width - total : 0;
  if (!sp.left && !sp.zero) for (size_t i = 0; i < pad; ++i) s.Put(u' ');
  for (size_t i = 0; i < plen; ++i) s.Put(prefix[i]);
  if (!sp.left && sp.zero) for (size_t i = 0; i < pad; ++i) s.Put(u'0');
  for (size_t i = 0; i < n; ++i) s.Put(body[i]);
  if (sp.left) for (size_t i = 0; i < pad; ++i) s.Put(u' ');
}

void PutNumber(Sink& s, Conversion sp, u32 value, bool isSigned, int base, bool upper) {
  char16_t digits[16];
  size_t n = 0;
  bool negative = false;
  u32 mag = value;
  if (isSigned && static_cast<i32>(value) < 0) {
    negative = true;
    // Unsigned negation also covers the lowest value: 0x80000000 gives 2147483648, which an i32
    // cannot hold.
    mag = 0u - value;
  }
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // Digits come out lowest first and are reversed into body below. The loop runs at least once, so
  // zero yields a digit.
  do {
    digits[n++] = static_cast<char16_t>(set[mag % base]);
    mag /= base;
  } while (mag != 0);
  // A precision gives the minimum number of digits.
  char16_t body[48];
  size_t bl = 0;
  size_t minDigits = sp.precision > 0 ? static_cast<size_t>(sp.precision) : 1;
  if (sp.precision == 0 && value == 0) n = 0;
  // Precision 5 turns 42 into 00042. At most 32 zeros are added, which with up to ten digits fits
  // body.
  for (size_t i = n; i < minDigits && bl < 32; ++i) body[bl++] = u'0';
  while (n > 0) body[bl++] = digits[--n];
  const char16_t* prefix = u"";
  if (negative) prefix = u"-";
  else if (sp.alt && base == 16 && value != 0) prefix = upper ? u"0X" : u"0x";
  // A precision switches zero padding off: "%08.3d" with 5 gives five blanks and 005.
  if (sp.precision >= 0) sp.zero = false;
  PutPadded(s, sp, body, bl, prefix);
}

}  // namespace

size_t FormatV(char16_t* out, size_t cap, const char16_t* format, va_list args) {
  // With no room even for a terminator nothing is written, and cap - 1 below would wrap around.
  if (cap == 0) return 0;
  Sink s{out, cap - 1};
  if (!format) format = u"";
  va_list ap;
  // Works on a copy, so the caller's va_list is not advanced.
  va_copy(ap, args);
  for (const char16_t* p = format; *p && !s.Full(); ++p) {
    if (*p != u'%') {
      s.Put(*p);
      continue;
    }
    ++p;
    if (*p == u'%') {
      s.Put(u'%');
      continue;
    }
    Conversion sp;
    // Flags may come in any order or repeat. A zero here is a flag, so "%05d" means zero padding
    // and width 5.
    for (;; ++p) {
      if (*p == u'-') sp.left = true;
      else if (*p == u'0') sp.zero = true;
      else if (*p == u'#') sp.alt = true;
      else break;
    }
    while (*p >= u'0' && *p <= u'9') sp.width = sp.width * 10 + (*p++ - u'0');
    if (*p == u'.') {
      ++p;
      // A point without digits means precision 0, so "%.s" prints no text.
      sp.precision = 0;
      while (*p >= u'0' && *p <= u'9') sp.precision = sp.precision * 10 + (*p++ - u'0');
    }
    char size = 0;
    if (*p == u'h' || *p == u'l') size = static_cast<char>(*p++);
    char16_t conv = *p;
    switch (conv) {
      case u'd':
      case u'i': PutNumber(s, sp, static_cast<u32>(va_arg(ap, int)), true, 10, false); break;
      case u'u': PutNumber(s, sp, va_arg(ap, unsigned), false, 10, false); break;
      case u'x': PutNumber(s, sp, va_arg(ap, unsigned), false, 16, false); break;
      case u'X': PutNumber(s, sp, va_arg(ap, unsigned), false, 16, true); break;
      case u'c':
      case u'C': {
        int v = va_arg(ap, int);
        bool narrow = (conv == u'C' && size != 'l') || size == 'h';
        char16_t ch = narrow ? Cp932ToUtf16(std::string(1, static_cast<char>(v)))[0] : static_cast<char16_t>(v);
        PutPadded(s, sp, &ch, 1);
        break;
      }
      case u's':
      case u'S': {
        // The capital letter is narrow unless l is given, and h makes either letter narrow.
        bool narrow = (conv == u'S' && size != 'l') || size == 'h';
        std::u16string tmp;
        const char16_t* text;
        size_t n;
        if (narrow) {
          const char* a = va_arg(ap, const char*);
          tmp = a ? Cp932ToUtf16(a) : u"(null)";
          text = tmp.c_str();
          n = tmp.size();
        } else {
          text = va_arg(ap, const char16_t*);
          if (!text) text = u"(null)";
          n = StrLen16(text);
        }
        // Precision counts UTF-16 units after conversion. The length is measured before this cut,
        // so the text needs a terminator even when a precision is given.
        if (sp.precision >= 0 && static_cast<size_t>(sp.precision) < n) n = sp.precision;
        sp.zero = false;
        PutPadded(s, sp, text, n);
        break;
      }
      case 0:
        // Steps back so that the loop's own increment lands on the terminator and not past it.
        --p;  // a lone '%' at the end prints nothing
        break;
      default:
        // Unknown conversions print their letter, as the classic formatter does.
        s.Put(conv);
        break;
    }
  }
  va_end(ap);
  size_t n = s.len < s.cap ? s.len : s.cap;
  out[n] = 0;
  return n;
}

size_t Format(char16_t* out, size_t cap, const char16_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  size_t n = FormatV(out, cap, format, ap);
  va_end(ap);
  return n;
}

std::u16string FormatStringV(const char16_t* format, va_list args) {
  // Results longer than 4095 characters are cut.
  std::u16string buf(4096, u'\0');
  size_t n = FormatV(buf.data(), buf.size(), format, args);
  buf.resize(n);
  return buf;
}

std::u16string FormatString(const char16_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::u16string s = FormatStringV(format, ap);
  va_end(ap);
  return s;
}

}  // namespace plat
