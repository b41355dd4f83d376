// Image container reader over arbitrary bytes held in an anonymous file.
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include "Lib/user/wag/Gaf004Loader.h"

// Feeds each input to the loader through a file descriptor, then walks the first few images. Each
// record that reads has its names and raw streams fetched, and is decoded twice if its size is
// moderate: into colour and alpha targets together, then into packed 24-bit pixels.
extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  const int fd = memfd_create("gaf004", 0);
  if (fd < 0) return 0;
  if (size && write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  // The write left the offset at the end of the data.
  lseek(fd, 0, SEEK_SET);
  {
    // The inner scope destroys the loader before its descriptor is closed.
    CGaf004Loader loader;
    if (loader.OpenFromHandle(fd, nullptr, 0) == 0) {
      const u32 n = loader.GetImageCount() < 4 ? loader.GetImageCount() : 4;
      // With two images this asks for 0, 1 and 2, so an index past the end is tried too.
      for (u32 i = 0; i < n + 1; ++i) {
        Gaf004ImageRecord rec;
        if (loader.ReadImage(i, &rec) != 0) continue;
        u8 name[260] = {};
        for (u32 e = 0; e < 3; ++e) loader.ReadSourceName(i, e, name, sizeof name);
        std::vector<u8> copy(4096);
        loader.ReadMosaicData(i, copy.data(), static_cast<u32>(copy.size()));
        loader.ReadAlphaStream(i, copy.data(), static_cast<u32>(copy.size()));
        // Each side takes the larger plane: colour 8x2 with alpha 4x6 gives 8x6 buffers.
        const u64 w = rec.colour.width > rec.alpha.width ? rec.colour.width : rec.alpha.width;
        const u64 h = rec.colour.height > rec.alpha.height ? rec.colour.height : rec.alpha.height;
        if (w == 0 || w * h > (1u << 18)) continue;
        std::vector<u8> argb(w * h * 4), alpha(w * h), rgb(w * h * 3);
        Gaf004Target t[2];
        t[0].bits = argb.data(), t[0].pitch = static_cast<i32>(w * 4);
        t[0].mask[0] = 0xFF0000, t[0].mask[1] = 0xFF00, t[0].mask[2] = 0xFF, t[0].mask[3] = 0xFF000000;
        t[1].bits = alpha.data(), t[1].pitch = static_cast<i32>(w), t[1].bytesPerPixel = 1, t[1].mask[3] = 0xFF;
        loader.DecodeImage(i, t, 2, nullptr, nullptr);
        Gaf004Target p;
        p.kind = gafkind::Rgb24Bytes, p.bits = rgb.data(), p.pitch = static_cast<i32>(w * 3);
        p.mask[0] = 2, p.mask[1] = 1, p.mask[2] = 0;
        loader.DecodeImagePixels(i, &p, 1, [](u32, u32, void*) { return 0; }, nullptr);
      }
    }
  }
  close(fd);
  return 0;
}
