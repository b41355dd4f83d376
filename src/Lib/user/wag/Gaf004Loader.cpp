/*
 * Opens a GAF004 container, finds the chunks of one numbered image, and decodes its PNG streams
 * into caller buffers or copies their unswapped bytes. An open sets the window from start_ to end_
 * and checks the header and offset table; each later call by image index walks that record again
 * through ReadDirectory, as no directory is kept. Decoding gives the PNG reader callbacks that
 * stay within one chunk. The file pointer, stream positions and pixel targets are shared state, so
 * a loader serves one call at a time. A failed open leaves it closed.
 */
#include "Lib/user/wag/Gaf004Loader.h"

#include <cstring>
#include <new>
#include <vector>

#include "Lib/app/CRC.h"
#include "Lib/app/Trace.h"
#include "platform/base/LastError.h"

namespace {

// Swaps each byte back before joining the four in little-endian order: stored A0 00 00 00 becomes
// 0A 00 00 00, which is 10.
inline u32 UnswapU32(const u8* p) {
  return static_cast<u32>(SwapNibbles(p[0])) | (static_cast<u32>(SwapNibbles(p[1])) << 8) |
         (static_cast<u32>(SwapNibbles(p[2])) << 16) | (static_cast<u32>(SwapNibbles(p[3])) << 24);
}

// For the image count, which the header stores unswapped although the offsets after it are
// swapped.
inline u32 LoadU32(const u8* p) {
  return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
         (static_cast<u32>(p[3]) << 24);
}

// Selects which place of the directory CopyContent copies, and whether a stream header comes
// before the data.
enum ContentKind { kMosaic, kColourStream, kAlphaStream };

// A container that ends before what its own bytes promise (a table, record,
// chunk or stream running past its end, a read that comes up short there)
// is broken, as any length that cannot be; only a read the system refused
// is a failed read.
u32 CutShort(const SourcePos* where) { return CodecFail(where, wagerr::BadHeader); }

}  // namespace

// Static functions with the plain signatures the PNG reader calls back; `user` carries the loader.
// The struct stands outside the unnamed namespace because the class names it as a friend, which
// gives it the private stream functions and pixel targets. Error codes pass through as int.
struct Gaf004Access {
  static int ReadStream(void* buffer, u32 length, int, void* user) {
    return static_cast<int>(static_cast<CGaf004Loader*>(user)->ReadStream(buffer, length));
  }
  static int RewindStream(void* user) { return static_cast<int>(static_cast<CGaf004Loader*>(user)->RewindStream()); }
  static int Pixel(const PngPixel* px, void* user);
};

// The weights add up to 65536, so equal channels keep their value: 255, 255, 255 gives 255. Pure
// red 255 gives 4996725 >> 16 = 76, rounded down.
u8 LumaFromRgb(u8 r, u8 g, u8 b) { return static_cast<u8>((19595u * r + 38469u * g + 7472u * b) >> 16); }

// The swap is its own inverse and treats each byte alone, so a buffer may be processed in pieces
// of any length, and a second pass over the same bytes scrambles them again.
void Gaf004Unscramble(u8* data, u32 length, u32, u32) {
  for (u32 i = 0; i < length; ++i) data[i] = SwapNibbles(data[i]);
}
u32 Gaf004SwapBuffer(u8* data, u32 length) {
  Gaf004Unscramble(data, length, 0, 0);
  return length;
}
u32 Gaf004SwapBuffer2(u8* data, u32 length) { return Gaf004SwapBuffer(data, length); }
u32 Gaf004SwapBuffer3(u8* data, u32 length) { return Gaf004SwapBuffer(data, length); }

CGaf004Loader::CGaf004Loader() = default;
CGaf004Loader::~CGaf004Loader() { Close(); }

// Only the arguments are checked; a null or empty key is an error here, while the open functions
// ignore theirs.
u32 CGaf004Loader::SetKey(const u8* key, u32 keyLength) {
  if (!key || keyLength == 0) return CodecFail(LW_HERE, wagerr::NullPointer);
  ApplyKey();
  return wagerr::Ok;
}

// This format scrambles with the nibble swap only; keys are accepted and unused.
u32 CGaf004Loader::ApplyKey() { return wagerr::Ok; }

u32 CGaf004Loader::ReservedOperation(u32, u32, u32) { return wagerr::Ok; }

u32 CGaf004Loader::GetImageCount() const { return file_ == plat::kInvalidFile ? 0 : info_.imageCount; }

