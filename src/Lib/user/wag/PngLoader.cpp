/*
 * Decodes non-interlaced PNG streams with libpng, reading through the caller's functions. The
 * public decodes fill a PngReadOperation and pass it to RunOperation: Begin rewinds the stream and
 * creates the libpng objects, RunDecode reads rows and hands them out according to the mode, End
 * frees everything. ReadHeader uses the same frame around RunHeader. Errors inside libpng reach
 * OnPngError, which leaves a code in error_ and jumps back to the setjmp of the running step. Init
 * must come first; ready-made stream functions and a pixel sink follow at the end.
 */
#include "Lib/user/wag/PngLoader.h"

#include <png.h>

#include <cctype>
#include <cstring>
#include <string>

#include "Lib/app/Trace.h"
#include "platform/base/Format.h"
#include "platform/posix/DebugOut.h"

// The state of one reader operation. Plain data only: libpng returns to the
// operation's jump point with longjmp, which must skip no destructor.
struct PngReadOperation {
  // kTargets sends a row to all targets, kStrips to the one target that covers it, kPixels to the
  // pixel callback. kHeader produces no output.
  enum Mode { kHeader, kTargets, kPixels, kStrips };
  Mode mode;
  png_structp png;
  png_infop info;
  // Allocated by RunDecode and freed by End. It is kept here rather than in a local so that End
  // can still find it after a jump.
  png_bytep row;
  png_uint_32 width, height;
  int bitDepth, colorType, interlace, compression, filter;
  ImageTarget* targets;
  u32 count;
  // Set for kStrips and left at 0 in the other modes.
  u32 rowsPerTarget;
  CodecCancelFn cancel;
  void* cancelData;
  PngPixelFn pixel;
  void* pixelUser;
  u32 paletteCount;
  u8 palette[256 * 3];  // padded with black past the image's entries
};

struct PngLoaderAccess {
  static void SetError(CPngLoader* self, u32 e) { self->error_ = e; }
  static bool HasError(const CPngLoader* self) { return self->error_ != 0; }
  static int Read(CPngLoader* self, void* buffer, u32 length) {
    return self->read_(buffer, length, self->phase_, self->user_);
  }
};

namespace {

// Finds the first table text contained in the lower-cased message: "IDAT: CRC error" holds "crc
// error" and gives BrokenRecord. A null or unknown message gives PngLibrary. The string is
// destroyed on return, before the caller jumps.
u32 ErrorFromLibpngMessage(const char* message) {
  static constexpr struct {
    const char* text;
    u32 error;
  } kTexts[] = {
      {"oversubscribed", wagerr::BrokenRecord}, {"crc error", wagerr::BrokenRecord},
      {"not a png file", wagerr::BrokenRecord}, {"invalid chunk length", wagerr::BrokenRecord},
      {"incorrect data check", wagerr::BrokenRecord}, {"read error", wagerr::ReadFailed},
      {"write error", wagerr::WriteFailed},
  };
  std::string lower = message ? message : "";
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& t : kTexts)
    if (lower.find(t.text) != std::string::npos) return t.error;
  return wagerr::PngLibrary;
}

void DebugLine(const char16_t* format, const char* message) {
  char16_t text[plat::kFormatLimit];
  plat::Format(text, plat::kFormatLimit, format, message ? message : "");
  plat::DebugOutput(text);
}

// libpng requires that an error handler not return; the jump lands in RunHeader or RunDecode,
// which return error_.
[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  auto* self = static_cast<CPngLoader*>(png_get_error_ptr(png));
  TraceLog(LW_HERE, kTraceError, u"error");
  // The text is looked up while no C++ object is alive in this frame. A
  // read the stream refused keeps the stream's own code (a stream that ends
  // inside its container is broken, not a failed read).
  if (!PngLoaderAccess::HasError(self)) PngLoaderAccess::SetError(self, ErrorFromLibpngMessage(message));
  DebugLine(u"CPngLoader : PngError : \"%S\"\n", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp message) {
  DebugLine(u"CPngLoader : PngWarning : \"%S\"\n", message);
}

void OnPngRead(png_structp png, png_bytep data, size_t length) {
  auto* self = static_cast<CPngLoader*>(png_get_io_ptr(png));
  if (const int e = PngLoaderAccess::Read(self, data, static_cast<u32>(length)); e != 0) {
    // The code must be stored before png_error, which does not return. OnPngError then finds it
    // set and keeps it, so a read function that answers 1 makes the whole operation return 1.
    PngLoaderAccess::SetError(self, static_cast<u32>(e));
    png_error(png, "read error");
  }
}

// kRowLayoutCount stands for a colour type without a layout; RunDecode refuses it before using it
// as an index.
u32 LayoutOfColorType(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY: return kRowGray;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return kRowGrayAlpha;
    case PNG_COLOR_TYPE_RGB: return kRowRgb;
    case PNG_COLOR_TYPE_RGB_ALPHA: return kRowRgba;
    case PNG_COLOR_TYPE_PALETTE: return kRowPaletteIndex;
    default: return kRowLayoutCount;
  }
}

