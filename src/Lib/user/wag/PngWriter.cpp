/*
 * Encodes a rectangle as an 8-bit PNG, pulling pixels from one callback and pushing the compressed
 * bytes out through another. Init must have stored the write and flush functions before Encode,
 * which checks its arguments, creates the libpng structs and hands a PngWriteOperation to
 * RunEncode. Libpng reaches the caller's functions through the writer object kept as its io
 * pointer. Errors raised inside RunEncode jump back to its setjmp, and Encode then releases
 * everything.
 */
#include "Lib/user/wag/PngWriter.h"

#include <png.h>

#include "Lib/app/Trace.h"
#include "platform/base/Format.h"
#include "platform/posix/DebugOut.h"

struct PngWriteOperation {
  png_structp png;
  png_infop info;
  png_bytep row;
  const Rect* rect;
  u32 width, height, bytesPerPixel;
  i32 colorType;
  PngWriterPixelFn pixel;
  void* pixelUser;
};

// Being a friend of CPngWriter, this lets the plain libpng callbacks below reach its private
// function pointers and user data.
struct PngWriterAccess {
  static int Write(CPngWriter* self, const void* data, u32 n) { return self->write_(data, n, self->phase_, self->user_); }
  static int Flush(CPngWriter* self) { return self->flush_(self->user_); }
};

namespace {

void PngWriterDebugLine(const char16_t* format, const char* message) {
  char16_t text[plat::kFormatLimit];
  plat::Format(text, plat::kFormatLimit, format, message ? message : "");
  plat::DebugOutput(text);
}

// Libpng requires that an error handler never return, so this leaves by a long jump to the setjmp
// in RunEncode.
[[noreturn]] void PngWriterOnPngError(png_structp png, png_const_charp message) {
  PngWriterDebugLine(u"CPngWriter : PngError : \"%S\"\n", message);
  png_longjmp(png, 1);
}

void PngWriterOnPngWarning(png_structp, png_const_charp message) { PngWriterDebugLine(u"CPngWriter : PngWarning : \"%S\"\n", message); }

void OnPngWrite(png_structp png, png_bytep data, size_t length) {
  auto* self = static_cast<CPngWriter*>(png_get_io_ptr(png));
  // png_error does not return; a failed write therefore abandons the encode and surfaces as
  // wagerr::PngLibrary.
  if (PngWriterAccess::Write(self, data, static_cast<u32>(length)) != 0) png_error(png, "write error");
}

void OnPngFlush(png_structp png) { PngWriterAccess::Flush(static_cast<CPngWriter*>(png_get_io_ptr(png))); }

}  // namespace

u32 CPngWriter::Init(PngWriteFn write, PngFlushFn flush, u32 reserved1, u32 reserved2, void* user) {
  if (!write || !flush) return CodecFail(LW_HERE, wagerr::NullPointer);
  write_ = write;
  flush_ = flush;
  reserved_[0] = reserved1;
  reserved_[1] = reserved2;
  user_ = user;
  return wagerr::Ok;
}

u32 CPngWriter::RunEncode(PngWriteOperation* op) {
  // Must come before the calls below, which can raise errors. The row pointer lives in the
  // operation, not in a local, so it is still valid for Encode to free after a jump.
  if (setjmp(png_jmpbuf(op->png))) return CodecFail(LW_HERE, wagerr::PngLibrary);
  png_set_IHDR(op->png, op->info, op->width, op->height, 8, op->colorType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_write_fn(op->png, this, OnPngWrite, OnPngFlush);
  // This allocator returns null instead of raising an error, hence the check. Ten RGB pixels take
  // 10 * 3 = 30 bytes.
  op->row = static_cast<png_bytep>(png_malloc_warn(op->png, static_cast<size_t>(op->width) * op->bytesPerPixel));
  if (!op->row) return CodecFail(LW_HERE, wagerr::OutOfMemory);
  png_write_info(op->png, op->info);
  phase_ = 0;
  PngWriterPixel px{};
  px.width = op->width;
  px.height = op->height;
  px.left = op->rect->left;
  px.top = op->rect->top;
  for (u32 y = 0; y < op->height; ++y) {
    // x and y count from 0 within the rectangle, while left and top stay fixed; samples are not
    // cleared between pixels.
    px.y = y;
    png_bytep out = op->row;
    for (u32 x = 0; x < op->width; ++x) {
      px.x = x;
      op->pixel(&px, op->pixelUser);
      for (u32 b = 0; b < op->bytesPerPixel; ++b) *out++ = px.samples[b];
    }
    png_write_row(op->png, op->row);
  }
  png_write_end(op->png, nullptr);
  return wagerr::Ok;
}

u32 CPngWriter::Encode(const Rect* rect, PngWriterPixelFn pixel, void* user, i32 colorType) {
  if (!write_ || !flush_) return CodecFail(LW_HERE, wagerr::NotInitialised);
  if (!pixel || !rect) return CodecFail(LW_HERE, wagerr::NullPointer);
  u32 bytesPerPixel = 0;
  switch (colorType) {
    case 0: bytesPerPixel = 1; break;
    case 4: bytesPerPixel = 2; break;
    case 2: bytesPerPixel = 3; break;
    case 6: bytesPerPixel = 4; break;
    default: return CodecFail(LW_HERE, wagerr::Unsupported);
  }
  if (rect->right <= rect->left || rect->bottom <= rect->top) return CodecFail(LW_HERE, wagerr::EmptyRect);
  PngWriteOperation op{};
  op.rect = rect;
  // Subtracting in 64 bits avoids signed overflow: left -2147483648 and right 2147483647 give
  // 4294967295, which still fits u32.
  op.width = static_cast<u32>(static_cast<i64>(rect->right) - rect->left);
  op.height = static_cast<u32>(static_cast<i64>(rect->bottom) - rect->top);
  op.bytesPerPixel = bytesPerPixel;
  op.colorType = colorType;
  op.pixel = pixel;
  op.pixelUser = user;
  op.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngWriterOnPngError, PngWriterOnPngWarning);
  if (!op.png) return CodecFail(LW_HERE, wagerr::PngWriteStruct);
  op.info = png_create_info_struct(op.png);
  if (!op.info) {
    png_destroy_write_struct(&op.png, nullptr);
    return CodecFail(LW_HERE, wagerr::PngInfoStruct);
  }
  const u32 e = RunEncode(&op);
  // Row stays null if the encode failed before allocating it. It has to be freed while the png
  // struct still exists.
  if (op.row) png_free(op.png, op.row);
  png_destroy_write_struct(&op.png, &op.info);
  return e;
}
