/*
 * Compresses a rectangle of pixels to JPEG and sends it out in blocks of up to 4096 bytes. Encode
 * checks its arguments, allocates one row and calls Run, which drives libjpeg: a row is fetched
 * pixel by pixel from the callback, then handed over as one scanline. libjpeg fills the
 * JpegDestination buffer, whose callbacks pass full and final blocks to the caller's write and
 * flush functions. Init must come before Encode. A libjpeg error jumps back into Run, and Encode
 * cleans up after success and failure alike.
 */
#include "Lib/user/wag/JpegWriter.h"

#include <cstdlib>

#include "Lib/app/Trace.h"
#include "Lib/user/wag/JpegCommon.h"

#include <jerror.h>

namespace {

constexpr u32 kJpegOutputBufferSize = 4096;

// libjpeg keeps a pointer to pub and the callbacks cast it back to the whole struct, so pub must
// stay the first member.
struct JpegDestination {
  jpeg_destination_mgr pub;
  JOCTET* buffer;
  u32 written;
  CJpegWriter* writer;
};

}  // namespace

// Lives in Encode's frame, so created, cinfo and row still hold their values after a jump back
// into Run.
struct JpegWriteOperation {
  jpeg_compress_struct cinfo;
  JpegErrorManager err;
  bool created;
  const Rect* rect;
  u32 width, height, components;
  i32 colorSpace, quality;
  u8* row;
  PngWriterPixelFn pixel;
  void* pixelUser;
};

struct JpegWriterAccess {
  static int Write(CJpegWriter* w, const void* data, u32 n) { return w->write_(data, n, w->phase_, w->user_); }
  static int Flush(CJpegWriter* w) { return w->flush_(w->user_); }
};

namespace {

void InitDestination(j_compress_ptr cinfo) {
  auto* dst = reinterpret_cast<JpegDestination*>(cinfo->dest);
  // Image pool memory lasts until the compression finishes or is destroyed, so the buffer needs no
  // free of its own.
  dst->buffer = static_cast<JOCTET*>(
      cinfo->mem->alloc_small(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kJpegOutputBufferSize));
  dst->written = 0;
  dst->pub.next_output_byte = dst->buffer;
  dst->pub.free_in_buffer = kJpegOutputBufferSize;
}

// libjpeg calls this when the buffer is full and expects the whole of it to go out, whatever
// free_in_buffer says at that moment; hence the fixed length.
boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  auto* dst = reinterpret_cast<JpegDestination*>(cinfo->dest);
  if (JpegWriterAccess::Write(dst->writer, dst->buffer, kJpegOutputBufferSize) != 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    ERREXIT(cinfo, JERR_FILE_WRITE);
  }
  dst->written += kJpegOutputBufferSize;
  dst->pub.next_output_byte = dst->buffer;
  dst->pub.free_in_buffer = kJpegOutputBufferSize;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  auto* dst = reinterpret_cast<JpegDestination*>(cinfo->dest);
  // With 3000 bytes still free, 4096 - 3000 = 1096 bytes remain to be written; with all 4096 free
  // there is no write, just the flush.
  const u32 used = kJpegOutputBufferSize - static_cast<u32>(dst->pub.free_in_buffer);
  if (used && JpegWriterAccess::Write(dst->writer, dst->buffer, used) != 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    ERREXIT(cinfo, JERR_FILE_WRITE);
  }
  dst->written += used;
  if (JpegWriterAccess::Flush(dst->writer) != 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    ERREXIT(cinfo, JERR_FILE_WRITE);
  }
}

}  // namespace

u32 CJpegWriter::Init(JpegWriteFn write, JpegFlushFn flush, void* user, u32 reserved1, u32 reserved2, u32 reserved3) {
  if (!write || !flush) return wagerr::NullPointer;
  write_ = write;
  flush_ = flush;
  user_ = user;
  reserved_[0] = reserved1;
  reserved_[1] = reserved2;
  reserved_[2] = reserved3;
  return wagerr::Ok;
}

u32 CJpegWriter::Run(JpegWriteOperation* op) {
  j_compress_ptr cinfo = &op->cinfo;
  if (!SetUpJpegErrorManager(&op->err)) return CodecFail(LW_HERE, wagerr::JpegLibrary);
  // The error manager must be in place before jpeg_CreateCompress, which can itself report an
  // error.
  cinfo->err = &op->err.pub;
  if (setjmp(op->err.jump)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return wagerr::JpegLibrary;
  }
  jpeg_CreateCompress(cinfo, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
  op->created = true;
  auto* dst = static_cast<JpegDestination*>(
      cinfo->mem->alloc_small(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JpegDestination)));
  dst->writer = this;
  dst->buffer = nullptr;
  dst->written = 0;
  dst->pub.init_destination = InitDestination;
  dst->pub.empty_output_buffer = EmptyOutputBuffer;
  dst->pub.term_destination = TermDestination;
  cinfo->dest = &dst->pub;
  cinfo->image_width = op->width;
  cinfo->image_height = op->height;
  cinfo->input_components = static_cast<int>(op->components);
  cinfo->in_color_space = op->colorSpace == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on in_color_space, and jpeg_set_quality replaces tables that the defaults
  // set up, so this order matters.
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, op->quality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  phase_ = 0;
  PngWriterPixel px{};
  px.width = op->width;
  px.height = op->height;
  px.left = op->rect->left;
  px.top = op->rect->top;
  while (cinfo->next_scanline < cinfo->image_height) {
    // Coordinates count from the rectangle's corner; a callback that wants image coordinates adds
    // left and top.
    px.y = cinfo->next_scanline;
    u8* out = op->row;
    for (u32 x = 0; x < op->width; ++x) {
      px.x = x;
      op->pixel(&px, op->pixelUser);
      for (u32 c = 0; c < op->components; ++c) *out++ = px.samples[c];
    }
    JSAMPROW row = op->row;
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  return wagerr::Ok;
}

u32 CJpegWriter::Encode(const Rect* rect, PngWriterPixelFn pixel, void* user, i32 colorSpace, i32 quality) {
  if (!write_ || !flush_) return CodecFail(LW_HERE, wagerr::NotInitialised);
  if (!pixel || !rect) return CodecFail(LW_HERE, wagerr::NullPointer);
  if (colorSpace != 1 && colorSpace != 2) return CodecFail(LW_HERE, wagerr::Unsupported);
  if (rect->right <= rect->left || rect->bottom <= rect->top) return CodecFail(LW_HERE, wagerr::EmptyRect);
  JpegWriteOperation op{};
  op.rect = rect;
  // Widened because the difference can leave the i32 range: -2000000000 to 2000000000 gives
  // 4000000000, which still fits u32.
  op.width = static_cast<u32>(static_cast<i64>(rect->right) - rect->left);
  op.height = static_cast<u32>(static_cast<i64>(rect->bottom) - rect->top);
  op.components = colorSpace == 1 ? 1 : 3;
  op.colorSpace = colorSpace;
  op.quality = quality;
  op.pixel = pixel;
  op.pixelUser = user;
  op.row = static_cast<u8*>(std::malloc(static_cast<size_t>(op.width) * op.components));
  if (!op.row) return CodecFail(LW_HERE, wagerr::OutOfMemory);
  const u32 e = Run(&op);
  if (op.created) jpeg_destroy(reinterpret_cast<j_common_ptr>(&op.cinfo));
  std::free(op.row);
  return e;
}
