/*
 * Decodes a JPEG stream, delivered by caller-supplied read and reset callbacks, into image targets
 * or a per-pixel callback, or reads just its header. The public methods check their arguments,
 * fill a JpegReadOperation and pass it through RunOperation to Run, which drives libjpeg. Each
 * operation builds a fresh decompressor and resets the stream first, so the operations do not
 * depend on one another, but Init must come before them. Errors in libjpeg or the callbacks jump
 * back into Run, and RunOperation then destroys the decompressor. Ready-made callbacks for file
 * handles and stdio files close the code.
 */
#include "Lib/user/wag/JpegLoader.h"

#include "Lib/app/Trace.h"
#include "Lib/user/wag/JpegCommon.h"

#include <jerror.h>

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

constexpr u32 kJpegInputBufferSize = 4096;

// pub has to stay the first member: libjpeg hands back a pointer to it, which the callbacks cast
// to the whole struct.
struct JpegSource {
  jpeg_source_mgr pub;
  JOCTET* buffer;
  u32 delivered;
  CJpegLoader* reader;
};

}  // namespace

// The state of one operation: plain data only, as libjpeg's errors arrive by longjmp.
struct JpegReadOperation {
  enum Mode { kHeader, kTargets, kPixels };
  Mode mode;
  jpeg_decompress_struct cinfo;
  JpegErrorManager err;
  bool created;
  ImageTarget* targets;
  u32 count;
  CodecCancelFn cancel;
  void* cancelData;
  PngPixelFn pixel;
  void* pixelUser;
};

// Lets the plain libjpeg callbacks reach the loader's private function pointers, phase and user
// pointer.
struct JpegLoaderAccess {
  static int Read(CJpegLoader* r, void* buffer, u32* length) { return r->read_(buffer, length, r->phase_, r->user_); }
  static int Reset(CJpegLoader* r) { return r->reset_(r->user_); }
};

namespace {

// Called by libjpeg when it starts on the header. Resetting here lets a decode follow a header
// read on the same stream.
void InitSource(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
  src->delivered = 0;
  if (JpegLoaderAccess::Reset(src->reader) != 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    ERREXIT(cinfo, JERR_FILE_READ);
  }
}

// Either delivers at least one byte or leaves through ERREXIT, so libjpeg never suspends. That is
// why Run need not handle a header or scanline call that returns without data.
boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
  // In and out: the room offered to the callback, then the bytes it delivered.
  u32 n = kJpegInputBufferSize;
  if (JpegLoaderAccess::Read(src->reader, src->buffer, &n) != 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    ERREXIT(cinfo, JERR_FILE_READ);
  }
  if (n > kJpegInputBufferSize) n = kJpegInputBufferSize;
  // A stream that ends before its end marker is broken: libjpeg would make
  // the rest of the picture up (flat grey) and call it a warning, and the
  // half picture would be shown as if it were whole.
  if (n == 0) ERREXIT(cinfo, src->delivered == 0 ? JERR_INPUT_EMPTY : JERR_INPUT_EOF);
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = n;
  src->delivered += n;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long n) {
  if (n <= 0) return;
  auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
  // With 1000 bytes buffered and 5000 to skip, 4000 remain after the first round; a refill of 4096
  // then leaves 96 bytes unread.
  while (n > static_cast<long>(src->pub.bytes_in_buffer)) {
    n -= static_cast<long>(src->pub.bytes_in_buffer);
    FillInputBuffer(cinfo);
  }
  src->pub.next_input_byte += n;
  src->pub.bytes_in_buffer -= static_cast<size_t>(n);
}

void TermSource(j_decompress_ptr) {}

bool InstallSource(j_decompress_ptr cinfo, CJpegLoader* reader) {
  // A source that is already set is refused and not replaced.
  if (!cinfo || cinfo->src) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // Memory from the permanent pool lives until jpeg_destroy, so it is released after a longjmp as
  // well. The allocator reports failure through error_exit, so no null check is needed.
  auto* src = static_cast<JpegSource*>(cinfo->mem->alloc_small(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT,
                                                               sizeof(JpegSource)));
  src->buffer = static_cast<JOCTET*>(
      cinfo->mem->alloc_small(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kJpegInputBufferSize));
  src->delivered = 0;
  src->reader = reader;
  src->pub.init_source = InitSource;
  src->pub.fill_input_buffer = FillInputBuffer;
  src->pub.skip_input_data = SkipInputData;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = TermSource;
  // An empty buffer makes libjpeg call FillInputBuffer at its first read.
  src->pub.bytes_in_buffer = 0;
  src->pub.next_input_byte = nullptr;
  cinfo->src = &src->pub;
  return true;
}

}  // namespace

