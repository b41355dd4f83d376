// A local save's whole check on arbitrary bytes, its thumbnail decoded into
// a 160x90 picture, and the verify path that reads the file from disk. The
// digest is resealed when the first byte asks for it (bit 0): the verify
// path compares it also in fuzz builds, and only a sealed file reaches the
// head behind it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Common/DirectGraphics/Surface.h"
#include "Common/SaveControl/LocalSaveFile.h"
#include "FuzzDevice.h"
#include "FuzzFile.h"
#include "Lib/app/MD5.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1u << 20) return 0;
  if (!FuzzDeviceReady(64, 64)) return 0;
  std::vector<u8> image(data + 1, data + size);
  if ((data[0] & 1) && image.size() >= kLocalSaveDigestSize) {
    CMD5 md5;
    md5.Init();
    const u32 body = static_cast<u32>(image.size() - kLocalSaveDigestSize);
    if (md5.Update(image.data(), body)) md5.Final(image.data() + body);
  }
  const std::u16string path = FuzzFolder() + u"lanternwake001.bin";
  if (!WriteFuzzFile(path, image.data(), image.size())) return 0;
  (void)VerifyLocalSaveFile(path.c_str());

  static CSSurface* thumbnail = [] {
    auto* s = new CSSurface;
    if (Failed(CSurface::CreateSystemSurface(s, &TheGraphics(), kSaveThumbnailWidth, kSaveThumbnailHeight,
                                             plat::gfx::fmt::X8R8G8B8))) {
      delete s;
      return static_cast<CSSurface*>(nullptr);
    }
    return s;
  }();
  if (!thumbnail) return 0;
  LocalSaveHeader header;
  LocalSaveBlob blobs[kLocalSaveBlobCount];
  if (Succeeded(CheckLocalSaveImage(image, &header, thumbnail, blobs))) {
    for (const LocalSaveBlob& b : blobs)
      if (static_cast<u64>(b.offset) + b.size > image.size()) __builtin_trap();
    if (thumbnail->Width() != kSaveThumbnailWidth || thumbnail->Height() != kSaveThumbnailHeight) __builtin_trap();
  }
  return 0;
}
