#include "platform/base/Text.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace plat {
namespace {

// A descriptor that iconv_open gave (it answers -1 when it cannot).
bool Usable(iconv_t cd) { return cd && cd != reinterpret_cast<iconv_t>(-1); }

struct IconvPair {
  iconv_t toWide = nullptr;
  iconv_t toNarrow = nullptr;
  void Open() {
    toWide = iconv_open("UTF-16LE", "CP932");
    toNarrow = iconv_open("CP932", "UTF-16LE");
  }
  void Close() {
    if (Usable(toWide)) iconv_close(toWide);
    if (Usable(toNarrow)) iconv_close(toNarrow);
    toWide = toNarrow = nullptr;
  }
};

// One descriptor pair per thread: iconv state is not shareable, and the job
// worker, the sound threads and the pad thread all convert text. The pair
// is plain data, closed by an object of the thread's own when the thread
// ends; the main thread's is closed at exit() before the exit handlers run,
// and a handler that traces still converts, through a pair of its own.
thread_local IconvPair t_pair;
thread_local bool t_opened = false;
thread_local bool t_closed = false;

struct PairCloser {
  ~PairCloser() {
    t_pair.Close();
    t_closed = true;
  }
};

// The descriptors for one conversion: the thread's pair, or once that is
// closed a pair opened for this conversion alone.
class Descriptors {
 public:
  Descriptors() {
    if (t_closed) {
      own_.Open();
      pair_ = &own_;
      return;
    }
    thread_local PairCloser closer;
    if (!t_opened) {
      t_pair.Open();
      t_opened = true;
    }
    pair_ = &t_pair;
  }
  ~Descriptors() { own_.Close(); }
  Descriptors(const Descriptors&) = delete;
  Descriptors& operator=(const Descriptors&) = delete;
  iconv_t ToWide() const { return pair_->toWide; }
  iconv_t ToNarrow() const { return pair_->toNarrow; }

 private:
  IconvPair own_;
  IconvPair* pair_ = nullptr;
};

}  // namespace

std::u16string Cp932ToUtf16(std::string_view sjis) {
  std::u16string out;
  out.reserve(sjis.size());
  const Descriptors descriptors;
  iconv_t cd = descriptors.ToWide();
  if (!Usable(cd)) {
    for (unsigned char c : sjis) out.push_back(c < 0x80 ? c : kSubstituteChar);
    return out;
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  size_t pos = 0;
  while (pos < sjis.size()) {
    // Convert one character at a time so a bad byte costs one character only.
    u8 b = static_cast<u8>(sjis[pos]);
    size_t len = (IsCp932LeadByte(b) && pos + 1 < sjis.size()) ? 2 : 1;
    if (b < 0x80) {
      out.push_back(b);
      pos += 1;
      continue;
    }
    char in[2] = {sjis[pos], len == 2 ? sjis[pos + 1] : '\0'};
    char buf[8];
    char* ip = in;
    size_t il = len;
    char* op = buf;
    size_t ol = sizeof buf;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    if (r == static_cast<size_t>(-1) || il != 0) {
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      out.push_back(kSubstituteChar);
      pos += 1;  // resynchronise on the next byte
      continue;
    }
    size_t produced = sizeof buf - ol;
    for (size_t i = 0; i + 1 < produced; i += 2) {
      out.push_back(static_cast<char16_t>(static_cast<u8>(buf[i]) | (static_cast<u8>(buf[i + 1]) << 8)));
    }
    pos += len;
  }
  return out;
}

std::string Utf16ToCp932(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  const Descriptors descriptors;
  iconv_t cd = descriptors.ToNarrow();
  if (Usable(cd)) iconv(cd, nullptr, nullptr, nullptr, nullptr);
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    if (!Usable(cd)) {
      out.push_back('?');
      continue;
    }
    char in[4];
    size_t il = 2;
    in[0] = static_cast<char>(c & 0xFF);
    in[1] = static_cast<char>(c >> 8);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
      // A surrogate pair has no code page 932 form anyway; consume both halves.
      ++i;
      out.push_back('?');
      continue;
    }
    char buf[8];
    char* ip = in;
    char* op = buf;
    size_t ol = sizeof buf;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    if (r == static_cast<size_t>(-1) || il != 0) {
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      out.push_back('?');
      continue;
    }
    out.append(buf, sizeof buf - ol);
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    u8 c = static_cast<u8>(s[i]);
    u32 cp = 0xFFFD;
    size_t n = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      n = 2;
    } else if ((c & 0xF0) == 0xE0) {
      n = 3;
    } else if ((c & 0xF8) == 0xF0) {
      n = 4;
    }
    if (n > 1) {
      if (i + n > s.size()) {
        n = 1;
      } else {
        u32 v = c & (0x7F >> n);
        bool ok = true;
        for (size_t k = 1; k < n; ++k) {
          u8 cc = static_cast<u8>(s[i + k]);
          if ((cc & 0xC0) != 0x80) { ok = false; break; }
          v = (v << 6) | (cc & 0x3F);
        }
        static constexpr u32 kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (ok && v >= kMin[n] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) cp = v;
        else n = 1;
      }
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += n;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    u32 cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

size_t StrLen16(const char16_t* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

}  // namespace plat