// The caller must set info->size beforehand; it guards the copy of 80 bytes. On a closed loader
// this succeeds and gives an empty record.
u32 CGaf004Loader::GetInfo(Gaf004Info* info) const {
  if (!info) return CodecFail(LW_HERE, wagerr::NullPointer);
  if (info->size != sizeof(Gaf004Info)) return CodecFail(LW_HERE, wagerr::BadRecordSize);
  std::memcpy(info, &info_, sizeof(Gaf004Info));
  return wagerr::Ok;
}

// Closes the handle only when OpenFile opened it; one passed in by the caller stays open. The
// reset of info_ also sets imageCount to 0, so index checks fail until the next open. Calling it
// twice does no harm.
u32 CGaf004Loader::Close() {
  if (file_ != plat::kInvalidFile && ownsFile_) plat::CloseFile(file_);
  file_ = plat::kInvalidFile;
  ownsFile_ = false;
  start_ = end_ = 0;
  info_ = Gaf004Info{};
  return wagerr::Ok;
}

// ---- file access ----

u32 CGaf004Loader::Position(u64* position) {
  // A move by 0 from the current place changes nothing and reports the position.
  i64 p = 0;
  if (!plat::SetFilePointer(file_, 0, plat::kSeekCurrent, &p)) return CodecFail(LW_HERE, wagerr::SeekFailed);
  *position = static_cast<u64>(p);
  return wagerr::Ok;
}

// Checks only that a file is open, not that the position lies in the window; ReadExact makes that
// check before it reads.
u32 CGaf004Loader::SeekAbsolute(u64 position) {
  if (file_ == plat::kInvalidFile) return CodecFail(LW_HERE, wagerr::NotOpen);
  if (!plat::SetFilePointer(file_, static_cast<i64>(position), plat::kSeekBegin, nullptr))
    return CodecFail(LW_HERE, wagerr::SeekFailed);
  return wagerr::Ok;
}

// Reads at the current position, entirely inside the window or not at all. The CRC runs over the
// bytes as stored and continues from the value in *crc, so one checksum can span several reads,
// provided the caller starts it at 0.
u32 CGaf004Loader::ReadExact(void* buffer, u32 length, u16* crc) {
  // The bytes after a container inside a larger file are not its own.
  u64 at = 0;
  if (u32 e = Position(&at)) return e;
  // The first test keeps end_ - at from wrapping when the position is already past the end. With
  // end_ 1000 and a position of 996, 4 bytes may be read and 5 may not.
  if (at > end_ || end_ - at < length) return CutShort(LW_HERE);
  u32 got = 0;
  if (!plat::ReadFile(file_, buffer, length, &got)) {
    LogHResultError(LW_HERE, plat::HResultFromLastError());
    return CodecFail(LW_HERE, wagerr::ReadFailed);
  }
  if (got != length) return CutShort(LW_HERE);
  if (crc) Crc16(buffer, length, crc);
  return wagerr::Ok;
}

// Order matters here: crcStored covers the bytes before the swap, crcPlain the same bytes after
// it. Either may be null.
u32 CGaf004Loader::ReadSwapped(void* buffer, u32 length, u16* crcStored, u16* crcPlain) {
  if (!buffer) return CodecFail(LW_HERE, wagerr::NullPointer);
  if (file_ == plat::kInvalidFile) return CodecFail(LW_HERE, wagerr::NotOpen);
  u32 e = ReadExact(buffer, length, crcStored);
  if (e) return e;
  Gaf004Unscramble(static_cast<u8*>(buffer), length, 0, 0);
  if (crcPlain) Crc16(buffer, length, crcPlain);
  return wagerr::Ok;
}

// ---- header ----

u32 CGaf004Loader::OpenFile(const char16_t* name, const u8*, u32) {
  // The old container is closed before the name is checked, so even a call with a null name ends
  // the previous session.
  Close();
  if (!name) return CodecFail(LW_HERE, wagerr::NullPointer);
  plat::FileHandle h = plat::kInvalidFile;
  if (!plat::OpenFile(name, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting, &h))
    return CodecFail(LW_HERE, Win32ErrorToCodecError(plat::GetLastError()));
  file_ = h;
  // Ownership is set before the header is read, so that the Close after a failure also closes this
  // handle.
  ownsFile_ = true;
  start_ = 0;
  const u32 e = ReadHeader(kGaf004ToFileEnd);
  if (e) Close();
  return e;
}

u32 CGaf004Loader::OpenFromHandle(plat::FileHandle file, const u8*, u32) {
  return OpenWindow(file, kGaf004ToFileEnd);
}

