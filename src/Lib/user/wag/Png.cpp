/*
 * Keeps one 32-bit image in memory and moves it between that buffer and a PNG stream. Reading goes
 * from the file through Read and the data hook into the loader, whose pixels StorePixel puts into
 * pixels_; writing goes from FetchPixel through the writer to Write, the hook and the file. The
 * callbacks get the CPng as user data and share file_, streamStart_, the hooks and cursor_, which
 * the handle functions set up for the operation. One object therefore runs one operation at a
 * time.
 */
#include "Lib/user/wag/Png.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/base/Text.h"

struct PngImageAccess {
  // A move of 0 bytes from the current position changes nothing and reports where the file stands.
  static u32 Position(CPng* self, u64* pos) {
    i64 p = 0;
    if (!plat::SetFilePointer(self->file_, 0, plat::kSeekCurrent, &p)) return wagerr::SeekFailed;
    *pos = static_cast<u64>(p);
    return 0;
  }

  // The position is taken before the read, so the hook gets the offset of the block's first byte.
  // On a short read the hook still sees the bytes that came, and the answer 1 becomes the loader's
  // error code.
  static int Read(void* buffer, u32 length, int, void* user) {
    auto* self = static_cast<CPng*>(user);
    u64 pos = 0;
    if (Position(self, &pos)) return static_cast<int>(wagerr::SeekFailed);
    u32 got = 0;
    if (!plat::ReadFile(self->file_, buffer, length, &got)) got = 0;
    if (self->hook_) self->hook_(static_cast<u8*>(buffer), got, static_cast<u32>(pos - self->streamStart_), self->hookUser_);
    return got < length ? 1 : 0;
  }

  // Goes back to where the stream began, which need not be the start of the file. The loader calls
  // this at the start of both the header pass and the pixel pass.
  static int Rewind(void* user) {
    auto* self = static_cast<CPng*>(user);
    plat::SetFilePointer(self->file_, static_cast<i64>(self->streamStart_), plat::kSeekBegin, nullptr);
    return 0;
  }

  static int StorePixel(const PngPixel* px, void* user) {
    auto* self = static_cast<CPng*>(user);
    // Pixels arrive left to right, so the address is worked out once a row: y = 2 with a pitch of
    // 400 starts at byte 800.
    if (px->x == 0) self->cursor_ = self->pixels_ + static_cast<size_t>(px->y) * self->pitch_;
    if (px->x + 1 == px->width) self->row_(px->y, px->height, self->rowUser_);
    self->cursor_[0] = px->red;
    self->cursor_[1] = px->green;
    self->cursor_[2] = px->blue;
    self->cursor_[3] = px->alpha;
    self->cursor_ += 4;
    return 0;
  }

  static int Write(const void* data, u32 length, int, void* user) {
    auto* self = static_cast<CPng*>(user);
    u64 pos = 0;
    if (Position(self, &pos)) return static_cast<int>(wagerr::SeekFailed);
    const void* out = data;
    if (self->hook_) {
      // The hook may change the bytes, so it works on a copy and the codec's own buffer stays as
      // it was. With the stream at 100, the file at 108 and a base offset of 50, the hook is told
      // 58.
      if (self->scratch_.size() < length) self->scratch_.resize(length);
      std::memcpy(self->scratch_.data(), data, length);
      self->hook_(self->scratch_.data(), length, static_cast<u32>(pos - self->streamStart_ + self->baseOffset_),
                  self->hookUser_);
      out = self->scratch_.data();
    }
    u32 written = 0;
    if (!plat::WriteFile(self->file_, out, length, &written) || written != length) return static_cast<int>(wagerr::WriteFailed);
    return 0;
  }

  static int Flush(void*) { return 0; }

  static int FetchPixel(PngWriterPixel* px, void* user) {
    auto* self = static_cast<CPng*>(user);
    // px counts from the rectangle's corner. With left 10, top 5 and a pitch of 400, the first
    // pixel is at 5 * 400 + 10 * 4 = 2040.
    if (px->x == 0)
      self->cursor_ = self->pixels_ + static_cast<size_t>(self->rect_.top + static_cast<i32>(px->y)) * self->pitch_ +
                      static_cast<size_t>(self->rect_.left) * 4;
    if (px->x + 1 == px->width) self->row_(px->y, px->height, self->rowUser_);
    const u8* p = self->cursor_;
    // Grey with alpha needs R and A side by side. The other modes find their samples at the front
    // of R, G, B, A, so a plain copy serves them.
    if (self->mode_ == pngmode::GrayAlpha) {
      px->samples[0] = p[0];
      px->samples[1] = p[3];
    } else {
      std::memcpy(px->samples, p, 4);
    }
    self->cursor_ += 4;
    return 0;
  }
};

CPng::~CPng() { ReleaseImage(); }

u32 CPng::SetUserValues(u32 a, u32 b, u32 c) {
  user_[0] = a, user_[1] = b, user_[2] = c;
  return wagerr::Ok;
}

// Converts no pixels; it picks the colour type of the next write. The bound keeps mode_ a valid
// index into kColorTypeOfMode.
u32 CPng::SetPixelMode(u32 mode) {
  if (mode > pngmode::Rgba) return wagerr::NullPointer;
  mode_ = mode;
  return wagerr::Ok;
}

