/*
 * Serialises image containers from the inside out. The chunk builders turn pictures, names and
 * mosaic blocks into stored bytes, and BuildWag then wraps these in record and chunk headers and
 * fills in the offset table. Integers go out low byte first, CRC trailers high byte first.
 * MakeWagTestSet keeps the picture parameters beside the set, from which ExpectedWagPixels
 * recomputes the pixels without reading the container.
 */
#include "lwfixture/lib/wag/WagWriter.h"

#include <cstring>

#include "Lib/app/CRC.h"

namespace lwfix {

namespace {

// Exchanges the two nibbles, so 0x1F becomes 0xF1; a second call restores the byte.
u8 Swap(u8 b) { return static_cast<u8>((b << 4) | (b >> 4)); }

// Swapping works within each byte and leaves the byte order alone: 0x12345678 is written as 78 56
// 34 12 plain, or 87 65 43 21 swapped.
void PutU32(std::vector<u8>& out, u32 v, bool swapped) {
  for (int i = 0; i < 4; ++i) {
    const u8 b = static_cast<u8>(v >> (8 * i));
    out.push_back(swapped ? Swap(b) : b);
  }
}

// Appends the CRC trailer of out[from..end) (high byte first); `bump` breaks it.
void PutTrailer(std::vector<u8>& out, size_t from, bool bump = false) {
  // Covers everything from `from` to the current end, so the call must come straight after the
  // bytes it protects.
  u16 crc = Crc16(out.data() + from, static_cast<u32>(out.size() - from), nullptr);
  if (bump) crc = static_cast<u16>(crc + 1);
  out.push_back(static_cast<u8>(crc >> 8));
  out.push_back(static_cast<u8>(crc));
}

void PutSwapped(std::vector<u8>& out, const u8* data, size_t n) {
  for (size_t i = 0; i < n; ++i) out.push_back(Swap(data[i]));
}

}  // namespace

// The first letter lands in the low byte, so PutU32 writes the letters in reading order.
u32 WagTag(const char (&t)[5]) {
  return static_cast<u32>(static_cast<u8>(t[0])) | (static_cast<u32>(static_cast<u8>(t[1])) << 8) |
         (static_cast<u32>(static_cast<u8>(t[2])) << 16) | (static_cast<u32>(static_cast<u8>(t[3])) << 24);
}

// The picture starts at byte 6, after four swapped flag bytes and their CRC, which runs over the
// swapped form. The picture bytes get no CRC here.
std::vector<u8> WagStoredStream(const std::vector<u8>& png, u32 flags, const Point* centre, bool breakFlagsCrc) {
  std::vector<u8> out;
  PutU32(out, flags, true);
  PutTrailer(out, 0, breakFlagsCrc);
  PutSwapped(out, png.data(), png.size());
  if (centre) {
    // The centre record's CRC runs over its plain bytes; all 14 bytes are stored swapped.
    std::vector<u8> plain;
    PutU32(plain, WagTag("CNTR"), false);
    PutU32(plain, static_cast<u32>(centre->x), false);
    PutU32(plain, static_cast<u32>(centre->y), false);
    PutTrailer(plain, 0);
    PutSwapped(out, plain.data(), plain.size());
  }
  return out;
}

WagChunk WagColourChunk(const std::vector<u8>& png, u32 flags, const Point* centre) {
  return WagChunk{WagTag("IMGD"), WagStoredStream(png, flags, centre), {}, false};
}

WagChunk WagAlphaChunk(const std::vector<u8>& png, u32 flags) {
  return WagChunk{WagTag("ALFA"), WagStoredStream(png, flags), {}, false};
}

// Has no flags or trailer of its own; a block from MosaicBlock already carries its CRCs.
WagChunk WagMosaicChunk(const std::vector<u8>& mosaicFile) {
  WagChunk c{WagTag("MOZA"), {}, {}, false};
  PutSwapped(c.stored, mosaicFile.data(), mosaicFile.size());
  return c;
}

std::vector<u8> MosaicBlock(const std::vector<MosaicRecord>& areas, std::optional<u32> countField) {
  const u32 count = countField.value_or(static_cast<u32>(areas.size()));
  std::vector<u8> b = {'M', 'O', 'Z', '0'};
  PutU32(b, count, false);
  // 8 bytes of tag and count, 7 per index entry (kind, offset, CRC) and the index CRC. Two areas
  // give 24, so their records sit at 24 and 40. The offsets follow the written count, so they
  // match the real places only when it equals the number of areas.
  const u32 headerEnd = 8 + 7 * count + 2;
  std::vector<u8> records;
  for (size_t i = 0; i < areas.size(); ++i) {
    std::vector<u8> rec;
    for (i32 v : areas[i].values) PutU32(rec, static_cast<u32>(v), false);
    // Every CRC of the block is stored high byte first, the index's too.
    const u16 crc = Crc16(rec.data(), 16, nullptr);
    b.push_back(areas[i].kind);
    PutU32(b, headerEnd + 16 * static_cast<u32>(i), false);
    b.push_back(static_cast<u8>(crc >> 8));
    b.push_back(static_cast<u8>(crc));
    records.insert(records.end(), rec.begin(), rec.end());
  }
  // Must run before the records are appended, so that it covers just the tag, count and index.
  PutTrailer(b, 0);
  b.insert(b.end(), records.begin(), records.end());
  return b;
}

WagChunk WagNameChunk(const std::string& cp932Name, bool breakCrc) {
  WagChunk c{WagTag("FNNE"), {}, {}, false};
  PutSwapped(c.stored, reinterpret_cast<const u8*>(cp932Name.data()), cp932Name.size());
  // Unlike the centre record, the CRC here runs over the swapped bytes and is itself stored
  // unswapped.
  PutTrailer(c.stored, 0, breakCrc);
  return c;
}

WagChunk WagRawChunk(u32 tag, const std::vector<u8>& stored) { return WagChunk{tag, stored, {}, false}; }

WagImage WagSimpleImage(const std::vector<u8>& colourPng, const std::vector<u8>* alphaPng) {
  WagImage image;
  image.chunks.push_back(WagColourChunk(colourPng));
  if (alphaPng) image.chunks.push_back(WagAlphaChunk(*alphaPng));
  return image;
}

std::vector<u8> BuildWag(const WagSet& set, WagLayout* layout) {
  const u32 count = set.imageCountField.value_or(static_cast<u32>(set.images.size()));
  const size_t tableEntries = set.images.size();
  std::vector<u8> out = {'I', 'A', 'F', '_'};
  out.push_back(static_cast<u8>(set.version));
  out.push_back(static_cast<u8>(set.version >> 8));
  PutU32(out, count, false);
  u8 product[64] = {};
  // At most 63 bytes are copied, which leaves a terminating zero in the 64-byte field.
  std::memcpy(product, set.productTag.data(), set.productTag.size() < 63 ? set.productTag.size() : 63);
  out.insert(out.end(), product, product + 64);
  const size_t tableAt = out.size();
  // Sized by the images really present, so a false imageCountField changes the count but moves
  // nothing. With three images the header is 74 + 12 + 2 = 88 bytes, and the first record starts
  // there.
  out.resize(out.size() + 4 * tableEntries);  // offsets filled in below
  out.resize(out.size() + 2);
  const u32 headerSize = static_cast<u32>(out.size());

  WagLayout local;
  local.headerSize = headerSize;
  std::vector<u32> offsets;
  for (const WagImage& image : set.images) {
    offsets.push_back(static_cast<u32>(out.size()));
    local.recordOffsets.push_back(static_cast<u32>(out.size()));
    const size_t recordAt = out.size();
    PutU32(out, image.recordTag ? image.recordTag : WagTag("DATA"), true);
    PutU32(out, image.chunkCountField.value_or(static_cast<u32>(image.chunks.size())), true);
    PutTrailer(out, recordAt, image.breakCrc);
    std::vector<u32> chunkAt;
    for (const WagChunk& chunk : image.chunks) {
      chunkAt.push_back(static_cast<u32>(out.size()));
      const size_t headerAt = out.size();
      PutU32(out, chunk.tag, true);
      PutU32(out, chunk.lengthField.value_or(static_cast<u32>(chunk.stored.size())), true);
      PutTrailer(out, headerAt, chunk.breakCrc);
      out.insert(out.end(), chunk.stored.begin(), chunk.stored.end());
    }
    local.chunkOffsets.push_back(std::move(chunkAt));
  }
  for (size_t i = 0; i < tableEntries; ++i) {
    // An empty or absent override keeps the real offset. The layout reports real positions either
    // way.
    const u32 v = i < set.offsetOverrides.size() && set.offsetOverrides[i] ? *set.offsetOverrides[i] : offsets[i];
    std::vector<u8> swapped;
    PutU32(swapped, v, true);
    std::memcpy(&out[tableAt + 4 * i], swapped.data(), 4);
  }
  // Comes after the table is filled in, because the CRC covers it; only the two trailer bytes are
  // left out.
  u16 crc = Crc16(out.data(), static_cast<u32>(headerSize - 2), nullptr);
  if (set.breakHeaderCrc) crc = static_cast<u16>(crc + 1);
  out[headerSize - 2] = static_cast<u8>(crc >> 8);
  out[headerSize - 1] = static_cast<u8>(crc);
  if (layout) *layout = std::move(local);
  return out;
}

// Image i grows by i in both directions, so mixed-up images show by their size. With 64 x 48 and
// seed 7, image 1 is 65 x 49 with colour seed 8 and alpha seed 108.
WagTestSet MakeWagTestSet(u32 images, u32 width, u32 height, bool withAlpha, u32 seed) {
  WagTestSet t;
  for (u32 i = 0; i < images; ++i) {
    PngParams colour;
    colour.width = width + i;
    colour.height = height + i;
    colour.colorType = 2;
    colour.seed = seed + i;
    std::optional<PngParams> alpha;
    if (withAlpha && (i & 1)) {
      // Copied from the colour parameters so that both streams have the same size, which
      // ExpectedWagPixels relies on.
      PngParams a = colour;
      a.colorType = 0;
      a.seed = seed + 100 + i;
      alpha = a;
    }
    const std::vector<u8> colourPng = MakeTestPng(colour);
    const std::vector<u8> alphaPng = alpha ? MakeTestPng(*alpha) : std::vector<u8>{};
    t.set.images.push_back(WagSimpleImage(colourPng, alpha ? &alphaPng : nullptr));
    t.colour.push_back(colour);
    t.alpha.push_back(alpha);
  }
  return t;
}

std::vector<u8> ExpectedWagPixels(const WagTestSet& set, u32 image) {
  std::vector<u8> px = ExpectedRgba(set.colour[image]);
  if (set.alpha[image]) {
    const std::vector<u8> a = ExpectedRgba(*set.alpha[image]);
    // The grey picture's first channel becomes the alpha; its own alpha is ignored.
    for (size_t i = 0; i < px.size(); i += 4) px[i + 3] = a[i];
  }
  return px;
}

}  // namespace lwfix