// Takes the handle's current position as the container start. The handle remains the caller's even
// when the open fails, but its file pointer has been moved by then.
u32 CGaf004Loader::OpenWindow(plat::FileHandle file, u64 length) {
  Close();
  if (file == plat::kInvalidFile) return CodecFail(LW_HERE, wagerr::BadArgument);
  file_ = file;
  ownsFile_ = false;
  u32 e = Position(&start_);
  if (!e) e = ReadHeader(length);
  if (e) Close();
  return e;
}

// Reads the header in stages through one running CRC and fills imageCount and product only after
// the checksum holds. The length is clipped to the file: with 1000 bytes in the file and a start
// of 700, a length of 500 ends at 1000. Comparing with the remaining bytes first also keeps start_
// + length from overflowing for kGaf004ToFileEnd.
u32 CGaf004Loader::ReadHeader(u64 length) {
  i64 size = 0;
  if (!plat::GetFileSize(file_, &size) || static_cast<u64>(size) < start_) return CodecFail(LW_HERE, wagerr::SeekFailed);
  const u64 left = static_cast<u64>(size) - start_;
  end_ = start_ + (length < left ? length : left);
  u32 e = SeekAbsolute(start_);
  if (e) return e;

  u16 crc = 0;
  u8 fixed[kGaf004HeaderFixedSize];
  if ((e = ReadExact(fixed, 4, &crc))) return e;
  if (std::memcmp(fixed, "IAF_", 4) != 0) return CodecFail(LW_HERE, wagerr::BadHeader);
  // The version is judged before the count and the product block are read, so another version
  // answers ContainerVersion and not a checksum error.
  if ((e = ReadExact(fixed + 4, 2, &crc))) return e;
  const u16 version = static_cast<u16>(fixed[4] | (fixed[5] << 8));
  info_.version = version;
  if (version != kGaf004Version) return wagerr::ContainerVersion;
  if ((e = ReadExact(fixed + 6, 4 + kGaf004ProductBlockSize, &crc))) return e;
  const u32 count = LoadU32(fixed + 6);
  // The offsets table must lie in the container.
  if (static_cast<u64>(kGaf004HeaderFixedSize) + 4ull * count + 2 > end_ - start_) return CutShort(LW_HERE);
  // And so must every record it names: a set cut short names pictures it
  // no longer holds, and is refused whole, whichever picture is asked for.
  u8 block[4096];
  // The table is read through a fixed block, so a large count needs no allocation. As 4096 is a
  // multiple of 4, no offset is split between two blocks. In a container of 1000 bytes an offset
  // of 990 just leaves room for the 10-byte record header; 991 is refused.
  for (u64 left = 4ull * count; left > 0;) {
    const u32 n = left > sizeof block ? static_cast<u32>(sizeof block) : static_cast<u32>(left);
    if ((e = ReadExact(block, n, &crc))) return e;
    for (u32 at = 0; at < n; at += 4)
      if (u64{UnswapU32(block + at)} + kGaf004RecordHeaderSize > end_ - start_) return CutShort(LW_HERE);
    left -= n;
  }
  // The two trailer bytes go through the same CRC as the data before them, and Crc16Checks judges
  // the combined result.
  if ((e = ReadExact(block, 2, &crc))) return e;
  if (!Crc16Checks(crc)) return CodecFail(LW_HERE, wagerr::BadHeader);
  info_.imageCount = count;
  std::memcpy(info_.product, fixed + 10, kGaf004ProductBlockSize);
  return wagerr::Ok;
}

// ---- directory ----

u32 CGaf004Loader::FindImage(u32 index) {
  // Offsets count from the container start, not the file start. The entry for index 2 lies at
  // start_ + 74 + 8. On success the file stands on the record's own header.
  if (index >= info_.imageCount) return CodecFail(LW_HERE, wagerr::IndexRange);
  u32 e = SeekAbsolute(start_ + kGaf004HeaderFixedSize + 4ull * index);
  if (e) return e;
  u8 raw[4];
  if ((e = ReadExact(raw, 4, nullptr))) return e;
  const u64 record = start_ + UnswapU32(raw);
  // A record past the end is checked here instead of read: the read would
  // come up short.
  if (record + kGaf004RecordHeaderSize > end_) return CutShort(LW_HERE);
  return SeekAbsolute(record);
}

// Serves record headers too, which have the same form; there the second value is a number of
// chunks and not a length in bytes.
u32 CGaf004Loader::ReadChunkHeader(u32* tag, u32* length) {
  u8 raw[kGaf004ChunkHeaderSize];
  u16 crc = 0;
  u32 e = ReadExact(raw, kGaf004ChunkHeaderSize, &crc);
  if (e) return e;
  if (!Crc16Checks(crc)) return CodecFail(LW_HERE, wagerr::BrokenRecord);
  *tag = UnswapU32(raw);
  *length = UnswapU32(raw + 4);
  return wagerr::Ok;
}