// Bytes per pixel once samples are 8 bits wide, indexed by row layout, so the order must follow
// those constants.
constexpr u32 kSamplesOfLayout[kRowLayoutCount] = {1, 2, 3, 4, 1, 3};

// A strip decode may leave out strips by giving them null bits; the other modes use every target.
bool TakesPart(const PngReadOperation* op, const ImageTarget& t) {
  return op->mode != PngReadOperation::kStrips || t.bits != nullptr;
}

// Turns a row of any accepted layout into R, G, B, A: grey is repeated in the three colours, and
// layouts without alpha get 255. The callback's answer is not looked at, so it cannot stop the
// decode.
void EmitPixels(const PngReadOperation* op, u32 layout, u32 y) {
  PngPixel px{};
  px.width = op->width;
  px.height = op->height;
  px.y = y;
  const u8* s = op->row;
  for (u32 x = 0; x < op->width; ++x) {
    px.x = x;
    switch (layout) {
      case kRowGray: px.red = px.green = px.blue = s[x], px.alpha = 255; break;
      case kRowGrayAlpha: px.red = px.green = px.blue = s[2 * x], px.alpha = s[2 * x + 1]; break;
      case kRowRgb: px.red = s[3 * x], px.green = s[3 * x + 1], px.blue = s[3 * x + 2], px.alpha = 255; break;
      case kRowRgba: px.red = s[4 * x], px.green = s[4 * x + 1], px.blue = s[4 * x + 2], px.alpha = s[4 * x + 3]; break;
      default: {
        // A byte index reaches at most 3 * 255 + 2 = 767, the last byte of the palette array, so
        // indices past the image's entries read black.
        const u8* e = op->palette + 3 * s[x];
        px.red = e[0], px.green = e[1], px.blue = e[2], px.alpha = 255;
        break;
      }
    }
    op->pixel(&px, op->pixelUser);
  }
}

}  // namespace

u32 CPngLoader::Init(PngReadFn read, PngResetFn reset, u32 reserved1, u32 reserved2, void* user) {
  if (!read || !reset) return CodecFail(LW_HERE, wagerr::NullPointer);
  read_ = read;
  reset_ = reset;
  reserved_[0] = reserved1;
  reserved_[1] = reserved2;
  user_ = user;
  return wagerr::Ok;
}

// Rewinding first makes each operation start at the beginning of the stream, so a decode can
// follow ReadHeader. A failure here leaves nothing to free, which is why callers return without
// End.
u32 CPngLoader::Begin(PngReadOperation* op) {
  const int reset = reset_(user_);
  if (reset != 0) return CodecFail(LW_HERE, static_cast<u32>(reset));
  op->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, OnPngError, OnPngWarning);
  if (!op->png) return CodecFail(LW_HERE, wagerr::PngReadStruct);
  op->info = png_create_info_struct(op->png);
  if (!op->info) {
    png_destroy_read_struct(&op->png, nullptr, nullptr);
    return CodecFail(LW_HERE, wagerr::PngInfoStruct);
  }
