/*
 * Writes, checks and loads local save slots, in which a head, a PNG picture, a directory and four
 * packed work files are closed by an MD5 digest. A save has the game write its state to the first
 * work file, packs all four into a file in memory and then replaces the slot in one step. A load
 * goes the other way: the slot is read whole and checked, its game state is prepared aside, the
 * work files are swapped as one set, and the prepared state is taken last. The swap relies on a
 * mark file and kept copies on disk, which RecoverWorkFileSwap reads at the next start if the
 * process ended midway. Both directions share the global save header and the registered save data
 * object.
 */
#include "Common/SaveControl/LocalSaveFile.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Common/DirectGraphics/Surface.h"
#include "Common/Game.h"
#include "Common/SaveControl/LocalSaveData.h"
#include "Common/SaveControl/LocalSaveUtility.h"
#include "Common/SaveControl/SaveDataChunk.h"
#include "Common/SaveControl/SaveThumbnail.h"
#include "Common/Utilitys/PngUtility.h"
#include "Common/Utilitys/ThumbnailUtility.h"
#include "Lib/app/CRC.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/MD5.h"
#include "Lib/app/MemoryRWFile.h"
#include "Lib/app/Trace.h"
#include "platform/base/LastError.h"
#include "platform/posix/AtomicFile.h"
#include "platform/posix/Clock.h"
#include "platform/posix/FileSystem.h"

namespace {

constexpr u8 kLocalSaveFileMagic[4] = {'M', 'I', 'S', 'T'};
constexpr u8 kLocalSaveFileProduct[11] = {'l', 'a', 'n', 't', 'e', 'r', 'n', 'w', 'a', 'k', 'e'};
constexpr u32 kTagLOCL = SaveTag("LOCL");
constexpr u32 kTagHDR = SaveTag("HDR_");
constexpr u32 kHdrBlockSize = 137;  // "HDR_" and its fields, without the CRC
constexpr u32 kCopyPiece = 1u << 16;

// Stores the low byte first whatever the byte order of the machine: 0x10300 becomes 00 03 01 00.
void LocalSaveFilePut32(u8* p, u32 v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}
void Put64(u8* p, u64 v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}
// The top byte is widened to u32 before its shift, because a value of 0x80 or more shifted by 24
// would not fit the int it is promoted to.
u32 LocalSaveFileGet32(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24; }
u64 Get64(const u8* p) { return LocalSaveFileGet32(p) | static_cast<u64>(LocalSaveFileGet32(p + 4)) << 32; }

// Logs a failure at the caller's position and hands the same code back, so that a call can log and
// return in one statement.
HRESULT Fail(const SourcePos* where, HRESULT h) {
  LogHResultError(where, h);
  return h;
}
Result Fail(const SourcePos* where, const Result& r) { return LogResultError(where, r); }

// Appends the CRC of the block with its high byte first. The readers run the CRC over block and
// trailer together and give the result to Crc16Checks, so the trailer's byte order is part of the
// format.
HRESULT WriteWithCrc(IRWFile* file, u8* block, u32 n) {
  u16 crc = 0;
  Crc16(block, n, &crc);
  const u8 trailer[2] = {static_cast<u8>(crc >> 8), static_cast<u8>(crc)};
  HRESULT h = file->Write(block, n);
  if (Succeeded(h)) h = file->Write(trailer, 2);
  return h;
}

// Lays the header out at fixed offsets without padding: the fields end at 37, 18 title units take
// 37 to 72, and 32 comment units take 73 to 136, which makes the 137 bytes of kHdrBlockSize. Title
// and comment units beyond those counts are not stored. Any change here must be mirrored in
// GetHeaderFields.
void PutHeaderFields(u8* b, const LocalSaveHeader& h) {
  LocalSaveFilePut32(b, kTagHDR);
  Put64(b + 4, h.utcSaveTime);
  Put64(b + 12, h.saveTime);
  Put64(b + 20, h.playTime);
  b[28] = h.difficulty;
  b[29] = static_cast<u8>(h.reservedWord), b[30] = static_cast<u8>(h.reservedWord >> 8);
  LocalSaveFilePut32(b + 31, h.markBits);
  b[35] = h.scriptValue;
  b[36] = h.flagBits;
  for (u32 i = 0; i < kSaveTitleStoredBytes / 2; ++i)
    b[37 + 2 * i] = static_cast<u8>(h.title[i]), b[38 + 2 * i] = static_cast<u8>(h.title[i] >> 8);
  for (u32 i = 0; i < kSaveCommentStoredBytes / 2; ++i)
    b[73 + 2 * i] = static_cast<u8>(h.comment[i]), b[74 + 2 * i] = static_cast<u8>(h.comment[i] >> 8);
}

// Reads the layout of PutHeaderFields; the caller has checked tag and CRC. The two version fields
// are not in this block and stay as they were.
void GetHeaderFields(const u8* b, LocalSaveHeader* h) {
  h->utcSaveTime = Get64(b + 4);
  h->saveTime = Get64(b + 12);
  h->playTime = Get64(b + 20);
  h->difficulty = b[28];
  h->reservedWord = static_cast<u16>(b[29] | b[30] << 8);
  h->markBits = LocalSaveFileGet32(b + 31);
  h->scriptValue = b[35];
  h->flagBits = b[36];
  // The arrays are longer than their stored parts, so clearing them first leaves a terminator even
  // when all 18 title units or all 32 comment units are in use.
  std::fill(std::begin(h->title), std::end(h->title), u'\0');
  std::fill(std::begin(h->comment), std::end(h->comment), u'\0');
  for (u32 i = 0; i < kSaveTitleStoredBytes / 2; ++i) h->title[i] = static_cast<char16_t>(b[37 + 2 * i] | b[38 + 2 * i] << 8);
  for (u32 i = 0; i < kSaveCommentStoredBytes / 2; ++i)
    h->comment[i] = static_cast<char16_t>(b[73 + 2 * i] | b[74 + 2 * i] << 8);
}

HRESULT Seek(IRFile* file, u64 to) {
  const i64 at = static_cast<i64>(to);
  return file->SeekTo(&at, plat::kSeekBegin);
}

// Refuses a file longer than the limit before its bytes are read, so that an oversized file does
// not cost the memory to hold it.
HRESULT ReadAllWithin(IRFile* file, u32 limit, std::vector<u8>* out) {
  u64 size = 0;
  HRESULT h = file->GetSize64(&size);
  if (Failed(h)) return h;
  if (size > limit) return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  return ReadWholeFileObject(file, out);
}

}  // namespace