u32 CGaf004Loader::ReadStreamFlags(u32* flags) {
  u8 raw[kGaf004StreamHeaderSize];
  u16 crc = 0;
  u32 e = ReadExact(raw, kGaf004StreamHeaderSize, &crc);
  if (e) return e;
  if (!Crc16Checks(crc)) return CodecFail(LW_HERE, wagerr::BrokenRecord);
  *flags = UnswapU32(raw);
  if (*flags & kGaf004FlagsReservedMask) return CodecFail(LW_HERE, wagerr::BrokenRecord);
  return wagerr::Ok;
}

// Walks the chunks of one image and notes where their contents lie, without decoding them. The
// first colour, alpha and mosaic chunk and the first three names are kept; further ones and
// unknown tags are skipped. Ordinals number the kept colour, alpha and mosaic chunks in file
// order, with -1 for a missing one: mosaic, name, colour gives mosaic 0 and colour 1.
u32 CGaf004Loader::ReadDirectory(u32 index, Gaf004Directory* dir) {
  u32 e = FindImage(index);
  if (e) return e;
  u32 tag = 0, chunks = 0;
  if ((e = ReadChunkHeader(&tag, &chunks))) return e;
  if (tag != kGaf004TagData || chunks > kGaf004MaxLength) return CodecFail(LW_HERE, wagerr::BrokenRecord);

  // Position 0 can mark a missing chunk, since real content follows at least a record header and a
  // chunk header and so starts at 20 or later.
  std::memset(dir, 0, sizeof *dir);
  dir->colourOrdinal = dir->alphaOrdinal = dir->mosaicOrdinal = -1;
  i32 ordinal = 0;
  for (u32 c = 0; c < chunks; ++c) {
    u32 length = 0;
    if ((e = ReadChunkHeader(&tag, &length))) return e;
    if (length > kGaf004MaxLength) return CodecFail(LW_HERE, wagerr::BadHeader);
    u64 content = 0;
    if ((e = Position(&content))) return e;
    // Contents must lie inside the container, and positions are kept in 32
    // bits. Both are checked before anything moves; the codes are those of
    // the seek that cannot reach the content's end and of a container that
    // ends inside the content.
    if (content + length > 0xFFFFFFFFull) return CodecFail(LW_HERE, wagerr::SeekFailed);
    if (content + length > end_) return CutShort(LW_HERE);
    const Gaf004Place place{static_cast<u32>(content), length};
    if ((tag == kGaf004TagColour && dir->colourOrdinal < 0) || (tag == kGaf004TagAlpha && dir->alphaOrdinal < 0)) {
      // This minimum lets later code subtract the 6 header bytes from a kept stream's length
      // without wrapping.
      if (length < kGaf004StreamHeaderSize) return CodecFail(LW_HERE, wagerr::BrokenRecord);
      u32 flags = 0;
      if ((e = ReadStreamFlags(&flags))) return e;
      if (tag == kGaf004TagColour) {
        dir->colour = place;
        dir->colourFlags = flags;
        dir->colourOrdinal = ordinal++;
      } else {
        dir->alpha = place;
        dir->alphaFlags = flags;
        dir->alphaOrdinal = ordinal++;
      }
    } else if (tag == kGaf004TagMosaic && dir->mosaicOrdinal < 0) {
      dir->mosaic = place;
      dir->mosaicOrdinal = ordinal++;
    } else if (tag == kGaf004TagName && dir->nameCount < kGaf004MaxSourceNames) {
      dir->names[dir->nameCount++] = place;
    }
    // The next header is found from the content's start and length, because reading the stream
    // flags has already moved the file by 6 bytes for some chunks.
    if ((e = SeekAbsolute(content + length))) return e;
  }
  return wagerr::Ok;
}

// ---- streams ----

u32 CGaf004Loader::ReadStream(void* buffer, u32 length) {
  // The stream ends with its chunk: a PNG that claims more is cut short.
  if (streamPos_ + length > streamEnd_) return CutShort(LW_HERE);
  u32 got = 0;
  if (!plat::ReadFile(file_, buffer, length, &got)) {
    LogHResultError(LW_HERE, plat::HResultFromLastError());
    return CodecFail(LW_HERE, wagerr::ReadFailed);
  }
  if (got != length) return CutShort(LW_HERE);
  streamPos_ += length;
  Gaf004Unscramble(static_cast<u8*>(buffer), length, 0, 0);
  return wagerr::Ok;
}