#ifdef LW_FUZZING_NO_CHECKSUMS
  // In this build checksum mismatches are accepted quietly, so altered input gets past them to the
  // code behind.
  png_set_crc_action(op->png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
  png_set_option(op->png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
#endif
  return wagerr::Ok;
}

void CPngLoader::End(PngReadOperation* op) {
  // Also needed after an error, when the jump has skipped the reset at the end of RunHeader.
  phase_ = 0;
  if (op->png) {
    // The row goes back through png_free, so it must be released while the read struct still
    // exists.
    if (op->row) png_free(op->png, op->row);
    png_destroy_read_struct(&op->png, op->info ? &op->info : nullptr, nullptr);
  }
  op->row = nullptr;
  op->png = nullptr;
  op->info = nullptr;
}

void CPngLoader::KeepHeader(const PngReadOperation* op) {
  width_ = op->width;
  height_ = op->height;
  bitDepth_ = op->bitDepth;
  colorType_ = op->colorType;
  interlace_ = op->interlace;
  compression_ = op->compression;
  filter_ = op->filter;
}

u32 CPngLoader::RunHeader(PngReadOperation* op) {
  // Returns 0 when first called and nonzero when OnPngError jumps back. op belongs to the caller's
  // frame, so its pointers remain usable for End.
  if (setjmp(png_jmpbuf(op->png))) return error_ ? error_ : wagerr::PngLibrary;
  png_set_read_fn(op->png, this, OnPngRead);
  phase_ = 1;
  png_read_info(op->png, op->info);
  png_get_IHDR(op->png, op->info, &op->width, &op->height, &op->bitDepth, &op->colorType, &op->interlace,
               &op->compression, &op->filter);
  phase_ = 0;
  return wagerr::Ok;
}

u32 CPngLoader::ReadHeader() {
  error_ = 0;
  if (!read_ || !reset_) return CodecFail(LW_HERE, wagerr::NotInitialised);
  PngReadOperation op{};
  op.mode = PngReadOperation::kHeader;
  u32 e = Begin(&op);
  if (e) return e;
  e = RunHeader(&op);
  End(&op);
  // The getters keep their earlier values when the header cannot be read.
  if (e) return e;  // traced by the error handler
  KeepHeader(&op);
  return wagerr::Ok;
}

// The body shared by the decodes; between its setjmp and the end it holds
// nothing with a destructor.
u32 CPngLoader::RunDecode(PngReadOperation* op) {
  // DecodeToPixels takes no cancel function. The value is set before setjmp and not changed later,
  // so it stays defined after a jump.
  const bool cancellable = op->mode != PngReadOperation::kPixels;
  if (setjmp(png_jmpbuf(op->png))) return error_ ? error_ : wagerr::PngLibrary;
  u32 e = cancellable ? CodecCancelTest(op->cancel, op->cancelData) : 0;
  if (e) return e;
  png_set_read_fn(op->png, this, OnPngRead);
  phase_ = 2;
  png_read_info(op->png, op->info);
  png_get_IHDR(op->png, op->info, &op->width, &op->height, &op->bitDepth, &op->colorType, &op->interlace,
               &op->compression, &op->filter);
  // Stored before the checks below, so the getters describe the image even when it is refused, for
  // example as interlaced.
  KeepHeader(op);
  if (cancellable && (e = CodecCancelTest(op->cancel, op->cancelData))) return e;
  // The row loop goes through the image once, top to bottom; an interlaced image would need
  // several passes over it.
  if (op->interlace != PNG_INTERLACE_NONE) return CodecFail(LW_HERE, wagerr::Unsupported);
  // The strips must cover the image exactly: 4 strips of 64 rows take a height of 256 and no
  // other. This keeps y / rowsPerTarget below count in the row loop.
  if (op->mode == PngReadOperation::kStrips && op->height != op->count * op->rowsPerTarget)
    return CodecFail(LW_HERE, wagerr::NullPointer);
  const u32 layout = LayoutOfColorType(op->colorType);
  if (layout >= kRowLayoutCount) return CodecFail(LW_HERE, wagerr::Unsupported);

  if (op->bitDepth == 16) png_set_strip_16(op->png);
  // Samples narrower than a byte become one byte each, so a converter never
  // reads past the row: indices unpacked, grey levels scaled to 8 bits.
  if (op->bitDepth < 8) {
    if (op->colorType == PNG_COLOR_TYPE_PALETTE) png_set_packing(op->png);
    if (op->colorType == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(op->png);
  }
  // Must follow the transformations above and come before the row size is asked for, as it
  // recalculates that size. A 1-bit grey row 5 pixels wide grows from 1 byte to 5.
  png_read_update_info(op->png, op->info);
  const size_t rowBytes = png_get_rowbytes(op->png, op->info);
  // The converters and EmitPixels read width times this many bytes, so a smaller row must not get
  // through.
  if (rowBytes < static_cast<size_t>(op->width) * kSamplesOfLayout[layout])
    return CodecFail(LW_HERE, wagerr::Unsupported);
  // This variant returns null when memory runs out instead of raising a libpng error, so the
  // failure gets its own code.
  op->row = static_cast<png_bytep>(png_malloc_warn(op->png, rowBytes));
  if (!op->row) return CodecFail(LW_HERE, wagerr::OutOfMemory);

  const u8* palette = nullptr;
  if (op->colorType & PNG_COLOR_MASK_PALETTE) {
    png_colorp entries = nullptr;
    int n = 0;
    if (png_get_PLTE(op->png, op->info, &entries, &n) == PNG_INFO_PLTE && entries) {
      // The cap keeps the copy inside the 256-entry array.
      op->paletteCount = static_cast<u32>(n > 256 ? 256 : n);
      for (u32 i = 0; i < op->paletteCount; ++i) {
        op->palette[3 * i] = entries[i].red;
        op->palette[3 * i + 1] = entries[i].green;
        op->palette[3 * i + 2] = entries[i].blue;
      }
    }
    palette = op->palette;
  }

  if (cancellable) {
    if ((e = CodecCancelTest(op->cancel, op->cancelData))) return e;
    for (u32 i = 0; i < op->count; ++i) {
      ImageTarget* t = &op->targets[i];
      if (!TakesPart(op, *t)) continue;
      if (t->kind == imgkind::Reserved) return CodecFail(LW_HERE, wagerr::NotImplemented);
      // Palette targets receive the colours before the first row. The converter takes the entries
      // as if they were a row paletteCount pixels wide.
      if (t->kind == imgkind::Palette && palette) {
        e = GetRowConverter(kRowPaletteEntries, t->bytesPerPixel)(t, palette, 0, op->paletteCount, nullptr);
        if (e) return CodecFail(LW_HERE, e);
      }
    }
    if ((e = CodecCancelTest(op->cancel, op->cancelData))) return e;
  }

  for (u32 y = 0; y < op->height; ++y) {
    // Testing once a row bounds the delay of a cancel to about one row's work; rows already
    // delivered stay in the targets.
    if (cancellable && (e = CodecCancelTest(op->cancel, op->cancelData))) return e;
    png_read_row(op->png, op->row, nullptr);
    switch (op->mode) {
      case PngReadOperation::kTargets:
        for (u32 i = 0; i < op->count; ++i) {
          const ImageTarget* t = &op->targets[i];
          // The source layout and the target's column together select the converter, so targets of
          // different formats can be filled from one pass.
          if ((e = GetRowConverter(layout, t->column)(t, op->row, y, op->width, palette))) return CodecFail(LW_HERE, e);
        }
        break;
      case PngReadOperation::kStrips: {
        // With 64 rows per target, y = 130 goes to target 2 as its row 2. Rows of a skipped strip
        // are still read above, because PNG rows come in sequence.
        const ImageTarget* t = &op->targets[y / op->rowsPerTarget];
        if (t->bits && (e = GetRowConverter(layout, t->column)(t, op->row, y % op->rowsPerTarget, op->width, palette)))
          return CodecFail(LW_HERE, e);
        break;
      }
      default: EmitPixels(op, layout, y); break;
    }
  }
  if (cancellable && (e = CodecCancelTest(op->cancel, op->cancelData))) return e;
  // Reads on to the end chunk, so damage after the last row still fails the decode although the
  // pixels are already delivered.
  png_read_end(op->png, nullptr);
  return wagerr::Ok;
}

// Prepares the targets a decode writes (strip decodes skip targets without bits).
static u32 PrepareTargets(ImageTarget* targets, u32 count, bool skipEmpty) {
  for (u32 i = 0; i < count; ++i) {
    if (skipEmpty && !targets[i].bits) continue;
    const u32 e = PrepareImageTarget(&targets[i]);
    if (e) return CodecFail(LW_HERE, e);
  }
  return wagerr::Ok;
}

u32 CPngLoader::RunOperation(PngReadOperation* op) {
  // OnPngError keeps a code that is already set, so one left by an earlier operation would hide
  // the new error.
  error_ = 0;
  u32 e = Begin(op);
  if (e) return e;
  e = RunDecode(op);
  End(op);
  return e;
}

u32 CPngLoader::Decode(ImageTarget* targets, u32 count, CodecCancelFn cancel, void* cancelData) {
  if (!targets || count == 0) return CodecFail(LW_HERE, wagerr::NullPointer);
  if (!read_ || !reset_) return CodecFail(LW_HERE, wagerr::NotInitialised);
  // Targets are prepared before the stream is touched, so a bad one fails without a read.
  if (const u32 e = PrepareTargets(targets, count, false)) return e;
  PngReadOperation op{};
  op.mode = PngReadOperation::kTargets;
  op.targets = targets;
  op.count = count;
  op.cancel = cancel;
  op.cancelData = cancelData;
  return RunOperation(&op);
}

u32 CPngLoader::DecodeStrips(ImageTarget* targets, u32 count, u32 rowsPerTarget, CodecCancelFn cancel,
                             void* cancelData) {
  if (!targets || count == 0 || rowsPerTarget == 0) return CodecFail(LW_HERE, wagerr::NullPointer);
  if (!read_ || !reset_) return CodecFail(LW_HERE, wagerr::NotInitialised);
  // Strips without bits are passed over here just as in the row loop.
  if (const u32 e = PrepareTargets(targets, count, true)) return e;
  PngReadOperation op{};
  op.mode = PngReadOperation::kStrips;
  op.targets = targets;
  op.count = count;
  op.rowsPerTarget = rowsPerTarget;
  op.cancel = cancel;
  op.cancelData = cancelData;
  return RunOperation(&op);
}

u32 CPngLoader::DecodeToPixels(PngPixelFn pixel, void* user) {
  if (!read_ || !reset_) return CodecFail(LW_HERE, wagerr::NotInitialised);
  if (!pixel) return CodecFail(LW_HERE, wagerr::NullPointer);
  PngReadOperation op{};
  op.mode = PngReadOperation::kPixels;
  op.pixel = pixel;
  op.pixelUser = user;
  return RunOperation(&op);
}

// ---- ready-made sources ----

int PngReadHandleAt(void* buffer, u32 length, int, void* user) {
  // Delivering fewer bytes than asked is a failure: libpng asks for exact lengths and has no way
  // to take a partial block.
  const auto* at = static_cast<const PngHandleAt*>(user);
  u32 got = 0;
  if (!plat::ReadFile(at->handle, buffer, length, &got) || got != length) return static_cast<int>(wagerr::ReadFailed);
  return 0;
}

int PngRewindHandleAt(void* user) {
  const auto* at = static_cast<const PngHandleAt*>(user);
  if (!plat::SetFilePointer(at->handle, at->start, plat::kSeekBegin, nullptr)) return static_cast<int>(wagerr::SeekFailed);
  return 0;
}

// The handle's value itself travels as the pointer, so there is no object to keep alive or free,
// and the result must not be dereferenced.
void* PngHandleUserData(plat::FileHandle handle) { return reinterpret_cast<void*>(static_cast<intptr_t>(handle)); }

static plat::FileHandle HandleOfUserData(void* user) {
  return static_cast<plat::FileHandle>(reinterpret_cast<intptr_t>(user));
}

int PngReadHandle(void* buffer, u32 length, int, void* user) {
  u32 got = 0;
  if (!plat::ReadFile(HandleOfUserData(user), buffer, length, &got) || got != length)
    return static_cast<int>(wagerr::ReadFailed);
  return 0;
}

// Goes to byte 0 of the file; a PNG that starts elsewhere needs PngHandleAt, which carries its
// start.
int PngRewindHandle(void* user) {
  if (!plat::SetFilePointer(HandleOfUserData(user), 0, plat::kSeekBegin, nullptr)) return static_cast<int>(wagerr::SeekFailed);
  return 0;
}

int PngReadStdFile(void* buffer, u32 length, int, void* user) {
  if (std::fread(buffer, 1, length, static_cast<FILE*>(user)) != length) return static_cast<int>(wagerr::ReadFailed);
  return 0;
}

int PngRewindStdFile(void* user) {
  if (std::fseek(static_cast<FILE*>(user), 0, SEEK_SET) != 0) return static_cast<int>(wagerr::SeekFailed);
  return 0;
}

// Writes colour as packed R, G, B and alpha to a separate plane, which may be null. Pixels must
// come left to right, because the positions are set at x = 0 and then just advance: y = 3 with a
// pitch of 304 starts at byte 912, and padding at the end of a row is left untouched.
int PngPixelToPlanes(const PngPixel* px, void* user) {
  auto* planes = static_cast<PngPlanes*>(user);
  if (px->x == 0) {
    planes->rgbPos = planes->rgb + static_cast<std::ptrdiff_t>(px->y) * planes->rgbPitch;
    if (planes->alpha) planes->alphaPos = planes->alpha + static_cast<std::ptrdiff_t>(px->y) * planes->alphaPitch;
  }
  *planes->rgbPos++ = px->red;
  *planes->rgbPos++ = px->green;
  *planes->rgbPos++ = px->blue;
  if (planes->alpha) *planes->alphaPos++ = px->alpha;
  return 0;
}