// Has to run right after the failed call, since later platform calls may overwrite the last error.
// If no error was recorded, the generic failure code is returned, so a failed write cannot be
// taken for a success.
HRESULT SaveWriteFailure() {
  const HRESULT h = plat::HResultFromLastError();
  return h == hr::Ok ? hr::Fail : h;
}

Result SaveWriteFailure(std::u16string_view path) {
  return DataFailure(std::u16string(path), DataFaultKind::Unwritable, SaveWriteFailure());
}

// The accepted versions share one layout here: no reader in this code branches on the version
// after this check.
HRESULT CheckLocalSaveVersion(u32 version) {
  switch (version) {
    case 0x10000:
    case 0x10100:
    case 0x10200:
    case 0x10300:
      return hr::Ok;
    default:
      return TraceLogHr(kHrSaveVersionUnsupported, LW_HERE, kTraceError, u"error : hr=0x%08x", kHrSaveVersionUnsupported);
  }
}

// Writes the length field, then the PNG, and fills the length in afterwards because it is known
// only once the picture is written. The file must be able to seek backwards. On success its
// position is just behind the PNG.
HRESULT WriteSaveThumbnail(IRWFile* file, CSurface* surface, u32 width, u32 height) {
  if (!file || !surface) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u64 at = 0;
  HRESULT h = file->GetPosition64(&at);
  const u8 placeholder[4] = {};
  if (Succeeded(h)) h = file->Write(placeholder, 4);
  if (Failed(h)) return Fail(LW_HERE, h);
  const Rect r{0, 0, static_cast<i32>(width), static_cast<i32>(height)};
  // The picture was as a rule made a while before the save, and its PNG
  // coded then on the worker (PrepareThumbnailPng): the frame that saves
  // only copies and compares it. Coded here otherwise, the same bytes.
  SurfacePixels pixels;
  std::vector<u8> png;
  if (Failed(h = CopySurfacePixels(surface, &r, &pixels))) return Fail(LW_HERE, h);
  // The encoder runs only when no prepared PNG is taken for exactly these pixels.
  if (!TakePreparedThumbnailPng(pixels, &png) && Failed(h = EncodeSurfacePixelsAsPng(pixels, &png)))
    return Fail(LW_HERE, h);
  // The bytes go out through the raw handle, so the end is asked of the file afterwards and not
  // added up here.
  if (Failed(h = WritePngBytes(file->GetHandle(), png))) return Fail(LW_HERE, h);
  u64 end = 0;
  if (Failed(h = file->GetPosition64(&end))) return Fail(LW_HERE, h);
  u8 length[4];
  // The 4 bytes of the length field are not counted: with the field at 172 and the end at 5176,
  // the stored length is 5000.
  LocalSaveFilePut32(length, static_cast<u32>(end - at - 4));
  if (Failed(h = Seek(file, at)) || Failed(h = file->Write(length, 4)) || Failed(h = Seek(file, end)))
    return Fail(LW_HERE, h);
  return hr::Ok;
}

