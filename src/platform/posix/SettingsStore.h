#pragma once
// Keys and values in place of the registry: a text file of sections named
// by key paths ("[HKEY_CURRENT_USER\Software\vendrasol\lanternwake]") and
// lines "name=dword:0000001f", "name=hex:01,02,0a" or "name=sz:text" (UTF-8
// to the end of the line, so a string holds no line feed or carriage return). The file is
// $XDG_CONFIG_HOME/lanternwake/install.ini (~/.config when unset), or the
// file LANTERNWAKE_INSTALL names. Writes go to a temporary file that then
// replaces the old one.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Types.h"

namespace plat {

struct SettingsValue {
  bool isDword = false;
  bool isString = false;
  std::vector<u8> bytes;  // a dword as 4 little-endian bytes; a string as its UTF-8 bytes, no terminator
};

class SettingsStore {
 public:
  // Reads the file; a missing file is an empty store (true). False when it cannot be read.
  bool Load(const std::u16string& path);
  // Replaces the file in one step (plat::WriteFileAtomically). False with the
  // last error set; a file marked read-only is kept (AccessDenied).
  bool Save(const std::u16string& path) const;
  bool HasKey(const std::u16string& key) const;
  void CreateKey(const std::u16string& key);
  const SettingsValue* Get(const std::u16string& key, const std::u16string& name) const;
  void SetDword(const std::u16string& key, const std::u16string& name, u32 value);
  void SetBinary(const std::u16string& key, const std::u16string& name, const void* data, size_t size);
  // False (and nothing stored) when the text holds a line feed, a carriage
  // return, a NUL or a lone surrogate, which the one-line form cannot keep;
  // Parse skips a string line holding what this refuses.
  bool SetString(const std::u16string& key, const std::u16string& name, const std::u16string& text);
  // The text of a string value; false when it is missing or of another kind.
  bool GetString(const std::u16string& key, const std::u16string& name, std::u16string* out) const;
  // What Load does with the file's text; lines that are not understood are
  // skipped (a value line before any key, a key line "[]" that names none
  // and the value lines under it, comments, values of no known form).
  void Parse(std::string_view text);
  // The lines of settings the last Load or Parse read: key lines naming a
  // key, and value lines of a known form, also those it could not keep for
  // want of a key (before any key line, or under "[]"). Comments and lines
  // not understood do not count. 0 for a missing file, and for one with
  // nothing of settings in it.
  u32 SettingsLinesRead() const { return linesRead_; }

 private:
  // Key paths compare without regard to case, as the registry's do.
  std::map<std::u16string, std::map<std::u16string, SettingsValue>> keys_;
  u32 linesRead_ = 0;
};

// The file's path (see above).
std::u16string SettingsStorePath();

}  // namespace plat
