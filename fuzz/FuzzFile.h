#pragma once
// The fuzz input written to a file of its own, for readers that take paths
// and handles. One folder per process, reused for every input.
#include <unistd.h>

#include <string>

#include "platform/base/Text.h"
#include "platform/posix/File.h"
#include "platform/posix/FileSystem.h"

inline std::u16string FuzzFolder() {
  static const std::u16string folder = [] {
    std::u16string f = plat::TempFolder() + u"lwfuzz" + plat::Utf8ToUtf16(std::to_string(getpid())) + u"/";
    plat::CreateDirectoryTree(f);
    return f;
  }();
  return folder;
}

inline bool WriteFuzzFile(const std::u16string& path, const uint8_t* data, size_t size) {
  plat::File f;
  if (!f.Open(path, plat::kAccessWrite, plat::kShareNone, plat::FileDisposition::CreateAlways)) return false;
  u32 written = 0;
  return size == 0 || (plat::WriteFile(f.Get(), data, static_cast<u32>(size), &written) && written == size);
}