// Whole pixels in a byte order libjpeg can produce itself: a target whose
// red, green and blue (and alpha, if any) each fill one byte of a 3- or
// 4-byte pixel. libjpeg then writes the rows in that order (alpha 255), the
// same bytes the row converters would place. A 4-byte pixel without alpha
// keeps its fourth byte: such rows are decoded aside and merged.
struct JpegDirectOrder {
  J_COLOR_SPACE space;
  u32 keep;  // bits of the old pixel that stay; 0: decode into the row itself
};

static bool FindDirectOrder(const ImageTarget& t, JpegDirectOrder* out) {
#ifdef JCS_EXTENSIONS
  if (t.kind != imgkind::Direct || t.channel != -1 || (t.bytesPerPixel != 3 && t.bytesPerPixel != 4)) return false;
  int byteOf[4] = {-1, -1, -1, -1};
  u32 used = 0;
  // Turns each mask into a byte position. A red mask of 0xFF0000 with left shift 16 gives byte 2;
  // masks that are not one whole aligned byte, lie beyond the pixel or overlap an earlier one rule
  // out the direct way.
  for (int c = 0; c < 4; ++c) {
    if (t.mask[c] == 0) continue;
    const u32 left = t.leftShift[c];
    if (t.rightShift[c] != 0 || left % 8 != 0 || left >= 8 * t.bytesPerPixel || t.mask[c] != 0xFFu << left ||
        (used & t.mask[c]))
      return false;
    used |= t.mask[c];
    byteOf[c] = static_cast<int>(left / 8);
  }
  const int r = byteOf[0], g = byteOf[1], b = byteOf[2], a = byteOf[3];
  if (r < 0 || g < 0 || b < 0) return false;
  if (t.bytesPerPixel == 3) {
    out->keep = 0;
    if (r == 0 && g == 1 && b == 2) out->space = JCS_EXT_RGB;
    else if (r == 2 && g == 1 && b == 0) out->space = JCS_EXT_BGR;
    else return false;
    return true;
  }
  // Four bytes: the one left over is alpha, or kept.
  const int spare = 6 - r - g - b;
  // The four positions add up to 6, so red 2, green 1 and blue 0 leave byte 3. Without alpha that
  // byte gives a keep mask of 0xFF000000.
  if (a >= 0 && a != spare) return false;
  out->keep = a >= 0 ? 0 : 0xFFu << (8 * spare);
  const bool alpha = a >= 0;
#ifdef JCS_ALPHA_EXTENSIONS
  if (r == 2 && g == 1 && b == 0) out->space = alpha ? JCS_EXT_BGRA : JCS_EXT_BGRX;
  else if (r == 0 && g == 1 && b == 2) out->space = alpha ? JCS_EXT_RGBA : JCS_EXT_RGBX;
  else if (r == 1 && g == 2 && b == 3) out->space = alpha ? JCS_EXT_ARGB : JCS_EXT_XRGB;
  else if (r == 3 && g == 2 && b == 1) out->space = alpha ? JCS_EXT_ABGR : JCS_EXT_XBGR;
  else return false;
  return true;
#else
  // Without the alpha orders the fourth byte is undefined: merge it.
  out->keep = alpha ? 0 : out->keep;
  if (alpha) return false;
  if (r == 2 && g == 1 && b == 0) out->space = JCS_EXT_BGRX;
  else if (r == 0 && g == 1 && b == 2) out->space = JCS_EXT_RGBX;
  else if (r == 1 && g == 2 && b == 3) out->space = JCS_EXT_XRGB;
  else if (r == 3 && g == 2 && b == 1) out->space = JCS_EXT_XBGR;
  else return false;
  return true;
#endif
#else
  (void)t;
  (void)out;
  return false;
#endif
}