// Both positions must move together: ReadStream checks its limit against streamPos_ but reads
// wherever the file stands.
u32 CGaf004Loader::RewindStream() {
  streamPos_ = streamStart_;
  return SeekAbsolute(streamStart_);
}

// Limits ReadStream to the PNG bytes of one chunk: content at 100 with length 1006 gives a stream
// from 106 to 1106. The place must come from ReadDirectory with at least 6 bytes. No seek is made
// here directly; RewindStream is the callback that moves the file.
u32 CGaf004Loader::StartStream(const Gaf004Place& place, u32 flags) {
  if (flags & kGaf004FlagsEncodingMask) return CodecFail(LW_HERE, wagerr::UnsupportedEncoding);
  streamStart_ = static_cast<u64>(place.position) + kGaf004StreamHeaderSize;
  streamEnd_ = static_cast<u64>(place.position) + place.length;
  streamPos_ = streamStart_;
  return png_.Init(Gaf004Access::ReadStream, Gaf004Access::RewindStream, 0, 0, this);
}

u32 CGaf004Loader::ReadStreamInfo(const Gaf004Place& place, Gaf004StreamInfo* info) {
  std::memset(info, 0, sizeof *info);
  // A missing stream is not an error; its info stays all zero, which is how callers of ReadImage
  // can tell there is no alpha stream.
  if (place.position == 0 || place.length < kGaf004StreamHeaderSize) return wagerr::Ok;
  u32 e = SeekAbsolute(place.position);
  if (e) return e;
  u32 flags = 0;
  if ((e = ReadStreamFlags(&flags))) return e;
  if ((e = StartStream(place, flags))) return e;
  if ((e = png_.ReadHeader())) return e;
  info->length = place.length - kGaf004StreamHeaderSize;
  info->width = png_.GetWidth();
  info->height = png_.GetHeight();
  // Bit 2 of a PNG colour type means an alpha channel: types 4 and 6 set the flag, while types 0,
  // 2 and 3 do not.
  info->flags = flags | ((png_.GetColorType() & 4) ? kGaf004FlagHasAlpha : 0);
  info->colorType = static_cast<u32>(png_.GetColorType());
  return wagerr::Ok;
}

// An index out of range answers Absent here, before FindImage could answer IndexRange. The record
// is cleared once its size is accepted, and its directory is filled in last, so after a failed
// stream it is still empty.
u32 CGaf004Loader::ReadImage(u32 index, Gaf004ImageRecord* record) {
  if (!record) return CodecFail(LW_HERE, wagerr::NullPointer);
  if (file_ == plat::kInvalidFile) return CodecFail(LW_HERE, wagerr::NotOpen);
  if (index >= info_.imageCount) return CodecFail(LW_HERE, wagerr::Absent);
  if (record->size != sizeof(Gaf004ImageRecord)) return CodecFail(LW_HERE, wagerr::BadRecordSize);
  *record = Gaf004ImageRecord{};
  record->index = index;
  Gaf004Directory dir;
  u32 e = ReadDirectory(index, &dir);
  if (e) return e;
  if ((e = ReadStreamInfo(dir.colour, &record->colour))) return e;
  if ((e = ReadStreamInfo(dir.alpha, &record->alpha))) return e;
  record->directory = dir;
  return wagerr::Ok;
}

// ---- decoding ----

