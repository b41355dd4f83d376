#pragma once
// Reader of GAF004 image containers (".wag"): a numbered set of images, each
// a colour PNG stream with an optional alpha PNG stream, mosaic areas, source
// names and a centre point. The reader works on an open file and decodes an
// image straight into caller buffers through its embedded PNG reader.
//
// Layout (all integers little-endian; "swapped" fields are stored with the
// two halves of every byte exchanged; every CRC trailer holds the CRC-16 of
// the stored bytes before it, high byte first):
//   header at S: "IAF_", u16 version 0x0101, u32 count N, 64-byte product
//     block, N swapped u32 image offsets from S, CRC trailer
//   image record: swapped "DATA", swapped u32 chunk count, CRC; then chunks
//   chunk: swapped tag, swapped u32 length L, CRC; then L bytes of content
//   "IMGD"/"ALFA": swapped u32 stream flags + CRC, then a swapped PNG file
//   "MOZA": swapped mosaic set; "FNNE": swapped name + CRC
#include "Lib/user/wag/PngLoader.h"
#include "Lib/user/wag/WagCodec.h"
#include "platform/posix/File.h"

constexpr u16 kGaf004Version = 0x0101;
constexpr u32 kGaf004HeaderFixedSize = 74;  // magic, version, count, product block
constexpr u32 kGaf004ProductBlockSize = 64;
constexpr u32 kGaf004RecordHeaderSize = 10;
constexpr u32 kGaf004ChunkHeaderSize = 10;
constexpr u32 kGaf004StreamHeaderSize = 6;
constexpr u32 kGaf004MaxLength = 0x80000000u;
constexpr u32 kGaf004MaxSourceNames = 3;
constexpr u32 kGaf004CentreRecordSize = 14;
// The length of a container that runs to the end of its file.
constexpr u64 kGaf004ToFileEnd = ~0ull;
// Stream flags: the low 16 bits must be 0; bits 16..19 mark an encoding this
// reader cannot decode; bit 1 is set in the image record for PNGs with alpha.
constexpr u32 kGaf004FlagsReservedMask = 0x0000FFFFu;
constexpr u32 kGaf004FlagsEncodingMask = 0x000F0000u;
constexpr u32 kGaf004FlagHasAlpha = 0x2u;

// Tags as the un-swapped bytes read, packed little-endian.
constexpr u32 Gaf004Tag(const char (&t)[5]) {
  return static_cast<u32>(static_cast<u8>(t[0])) | (static_cast<u32>(static_cast<u8>(t[1])) << 8) |
         (static_cast<u32>(static_cast<u8>(t[2])) << 16) | (static_cast<u32>(static_cast<u8>(t[3])) << 24);
}
constexpr u32 kGaf004TagData = Gaf004Tag("DATA");
constexpr u32 kGaf004TagColour = Gaf004Tag("IMGD");
constexpr u32 kGaf004TagAlpha = Gaf004Tag("ALFA");
constexpr u32 kGaf004TagMosaic = Gaf004Tag("MOZA");
constexpr u32 kGaf004TagName = Gaf004Tag("FNNE");
constexpr u32 kGaf004TagCentre = Gaf004Tag("CNTR");

struct Gaf004Info {
  u32 size = sizeof(Gaf004Info);
  u16 version = 0;
  u16 zero = 0;
  u32 imageCount = 0;
  u8 product[kGaf004ProductBlockSize] = {};
  u32 reserved = 0;
};
static_assert(sizeof(Gaf004Info) == 80);

struct Gaf004StreamInfo {
  u32 length;  // content length - 6: the PNG stream's bytes
  u32 width;
  u32 height;
  u32 flags;   // as stored, with kGaf004FlagHasAlpha for a PNG with alpha
  u32 colorType;
};

struct Gaf004Place {
  u32 position;  // absolute file position of the content
  u32 length;
};

struct Gaf004Directory {
  Gaf004Place colour;
  Gaf004Place alpha;
  Gaf004Place mosaic;
  Gaf004Place names[kGaf004MaxSourceNames];
  u32 nameCount;
  i32 colourOrdinal;
  i32 alphaOrdinal;
  i32 mosaicOrdinal;
  u32 colourFlags;
  u32 alphaFlags;
};

struct Gaf004ImageRecord {
  u32 size = sizeof(Gaf004ImageRecord);
  u32 index = 0;
  Gaf004StreamInfo colour{};
  Gaf004StreamInfo alpha{};
  Gaf004Directory directory{};
};
static_assert(sizeof(Gaf004ImageRecord) == 120);

// Kinds of Gaf004Target.
namespace gafkind {
constexpr u32 Rgba32Bytes = 0;    // 4 bytes, R G B A at byte positions
constexpr u32 Rgb32Bytes = 1;     // 4 bytes, R G B at byte positions, fourth untouched
constexpr u32 Rgb24Bytes = 2;     // 3 bytes, R G B at byte positions
constexpr u32 Masked16Alpha = 3;  // u16 through R G B A masks
constexpr u32 Masked16 = 4;       // u16 through R G B masks
constexpr u32 Luma8 = 5;          // 1 byte of grey
constexpr u32 Alpha8 = 6;         // 1 byte of alpha
constexpr u32 Direct = 7;         // bytes-per-pixel bytes through the masks
}  // namespace gafkind
constexpr u32 kGaf004TargetColourOnly = 0x1;

struct Gaf004Target {
  u32 size = sizeof(Gaf004Target);
  u32 kind = gafkind::Direct;
  u32 flags = 0;
  i32 pitch = 0;
  u32 mask[4] = {};  // R G B A: masks (kinds 3, 4, 7) or byte positions (kinds 0..2)
  u32 bytesPerPixel = 4;
  u8* bits = nullptr;
  u8* writePos = nullptr;
  u8 leftShift[4] = {};
  u8 rightShift[4] = {};
};

