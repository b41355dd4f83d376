#include "lwfixture/lib/TempDir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/base/Text.h"
#include "platform/posix/File.h"
#include "platform/posix/FileSystem.h"

namespace lwfix {

TempDir::TempDir() {
  const std::string folder = plat::NativePath(plat::TempFolder());
  std::string pattern = folder + "lwfixtureXXXXXX";
  if (mkdtemp(pattern.data())) {
    path_ = plat::Utf8ToUtf16(pattern) + u"/";
    return;
  }
  // Without its folder every fixture would land in the working folder and
  // stay there, and a test would read another's files: stop here instead.
  const int error = errno;
  std::fprintf(stderr, "lwfixture: no temporary folder could be made in %s (%s); point TMPDIR at a folder this user may write\n",
               folder.c_str(), std::strerror(error));
  std::abort();
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(plat::NativePath(path_), ec);
}

bool TempDir::WriteFile(std::u16string_view relative, const std::vector<u8>& bytes) const {
  const std::string native = plat::NativePath(path_ + std::u16string(relative));
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(native).parent_path(), ec);
  std::ofstream out(native, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool TempDir::WriteFile(std::u16string_view relative, std::string_view bytes) const {
  return WriteFile(relative, Bytes(bytes));
}

std::vector<u8> Bytes(std::string_view text) { return std::vector<u8>(text.begin(), text.end()); }

std::vector<u8> ReadWholeFile(std::u16string_view path) {
  std::vector<u8> bytes;
  if (!ReadFileBytes(plat::NativePath(path), &bytes)) bytes.clear();
  return bytes;
}

// In blocks as large as the file, not a character at a time through the
// stream's iterator: the tests read whole archives and font files, and under
// the sanitizers each character was a checked call of its own.
bool ReadFileBytes(const std::string& path, std::vector<u8>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->clear();
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec) out->reserve(static_cast<size_t>(size));
  // A pipe or a file that grows has no size to trust: read on to the end.
  char block[65536];
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    out->insert(out->end(), block, block + in.gcount());
    if (!in) break;
  }
  return !in.bad();
}

bool WriteFileBytes(const std::string& path, const void* data, size_t n) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
  return static_cast<bool>(out);
}

}  // namespace lwfix
