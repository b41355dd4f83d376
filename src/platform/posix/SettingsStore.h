#pragma once
// Keys and values in place of the registry: a text file of sections named
// by key paths ("[HKEY_CURRENT_USER\Software\vendrasol\lanternwake]") and
// lines "name=dword:0000001f" or "name=hex:01,02,0a". The file is
// $XDG_CONFIG_HOME/lanternwake/install.ini (~/.config when unset), or the
// file LANTERNWAKE_INSTALL names. Writes go to a temporary file that then
// replaces the old one.
#include <map>
#include <string>
#include <vector>

#include "platform/base/Types.h"

namespace plat {

struct SettingsValue {
  bool isDword = false;
  std::vector<u8> bytes;  // a dword as 4 little-endian bytes
};

class SettingsStore {
 public:
  // Reads the file; a missing file is an empty store (true). False when it cannot be read.
  bool Load(const std::u16string& path);
  bool Save(const std::u16string& path) const;
  bool HasKey(const std::u16string& key) const;
  void CreateKey(const std::u16string& key);
  const SettingsValue* Get(const std::u16string& key, const std::u16string& name) const;
  void SetDword(const std::u16string& key, const std::u16string& name, u32 value);
  void SetBinary(const std::u16string& key, const std::u16string& name, const void* data, size_t size);

 private:
  // Key paths compare without regard to case, as the registry's do.
  std::map<std::u16string, std::map<std::u16string, SettingsValue>> keys_;
};

// The file's path (see above).
std::u16string SettingsStorePath();

}  // namespace plat
