#pragma once
// JPEG reader on libjpeg (the 6b interface): one baseline or progressive
// stream, read through the caller's read and reset functions, decoded into
// ImageTarget records through the row converters or handed out pixel by
// pixel. Each operation builds and destroys its own decompression object.
#include "Lib/user/wag/PngLoader.h"
#include "Lib/user/wag/WagCodec.h"
#include "platform/posix/File.h"

// *length holds the bytes wanted on entry and the bytes delivered on return;
// fewer (even 0) is not a failure, a nonzero answer is. `phase` is 1 while a
// header is read.
using JpegReadFn = int (*)(void* buffer, u32* length, int phase, void* user);
using JpegResetFn = int (*)(void* user);

// Output colour spaces (libjpeg's numbers).
namespace jpegspace {
constexpr i32 Gray = 1;
constexpr i32 Rgb = 2;
constexpr i32 Cmyk = 4;
}  // namespace jpegspace

class IJpegLoader {
 public:
  virtual ~IJpegLoader() = default;
  virtual u32 Init(JpegReadFn read, JpegResetFn reset, u32 reserved1, u32 reserved2, void* user) = 0;
  virtual u32 ReadHeader() = 0;
  virtual u32 DecodeToPixels(PngPixelFn pixel, void* user) = 0;
  virtual u32 Decode(ImageTarget* targets, u32 count, CodecCancelFn cancel, void* cancelData) = 0;
  virtual u32 GetWidth() const = 0;
  virtual u32 GetHeight() const = 0;
  virtual u8 IsProgressive() const = 0;
  virtual i32 GetColorSpace() const = 0;
};

struct JpegReadOperation;

class CJpegLoader : public IJpegLoader {
 public:
  CJpegLoader() = default;
  CJpegLoader(const CJpegLoader&) = delete;
  CJpegLoader& operator=(const CJpegLoader&) = delete;
  ~CJpegLoader() override = default;

  u32 Init(JpegReadFn read, JpegResetFn reset, u32 reserved1, u32 reserved2, void* user) override;
  u32 ReadHeader() override;
  u32 DecodeToPixels(PngPixelFn pixel, void* user) override;
  u32 Decode(ImageTarget* targets, u32 count, CodecCancelFn cancel, void* cancelData) override;
  u32 GetWidth() const override { return width_; }
  u32 GetHeight() const override { return height_; }
  u8 IsProgressive() const override { return progressive_; }
  i32 GetColorSpace() const override { return colorSpace_; }

 private:
  friend struct JpegLoaderAccess;
  u32 Run(JpegReadOperation* op);

  JpegReadFn read_ = nullptr;
  JpegResetFn reset_ = nullptr;
  void* user_ = nullptr;
  u32 reserved_[2] = {};
  int phase_ = 0;
  u32 width_ = 0;
  u32 height_ = 0;
  i32 colorSpace_ = 0;
  u8 progressive_ = 0;
};

// Ready-made sources (same user data as the PNG ones).
int JpegReadHandleAt(void* buffer, u32* length, int phase, void* user);  // user: PngHandleAt
int JpegRewindHandleAt(void* user);
int JpegReadHandle(void* buffer, u32* length, int phase, void* user);    // user: PngHandleUserData(handle)
int JpegRewindHandle(void* user);
int JpegReadStdFile(void* buffer, u32* length, int phase, void* user);   // user: FILE*
int JpegRewindStdFile(void* user);
// Sinks for the writer (user: PngHandleUserData(handle)).
int JpegWriteHandle(const void* data, u32 length, int phase, void* user);
int JpegFlushHandle(void* user);
