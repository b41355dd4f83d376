/*
 * Makes procedural PNG and JPEG pictures and tells a test what a decoder should give for them.
 * Samples are pure functions of the parameters and the position, so the PNG encoder and the
 * expected RGBA pixels are computed separately and still agree without sharing a buffer. Both
 * formats are encoded into memory through libpng and libjpeg, whose errors return by longjmp. The
 * last part locates the scans of a JPEG and derives damaged copies from it.
 */
#include "lwfixture/lib/wag/TestPictures.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>


namespace lwfix {

namespace {

// Each step, a shift folded in by XOR or a multiplication by an odd number, can be undone, so
// different inputs never give the same result.
u32 Mix(u32 a) {
  a ^= a >> 16;
  a *= 0x7FEB352Du;
  a ^= a >> 15;
  a *= 0x846CA68Bu;
  a ^= a >> 16;
  return a;
}

// Nesting the coordinates rather than adding them keeps (x, y) and (y, x) from giving the same
// value by design.
u32 Hash(u32 seed, u32 x, u32 y, u32 c) { return Mix(seed * 0x9E3779B9u ^ Mix(x * 0x85EBCA6Bu ^ Mix(y * 0xC2B2AE35u ^ c))); }

u32 Smooth(u32 seed, u32 x, u32 y, u32 c, u32 bits) {
  // A diagonal gradient per channel with a little noise, scaled to the depth.
  const u32 base = (x * (3 + c) + y * (5 + 2 * c) + seed * 17) & 0xFF;
  // The noise adds 0 to 3 and the sum wraps at 256. With seed 1, x = 10, y = 4 and c = 0 the base
  // is 30 + 20 + 17 = 67, so v lies in 67..70.
  const u32 v = (base + (Hash(seed, x, y, c) & 3)) & 0xFF;
  // Low depths keep the top bits, so 67 becomes 4 at 4 bits. At 16 bits v is the high byte and
  // another hash fills the low one.
  return bits >= 8 ? (bits == 16 ? (v << 8) | (Hash(seed, x, y, c + 7) & 0xFF) : v) : v >> (8 - bits);
}

struct PngSink {
  std::vector<u8>* out;
};

// libpng hands over the stream in pieces, and appending them in call order yields the file.
void WriteToVector(png_structp png, png_bytep data, size_t n) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  sink->out->insert(sink->out->end(), data, data + n);
}
// Needed although it does nothing: given a null flush function, libpng falls back to its own,
// which treats the io pointer as a FILE.
void FlushNothing(png_structp) {}

// Packs one row of raw samples at the given depth.
void PackRow(const std::vector<u32>& samples, int depth, std::vector<u8>& row) {
  // The size rounds up to whole bytes: three 4-bit samples take 2. The zero fill matters because
  // the low depths are ORed in below.
  row.assign((samples.size() * static_cast<size_t>(depth) + 7) / 8, 0);
  if (depth == 8) {
    for (size_t i = 0; i < samples.size(); ++i) row[i] = static_cast<u8>(samples[i]);
  } else if (depth == 16) {
    for (size_t i = 0; i < samples.size(); ++i) {
      // PNG stores 16-bit samples with the high byte first.
      row[2 * i] = static_cast<u8>(samples[i] >> 8);
      row[2 * i + 1] = static_cast<u8>(samples[i]);
    }
  } else {
    for (size_t i = 0; i < samples.size(); ++i) {
      const size_t bit = i * static_cast<size_t>(depth);
      // The leftmost sample goes into the highest bits. At depth 2, sample 1 starts at bit 2 and
      // is shifted by 8 - 2 - 2 = 4. A sample must fit its depth, or it would spill into its
      // neighbour.
      row[bit / 8] |= static_cast<u8>(samples[i] << (8 - depth - bit % 8));
    }
  }
}

bool EncodeRows(u32 width, u32 height, int colorType, int depth, bool interlaced, const std::vector<std::vector<u8>>& rows,
                const png_color* palette, int paletteCount, std::vector<u8>* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  PngSink sink{out};
  // An error in any libpng call below comes back here with a non-zero value; the structs are then
  // released and the caller gets false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &sink, WriteToVector, FlushNothing);
  png_set_IHDR(png, info, width, height, depth, colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (palette) png_set_PLTE(png, info, palette, paletteCount);
  // Tests of the reader need indices past the palette's entries too.
  png_set_check_for_invalid_index(png, 0);
  png_write_info(png, info);
  std::vector<png_bytep> pointers(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) pointers[i] = const_cast<png_bytep>(rows[i].data());
  // Takes the full rows once even for an interlaced picture, since libpng makes the Adam7 passes
  // from them itself.
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// A count of 0 means as many entries as the depth can index, so 16 at 4 bits. The result never
// exceeds 256, the most a PNG palette holds.
u32 PaletteEntries(const PngParams& shape) {
  if (shape.paletteEntries) return shape.paletteEntries > 256 ? 256 : shape.paletteEntries;
  const u32 n = 1u << shape.bitDepth;
  return n > 256 ? 256 : n;
}

}  // namespace

// Takes PNG's colour type numbers. A palette pixel is one sample, its index; an unknown type gives
// 0.
u32 PngSamplesPerPixel(int colorType) {
  switch (colorType) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
  }
}

// The one source of sample values: MakeTestPng encodes them and ExpectedRgba converts them, so a
// change here reaches both sides.
u32 TestSample(const PngParams& shape, u32 x, u32 y, u32 c) {
  if (shape.colorType == 3) {
    // With 4 bits and 10 palette entries, indices run over 0..9, or over 0..15 when indices past
    // the palette are wanted.
    const u32 range = shape.indicesBeyondPalette ? (1u << shape.bitDepth) : PaletteEntries(shape);
    return Hash(shape.seed, x, y, 99) % range;
  }
  if (shape.smooth) return Smooth(shape.seed, x, y, c, static_cast<u32>(shape.bitDepth));
  const u32 max = shape.bitDepth == 16 ? 0xFFFFu : (1u << shape.bitDepth) - 1;
  return Hash(shape.seed, x, y, c) & max;
}

// The shifted seed separates the colours from the hashes that choose the pixel indices.
void TestPaletteEntry(const PngParams& shape, u32 i, u8 rgb[3]) {
  for (u32 c = 0; c < 3; ++c) rgb[c] = static_cast<u8>(Hash(shape.seed + 1000, i, 0, c));
}

std::vector<u8> MakeTestPng(const PngParams& shape) {
  const u32 spp = PngSamplesPerPixel(shape.colorType);
  std::vector<std::vector<u8>> rows(shape.height);
  std::vector<u32> samples(static_cast<size_t>(shape.width) * spp);
  for (u32 y = 0; y < shape.height; ++y) {
    for (u32 x = 0; x < shape.width; ++x)
      for (u32 c = 0; c < spp; ++c) samples[static_cast<size_t>(x) * spp + c] = TestSample(shape, x, y, c);
    // The sample buffer is reused for the next row, so each row is packed before the loop moves
    // on.
    PackRow(samples, shape.bitDepth, rows[y]);
  }
  std::vector<png_color> palette;
  if (shape.colorType == 3) {
    palette.resize(PaletteEntries(shape));
    for (u32 i = 0; i < palette.size(); ++i) {
      u8 rgb[3];
      TestPaletteEntry(shape, i, rgb);
      palette[i] = png_color{rgb[0], rgb[1], rgb[2]};
    }
  }
  std::vector<u8> out;
  EncodeRows(shape.width, shape.height, shape.colorType, shape.bitDepth, shape.interlaced, rows,
             palette.empty() ? nullptr : palette.data(), static_cast<int>(palette.size()), &out);
  return out;
}

// Works out what a reader should return as 8-bit RGBA, without decoding anything: grey is repeated
// over the three colours, and types without alpha get 255.
std::vector<u8> ExpectedRgba(const PngParams& shape) {
  std::vector<u8> out(static_cast<size_t>(shape.width) * shape.height * 4);
  auto to8 = [&](u32 v) -> u8 {
    // 16-bit samples keep only their high byte. Lower depths are stretched to the full range: at 4
    // bits 7 becomes 7 * 255 / 15 = 119, and the maximum always becomes 255.
    if (shape.bitDepth == 16) return static_cast<u8>(v >> 8);
    if (shape.bitDepth == 8) return static_cast<u8>(v);
    return static_cast<u8>(v * 255 / ((1u << shape.bitDepth) - 1));
  };
  for (u32 y = 0; y < shape.height; ++y)
    for (u32 x = 0; x < shape.width; ++x) {
      u8* p = &out[(static_cast<size_t>(y) * shape.width + x) * 4];
      switch (shape.colorType) {
        case 0: p[0] = p[1] = p[2] = to8(TestSample(shape, x, y, 0)), p[3] = 255; break;
        case 4: p[0] = p[1] = p[2] = to8(TestSample(shape, x, y, 0)), p[3] = to8(TestSample(shape, x, y, 1)); break;
        case 2:
          for (u32 c = 0; c < 3; ++c) p[c] = to8(TestSample(shape, x, y, c));
          p[3] = 255;
          break;
        case 6:
          for (u32 c = 0; c < 4; ++c) p[c] = to8(TestSample(shape, x, y, c));
          break;
        case 3: {
          const u32 index = TestSample(shape, x, y, 0);
          u8 rgb[3] = {0, 0, 0};
          // An index past the palette is expected to read as opaque black.
          if (index < PaletteEntries(shape)) TestPaletteEntry(shape, index, rgb);
          p[0] = rgb[0], p[1] = rgb[1], p[2] = rgb[2], p[3] = 255;
          break;
        }
      }
    }
  return out;
}

// Encodes the caller's own 8-bit samples, which must be packed row after row without padding. No
// palette is passed on, so it suits the colour types other than 3.
std::vector<u8> EncodePng8(u32 width, u32 height, int colorType, const u8* samples, bool interlaced) {
  const u32 spp = PngSamplesPerPixel(colorType);
  std::vector<std::vector<u8>> rows(height);
  for (u32 y = 0; y < height; ++y) {
    const u8* s = samples + static_cast<size_t>(y) * width * spp;
    rows[y].assign(s, s + static_cast<size_t>(width) * spp);
  }
  std::vector<u8> out;
  EncodeRows(width, height, colorType, 8, interlaced, rows, nullptr, 0, &out);
  return out;
}

// ---- JPEG ----

namespace {

// mgr has to stay the first member, because the exit handler casts libjpeg's pointer to it back to
// the whole struct.
struct JpegFixtureError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

// libjpeg's own handler ends the process, and a replacement must not return, so this one jumps
// back into CompressJpeg.
void JpegFixtureExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegFixtureError*>(cinfo->err)->jump, 1); }
void JpegFixtureQuiet(j_common_ptr) {}

