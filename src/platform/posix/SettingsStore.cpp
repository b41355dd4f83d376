#include "platform/posix/SettingsStore.h"

#include <cstdlib>
#include <sstream>
#include <vector>

#include "platform/base/LastError.h"
#include "platform/base/Text.h"
#include "platform/posix/AtomicFile.h"
#include "platform/posix/File.h"
#include "platform/posix/FileSystem.h"
#include "platform/posix/MemoryFile.h"

namespace plat {

namespace {

std::u16string Fold(const std::u16string& s) {
  std::u16string out = s;
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The one rule for a string's stored form, on reading as on writing: it runs
// to the end of its line, so it holds no line feed and no carriage return (a
// carriage return at its end would be read as part of the line's end), no
// NUL, and it decodes to the text it was written from. A value the writer
// could not write back is not taken from a file either.
bool StoresAsOneLine(std::string_view utf8) {
  return utf8.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos &&
         Utf16ToUtf8(Utf8ToUtf16(utf8)) == utf8;
}

bool ParseValue(const std::string& text, SettingsValue* out) {
  if (text.rfind("dword:", 0) == 0) {
    const std::string digits = text.substr(6);
    if (digits.empty() || digits.size() > 8) return false;
    u32 v = 0;
    for (char c : digits) {
      const int d = HexDigit(c);
      if (d < 0) return false;
      v = v << 4 | static_cast<u32>(d);
    }
    out->isDword = true;
    out->bytes = {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16), static_cast<u8>(v >> 24)};
    return true;
  }
  if (text.rfind("sz:", 0) == 0) {
    const std::string_view value = std::string_view(text).substr(3);
    if (!StoresAsOneLine(value)) return false;
    out->isString = true;
    out->bytes.assign(value.begin(), value.end());
    return true;
  }
  if (text.rfind("hex:", 0) == 0) {
    out->isDword = false;
    out->bytes.clear();
    std::istringstream in(text.substr(4));
    for (std::string byte; std::getline(in, byte, ',');) {
      if (byte.size() != 2 || HexDigit(byte[0]) < 0 || HexDigit(byte[1]) < 0) return false;
      out->bytes.push_back(static_cast<u8>(HexDigit(byte[0]) << 4 | HexDigit(byte[1])));
    }
    return true;
  }
  return false;
}

}  // namespace

bool SettingsStore::Load(const std::u16string& path) {
  keys_.clear();
  linesRead_ = 0;
  // Opened as a regular file only: a FIFO or device put at the settings'
  // name is refused at once instead of blocking start-up on a peer.
  File in;
  if (!in.Open(path, kAccessRead, kShareRead, FileDisposition::OpenExisting)) {
    const u32 why = GetLastError();
    return why == win32err::FileNotFound || why == win32err::PathNotFound;
  }
  std::vector<u8> bytes;
  if (!ReadAllFromHandle(in.Get(), &bytes)) return false;
  Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return true;
}

void SettingsStore::Parse(std::string_view text) {
  keys_.clear();
  linesRead_ = 0;
  std::u16string key;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      // "[]" names no key: it and the values under it are skipped.
      key = Fold(Utf8ToUtf16(line.substr(1, line.size() - 2)));
      if (!key.empty()) {
        keys_[key];
        ++linesRead_;
      }
      continue;
    }
    const size_t eq = line.find('=');
    SettingsValue v;
    // Lines that are not understood are skipped, not fatal: the rest still reads.
    if (eq == std::string::npos || !ParseValue(line.substr(eq + 1), &v)) continue;
    // A value with no key to hold it is read as settings but not kept.
    ++linesRead_;
    if (!key.empty()) keys_[key][Fold(Utf8ToUtf16(line.substr(0, eq)))] = std::move(v);
  }
}

