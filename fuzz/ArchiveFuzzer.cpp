// Archive reader on arbitrary bytes: the input is the index file; its first
// byte also picks the volume (split archives find it beside the index).
#include <cstddef>
#include <cstdint>

#include "FuzzFile.h"
#include "Lib/app/VaunArc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string folder = FuzzFolder();
  const std::u16string index = folder + u"f.arc";
  if (!WriteFuzzFile(index, data, size)) return 0;
  // A split index may name any volume; give it the same bytes to chew on.
  WriteFuzzFile(folder + u"v0.dat", data, size);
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