u32 CGaf004Loader::DecodeImage(u32 index, Gaf004Target* targets, u32 count, CodecCancelFn cancel, void* user) {
  if (!targets || count == 0) return CodecFail(LW_HERE, wagerr::NullPointer);
  if (file_ == plat::kInvalidFile) return CodecFail(LW_HERE, wagerr::NotOpen);
  std::vector<ImageTarget> work;
  try {
    work.resize(count);
  } catch (const std::bad_alloc&) {
    return CodecFail(LW_HERE, wagerr::OutOfMemory);
  }
  for (u32 i = 0; i < count; ++i) {
    if (targets[i].size != sizeof(Gaf004Target)) return CodecFail(LW_HERE, wagerr::BadRecordSize);
    if (targets[i].kind != gafkind::Direct) return CodecFail(LW_HERE, wagerr::NullPointer);
  }
  index_ = index;
  u32 e = CodecCancelTest(cancel, user);
  if (e) return e;
  Gaf004Directory dir;
  if ((e = ReadDirectory(index, &dir))) return e;
  if ((e = CodecCancelTest(cancel, user))) return e;

  const bool hasAlphaChunk = dir.alpha.length != 0;
  // With no targets a pass succeeds without touching its stream, so an image lacking colour fails
  // only if some target wants colour. The first n entries of work are the ones decoded.
  auto decodePass = [&](const Gaf004Place& place, u32 flags, u32 n) -> u32 {
    if (n == 0) return wagerr::Ok;
    u32 r = CodecCancelTest(cancel, user);
    if (r) return r;
    if (place.position == 0) return CodecFail(LW_HERE, wagerr::Absent);
    if ((r = StartStream(place, flags))) return r;
    if ((r = CodecCancelTest(cancel, user))) return r;
    r = png_.Decode(work.data(), n, cancel, user);
    if (r == wagerr::Cancelled) TraceLog(LW_HERE, kTraceHookOnly, u"cancel");
    else if (r) TraceLog(LW_HERE, kTraceError, u"error");
    return r;
  };

  // Colour pass: every target except alpha-only ones of a two-stream image.
  u32 n = 0;
  for (u32 i = 0; i < count; ++i) {
    const Gaf004Target& t = targets[i];
    const bool colourOnly = t.flags & kGaf004TargetColourOnly;
    // A target with masks 0, 0, 0, FF000000 is left to the alpha pass when an alpha chunk exists.
    // Without one it stays here and is served from the colour PNG.
    if (hasAlphaChunk && !colourOnly && t.mask[0] == 0 && t.mask[1] == 0 && t.mask[2] == 0) continue;
    ImageTarget& w = work[n++];
    w = ImageTarget{};
    w.bits = t.bits;
    w.pitch = t.pitch;
    w.kind = imgkind::Direct;
    w.bytesPerPixel = t.bytesPerPixel;
    for (int c = 0; c < 4; ++c) w.mask[c] = t.mask[c];
    w.channel = -1;
  }
  if ((e = decodePass(dir.colour, dir.colourFlags, n))) return e;

  // Alpha pass: only the alpha bits are written, so the colours stay.
  if (hasAlphaChunk) {
    if ((e = CodecCancelTest(cancel, user))) return e;
    // The work list is built again from the start. Targets marked colour-only or without alpha
    // bits drop out, and since this pass comes second, its alpha is what remains in the others.
    n = 0;
    for (u32 i = 0; i < count; ++i) {
      const Gaf004Target& t = targets[i];
      if ((t.flags & kGaf004TargetColourOnly) || t.mask[3] == 0) continue;
      ImageTarget& w = work[n++];
      w = ImageTarget{};
      w.bits = t.bits;
      w.pitch = t.pitch;
      w.kind = imgkind::Direct;
      w.bytesPerPixel = t.bytesPerPixel;
      w.mask[3] = t.mask[3];
      w.channel = 0;
    }
    if ((e = decodePass(dir.alpha, dir.alphaFlags, n))) return e;
  }
  return wagerr::Ok;
}

namespace {

// Builds the whole pixel before storing it low byte first, so bits outside the masks become 0. For
// a red of 200 with mask F800, right shift 3 and left shift 11, 200 >> 3 = 25 and 25 << 11 = C800,
// stored as 00 C8.
inline void WriteMasked(u8* p, u32 bytes, const Gaf004Target& t, const u8 v[4], int channels) {
  u32 out = 0;
  for (int c = 0; c < channels; ++c) out |= ((static_cast<u32>(v[c]) >> t.rightShift[c]) << t.leftShift[c]) & t.mask[c];
  for (u32 b = 0; b < bytes; ++b) p[b] = static_cast<u8>(out >> (8 * b));
}

}  // namespace

int Gaf004Access::Pixel(const PngPixel* px, void* user) {
  auto* self = static_cast<CGaf004Loader*>(user);
  // Write pointers are set anew at each row start, so padding between rows is skipped. The product
  // is signed, which allows a negative pitch for bottom-up images: with pitch -400, row 2 starts
  // 800 bytes before bits.
  if (px->x == 0)
    for (u32 i = 0; i < self->pixelCount_; ++i) {
      Gaf004Target& t = self->pixelTargets_[i];
      t.writePos = t.bits + static_cast<std::ptrdiff_t>(px->y) * t.pitch;
    }
  if (px->x + 1 == px->width) self->pixelRow_(px->y, px->height, self->pixelUser_);
  const u8 v[4] = {px->red, px->green, px->blue, px->alpha};
  for (u32 i = 0; i < self->pixelCount_; ++i) {
    Gaf004Target& t = self->pixelTargets_[i];
    u8* p = t.writePos;
    switch (t.kind) {
      case gafkind::Rgba32Bytes:
        // For the byte kinds the masks are positions inside the pixel: 2, 1, 0, 3 stores blue,
        // green, red, alpha.
        p[t.mask[0]] = v[0], p[t.mask[1]] = v[1], p[t.mask[2]] = v[2], p[t.mask[3]] = v[3];
        t.writePos += 4;
        break;
      case gafkind::Rgb32Bytes:
        p[t.mask[0]] = v[0], p[t.mask[1]] = v[1], p[t.mask[2]] = v[2];
        t.writePos += 4;
        break;
      case gafkind::Rgb24Bytes:
        p[t.mask[0]] = v[0], p[t.mask[1]] = v[1], p[t.mask[2]] = v[2];
        t.writePos += 3;
        break;
      case gafkind::Masked16Alpha: WriteMasked(p, 2, t, v, 4), t.writePos += 2; break;
      case gafkind::Masked16: WriteMasked(p, 2, t, v, 3), t.writePos += 2; break;
      case gafkind::Luma8: *p = LumaFromRgb(v[0], v[1], v[2]), t.writePos += 1; break;
      case gafkind::Alpha8: *p = v[3], t.writePos += 1; break;
      default: WriteMasked(p, t.bytesPerPixel, t, v, 4), t.writePos += t.bytesPerPixel; break;
    }
  }
  return 0;
}

