#pragma once
// A whole image in memory (32-bit pixels, bytes R, G, B, A) read from and
// written to PNG files or streams. Optional hooks: a row callback told of each
// decoded or encoded row, and a data hook that sees every block of PNG bytes
// as it passes between the codec and the file (and may change written ones).
#include <vector>

#include "Lib/user/wag/PngLoader.h"
#include "Lib/user/wag/PngWriter.h"
#include "platform/posix/File.h"

// (bytes, length, offset from the stream start (+ the base offset when writing), user)
using PngDataHook = void (*)(u8* bytes, u32 length, u32 offset, void* user);

// Pixel modes, which are also the colour types written.
namespace pngmode {
constexpr u32 Gray = 0;       // colour type 0
constexpr u32 GrayAlpha = 1;  // colour type 4
constexpr u32 Rgb = 2;        // colour type 2
constexpr u32 Rgba = 3;       // colour type 6
}  // namespace pngmode

// The largest image the object keeps (bytes of pixels).
constexpr u64 kPngImageByteLimit = 0x40000000ull;

class IPng {
 public:
  virtual ~IPng() = default;
  virtual u32 SetUserValues(u32 a, u32 b, u32 c) = 0;
  virtual u32 SetPixelMode(u32 mode) = 0;
  virtual u32 ReadFromHandle(plat::FileHandle file, CodecRowFn row, void* rowUser, PngDataHook hook, void* hookUser,
                             u32 baseOffset) = 0;
  virtual u32 ReadFromFile(const char16_t* name, CodecRowFn row, void* rowUser, PngDataHook hook, void* hookUser) = 0;
  virtual u32 WriteToHandle(plat::FileHandle file, const Rect* rect, CodecRowFn row, void* rowUser, PngDataHook hook,
                            void* hookUser, u32 baseOffset) = 0;
  virtual u32 WriteToFile(const char16_t* name, const Rect* rect, CodecRowFn row, void* rowUser, PngDataHook hook,
                          void* hookUser) = 0;
  virtual u32 CreateImage(u32 width, u32 height) = 0;
  virtual u32 ReleaseImage() = 0;
  virtual u8* GetBits() = 0;
  virtual u8* GetBits2() = 0;
  virtual u32 GetPitch() const = 0;
  virtual u32 GetWidth() const = 0;
  virtual u32 GetHeight() const = 0;
  virtual u32 GetPixelMode() const = 0;
};

class CPng : public IPng {
 public:
  CPng() = default;
  CPng(const CPng&) = delete;
  CPng& operator=(const CPng&) = delete;
  ~CPng() override;

  u32 SetUserValues(u32 a, u32 b, u32 c) override;
  u32 SetPixelMode(u32 mode) override;
  u32 ReadFromHandle(plat::FileHandle file, CodecRowFn row, void* rowUser, PngDataHook hook, void* hookUser,
                     u32 baseOffset) override;
  u32 ReadFromFile(const char16_t* name, CodecRowFn row, void* rowUser, PngDataHook hook, void* hookUser) override;
  u32 WriteToHandle(plat::FileHandle file, const Rect* rect, CodecRowFn row, void* rowUser, PngDataHook hook,
                    void* hookUser, u32 baseOffset) override;
  u32 WriteToFile(const char16_t* name, const Rect* rect, CodecRowFn row, void* rowUser, PngDataHook hook,
                  void* hookUser) override;
  u32 CreateImage(u32 width, u32 height) override;
  u32 ReleaseImage() override;
  u8* GetBits() override { return pixels_; }
  u8* GetBits2() override { return pixels_; }
  u32 GetPitch() const override { return pitch_; }
  u32 GetWidth() const override { return width_; }
  u32 GetHeight() const override { return height_; }
  u32 GetPixelMode() const override { return mode_; }

 private:
  friend struct PngImageAccess;
  void SetHooks(CodecRowFn row, void* rowUser, PngDataHook hook, void* hookUser);

  CPngLoader loader_;
  CPngWriter writer_;
  u32 width_ = 0;
  u32 height_ = 0;
  u32 pitch_ = 0;
  u32 mode_ = pngmode::Rgba;
  u8* pixels_ = nullptr;
  u32 user_[3] = {};
  CodecRowFn row_ = IgnoreRow;
  void* rowUser_ = nullptr;
  PngDataHook hook_ = nullptr;
  void* hookUser_ = nullptr;
  plat::FileHandle file_ = plat::kInvalidFile;
  u8* cursor_ = nullptr;
  u64 streamStart_ = 0;
  u32 baseOffset_ = 0;
  Rect rect_{};
  std::vector<u8> scratch_;
};

// Reads one PNG file and writes a rectangle of it to another; the first error.
u32 CopyPngFileRect(const char16_t* destination, const char16_t* source, const Rect* rect);