// dst = (dst & keep) | (src & ~keep), pixel by pixel.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) static u32 MergeRowAvx2(u8* dst, const u8* src, u32 count, u32 keep) {
  // Needs a processor with AVX2, so callers ask HasAvx2 first. Handles whole groups of eight
  // pixels and returns how many pixels it has done.
  const __m256i k = _mm256_set1_epi32(static_cast<int>(keep));
  u32 i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + 4 * i));
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i),
                        _mm256_or_si256(_mm256_and_si256(d, k), _mm256_andnot_si256(k, s)));
  }
  return i;
}

static bool HasAvx2() {
  // The static local asks the processor once, and its initialisation is thread-safe.
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}
#endif

// Works in falling widths, each loop going on where the last stopped. For 23 pixels AVX2 does 16,
// the four-pixel loop takes it to 20 and the scalar loop does the last 3; without AVX2 the
// four-pixel loop starts at 0.
static void MergeRow(u8* dst, const u8* src, u32 count, u32 keep) {
  u32 i = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (HasAvx2()) i = MergeRowAvx2(dst, src, count, keep);
  const __m128i k = _mm_set1_epi32(static_cast<int>(keep));
  for (; i + 4 <= count; i += 4) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 4 * i));
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), _mm_or_si128(_mm_and_si128(d, k), _mm_andnot_si128(k, s)));
  }
#endif
  for (; i < count; ++i) {
    u32 d, s;
    // memcpy because the rows need not be aligned to four bytes.
    std::memcpy(&d, dst + 4 * i, 4);
    std::memcpy(&s, src + 4 * i, 4);
    d = (d & keep) | (s & ~keep);
    std::memcpy(dst + 4 * i, &d, 4);
  }
}



u32 CJpegLoader::Init(JpegReadFn read, JpegResetFn reset, u32 reserved1, u32 reserved2, void* user) {
  // Both callbacks are required; the operations test the same two pointers to see whether Init has
  // succeeded. The user pointer is kept and handed to every callback, so what it points to must
  // outlive the operations.
  if (!read || !reset) return CodecFail(LW_HERE, wagerr::NullPointer);
  read_ = read;
  reset_ = reset;
  reserved_[0] = reserved1;
  reserved_[1] = reserved2;
  user_ = user;
  return wagerr::Ok;
}