// libjpeg allocates the output when *buffer is null and *size is 0, as both callers pass them. The
// buffer then belongs to the caller, who releases it with std::free.
bool CompressJpeg(const JpegParams& shape, const u8* samples, unsigned char** buffer, unsigned long* size) {
  jpeg_compress_struct cinfo;
  JpegFixtureError err;
  // The error manager is installed before the compressor is created, since creating it can already
  // report an error.
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFixtureExit;
  err.mgr.output_message = JpegFixtureQuiet;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, buffer, size);
  cinfo.image_width = shape.width;
  cinfo.image_height = shape.height;
  cinfo.input_components = shape.components;
  // Must be set before jpeg_set_defaults, which chooses the file's colour space from it. Quality
  // and progression come after that call, as it would reset them.
  cinfo.in_color_space = shape.components == 1 ? JCS_GRAYSCALE : shape.components == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, shape.quality, TRUE);
  if (shape.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  const size_t stride = static_cast<size_t>(shape.width) * shape.components;
  // jpeg_write_scanlines advances next_scanline, which both ends the loop and picks the next
  // source row.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

std::vector<u8> JpegSourceSamples(const JpegParams& shape) {
  std::vector<u8> s(static_cast<size_t>(shape.width) * shape.height * shape.components);
  size_t i = 0;
  for (u32 y = 0; y < shape.height; ++y)
    for (u32 x = 0; x < shape.width; ++x)
      for (int c = 0; c < shape.components; ++c) {
        // A folded ramp: smooth everywhere, so the decode stays close to it.
        const u32 t = (x * (2 + c) + y * (3 + c) + shape.seed * 31 + 40 * c) % 510;
        // Values past 255 run back down, so 255 is followed by 254 and 300 gives 210; at 510 the
        // ramp starts again from 0. No two neighbouring values of t cause a jump.
        s[i++] = static_cast<u8>(t < 256 ? t : 510 - t);
      }
  return s;
}

// Returns an empty vector when compression fails. JpegSourceSamples with the same parameters gives
// the picture to compare a decode with, allowing for JPEG's loss.
std::vector<u8> MakeTestJpeg(const JpegParams& shape) {
  const std::vector<u8> samples = JpegSourceSamples(shape);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  std::vector<u8> out;
  if (CompressJpeg(shape, samples.data(), &buffer, &size)) out.assign(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// The seed plays no part here because the samples come from the caller, packed as width * height *
// components bytes.
std::vector<u8> EncodeJpeg8(u32 width, u32 height, int components, const u8* samples, int quality) {
  JpegParams shape;
  shape.width = width;
  shape.height = height;
  shape.components = components;
  shape.quality = quality;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  std::vector<u8> out;
  if (CompressJpeg(shape, samples, &buffer, &size)) out.assign(buffer, buffer + size);
  std::free(buffer);
  return out;
}

namespace {

// The scans of a stream (marker 0xFFDA), in order: where each marker starts
// and where its header ends. The first is found walking the marker segments;
// the later ones by their marker, which the entropy-coded data never holds
// (a 0xFF byte there is followed by 0x00).
struct ScanPlace {
  size_t marker, data;
};
std::vector<ScanPlace> ScanPlaces(const std::vector<u8>& s) {
  std::vector<ScanPlace> scans;
  // Skips the two bytes of the start marker, which has no length field.
  size_t at = 2;
  while (at + 4 <= s.size() && s[at] == 0xFF && s[at + 1] != 0xDA) at += 2 + (s[at + 2] << 8 | s[at + 3]);
  for (; at + 4 <= s.size(); ++at) {
    if (s[at] != 0xFF || s[at + 1] != 0xDA) continue;
    // The length field counts its own two bytes but not the marker: a scan marker at 600 with
    // length 12 has its data at 614.
    const size_t data = at + 2 + (s[at + 2] << 8 | s[at + 3]);
    if (data > s.size()) break;
    scans.push_back({at, data});
    // The loop's increment then lands on the first byte of the scan's data.
    at = data - 1;
  }
  return scans;
}

}  // namespace

// Lists damaged copies of a whole JPEG, each with a name and whether its header can still be read.
// The between-scans case appears only for a stream with several scans, such as a progressive one.
std::vector<BrokenJpeg> BrokenJpegs(const std::vector<u8>& whole) {
  std::vector<BrokenJpeg> out;
  const std::vector<ScanPlace> scans = ScanPlaces(whole);
  // A stream too short for the fixed cuts below, or one without a scan to cut at, gives an empty
  // list.
  if (whole.size() < 128 || scans.empty()) return out;
  auto cut = [&](std::string name, size_t length, bool headerReads) {
    out.push_back({std::move(name), std::vector<u8>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)),
                   headerReads});
  };
  out.push_back({"empty", {}, false});
  cut("cut inside its header", 20, false);
  cut("cut right after its first scan's header", scans[0].data, true);
  // Half the file may still lie inside the header when the picture is small, so the flag is worked
  // out from where the first scan's data begins.
  cut("cut in half", whole.size() / 2, whole.size() / 2 >= scans[0].data);
  // The scan before the cut is whole: a decoder that finishes from it alone
  // shows a picture of less detail without a word.
  if (scans.size() > 1) cut("cut between its scans", scans[1].marker, true);
  // The end marker is the last two bytes, so the picture data itself stays complete.
  cut("cut before its end marker", whole.size() - 2, true);
  std::vector<u8> zeroed = whole;
  // This wipes the start marker too, so the data no longer begins like a JPEG although its length
  // is unchanged.
  std::fill_n(zeroed.begin(), 64, u8{0});
  out.push_back({"its first 64 bytes zeroed", std::move(zeroed), false});
  return out;
}

}  // namespace lwfix

