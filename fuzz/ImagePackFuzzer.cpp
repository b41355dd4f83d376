// Image pack reader over arbitrary bytes held in an anonymous file: the
// header and names, then every size decoded into small textures.
#include <sys/mman.h>
#include <unistd.h>

#include "Common/Utilitys/ImagePack.h"
#include "FuzzDevice.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  if (!FuzzDeviceReady(64, 64)) return 0;
  const int fd = memfd_create("pack", 0);
  if (fd < 0) return 0;
  if (size && write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  lseek(fd, 0, SEEK_SET);
  {
    CRWFile file(fd);
    S1PKHeader header;
    CS1PKContentNameList names;
    if (Read1PKHeader(&file, &header, &names) == 0 && header.count > 0 && header.count <= 8 &&
        header.width <= 256 && header.height <= 256) {
      for (u32 s = 0; s < header.sizeCount; ++s) {
        CSTexture textures[8];
        CSTexture* list[8];
        for (u32 i = 0; i < 8; ++i) list[i] = (i & 1) ? nullptr : &textures[i];
        Load1PKIntoTextures(&file, &header, s, list, 1, 0, nullptr, nullptr);
      }
    }
  }
  close(fd);
  return 0;
}
