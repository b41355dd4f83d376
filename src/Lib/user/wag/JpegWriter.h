#pragma once
// JPEG writer on libjpeg (the 6b interface): a rectangle of grey or RGB
// pixels, fetched from the caller's pixel callback, compressed into a stream
// written through the caller's write and flush functions.
#include "Lib/user/wag/PngWriter.h"
#include "Lib/user/wag/WagCodec.h"

using JpegWriteFn = int (*)(const void* data, u32 length, int phase, void* user);  // 0 = success
using JpegFlushFn = int (*)(void* user);                                           // 0 = success

class IJpegWriter {
 public:
  virtual ~IJpegWriter() = default;
  // The user data comes third here.
  virtual u32 Init(JpegWriteFn write, JpegFlushFn flush, void* user, u32 reserved1, u32 reserved2, u32 reserved3) = 0;
  // colorSpace 1 grey (one sample) or 2 RGB (three); quality 0..100.
  virtual u32 Encode(const Rect* rect, PngWriterPixelFn pixel, void* user, i32 colorSpace, i32 quality) = 0;
};

struct JpegWriteOperation;

class CJpegWriter : public IJpegWriter {
 public:
  CJpegWriter() = default;
  CJpegWriter(const CJpegWriter&) = delete;
  CJpegWriter& operator=(const CJpegWriter&) = delete;
  ~CJpegWriter() override = default;

  u32 Init(JpegWriteFn write, JpegFlushFn flush, void* user, u32 reserved1, u32 reserved2, u32 reserved3) override;
  u32 Encode(const Rect* rect, PngWriterPixelFn pixel, void* user, i32 colorSpace, i32 quality) override;

 private:
  friend struct JpegWriterAccess;
  u32 Run(JpegWriteOperation* op);

  JpegWriteFn write_ = nullptr;
  JpegFlushFn flush_ = nullptr;
  void* user_ = nullptr;
  u32 reserved_[3] = {};
  int phase_ = 0;
};
