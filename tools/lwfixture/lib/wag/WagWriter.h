#pragma once
// Writer of GAF004 image containers (".wag") for tests and demo data. Chunks
// are built in their stored form (swapped, with CRC trailers); every field
// the reader checks has a knob, and a knob that sets a field still gets a
// correct CRC unless the CRC itself is broken on purpose.
#include <optional>
#include <string>
#include <vector>

#include "lwfixture/lib/wag/TestPictures.h"
#include "platform/base/Types.h"

namespace lwfix {

// Tag as its un-swapped bytes, e.g. WagTag("IMGD").
u32 WagTag(const char (&t)[5]);

struct WagChunk {
  u32 tag = 0;
  std::vector<u8> stored;              // content exactly as stored
  std::optional<u32> lengthField;      // written in place of stored.size()
  bool breakCrc = false;               // header trailer off by one
};

// Content builders.
std::vector<u8> WagStoredStream(const std::vector<u8>& png, u32 flags = 0, const Point* centre = nullptr,
                                bool breakFlagsCrc = false);
WagChunk WagColourChunk(const std::vector<u8>& png, u32 flags = 0, const Point* centre = nullptr);
WagChunk WagAlphaChunk(const std::vector<u8>& png, u32 flags = 0);
WagChunk WagMosaicChunk(const std::vector<u8>& mosaicFile);

// A "MOZ0" block of mosaic areas (kind 0 ellipse: centre x, centre y,
// vertical and horizontal radius; kind 1 rectangle: x, y, width, height),
// the content of a mosaic chunk. countField is written in place of the
// number of areas (the index still lists the areas given).
struct MosaicRecord {
  u8 kind = 0;
  i32 values[4] = {};
};
std::vector<u8> MosaicBlock(const std::vector<MosaicRecord>& areas, std::optional<u32> countField = {});
WagChunk WagNameChunk(const std::string& cp932Name, bool breakCrc = false);
WagChunk WagRawChunk(u32 tag, const std::vector<u8>& stored);

struct WagImage {
  std::vector<WagChunk> chunks;
  u32 recordTag = 0;                   // 0 = "DATA"
  std::optional<u32> chunkCountField;  // written in place of chunks.size()
  bool breakCrc = false;
};
// An image of a colour PNG and, when given, an alpha PNG.
WagImage WagSimpleImage(const std::vector<u8>& colourPng, const std::vector<u8>* alphaPng = nullptr);

struct WagSet {
  std::string productTag = "lanternwake";
  u16 version = 0x0101;
  std::vector<WagImage> images;
  std::optional<u32> imageCountField;
  std::vector<std::optional<u32>> offsetOverrides;  // per image
  bool breakHeaderCrc = false;
};

// Where things landed, for tests that corrupt a built file by hand.
struct WagLayout {
  u32 headerSize = 0;                            // through the header trailer
  std::vector<u32> recordOffsets;                // from the container start
  std::vector<std::vector<u32>> chunkOffsets;    // chunk header positions per image
};

std::vector<u8> BuildWag(const WagSet& set, WagLayout* layout = nullptr);

// A ready image set of test pictures: image i is w x h (+i) RGB, with a grey
// alpha stream for odd i when withAlpha. ExpectedWagPixels gives R, G, B, A per
// pixel of image i as a two-pass decode delivers them.
struct WagTestSet {
  WagSet set;
  std::vector<PngParams> colour;
  std::vector<std::optional<PngParams>> alpha;
};
WagTestSet MakeWagTestSet(u32 images, u32 width, u32 height, bool withAlpha, u32 seed = 7);
std::vector<u8> ExpectedWagPixels(const WagTestSet& set, u32 image);

}  // namespace lwfix