// The body of every operation. Between its setjmp and its end it holds
// nothing with a destructor.
u32 CJpegLoader::Run(JpegReadOperation* op) {
  j_decompress_ptr cinfo = &op->cinfo;
  if (!SetUpJpegErrorManager(&op->err)) return CodecFail(LW_HERE, wagerr::JpegLibrary);
  cinfo->err = &op->err.pub;
  // Set before the decompressor is created, since creation itself can already fail through
  // error_exit. Every later libjpeg error lands here as well.
  if (setjmp(op->err.jump)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return wagerr::JpegLibrary;
  }
  jpeg_CreateDecompress(cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
  // Kept in the operation and not in a local, because a local changed after setjmp has no reliable
  // value after the jump.
  op->created = true;
  if (!InstallSource(cinfo, this)) return wagerr::JpegLibrary;
  // The read callback receives this value: 1 while a header-only operation reads, otherwise 0.
  phase_ = op->mode == JpegReadOperation::kHeader ? 1 : 0;
  jpeg_read_header(cinfo, TRUE);
  phase_ = 0;
  // These members describe the latest header that was read. The colour space is taken before a
  // direct order can replace it below.
  width_ = cinfo->image_width;
  height_ = cinfo->image_height;
  colorSpace_ = cinfo->out_color_space;
  progressive_ = cinfo->progressive_mode ? 1 : 0;
  if (op->mode == JpegReadOperation::kHeader) return wagerr::Ok;

  u32 e = 0;
  if (op->mode == JpegReadOperation::kTargets && (e = CodecCancelTest(op->cancel, op->cancelData))) return e;
  // One target in a byte order libjpeg writes itself: colour rows go there
  // without a conversion of ours.
  JpegDirectOrder direct{};
  // Several targets, or output that is not RGB, such as greyscale, go through the row converters
  // instead.
  const bool toTarget = op->mode == JpegReadOperation::kTargets && op->count == 1 &&
                        cinfo->out_color_space == JCS_RGB && FindDirectOrder(op->targets[0], &direct);
  // Has to be chosen before jpeg_start_decompress, which fixes the output format.
  if (toTarget) cinfo->out_color_space = direct.space;
  jpeg_start_decompress(cinfo);
  const u32 samples = static_cast<u32>(cinfo->output_components);
  // Allocated after the start, because output_width and output_components are not final before it.
  JSAMPARRAY rows = cinfo->mem->alloc_sarray(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                             cinfo->output_width * samples, 1);
  if (!rows) return CodecFail(LW_HERE, wagerr::OutOfMemory);
  // The layout comes from the stream being decoded, never from an earlier header.
  u32 layout = kRowRgb;
  // Other colour spaces, such as CMYK, are refused. In a direct order layout goes unused, and the
  // sample count has to match the target's pixel size because the rows are written or merged
  // without conversion.
  if (cinfo->out_color_space == JCS_GRAYSCALE && samples == 1) layout = kRowGray;
  else if (cinfo->out_color_space == JCS_RGB && samples == 3) layout = kRowRgb;
  else if (!toTarget || samples != op->targets[0].bytesPerPixel) return CodecFail(LW_HERE, wagerr::UnsupportedEncoding);

  const u32 width = cinfo->output_width;
  while (cinfo->output_scanline < cinfo->output_height) {
    // Taken before the read, which advances output_scanline.
    const u32 y = cinfo->output_scanline;
    if (toTarget) {
      // Returning in mid-picture skips jpeg_finish_decompress; the destroy in RunOperation
      // releases everything. Rows already written stay in the target.
      if ((e = CodecCancelTest(op->cancel, op->cancelData))) return e;
      const ImageTarget* t = &op->targets[0];
      JSAMPROW row = t->bits + static_cast<std::ptrdiff_t>(y) * t->pitch;
      // With nothing to keep, libjpeg writes into the target row itself. Otherwise the row is
      // decoded aside and merged, so the spare byte of each pixel survives.
      if (direct.keep == 0) {
        jpeg_read_scanlines(cinfo, &row, 1);
      } else {
        jpeg_read_scanlines(cinfo, rows, 1);
        MergeRow(row, rows[0], width, direct.keep);
      }
    } else if (op->mode == JpegReadOperation::kTargets) {
      if ((e = CodecCancelTest(op->cancel, op->cancelData))) return e;
      jpeg_read_scanlines(cinfo, rows, 1);
      for (u32 i = 0; i < op->count; ++i) {
        const ImageTarget* t = &op->targets[i];
        // Each target gets the same decoded row through the converter for its own column format.
        // The first failure ends the decode for all of them.
        if ((e = GetRowConverter(layout, t->column)(t, rows[0], y, width, nullptr))) return CodecFail(LW_HERE, e);
      }
    } else {
      jpeg_read_scanlines(cinfo, rows, 1);
      PngPixel px{};
      px.width = width;
      px.height = cinfo->output_height;
      px.y = y;
      px.alpha = 255;
      // Pixels arrive left to right and rows top to bottom. A grey sample is repeated for red,
      // green and blue, and alpha stays 255.
      for (u32 x = 0; x < width; ++x) {
        const JSAMPLE* s = rows[0] + x * samples;
        px.x = x;
        px.red = s[0];
        px.green = layout == kRowRgb ? s[1] : s[0];
        px.blue = layout == kRowRgb ? s[2] : s[0];
        op->pixel(&px, op->pixelUser);
      }
    }
  }
  // libjpeg raises an error here if scanlines are still unread, so the loop above must have run to
  // the end.
  jpeg_finish_decompress(cinfo);
  return wagerr::Ok;
}

namespace {

// Cleanup sits outside Run so that normal returns and the return after a longjmp both pass through
// it. Nothing is destroyed when creation failed.
u32 RunOperation(CJpegLoader* self, JpegReadOperation* op, u32 (CJpegLoader::*run)(JpegReadOperation*)) {
  const u32 e = (self->*run)(op);
  if (op->created) jpeg_destroy(reinterpret_cast<j_common_ptr>(&op->cinfo));
  return e;
}

}  // namespace

u32 CJpegLoader::ReadHeader() {
  if (!read_ || !reset_) return CodecFail(LW_HERE, wagerr::NotInitialised);
  // Value-initialised, so created starts out false and the unused callbacks are null.
  JpegReadOperation op{};
  op.mode = JpegReadOperation::kHeader;
  const u32 e = RunOperation(this, &op, &CJpegLoader::Run);
  // Needed after a failure: a jump out of jpeg_read_header skips the reset in Run.
  phase_ = 0;
  return e;
}

u32 CJpegLoader::Decode(ImageTarget* targets, u32 count, CodecCancelFn cancel, void* cancelData) {
  if (!read_ || !reset_) return CodecFail(LW_HERE, wagerr::NotInitialised);
  // Null targets with a count of 0 are accepted; the stream is then decoded in full without
  // output.
  if (!targets && count != 0) return CodecFail(LW_HERE, wagerr::NullPointer);
  // Every target is checked and prepared before the stream is touched, so a bad one fails without
  // any reading.
  for (u32 i = 0; i < count; ++i) {
    if (targets[i].kind != imgkind::Direct && targets[i].kind != imgkind::Ignored) return CodecFail(LW_HERE, wagerr::BadArgument);
    const u32 e = PrepareImageTarget(&targets[i]);
    if (e) return CodecFail(LW_HERE, e);
  }
  JpegReadOperation op{};
  op.mode = JpegReadOperation::kTargets;
  op.targets = targets;
  op.count = count;
  op.cancel = cancel;
  op.cancelData = cancelData;
  const u32 e = RunOperation(this, &op, &CJpegLoader::Run);
  phase_ = 0;
  return e;
}

u32 CJpegLoader::DecodeToPixels(PngPixelFn pixel, void* user) {
  if (!read_ || !reset_) return CodecFail(LW_HERE, wagerr::NotInitialised);
  if (!pixel) return CodecFail(LW_HERE, wagerr::NullPointer);
  JpegReadOperation op{};
  op.mode = JpegReadOperation::kPixels;
  op.pixel = pixel;
  op.pixelUser = user;
  const u32 e = RunOperation(this, &op, &CJpegLoader::Run);
  phase_ = 0;
  return e;
}

// ---- ready-made sources and sinks ----

static plat::FileHandle JpegHandleOf(void* user) { return static_cast<plat::FileHandle>(reinterpret_cast<intptr_t>(user)); }

static int ReadSome(plat::FileHandle h, void* buffer, u32* length) {
  u32 got = 0;
  // End of file is a success with length 0, which FillInputBuffer turns into an error. A failed
  // read leaves the length as it was.
  if (!plat::ReadFile(h, buffer, *length, &got)) return static_cast<int>(wagerr::ReadFailed);
  *length = got;
  return 0;
}

int JpegReadHandleAt(void* buffer, u32* length, int, void* user) {
  return ReadSome(static_cast<PngHandleAt*>(user)->handle, buffer, length);
}
// Goes back to the recorded start and not to 0, so the JPEG may lie inside a larger file.
int JpegRewindHandleAt(void* user) {
  const auto* at = static_cast<const PngHandleAt*>(user);
  return plat::SetFilePointer(at->handle, at->start, plat::kSeekBegin, nullptr) ? 0 : static_cast<int>(wagerr::SeekFailed);
}
int JpegReadHandle(void* buffer, u32* length, int, void* user) { return ReadSome(JpegHandleOf(user), buffer, length); }
int JpegRewindHandle(void* user) {
  return plat::SetFilePointer(JpegHandleOf(user), 0, plat::kSeekBegin, nullptr) ? 0 : static_cast<int>(wagerr::SeekFailed);
}
int JpegReadStdFile(void* buffer, u32* length, int, void* user) {
  FILE* f = static_cast<FILE*>(user);
  *length = static_cast<u32>(std::fread(buffer, 1, *length, f));
  // A short fread means either end of file or an error; ferror tells them apart.
  return std::ferror(f) ? static_cast<int>(wagerr::ReadFailed) : 0;
}
int JpegRewindStdFile(void* user) {
  // fseek also clears the end-of-file mark, so a further operation can read the stream again.
  return std::fseek(static_cast<FILE*>(user), 0, SEEK_SET) == 0 ? 0 : static_cast<int>(wagerr::SeekFailed);
}
int JpegWriteHandle(const void* data, u32 length, int, void* user) {
  u32 written = 0;
  // A write that stores fewer bytes than asked counts as a failure.
  if (!plat::WriteFile(JpegHandleOf(user), data, length, &written) || written != length)
    return static_cast<int>(wagerr::WriteFailed);
  return 0;
}
int JpegFlushHandle(void* user) {
  plat::FlushFile(JpegHandleOf(user));
  return 0;
}
