#pragma once
// Temporary files for the scenario tests: a folder per test that goes away
// with it, and helpers to write fixture bytes and open them as raw handles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/Text.h"
#include "platform/base/Types.h"
#include "platform/posix/File.h"

namespace scntest {

class TempDir {
 public:
  TempDir() {
    char t[] = "/tmp/lwscnXXXXXX";
    path_ = mkdtemp(t);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::string& Path() const { return path_; }
  std::string Write(const std::string& name, const std::vector<u8>& bytes) const {
    std::filesystem::path p = std::filesystem::path(path_) / name;
    std::filesystem::create_directories(p.parent_path());
    FILE* f = std::fopen(p.c_str(), "wb");
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return p.string();
  }
  std::vector<u8> Read(const std::string& name) const {
    std::vector<u8> out;
    FILE* f = std::fopen((std::filesystem::path(path_) / name).c_str(), "rb");
    if (!f) return out;
    int ch;
    while ((ch = std::fgetc(f)) != EOF) out.push_back(static_cast<u8>(ch));
    std::fclose(f);
    return out;
  }

 private:
  std::string path_;
};

inline plat::FileHandle OpenRead(const std::string& path) {
  plat::FileHandle h = plat::kInvalidFile;
  plat::OpenFile(plat::Utf8ToUtf16(path), plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting, &h);
  return h;
}

inline plat::FileHandle OpenWrite(const std::string& path) {
  plat::FileHandle h = plat::kInvalidFile;
  plat::OpenFile(plat::Utf8ToUtf16(path), plat::kAccessReadWrite, plat::kShareNone,
                 plat::FileDisposition::CreateAlways, &h);
  return h;
}

}  // namespace scntest
