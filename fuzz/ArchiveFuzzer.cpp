// Archive reader on arbitrary bytes. Input: u16 n (little-endian), n bytes of
// the archive (or split index), then the bytes of volume v0.dat beside it.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "FuzzFile.h"
#include "Lib/app/VaunArc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string folder = FuzzFolder();
  const std::u16string index = folder + u"f.arc";
  if (size < 2) return 0;
  const size_t n = std::min<size_t>(data[0] | (data[1] << 8), size - 2);
  if (!WriteFuzzFile(index, data + 2, n)) return 0;
  if (!WriteFuzzFile(folder + u"v0.dat", data + 2 + n, size - 2 - n)) return 0;
  plat::FileHandle h = plat::kInvalidFile;
  ArchiveEntryInfo info;
  for (u32 i = 0; i < 3; ++i) {
    if (ArchiveOpenEntryByIndex(&h, index.c_str(), i, nullptr, &info) == kArcOk) plat::CloseFile(h);
  }
  if (ArchiveOpenEntryByName(&h, index.c_str(), u"start.bin", nullptr, &info, true) == kArcOk) plat::CloseFile(h);
  ArchiveFindEntry(index.c_str(), u"a");
  u32 version = 0;
  ArchiveHeaderInfo header;
  ArchiveReadHeader(index.c_str(), &version, &header);
  CXarxContentInfo list;
  list.Load(index.c_str());
  return 0;
}