// Reads the length, optionally decodes the picture, and leaves the position behind the PNG. A null
// surface skips the picture. A picture that fails to decode is logged and does not fail the call;
// only a bad length or a file error does.
HRESULT ReadSaveThumbnail(IRFile* file, CSurface* surface) {
  if (!file) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u8 b[4];
  HRESULT h = file->Read(b, 4);
  if (Failed(h)) return Fail(LW_HERE, h);
  const u32 length = LocalSaveFileGet32(b);
  u64 at = 0, size = 0;
  if (Failed(h = file->GetPosition64(&at)) || Failed(h = file->GetSize64(&size))) return Fail(LW_HERE, h);
  // Comparing with the bytes that remain avoids a sum of position and length, and keeps the seek
  // below inside the file.
  if (length > size - at) return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  if (surface) {
    // The picture is read inside its own bytes alone: one of length 0 is
    // refused as empty, and none reads on into the blocks after it. Its
    // failure leaves the picture as it was; the head is still good, and the
    // save's digest refuses the slot when the player loads it.
    CPartialFile picture;
    Result r = picture.Open(file->GetHandle(), length);
    if (Succeeded(r)) r = LoadPngToSurface(surface, nullptr, picture, surface->Format(), 0, nullptr, nullptr);
    if (Failed(r)) LogResultError(LW_HERE, r);
  }
  // The seek is absolute, as the loader may have stopped anywhere inside the picture.
  if (Failed(h = Seek(file, at + length))) return Fail(LW_HERE, h);
  return hr::Ok;
}

// Writes the head from the file's start; the position must be 0 on entry, because the later
// rewrite seeks to the absolute offset 15. With a thumbnail wanted, a null surface fails the call.
// On success the position is where the directory belongs.
HRESULT WriteLocalSaveHeader(IRWFile* file, const LocalSaveHeader* header, bool withThumbnail, CSurface* thumbnail) {
  if (!file || !header) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u8 head[15 + 16];
  std::memcpy(head, kLocalSaveFileMagic, 4);
  std::memcpy(head + 4, kLocalSaveFileProduct, 11);
  LocalSaveFilePut32(head + 15, kTagLOCL);
  LocalSaveFilePut32(head + 19, kLocalSaveVersion);
  LocalSaveFilePut32(head + 23, kLocalSaveSecondVersion);
  // The directory offset is 0 for now, since it depends on the length of the PNG.
  LocalSaveFilePut32(head + 27, 0);
  u8 hdr[kHdrBlockSize];
  PutHeaderFields(hdr, *header);
  HRESULT h = file->Write(head, 15);
  if (Succeeded(h)) h = WriteWithCrc(file, head + 15, 16);
  if (Succeeded(h)) h = WriteWithCrc(file, hdr, kHdrBlockSize);
  if (Succeeded(h) && withThumbnail) h = WriteSaveThumbnail(file, thumbnail, kSaveThumbnailWidth, kSaveThumbnailHeight);
  if (Failed(h)) return Fail(LW_HERE, h);
  // The directory follows the head: its offset goes into the "LOCL" block.
  u64 end = 0;
  if (Failed(h = file->GetPosition64(&end))) return Fail(LW_HERE, h);
  // With a PNG of 5000 bytes the head ends at 172 + 4 + 5000 = 5176. The block is written again as
  // a whole because the new offset also changes its CRC.
  LocalSaveFilePut32(head + 27, static_cast<u32>(end));
  if (Failed(h = Seek(file, 15)) || Failed(h = WriteWithCrc(file, head + 15, 16)) || Failed(h = Seek(file, end)))
    return Fail(LW_HERE, h);
  return hr::Ok;
}

// Reads from position 0 and checks each block before using its fields. The caller's header is
// assigned only after every check has passed, so a failure leaves it as it was. The directory
// offset is handed out earlier and without a range check, so a caller must test both the result
// and the bound.
HRESULT ReadLocalSaveHeader(IRFile* file, LocalSaveHeader* header, bool withThumbnail, CSurface* thumbnail,
                            u32* directoryOffset) {
  if (!file || !header) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u8 head[15 + 18];
  HRESULT h = file->Read(head, 15);
  if (Failed(h)) return Fail(LW_HERE, h);
  if (std::memcmp(head, kLocalSaveFileMagic, 4) != 0 || std::memcmp(head + 4, kLocalSaveFileProduct, 11) != 0)
    return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  u16 crc = 0;
  // 18 bytes are the 16 of the block and its stored CRC, so one running CRC covers both.
  if (Failed(h = file->ReadCrc16(head + 15, 18, &crc))) return Fail(LW_HERE, h);
  if (LocalSaveFileGet32(head + 15) != kTagLOCL || !Crc16Checks(crc)) return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  const u32 version = LocalSaveFileGet32(head + 19), second = LocalSaveFileGet32(head + 23);
  if (Failed(h = CheckLocalSaveVersion(version))) return h;
  if (second != kLocalSaveSecondVersion) return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  if (directoryOffset) *directoryOffset = LocalSaveFileGet32(head + 27);
  u8 hdr[kHdrBlockSize + 2];
  crc = 0;
  if (Failed(h = file->ReadCrc16(hdr, sizeof(hdr), &crc))) return Fail(LW_HERE, h);
  if (LocalSaveFileGet32(hdr) != kTagHDR || !Crc16Checks(crc)) return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  LocalSaveHeader read = *header;
  GetHeaderFields(hdr, &read);
  // The setters keep the difficulty to 0..3 and the play time to its limit.
  if (read.difficulty > kDifficultyMax || read.playTime > kPlayTimeLimitMs)
    return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  // Comes after the header checks, so a broken head never touches the surface.
  if (withThumbnail && Failed(h = ReadSaveThumbnail(file, thumbnail))) return h;
  read.fileVersion = version;
  read.secondVersion = second;
  *header = read;
  return hr::Ok;
}