// A zero size is refused before the old image is released, but a size over the limit has already
// lost it. 16384 x 16384 x 4 is exactly the limit and passes. The new pixels are not cleared.
u32 CPng::CreateImage(u32 width, u32 height) {
  const u64 bytes = static_cast<u64>(width) * height * 4;
  if (bytes == 0) return wagerr::NullPointer;
  ReleaseImage();
  // Header sizes can multiply past any sensible picture; refuse before allocating.
  if (bytes > kPngImageByteLimit) return wagerr::OutOfMemory;
  pixels_ = static_cast<u8*>(std::malloc(static_cast<size_t>(bytes)));
  if (!pixels_) return wagerr::OutOfMemory;
  width_ = width;
  height_ = height;
  pitch_ = width * 4;
  mode_ = pngmode::Rgba;
  return wagerr::Ok;
}

u32 CPng::ReleaseImage() {
  std::free(pixels_);
  pixels_ = nullptr;
  width_ = height_ = pitch_ = 0;
  return wagerr::Ok;
}

void CPng::SetHooks(CodecRowFn row, void* rowUser, PngDataHook hook, void* hookUser) {
  // row_ is called without a test, so null is replaced by IgnoreRow; hook_ may stay null and is
  // tested where it is used.
  row_ = row ? row : IgnoreRow;
  rowUser_ = rowUser;
  hook_ = hook;
  hookUser_ = hookUser;
}

u32 CPng::ReadFromHandle(plat::FileHandle file, CodecRowFn row, void* rowUser, PngDataHook hook, void* hookUser,
                         u32 baseOffset) {
  SetHooks(row, rowUser, hook, hookUser);
  loader_.Init(PngImageAccess::Read, PngImageAccess::Rewind, 0, 0, this);
  baseOffset_ = baseOffset;
  file_ = file;
  if (PngImageAccess::Position(this, &streamStart_)) return wagerr::SeekFailed;
  ReleaseImage();
  // The header pass gives the size to allocate; the decode then rewinds and reads the header
  // again, so the data hook sees those bytes twice.
  u32 e = loader_.ReadHeader();
  if (!e) e = CreateImage(loader_.GetWidth(), loader_.GetHeight());
  if (!e) e = loader_.DecodeToPixels(PngImageAccess::StorePixel, this);
  if (e) {
    ReleaseImage();
    return e;
  }
  switch (loader_.GetColorType()) {
    case 0: mode_ = pngmode::Gray; break;
    case 2: mode_ = pngmode::Rgb; break;
    case 4: mode_ = pngmode::GrayAlpha; break;
    // Palette images were expanded to full pixels, so they end up here with colour type 6 and
    // would be written back as RGBA.
    default: mode_ = pngmode::Rgba; break;
  }
  return wagerr::Ok;
}

u32 CPng::ReadFromFile(const char16_t* name, CodecRowFn row, void* rowUser, PngDataHook hook, void* hookUser) {
  plat::File f;
  if (!name || !f.Open(name, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting))
    return wagerr::OpenFailed;
  return ReadFromHandle(f.Get(), row, rowUser, hook, hookUser, 0);
}

u32 CPng::WriteToHandle(plat::FileHandle file, const Rect* rect, CodecRowFn row, void* rowUser, PngDataHook hook,
                        void* hookUser, u32 baseOffset) {
  SetHooks(row, rowUser, hook, hookUser);
  if (!pixels_) return wagerr::NoImage;
  writer_.Init(PngImageAccess::Write, PngImageAccess::Flush, 0, 0, this);
  Rect r{0, 0, static_cast<i32>(width_), static_cast<i32>(height_)};
  if (rect) {
    r = *rect;
    // Clipping -10,-10,50,50 to a 40 x 30 image gives 0,0,40,30; a rectangle wholly outside ends
    // up empty and is refused.
    if (r.left < 0) r.left = 0;
    if (r.top < 0) r.top = 0;
    if (r.right > static_cast<i32>(width_)) r.right = static_cast<i32>(width_);
    if (r.bottom > static_cast<i32>(height_)) r.bottom = static_cast<i32>(height_);
    if (r.right <= r.left || r.bottom <= r.top) return wagerr::EmptyRect;
  }
  rect_ = r;
  baseOffset_ = baseOffset;
  file_ = file;
  if (PngImageAccess::Position(this, &streamStart_)) return wagerr::SeekFailed;
  static constexpr i32 kColorTypeOfMode[4] = {0, 4, 2, 6};
  const u32 e = writer_.Encode(&rect_, PngImageAccess::FetchPixel, this, kColorTypeOfMode[mode_]);
  scratch_.clear();
  scratch_.shrink_to_fit();
  // A failed encode leaves an incomplete file; the image in memory is kept.
  return e;
}

u32 CPng::WriteToFile(const char16_t* name, const Rect* rect, CodecRowFn row, void* rowUser, PngDataHook hook,
                      void* hookUser) {
  // Tested before the open, because CreateAlways would empty an existing file even with nothing to
  // write.
  if (!pixels_) return wagerr::NoImage;
  plat::File f;
  if (!name || !f.Open(name, plat::kAccessWrite, plat::kShareNone, plat::FileDisposition::CreateAlways))
    return wagerr::OpenFailed;
  return WriteToHandle(f.Get(), rect, row, rowUser, hook, hookUser, 0);
}

u32 CopyPngFileRect(const char16_t* destination, const char16_t* source, const Rect* rect) {
  CPng png;
  u32 e = png.ReadFromFile(source, nullptr, nullptr, nullptr, nullptr);
  if (!e) e = png.WriteToFile(destination, rect, nullptr, nullptr, nullptr, nullptr);
  return e;
}