bool SettingsStore::Save(const std::u16string& path) const {
  std::ostringstream out;
  static const char* hex = "0123456789abcdef";
  for (const auto& [key, values] : keys_) {
    out << '[' << Utf16ToUtf8(key) << "]\n";
    for (const auto& [name, v] : values) {
      out << Utf16ToUtf8(name) << '=';
      if (v.isString) {
        out << "sz:" << std::string(v.bytes.begin(), v.bytes.end());
      } else if (v.isDword) {
        u32 d = 0;
        for (size_t i = 0; i < 4 && i < v.bytes.size(); ++i) d |= static_cast<u32>(v.bytes[i]) << (8 * i);
        char buf[9];
        for (int i = 7; i >= 0; --i, d >>= 4) buf[i] = hex[d & 0xF];
        buf[8] = 0;
        out << "dword:" << buf;
      } else {
        out << "hex:";
        for (size_t i = 0; i < v.bytes.size(); ++i) out << (i ? "," : "") << hex[v.bytes[i] >> 4] << hex[v.bytes[i] & 0xF];
      }
      out << '\n';
    }
  }
  const std::string native = Utf16ToUtf8(path);
  const size_t slash = native.rfind('/');
  if (slash != std::string::npos && slash > 0) CreateDirectoryTree(Utf8ToUtf16(native.substr(0, slash)));
  // A file the user marked read-only is kept, not replaced.
  if (const FileAttributes a = GetFileAttributes(path); a.exists && !a.isDirectory && a.readOnly) {
    SetLastError(win32err::AccessDenied);
    return false;
  }
  const std::string text = out.str();
  return WriteFileAtomically(path, text.data(), text.size());
}

bool SettingsStore::HasKey(const std::u16string& key) const { return keys_.count(Fold(key)) != 0; }

void SettingsStore::CreateKey(const std::u16string& key) { keys_[Fold(key)]; }

const SettingsValue* SettingsStore::Get(const std::u16string& key, const std::u16string& name) const {
  auto k = keys_.find(Fold(key));
  if (k == keys_.end()) return nullptr;
  auto v = k->second.find(Fold(name));
  return v == k->second.end() ? nullptr : &v->second;
}

void SettingsStore::SetDword(const std::u16string& key, const std::u16string& name, u32 value) {
  SettingsValue v;
  v.isDword = true;
  v.bytes = {static_cast<u8>(value), static_cast<u8>(value >> 8), static_cast<u8>(value >> 16),
             static_cast<u8>(value >> 24)};
  keys_[Fold(key)][Fold(name)] = std::move(v);
}

void SettingsStore::SetBinary(const std::u16string& key, const std::u16string& name, const void* data, size_t size) {
  SettingsValue v;
  const u8* p = static_cast<const u8*>(data);
  v.bytes.assign(p, p + size);
  keys_[Fold(key)][Fold(name)] = std::move(v);
}

bool SettingsStore::SetString(const std::u16string& key, const std::u16string& name, const std::u16string& text) {
  const std::string utf8 = Utf16ToUtf8(text);
  // A lone surrogate would be stored as U+FFFD and read back as other text.
  if (!StoresAsOneLine(utf8) || Utf8ToUtf16(utf8) != text) return false;
  SettingsValue v;
  v.isString = true;
  v.bytes.assign(utf8.begin(), utf8.end());
  keys_[Fold(key)][Fold(name)] = std::move(v);
  return true;
}

bool SettingsStore::GetString(const std::u16string& key, const std::u16string& name, std::u16string* out) const {
  const SettingsValue* v = Get(key, name);
  if (!v || !v->isString || !out) return false;
  *out = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(v->bytes.data()), v->bytes.size()));
  return true;
}

std::u16string SettingsStorePath() {
  if (const char* f = std::getenv("LANTERNWAKE_INSTALL"); f && *f) return Utf8ToUtf16(f);
  std::string base;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) base = x;
  else base = std::string(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") + "/.config";
  return Utf8ToUtf16(base + "/lanternwake/install.ini");
}

}  // namespace plat
