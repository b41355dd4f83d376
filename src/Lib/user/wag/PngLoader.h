#pragma once
// PNG reader on libpng. The stream comes through the caller's read and reset
// functions; pixels go into the caller's targets through the row converters,
// or out one at a time through a pixel callback. No libpng state outlives an
// operation, and every operation starts again from the stream's first byte.
#include <cstdio>

#include "Lib/user/wag/RowConvert.h"
#include "Lib/user/wag/WagCodec.h"
#include "platform/posix/File.h"

// Reads exactly `length` bytes; 0 = success. `phase` is 1 while a header is
// read, 2 while a decode reads.
using PngReadFn = int (*)(void* buffer, u32 length, int phase, void* user);
// Puts the source back on the first byte of the PNG signature; 0 = success.
using PngResetFn = int (*)(void* user);

// One decoded pixel, handed to a pixel callback.
struct PngPixel {
  u32 width;
  u32 height;
  u32 x;
  u32 y;
  u8 red, green, blue, alpha;
};
using PngPixelFn = int (*)(const PngPixel* pixel, void* user);  // answer ignored

// PNG colour types.
namespace pngcolor {
constexpr i32 Gray = 0;
constexpr i32 Rgb = 2;
constexpr i32 Palette = 3;
constexpr i32 GrayAlpha = 4;
constexpr i32 Rgba = 6;
}  // namespace pngcolor

class IPngLoader {
 public:
  virtual ~IPngLoader() = default;
  virtual u32 Init(PngReadFn read, PngResetFn reset, u32 reserved1, u32 reserved2, void* user) = 0;
  virtual u32 ReadHeader() = 0;
  virtual u32 DecodeToPixels(PngPixelFn pixel, void* user) = 0;
  virtual u32 Decode(ImageTarget* targets, u32 count, CodecCancelFn cancel, void* cancelData) = 0;
  virtual u32 GetWidth() const = 0;
  virtual u32 GetHeight() const = 0;
  virtual i32 GetBitDepth() const = 0;
  virtual i32 GetColorType() const = 0;
  virtual i32 GetInterlaceMethod() const = 0;
  virtual i32 GetCompressionMethod() const = 0;
  virtual i32 GetFilterMethod() const = 0;
  virtual u32 HasAlpha() const = 0;
};

struct PngReadOperation;

class CPngLoader : public IPngLoader {
 public:
  CPngLoader() = default;
  CPngLoader(const CPngLoader&) = delete;
  CPngLoader& operator=(const CPngLoader&) = delete;
  ~CPngLoader() override = default;

  u32 Init(PngReadFn read, PngResetFn reset, u32 reserved1, u32 reserved2, void* user) override;
  u32 ReadHeader() override;
  u32 DecodeToPixels(PngPixelFn pixel, void* user) override;
  u32 Decode(ImageTarget* targets, u32 count, CodecCancelFn cancel, void* cancelData) override;
  // Deals an image of `count` equal horizontal strips out to `count` targets,
  // `rowsPerTarget` rows each. Targets with null `bits` are skipped.
  u32 DecodeStrips(ImageTarget* targets, u32 count, u32 rowsPerTarget, CodecCancelFn cancel, void* cancelData);

  u32 GetWidth() const override { return width_; }
  u32 GetHeight() const override { return height_; }
  i32 GetBitDepth() const override { return bitDepth_; }
  i32 GetColorType() const override { return colorType_; }
  i32 GetInterlaceMethod() const override { return interlace_; }
  i32 GetCompressionMethod() const override { return compression_; }
  i32 GetFilterMethod() const override { return filter_; }
  u32 HasAlpha() const override { return static_cast<u32>(colorType_) & 4u; }

 private:
  friend struct PngLoaderAccess;
  u32 Begin(PngReadOperation* op);
  void End(PngReadOperation* op);
  u32 RunHeader(PngReadOperation* op);
  u32 RunDecode(PngReadOperation* op);
  u32 RunOperation(PngReadOperation* op);
  void KeepHeader(const PngReadOperation* op);

  PngReadFn read_ = nullptr;
  PngResetFn reset_ = nullptr;
  void* user_ = nullptr;
  u32 reserved_[2] = {};
  int phase_ = 0;
  u32 width_ = 0;
  u32 height_ = 0;
  i32 bitDepth_ = 0;
  i32 colorType_ = 0;
  i32 interlace_ = 0;
  i32 compression_ = 0;
  i32 filter_ = 0;
  u32 error_ = 0;
};

// Ready-made sources. A PNG at a known offset of an open file:
struct PngHandleAt {
  plat::FileHandle handle;
  i32 start;
};
int PngReadHandleAt(void* buffer, u32 length, int phase, void* user);
int PngRewindHandleAt(void* user);
// The whole file of a handle (user data: the handle, cast to a pointer).
int PngReadHandle(void* buffer, u32 length, int phase, void* user);
int PngRewindHandle(void* user);
void* PngHandleUserData(plat::FileHandle handle);
// A C stream (user data: the FILE*).
int PngReadStdFile(void* buffer, u32 length, int phase, void* user);
int PngRewindStdFile(void* user);

// A pixel callback that splits pixels into an RGB plane and an optional alpha plane.
struct PngPlanes {
  u8* rgb;
  u8* alpha;  // may be null
  i32 rgbPitch;
  i32 alphaPitch;
  u8* rgbPos;
  u8* alphaPos;
};
int PngPixelToPlanes(const PngPixel* pixel, void* user);