namespace {

// Opens one work file by its index and reads it whole, under the same size limit that a load sets
// for a slot.
HRESULT ReadWorkFile(u32 index, std::vector<u8>* out) {
  CRWFile f;
  HRESULT h = OpenLocalSaveFile(&f, index);
  if (Failed(h)) return h;
  u64 size = 0;
  if (Failed(h = f.GetSize64(&size))) return h;
  if (size > kLocalSaveMaxFileSize) return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"error");
  return ReadWholeFileObject(&f, out);
}

}  // namespace

// Builds a complete slot file in order: head, directory, blobs, digest. The work files are taken
// as they are on disk, so the game state must have been written to them before. If neither the
// caller nor the registered data has a thumbnail, the save fails in WriteSaveThumbnail.
HRESULT WriteLocalSaveBody(IRWFile* slot, const LocalSaveHeader* header, CSurface* thumbnail) {
  if (!slot || !header) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (!thumbnail) {
    ILocalSaveData* data = GetRegisteredLocalSaveData();
    ILocalSavePrivateDataSet* set = data ? data->GetSet() : nullptr;
    thumbnail = set ? set->Thumbnail() : nullptr;
  }
  HRESULT h = Seek(slot, 0);
  if (Succeeded(h)) h = WriteLocalSaveHeader(slot, header, true, thumbnail);
  if (Failed(h)) return h;
  u64 directory = 0;
  if (Failed(h = slot->GetPosition64(&directory))) return Fail(LW_HERE, h);
  std::vector<u8> blobs[kLocalSaveBlobCount];
  u8 dir[32];
  // Offsets count from the start of the slot file, and the first blob follows the directory and
  // its CRC: a directory at 5176 puts it at 5210.
  u64 offset = directory + kLocalSaveDirectorySize;
  for (u32 i = 0; i < kLocalSaveBlobCount; ++i) {
    // All four files are read before the directory is written, because the directory needs their
    // sizes. An empty file takes no room: sizes 100, 0 and 7 give the offsets 5210, 5310 and 5310.
    if (Failed(h = ReadWorkFile(kLocalSaveFirstWorkFile + i, &blobs[i]))) return h;
    LocalSaveFilePut32(dir + 8 * i, static_cast<u32>(offset));
    LocalSaveFilePut32(dir + 8 * i + 4, static_cast<u32>(blobs[i].size()));
    offset += blobs[i].size();
  }
  // The offset only grows, so this one test after the loop covers every value cut to 32 bits
  // above, and it comes before any of them is written.
  if (offset > 0xFFFFFFFFull) return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"error");
  if (Failed(h = WriteWithCrc(slot, dir, sizeof(dir)))) return Fail(LW_HERE, h);
  for (const std::vector<u8>& b : blobs)
    if (!b.empty() && Failed(h = slot->Write(b.data(), static_cast<u32>(b.size())))) return Fail(LW_HERE, h);
  u8 digest[16];
  // The digest covers all that was written so far, so nothing but the digest itself may follow.
  if (Failed(h = slot->ComputeMd5(digest))) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  if (Failed(h = slot->Write(digest, 16))) return Fail(LW_HERE, h);
  return hr::Ok;
}