// (19595 R + 38469 G + 7472 B) >> 16
u8 LumaFromRgb(u8 r, u8 g, u8 b);

// The nibble swap over a buffer; `offset` (from the container start) and
// `reserved` are not used by this format.
void Gaf004Unscramble(u8* data, u32 length, u32 offset, u32 reserved);
u32 Gaf004SwapBuffer(u8* data, u32 length);
u32 Gaf004SwapBuffer2(u8* data, u32 length);
u32 Gaf004SwapBuffer3(u8* data, u32 length);

class IGaf004Loader {
 public:
  virtual ~IGaf004Loader() = default;
  virtual u32 SetKey(const u8* key, u32 keyLength) = 0;
  virtual u32 ApplyKey() = 0;
  virtual u32 OpenFromHandle(plat::FileHandle file, const u8* key, u32 keyLength) = 0;
  virtual u32 OpenFile(const char16_t* name, const u8* key, u32 keyLength) = 0;
  virtual u32 GetImageCount() const = 0;
  virtual u32 GetInfo(Gaf004Info* info) const = 0;
  virtual u32 ReadImage(u32 index, Gaf004ImageRecord* record) = 0;
  virtual u32 ReservedOperation(u32 a, u32 b, u32 c) = 0;
  virtual u32 DecodeImagePixels(u32 index, Gaf004Target* targets, u32 count, CodecRowFn row, void* user) = 0;
  virtual u32 DecodeImage(u32 index, Gaf004Target* targets, u32 count, CodecCancelFn cancel, void* user) = 0;
  virtual u32 Close() = 0;
  virtual u32 ReadMosaicData(u32 index, void* buffer, u32 length) = 0;
  virtual u32 ReadColourStream(u32 index, void* buffer, u32 length) = 0;
  virtual u32 ReadAlphaStream(u32 index, void* buffer, u32 length) = 0;
  virtual u32 ReadSourceName(u32 index, u32 entry, void* buffer, u32 length) = 0;
};

class CGaf004Loader : public IGaf004Loader {
 public:
  CGaf004Loader();
  CGaf004Loader(const CGaf004Loader&) = delete;
  CGaf004Loader& operator=(const CGaf004Loader&) = delete;
  ~CGaf004Loader() override;

  u32 SetKey(const u8* key, u32 keyLength) override;
  u32 ApplyKey() override;
  u32 OpenFromHandle(plat::FileHandle file, const u8* key, u32 keyLength) override;
  u32 OpenFile(const char16_t* name, const u8* key, u32 keyLength) override;
  u32 GetImageCount() const override;
  u32 GetInfo(Gaf004Info* info) const override;
  u32 ReadImage(u32 index, Gaf004ImageRecord* record) override;
  u32 ReservedOperation(u32 a, u32 b, u32 c) override;
  u32 DecodeImagePixels(u32 index, Gaf004Target* targets, u32 count, CodecRowFn row, void* user) override;
  u32 DecodeImage(u32 index, Gaf004Target* targets, u32 count, CodecCancelFn cancel, void* user) override;
  u32 Close() override;
  u32 ReadMosaicData(u32 index, void* buffer, u32 length) override;
  u32 ReadColourStream(u32 index, void* buffer, u32 length) override;
  u32 ReadAlphaStream(u32 index, void* buffer, u32 length) override;
  u32 ReadSourceName(u32 index, u32 entry, void* buffer, u32 length) override;

  // OpenFromHandle for a container of `length` bytes at the handle's
  // position (an entry inside an archive): nothing past them is read as the
  // container's, and a table or chunk that points past them is broken.
  u32 OpenWindow(plat::FileHandle file, u64 length);

  // Positioning and swapped reads (the centre record is read with these).
  u32 SeekAbsolute(u64 position);
  u32 ReadSwapped(void* buffer, u32 length, u16* crcStored, u16* crcPlain);
  // Walks chunk headers from the current position to the next chunk with the
  // wanted tag, spending one unit of *budget per chunk skipped; leaves the
  // file on that header and stores its position.
  u32 FindNextChunk(u32 tag, u32* budget, u64* position);

  // The container start and the end of the data the reader may touch.
  u64 ContainerStart() const { return start_; }
  u64 ContainerEnd() const { return end_; }

 private:
  friend struct Gaf004Access;
  u32 ReadHeader(u64 length);
  u32 ReadExact(void* buffer, u32 length, u16* crc);
  u32 Position(u64* position);
  u32 FindImage(u32 index);
  u32 ReadDirectory(u32 index, Gaf004Directory* dir);
  u32 ReadChunkHeader(u32* tag, u32* length);
  u32 ReadStreamFlags(u32* flags);
  u32 ReadStreamInfo(const Gaf004Place& place, Gaf004StreamInfo* info);
  u32 StartStream(const Gaf004Place& place, u32 flags);
  u32 CopyContent(u32 index, int which, void* buffer, u32 length);
  u32 ReadStream(void* buffer, u32 length);
  u32 RewindStream();

  plat::FileHandle file_ = plat::kInvalidFile;
  bool ownsFile_ = false;
  u64 start_ = 0;
  u64 end_ = 0;
  Gaf004Info info_{};
  u32 index_ = 0;
  Gaf004Target* pixelTargets_ = nullptr;
  u32 pixelCount_ = 0;
  CodecRowFn pixelRow_ = nullptr;
  void* pixelUser_ = nullptr;
  u64 streamStart_ = 0;
  u64 streamEnd_ = 0;
  u64 streamPos_ = 0;
  CPngLoader png_;
};
