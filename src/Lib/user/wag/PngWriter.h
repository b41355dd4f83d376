#pragma once
// PNG writer on libpng: a rectangle of pixels, fetched one at a time from the
// caller's pixel callback, is encoded as an 8-bit PNG stream and written
// through the caller's write and flush functions.
#include "Lib/user/wag/WagCodec.h"

using PngWriteFn = int (*)(const void* data, u32 length, int phase, void* user);  // 0 = success
using PngFlushFn = int (*)(void* user);                                           // 0 = success

// One pixel to encode: the writer fills the position, the callback the samples
// (PNG order: grey; grey, alpha; red, green, blue; red, green, blue, alpha).
struct PngWriterPixel {
  u32 width;
  u32 height;
  u32 x;
  u32 y;
  i32 left;
  i32 top;
  u8 samples[4];
};
using PngWriterPixelFn = int (*)(PngWriterPixel* pixel, void* user);  // answer ignored

class IPngWriter {
 public:
  virtual ~IPngWriter() = default;
  virtual u32 Init(PngWriteFn write, PngFlushFn flush, u32 reserved1, u32 reserved2, void* user) = 0;
  // colorType: 0 grey, 2 RGB, 4 grey with alpha, 6 RGBA.
  virtual u32 Encode(const Rect* rect, PngWriterPixelFn pixel, void* user, i32 colorType) = 0;
};

struct PngWriteOperation;

class CPngWriter : public IPngWriter {
 public:
  CPngWriter() = default;
  CPngWriter(const CPngWriter&) = delete;
  CPngWriter& operator=(const CPngWriter&) = delete;
  ~CPngWriter() override = default;

  u32 Init(PngWriteFn write, PngFlushFn flush, u32 reserved1, u32 reserved2, void* user) override;
  u32 Encode(const Rect* rect, PngWriterPixelFn pixel, void* user, i32 colorType) override;

 private:
  friend struct PngWriterAccess;
  u32 RunEncode(PngWriteOperation* op);

  PngWriteFn write_ = nullptr;
  PngFlushFn flush_ = nullptr;
  void* user_ = nullptr;
  u32 reserved_[2] = {};
  int phase_ = 0;
};