// Checks from the outside in: the digest first, then head, directory CRC and blob bounds. Header
// and blobs are handed out only when all of it holds. The thumbnail is loaded while the head is
// read, so the surface may have changed although a later check fails.
HRESULT CheckLocalSaveImage(const std::vector<u8>& image, LocalSaveHeader* header, CSurface* thumbnail,
                            LocalSaveBlob blobs[kLocalSaveBlobCount]) {
  if (image.size() < kLocalSaveDigestSize) return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  // Everything from here on is measured against the body, so neither the head nor a blob can reach
  // into the digest.
  const u32 body = static_cast<u32>(image.size() - kLocalSaveDigestSize);
  CMD5 md5;
  md5.Init();
  u8 digest[16];
  if (!md5.Update(image.data(), body) || !md5.Final(digest)) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
#ifndef LW_FUZZING_NO_CHECKSUMS
  // A build with LW_FUZZING_NO_CHECKSUMS leaves this comparison out, so that altered images get as
  // far as the checks below.
  if (std::memcmp(digest, image.data() + body, 16) != 0) return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
#endif
  CRWFile f;
  HRESULT h = OpenMemoryFile(&f, image.data(), body);
  if (Failed(h)) return h;
  LocalSaveHeader read;
  u32 directory = 0;
  if (Failed(h = ReadLocalSaveHeader(&f, &read, true, thumbnail, &directory))) return h;
  // The sum is made in 64 bits; in 32 bits an offset near 0xFFFFFFFF would wrap round and pass.
  if (static_cast<u64>(directory) + kLocalSaveDirectorySize > body)
    return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  const u8* dir = image.data() + directory;
  u16 crc = 0;
  Crc16(dir, kLocalSaveDirectorySize, &crc);
  if (!Crc16Checks(crc)) return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  LocalSaveBlob found[kLocalSaveBlobCount];
  for (u32 i = 0; i < kLocalSaveBlobCount; ++i) {
    found[i] = {LocalSaveFileGet32(dir + 8 * i), LocalSaveFileGet32(dir + 8 * i + 4)};
    // An empty blob may start exactly at the end of the body, since offset plus size then equals
    // it.
    if (static_cast<u64>(found[i].offset) + found[i].size > body)
      return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  }
  if (header) *header = read;
  if (blobs) std::copy(found, found + kLocalSaveBlobCount, blobs);
  return hr::Ok;
}