static int AnswerZeroRow(u32, u32, void*) { return 0; }

// Decodes the colour stream pixel by pixel, converting each pixel for every target. Alpha values
// come from that PNG too; the separate alpha stream is not read. The caller's target array is kept
// by pointer and its shifts and write positions are changed, so it must stay valid during the
// call.
u32 CGaf004Loader::DecodeImagePixels(u32 index, Gaf004Target* targets, u32 count, CodecRowFn row, void* user) {
  if (!targets || count == 0) return CodecFail(LW_HERE, wagerr::NullPointer);
  if (file_ == plat::kInvalidFile) return CodecFail(LW_HERE, wagerr::NotOpen);
  index_ = index;
  pixelTargets_ = targets;
  pixelCount_ = count;
  pixelRow_ = row ? row : AnswerZeroRow;
  pixelUser_ = user;
  Gaf004Directory dir;
  u32 e = ReadDirectory(index, &dir);
  if (e) return e;
  for (u32 i = 0; i < count; ++i) {
    Gaf004Target& t = targets[i];
    if (t.size != sizeof(Gaf004Target)) return CodecFail(LW_HERE, wagerr::BadRecordSize);
    // Without a row function only Direct targets are accepted.
    if (!row && t.kind != gafkind::Direct) return CodecFail(LW_HERE, wagerr::BadArgument);
    if (!t.bits) return CodecFail(LW_HERE, wagerr::BadArgument);
    switch (t.kind) {
      case gafkind::Rgba32Bytes:
      case gafkind::Rgb32Bytes:
        // Positions up to 3 keep the writes inside the 4-byte pixel; the 3-byte kind below allows
        // only 2.
        if (t.mask[0] > 3 || t.mask[1] > 3 || t.mask[2] > 3 || (t.kind == gafkind::Rgba32Bytes && t.mask[3] > 3))
          return CodecFail(LW_HERE, wagerr::BadArgument);
        break;
      case gafkind::Rgb24Bytes:
        if (t.mask[0] > 2 || t.mask[1] > 2 || t.mask[2] > 2) return CodecFail(LW_HERE, wagerr::BadArgument);
        break;
      case gafkind::Masked16Alpha:
      case gafkind::Masked16:
        // The shifts are worked out once here because WriteMasked needs them for each pixel.
        for (int c = 0; c < 4; ++c) ComputeChannelShifts(t.mask[c], 2, &t.rightShift[c], &t.leftShift[c]);
        break;
      case gafkind::Luma8:
      case gafkind::Alpha8: break;
      case gafkind::Direct:
        if (t.bytesPerPixel < 1 || t.bytesPerPixel > 4) return CodecFail(LW_HERE, wagerr::BadArgument);
        for (int c = 0; c < 4; ++c) ComputeChannelShifts(t.mask[c], t.bytesPerPixel, &t.rightShift[c], &t.leftShift[c]);
        break;
      case 8:
      case 9:
      case 10: return CodecFail(LW_HERE, wagerr::NotImplemented);
      default: return CodecFail(LW_HERE, wagerr::BadArgument);
    }
  }
  if (dir.colour.position == 0) return CodecFail(LW_HERE, wagerr::Absent);
  if ((e = StartStream(dir.colour, dir.colourFlags))) return e;
  return png_.DecodeToPixels(Gaf004Access::Pixel, this);
}

// ---- copies ----

