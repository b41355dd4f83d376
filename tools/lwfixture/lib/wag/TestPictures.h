#pragma once
// Procedural test pictures for the image codecs: PNG and JPEG streams of
// every colour type and bit depth, generated from a seed, together with the
// 8-bit samples a reader must deliver for them.
#include <string>
#include <vector>

#include "platform/base/Types.h"

namespace lwfix {

// PNG colour types: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA.
struct PngParams {
  u32 width = 16;
  u32 height = 8;
  int colorType = 6;
  int bitDepth = 8;        // 1, 2, 4, 8, 16 as PNG allows for the colour type
  bool interlaced = false;
  u32 seed = 1;
  bool smooth = false;     // gradients with a little texture (compresses like a picture) instead of noise
  u32 paletteEntries = 0;  // palette images: PLTE entries (0 = 2^bitDepth, at most 256)
  bool indicesBeyondPalette = false;  // palette images: some indices point past the entries
};

// Samples per pixel of a colour type (palette: 1 index).
u32 PngSamplesPerPixel(int colorType);
// The raw sample c of pixel (x, y) at the picture's bit depth.
u32 TestSample(const PngParams& shape, u32 x, u32 y, u32 c);
// Palette entry i (RGB) of a palette picture.
void TestPaletteEntry(const PngParams& shape, u32 i, u8 rgb[3]);

std::vector<u8> MakeTestPng(const PngParams& shape);
// What a reader delivers per pixel after reducing 16-bit samples to their high
// byte and widening 1/2/4-bit grey to 8 bits: R, G, B, A (A = 255 without alpha;
// palette indices past the entries read as black).
std::vector<u8> ExpectedRgba(const PngParams& shape);

// 8-bit PNG of the given colour type (0, 2, 4, 6) from packed samples.
std::vector<u8> EncodePng8(u32 width, u32 height, int colorType, const u8* samples, bool interlaced = false);

// JPEG streams through libjpeg: components 1 (grey), 3 (RGB) or 4 (CMYK).
struct JpegParams {
  u32 width = 16;
  u32 height = 8;
  int components = 3;
  int quality = 95;
  bool progressive = false;
  u32 seed = 1;
};
std::vector<u8> MakeTestJpeg(const JpegParams& shape);
// The samples the stream was made from (components per pixel), smooth so that
// a decode stays close to them.
std::vector<u8> JpegSourceSamples(const JpegParams& shape);
// A JPEG of given samples (components per pixel, rows top down); empty on failure.
std::vector<u8> EncodeJpeg8(u32 width, u32 height, int components, const u8* samples, int quality = 85);

// A JPEG stream broken the ways a disk or a packager breaks one: empty, cut
// at a place that tells (inside its header, right after a scan's header, in
// half, between the scans of a progressive stream, before its end marker)
// or its first 64 bytes zeroed. `headerReads`: the part before the first
// scan's data is whole, so the header reads and only the decode can fail.
struct BrokenJpeg {
  std::string name;
  std::vector<u8> bytes;
  bool headerReads = false;
};
std::vector<BrokenJpeg> BrokenJpegs(const std::vector<u8>& whole);

}  // namespace lwfix
