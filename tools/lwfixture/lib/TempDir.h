#pragma once
// A fresh folder for one test's fixtures, removed with everything in it when
// the object goes. Path() ends with '/'. A folder that cannot be made (the
// temporary folder unwritable or missing) ends the process with a message.
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Types.h"

namespace lwfix {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::u16string& Path() const { return path_; }
  std::u16string operator/(std::u16string_view name) const { return path_ + std::u16string(name); }
  // Writes a file (and its folders) below the folder; '\' separates folders.
  bool WriteFile(std::u16string_view relative, const std::vector<u8>& bytes) const;
  bool WriteFile(std::u16string_view relative, std::string_view bytes) const;

 private:
  std::u16string path_;
};

std::vector<u8> Bytes(std::string_view text);
// Reads a whole file; empty on failure.
std::vector<u8> ReadWholeFile(std::u16string_view path);
// The command line's file access, on native (UTF-8) paths; false on failure.
bool ReadFileBytes(const std::string& path, std::vector<u8>* out);
bool WriteFileBytes(const std::string& path, const void* data, size_t n);

}  // namespace lwfix