namespace {

// The four work files are one set: a load that replaced some and failed
// would leave the game states of two saves side by side. The new files are
// written beside first; a swap mark naming the files that had an old one is
// put in place; then each old file steps aside under a keep name and its
// new file takes its place. A failure at any step puts every old file back
// (and removes a new file that had no old one), so the set is either all
// new or all old. The mark goes when all four are in (the set is new from
// then on), and the kept files after it. A process that ended between the
// mark and its removal left the mark behind: the next start puts the old
// set back from it (RecoverWorkFileSwap).
constexpr char16_t kKeptSuffix[] = u".old";
constexpr char16_t kSwapMarkName[] = u"lanternwakeSwap.bin";
// First of the mark's five bytes. One byte per work file follows, 1 where an old file existed and
// 0 where there was none.
constexpr u8 kSwapMarkMagic = 0x5A;

// How far one work file has got. hadOld is set once the old file really lies under its kept name,
// and placed just before the new file is committed, so undoing touches only what was done.
struct WorkFileSwap {
  std::u16string path, kept;
  bool hadOld = false, placed = false;
};

// Null unless an observer was set; the swap then runs without reporting its steps.
WorkFileSwapObserver g_swapObserver = nullptr;

void SwapStep(const char* step, u32 index) {
  if (g_swapObserver) g_swapObserver(step, index);
}

std::u16string SwapMarkPath() { return GetSaveFolder() + kSwapMarkName; }

// Undoes the first `count` entries: a kept file goes back over whatever has taken its name, and a
// new file without a predecessor is deleted. The mark is removed last, so a process that ends in
// the middle of this can still be recovered at the next start.
void PutBackWorkFiles(WorkFileSwap* swaps, u32 count) {
  // Saved and restored because the file calls below overwrite the last error, which a caller may
  // still want to report.
  const u32 error = plat::GetLastError();
  for (u32 i = 0; i < count; ++i) {
    WorkFileSwap& s = swaps[i];
    if (s.hadOld) {
      if (!plat::ReplaceFile(s.kept, s.path)) TraceLog(LW_HERE, kTraceError, u"error : %s", s.kept.c_str());
    } else if (s.placed) {
      plat::DeleteFile(s.path);
    }
  }
  if (!plat::DeleteFile(SwapMarkPath())) TraceLog(LW_HERE, kTraceError, u"error : swap mark not removed");
  plat::SetLastError(error);
}

// Swaps in the four blobs as one set. The blobs must have been bounds-checked against the image,
// as their offsets are used here without a test. Up to the writing of the mark a failure leaves
// the work files untouched; after it each failure goes through PutBackWorkFiles.
Result ReplaceWorkFiles(const std::vector<u8>& image, const LocalSaveBlob blobs[kLocalSaveBlobCount]) {
  // A work file marked read-only refuses the load before any is replaced.
  for (u32 i = 0; i < kLocalSaveBlobCount; ++i)
    if (HRESULT h = RefuseReadOnlySaveFile(LocalSavePath(kLocalSaveFirstWorkFile + i).c_str()); Failed(h)) return h;
  plat::AtomicFileWriter writers[kLocalSaveBlobCount];
  WorkFileSwap swaps[kLocalSaveBlobCount];
  u8 mark[1 + kLocalSaveBlobCount] = {kSwapMarkMagic};
  for (u32 i = 0; i < kLocalSaveBlobCount; ++i) {
    swaps[i].path = LocalSavePath(kLocalSaveFirstWorkFile + i);
    swaps[i].kept = swaps[i].path + kKeptSuffix;
    // Recorded before anything moves, as recovery cannot tell later whether a file present without
    // a kept copy is old or new.
    mark[1 + i] = plat::FileExists(swaps[i].path) ? 1 : 0;
    if (!writers[i].Begin(swaps[i].path)) return Fail(LW_HERE, SaveWriteFailure(swaps[i].path));
    u32 written = 0;
    // A blob of size 0 skips the write but keeps its open writer, so it still replaces the old
    // file with an empty one. A short write counts as a failure.
    if (blobs[i].size &&
        (!plat::WriteFile(writers[i].Handle(), image.data() + blobs[i].offset, blobs[i].size, &written) ||
         written != blobs[i].size))
      return Fail(LW_HERE, SaveWriteFailure(swaps[i].path));
  }
  // Kept files left by a load that ended before its mark was made are stale.
  for (const WorkFileSwap& s : swaps)
    if (!plat::DeleteFile(s.kept) && plat::GetLastError() != win32err::FileNotFound)
      return Fail(LW_HERE, SaveWriteFailure(s.kept));
  // Stale kept files must be gone by now, because once a mark exists recovery takes any kept file
  // for the old version and puts it back.
  if (!plat::WriteFileAtomically(SwapMarkPath(), mark, sizeof mark))
    return Fail(LW_HERE, SaveWriteFailure(SwapMarkPath()));
  SwapStep("marked", 0);
  for (u32 i = 0; i < kLocalSaveBlobCount; ++i) {
    WorkFileSwap& s = swaps[i];
    if (mark[1 + i]) {
      if (!plat::ReplaceFile(s.path, s.kept)) {
        // The error is taken before the undo. Entry i has not moved yet, so only the i entries
        // before it are put back.
        const Result h = SaveWriteFailure(s.path);
        PutBackWorkFiles(swaps, i);
        return Fail(LW_HERE, h);
      }
      s.hadOld = true;
      SwapStep("kept", kLocalSaveFirstWorkFile + i);
    }
    s.placed = true;  // from here the work file's name may hold the new file
    if (!writers[i].Commit()) {
      const Result h = SaveWriteFailure(s.path);
      // Entry i is included here, as its old file has already stepped aside: a failure at i = 2
      // puts back three entries.
      PutBackWorkFiles(swaps, i + 1);
      return Fail(LW_HERE, h);
    }
    SwapStep("placed", kLocalSaveFirstWorkFile + i);
  }
  // Removing the mark is what makes the new set final. If it cannot be removed, the next start
  // would undo the swap behind a load reported as done, so the swap is undone now.
  if (!plat::DeleteFile(SwapMarkPath())) {
    PutBackWorkFiles(swaps, kLocalSaveBlobCount);
    // The last error still belongs to the failed removal, since PutBackWorkFiles restores it.
    return Fail(LW_HERE, Result(SaveWriteFailure()));
  }
  SwapStep("unmarked", 0);
  for (const WorkFileSwap& s : swaps)
    if (s.hadOld) {
      // A failure here does not fail the load: without a mark, the next start deletes the
      // leftover.
      plat::DeleteFile(s.kept);
      SwapStep("dropped", static_cast<u32>(&s - swaps) + kLocalSaveFirstWorkFile);
    }
  return hr::Ok;
}

}  // namespace

void SetWorkFileSwapObserver(WorkFileSwapObserver observer) { g_swapObserver = observer; }