u32 CGaf004Loader::CopyContent(u32 index, int which, void* buffer, u32 length) {
  if (!buffer) return CodecFail(LW_HERE, wagerr::NullPointer);
  if (file_ == plat::kInvalidFile) return CodecFail(LW_HERE, wagerr::NotOpen);
  Gaf004Directory dir;
  u32 e = ReadDirectory(index, &dir);
  if (e) return e;
  const Gaf004Place& place = which == kMosaic ? dir.mosaic : which == kColourStream ? dir.colour : dir.alpha;
  // This must come before the subtraction below, which would wrap for a missing stream of length
  // 0.
  if (place.position == 0) return wagerr::Absent;
  const u32 skip = which == kMosaic ? 0 : kGaf004StreamHeaderSize;
  const u32 size = place.length - skip;
  if (length < size) return CodecFail(LW_HERE, wagerr::BufferTooSmall);
  if ((e = SeekAbsolute(static_cast<u64>(place.position) + skip))) return e;
  if ((e = ReadExact(buffer, size, nullptr))) return e;
  Gaf004Unscramble(static_cast<u8*>(buffer), size, 0, 0);
  return wagerr::Ok;
}

u32 CGaf004Loader::ReadMosaicData(u32 index, void* buffer, u32 length) { return CopyContent(index, kMosaic, buffer, length); }
u32 CGaf004Loader::ReadColourStream(u32 index, void* buffer, u32 length) {
  return CopyContent(index, kColourStream, buffer, length);
}
u32 CGaf004Loader::ReadAlphaStream(u32 index, void* buffer, u32 length) {
  return CopyContent(index, kAlphaStream, buffer, length);
}

// Reads one name and verifies its checksum, which covers the stored bytes and so is updated before
// they are unswapped. A 12-byte entry holds a 10-byte name and asks for a buffer of at least 11,
// of which 10 are written. After a checksum error the buffer has already been changed.
u32 CGaf004Loader::ReadSourceName(u32 index, u32 entry, void* buffer, u32 length) {
  if (!buffer) return CodecFail(LW_HERE, wagerr::NullPointer);
  if (file_ == plat::kInvalidFile) return CodecFail(LW_HERE, wagerr::NotOpen);
  Gaf004Directory dir;
  u32 e = ReadDirectory(index, &dir);
  if (e) return e;
  if (entry >= dir.nameCount) return CodecFail(LW_HERE, wagerr::IndexRange);
  const Gaf004Place& place = dir.names[entry];
  if (place.length < 2) return CodecFail(LW_HERE, wagerr::BrokenRecord);
  const u32 bytes = place.length - 2;
  if (length < bytes + 1) return CodecFail(LW_HERE, wagerr::BufferTooSmall);
  if ((e = SeekAbsolute(place.position))) return e;
  u16 crc = 0;
  if ((e = ReadExact(buffer, bytes, &crc))) return e;
  Gaf004Unscramble(static_cast<u8*>(buffer), bytes, 0, 0);
  u8 trailer[2];
  if ((e = ReadExact(trailer, 2, &crc))) return e;
  if (!Crc16Checks(crc)) return CodecFail(LW_HERE, wagerr::BrokenRecord);
  return wagerr::Ok;
}

// The file must stand on a chunk header, since the second field is used as a content length. The
// search begins with the following chunk, even if the current one has the wanted tag.
u32 CGaf004Loader::FindNextChunk(u32 tag, u32* budget, u64* position) {
  if (file_ == plat::kInvalidFile) return CodecFail(LW_HERE, wagerr::NotOpen);
  if (!budget) return CodecFail(LW_HERE, wagerr::BadArgument);
  u64 header = 0;
  u32 e = Position(&header);
  if (e) return e;
  u32 current = 0, length = 0;
  if ((e = ReadChunkHeader(&current, &length))) return e;
  do {
    // With a budget of 3, going from a colour chunk past an alpha chunk to the wanted third one
    // skips two and leaves 1. At 0 the search ends with NoSuchChunk, the file standing just after
    // the last header read.
    if (*budget == 0) return wagerr::NoSuchChunk;
    --*budget;
    if (length > kGaf004MaxLength) return CodecFail(LW_HERE, wagerr::BadHeader);
    if ((e = SeekAbsolute(header + kGaf004ChunkHeaderSize + length))) return e;
    header += kGaf004ChunkHeaderSize + length;
    if ((e = ReadChunkHeader(&current, &length))) return e;
  } while (current != tag);
  // Reading the matching header moved the file 10 bytes on, so it is set back for the caller to
  // read that header again.
  if ((e = SeekAbsolute(header))) return e;
  if (position) *position = header;
  return wagerr::Ok;
}