// Brings the work files back to one consistent set. With a mark the old set is restored; without
// one, kept files are only leftovers and are deleted. A file that fails does not stop the others,
// and the last failure is returned.
HRESULT RecoverWorkFileSwap() {
  const std::u16string markPath = SwapMarkPath();
  std::vector<u8> mark;
  if (plat::FileExists(markPath)) {
    CRWFile f;
    if (Failed(OpenSaveFolderFile(&f, markPath.c_str())) || Failed(ReadAllWithin(&f, 64, &mark))) mark.clear();
  }
  // Whether the mark exists is kept apart from whether it could be read, as the two lead to
  // different actions below.
  const bool marked = plat::FileExists(markPath);
  // A mark is written whole or not at all; one that reads wrong still says
  // that a swap was under way, and only the kept files are put back then.
  const bool readable = mark.size() == 1 + kLocalSaveBlobCount && mark[0] == kSwapMarkMagic;
  if (marked && !readable) TraceLog(LW_HERE, kTraceError, u"error : swap mark unreadable");
  HRESULT result = hr::Ok;
  for (u32 i = 0; i < kLocalSaveBlobCount; ++i) {
    const std::u16string path = LocalSavePath(kLocalSaveFirstWorkFile + i), kept = path + kKeptSuffix;
    const bool haveKept = plat::FileExists(kept);
    if (!marked) {
      // Left after the set was complete: the new files are the set.
      if (haveKept && !plat::DeleteFile(kept)) TraceLog(LW_HERE, kTraceWarning, u"kept work file not removed : %s", kept.c_str());
      continue;
    }
    if (haveKept) {
      if (!plat::ReplaceFile(kept, path)) {
        result = SaveWriteFailure();
        TraceLog(LW_HERE, kTraceError, u"error : hr=0x%08x, \"%s\" not put back", result, kept.c_str());
      }
    } else if (readable && !mark[1 + i] && !plat::DeleteFile(path) && plat::GetLastError() != win32err::FileNotFound) {
      result = SaveWriteFailure();
      TraceLog(LW_HERE, kTraceError, u"error : hr=0x%08x, \"%s\" not removed", result, path.c_str());
    }
  }
  if (marked) {
    TraceLog(LW_HERE, kTraceWarning, u"work files of an interrupted load put back");
    // The mark goes even when a file could not be put back: a later new game
    // or load writes the work files again, and an old mark would undo them.
    if (!plat::DeleteFile(markPath)) TraceLog(LW_HERE, kTraceError, u"error : swap mark not removed");
  }
  return result;
}

// Replaces the work files from an open slot without reading the game state in them. The header is
// handed out only after the swap, but the thumbnail is loaded during the check and may have
// changed even if the swap fails.
Result ReadLocalSaveBody(IRFile* slot, LocalSaveHeader* header, CSurface* thumbnail) {
  if (!slot || !header) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  std::vector<u8> image;
  HRESULT h = ReadAllWithin(slot, kLocalSaveMaxFileSize, &image);
  if (Failed(h)) return h;
  LocalSaveHeader read;
  LocalSaveBlob blobs[kLocalSaveBlobCount];
  if (Failed(h = CheckLocalSaveImage(image, &read, thumbnail, blobs))) return h;
  if (const Result r = ReplaceWorkFiles(image, blobs); Failed(r)) return r;
  *header = read;
  return hr::Ok;
}

// Copies in pieces of at most 64 KiB. Both positions move on by n; after a failure the pieces
// already written stay in the destination.
HRESULT CopyFileRange(IRWFile* destination, IRFile* source, u64 n) {
  if (!destination || !source) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  std::unique_ptr<u8[]> buffer(new (std::nothrow) u8[kCopyPiece]);
  if (!buffer) return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"error");
  while (n > 0) {
    const u32 piece = static_cast<u32>(std::min<u64>(n, kCopyPiece));
    HRESULT h = source->Read(buffer.get(), piece);
    if (Succeeded(h)) h = destination->Write(buffer.get(), piece);
    if (Failed(h)) return Fail(LW_HERE, h);
    n -= piece;
  }
  return hr::Ok;
}

// Checks digest and head without holding the file in memory. Directory, blobs and picture are
// covered by the digest alone and not looked at one by one, unlike in CheckLocalSaveImage.
HRESULT VerifyLocalSaveFile(const char16_t* path) {
  if (!path) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CRWFile f;
  HRESULT h = OpenSaveFolderFile(&f, path);
  if (Failed(h)) return h;
  u64 size = 0;
  if (Failed(h = f.GetSize64(&size))) return h;
  if (size < kLocalSaveDigestSize) return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  if (size > 0xFFFFFFFFull) return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  // The digest in pieces, then the stored one.
  CMD5 md5;
  md5.Init();
  u8 piece[1024];
  u64 left = size - kLocalSaveDigestSize;
  while (left > 0) {
    // For a file of 5000 bytes, 4984 are hashed: four pieces of 1024 and one of 888. The loop
    // stops exactly at the stored digest, so the next read gets it without a seek.
    const u32 n = static_cast<u32>(std::min<u64>(left, sizeof(piece)));
    if (Failed(h = f.Read(piece, n))) return Fail(LW_HERE, h);
    md5.Update(piece, n);
    left -= n;
  }
  u8 digest[16], stored[16];
  if (!md5.Final(digest)) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  if (Failed(h = f.Read(stored, 16))) return Fail(LW_HERE, h);
  if (std::memcmp(digest, stored, 16) != 0) return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  LocalSaveHeader header;
  // The hashing left the position at the end, and the head is read from 0.
  if (Failed(h = Seek(&f, 0))) return Fail(LW_HERE, h);
  return ReadLocalSaveHeader(&f, &header, false, nullptr, nullptr);
}

// Refusals come first, so a read-only slot is turned down before the game writes any work file.
// The slot itself is touched only by the last step.
HRESULT SaveLocalFile(u32 index, CSurface* thumbnail) {
  ILocalSaveData* data = GetRegisteredLocalSaveData();
  if (!data) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (index == 0) return RefuseIndexZero(LW_HERE);
  CGame* game = GetGameObject();
  if (!game) return TraceLogHr(hr::NotReady, LW_HERE, kTraceError, u"error");
  const std::u16string path = LocalSavePath(index);
  // A file the player marked read-only is not replaced.
  if ((GetLocalSaveAttributes(index) & (kFileAttributeReadOnly | kFileAttributeDirectory)) == kFileAttributeReadOnly)
    return TraceLogHr(kHrSaveReadOnly, LW_HERE, kTraceError, u"error");
  // The save window tells a failed write by its slot.
  HRESULT h = game->WriteGameSave(kLocalSaveFirstWorkFile).Code();
  if (Failed(h)) return h;
  // This is the global header itself and not a copy, so the new times stay in it even if a later
  // step fails.
  LocalSaveHeader& header = GetLocalSaveHeader();
  plat::Clock& clock = plat::GetClock();
  header.saveTime = plat::SystemTimeToFileTime(clock.LocalTime());
  header.utcSaveTime = plat::SystemTimeToFileTime(clock.UtcTime());
  if (Failed(h = data->SetSaveInfo(&header))) return Fail(LW_HERE, h);
  // The file is built in memory, which gives the head and thumbnail the seeking they need while
  // the earlier save on disk stays whole.
  CRWFile image;
  if (Failed(h = OpenMemoryFile(&image))) return h;
  if (Failed(h = WriteLocalSaveBody(&image, &header, thumbnail))) return h;
  std::vector<u8> bytes;
  if (Failed(h = ReadWholeFileObject(&image, &bytes))) return h;
  if (!plat::WriteFileAtomically(path, bytes.data(), bytes.size())) {
    h = SaveWriteFailure();
    return TraceLogHr(h, LW_HERE, kTraceError, u"error : hr=0x%08x, file=\"%s\" ", h, path.c_str());
  }
  return hr::Ok;
}

namespace {

// The slot read whole and checked, and the game state of its blob 0 (what
// work file 122 will hold) read into a fresh state held aside by `data`.
struct CheckedSlot {
  // The blob offsets below count from the start of this buffer, so it has to be kept until the
  // work files are written.
  std::vector<u8> image;
  LocalSaveHeader header;
  LocalSaveBlob blobs[kLocalSaveBlobCount];
};

// The part shared by checking and loading. It changes no file: the state is only prepared in
// `data`, and the caller then ends that with CommitStateLoad or AbandonStateLoad. The null
// thumbnail means that the picture is skipped and not decoded.
HRESULT ReadAndPrepareSlot(u32 index, ILocalSaveData* data, CheckedSlot* slot) {
  if (index == 0) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (!data) return TraceLogHr(hr::NotReady, LW_HERE, kTraceError, u"error");
  CRWFile file;
  HRESULT h = OpenLocalSaveFile(&file, index);
  if (Failed(h)) return h;
  if (Failed(h = ReadAllWithin(&file, kLocalSaveMaxFileSize, &slot->image))) return h;
  file.Close();
  if (Failed(h = CheckLocalSaveImage(slot->image, &slot->header, nullptr, slot->blobs))) return h;
  CRWFile state;
  // The memory file spans blob 0 alone, so the state reader cannot run on into the next blob. The
  // bounds were checked one step before.
  if (Failed(h = OpenMemoryFile(&state, slot->image.data() + slot->blobs[0].offset, slot->blobs[0].size))) return h;
  return data->PrepareStateLoad(&state);
}

}  // namespace

HRESULT CheckLocalSaveFile(u32 index) {
  // At the title no play has registered the game's data yet; its state is
  // read the same way all the same.
  ILocalSaveData* data = GetRegisteredLocalSaveData();
  if (!data)
    if (CGame* game = GetGameObject()) data = game->GameLocalSaveData();
  CheckedSlot slot;
  const HRESULT h = ReadAndPrepareSlot(index, data, &slot);
  // Dropped on success as well, since this call only asks whether the slot could be loaded.
  if (data) data->AbandonStateLoad();
  return h;
}

// The order keeps disk and game in step: the state is read first, the work files are swapped next,
// and the state and global header are taken only after the swap has succeeded.
Result LoadLocalFile(u32 index) {
  ILocalSaveData* data = GetRegisteredLocalSaveData();
  CheckedSlot slot;
  // Also refuses a null `data`, so the uses of it below need no test of their own.
  HRESULT h = ReadAndPrepareSlot(index, data, &slot);
  if (Failed(h)) return h;
  if (const Result r = ReplaceWorkFiles(slot.image, slot.blobs); Failed(r)) {
    data->AbandonStateLoad();
    return r;
  }
  if (Failed(h = data->CommitStateLoad())) return Fail(LW_HERE, h);
  GetLocalSaveHeader() = slot.header;
  return hr::Ok;
}
