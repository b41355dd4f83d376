/*
 * Gathers small helpers: program version, checksummed byte copying, cursor movement in grids, file
 * tests, time text, a sorted list of file digests, bitmap output, pop-up position, play time and
 * pad vibration. The block functions call the byte functions, so that cursor, remaining room and
 * CRC advance together. CExternalMD5List::Load has OnFile called for the file's statements, and
 * Add keeps the entries in the order that Find searches. The program version and the play time
 * source are file-wide state, which has to be set before its readers return real values.
 */
#include "Common/Utilitys/GeneralUtility.h"

#include <algorithm>
#include <cstring>

#include "Common/DirectGraphics/DIBDraw.h"
#include "Common/ExitError.h"
#include "Common/SaveControl/SystemInf.h"
#include "Lib/app/CRC.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/MD5.h"
#include "Lib/app/Trace.h"
#include "Lib/user/DefFileFormA.h"
#include "Lib/user/PadVibration.h"
#include "platform/base/Format.h"
#include "platform/base/Text.h"
#include "platform/base/TextCompare.h"
#include "platform/posix/DebugOut.h"
#include "platform/posix/File.h"
#include "platform/posix/FileSystem.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/PixelFormat.h"

namespace {
u32 g_packedVersion = 0xFFFFFFFFu;

std::u16string_view View(const char16_t* s) { return s ? std::u16string_view(s, plat::StrLen16(s)) : std::u16string_view(); }

// Items in the row of `cursor` when the last row may be partial.
u32 RowLength(u32 count, u32 cols, u32 row) {
  // With 10 items in 4 columns partial is 2 and count / cols is 2, so row 2 holds 2 items. With 8
  // items partial is 0, and each row is full.
  const u32 partial = count % cols;
  const bool lastRow = row + (partial == 0 ? 1 : 0) == count / cols;
  return lastRow && partial != 0 ? partial : cols;
}
}  // namespace

void SetPackedProgramVersion(u32 packed) { g_packedVersion = packed; }

void GetProgramVersion(int* major, int* minor, int* build, int* revision) {
  // One byte per part, highest first: 0x01020304 gives 1, 2, 3 and 4. Until a version is set, each
  // part reads as 255.
  if (major) *major = static_cast<int>(g_packedVersion >> 24);
  if (minor) *minor = static_cast<int>((g_packedVersion >> 16) & 0xFF);
  if (build) *build = static_cast<int>((g_packedVersion >> 8) & 0xFF);
  if (revision) *revision = static_cast<int>(g_packedVersion & 0xFF);
}

const char16_t* YesNoText(bool b) { return b ? u"yes" : u"no"; }
const char16_t* EnableDisableText(bool b) { return b ? u"enable" : u"disable"; }
const char16_t* TrueFalseText(bool b) { return b ? u"true" : u"false"; }
const char16_t* OnOffText(bool b) { return b ? u"on" : u"off"; }
const char16_t* GoodBadText(bool b) { return b ? u"good" : u"bad"; }

const char16_t* GamePartName(u32 part) {
  static const char16_t* const kNames[] = {u"Unknown", u"Initial",    u"Title",      u"Appendix",
                                           u"Adventure", u"Battle", u"Simulation", u"StaffRoll"};
  // The part number is the index, so 5 gives Battle and the order of the table matters.
  return part < std::size(kNames) ? kNames[part] : u"unknown";
}

void DoNothing() {}

HRESULT GetVideoSpecText(std::u16string* out) {
  if (out) *out = u"検査機能は未実装です";
  return hr::Ok;
}

// Checks its arguments before it changes anything, so a refused write leaves cursor, remaining and
// crc as they were. A null remaining means no limit, and a null crc means no checksum.
bool WriteBytesWithCrc(u8** cursor, u32* remaining, const void* source, u32 n, u16* crc) {
  if (!cursor || !*cursor || !source) return false;
  if (remaining && *remaining < n) return false;
  if (remaining) *remaining -= n;
  if (crc) Crc16(source, n, crc);
  std::memcpy(*cursor, source, n);
  *cursor += n;
  return true;
}

bool ReadBytesWithCrc(const u8** cursor, u32* remaining, void* destination, u32 n, u16* crc) {
  if (!cursor || !*cursor || !destination || (remaining && *remaining < n)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  if (remaining) *remaining -= n;
  std::memcpy(destination, *cursor, n);
  // Summed over the copied bytes, as WriteBytesWithCrc sums its source, so both sides reach the
  // same value when they start from the same crc.
  if (crc) Crc16(destination, n, crc);
  *cursor += n;
  return true;
}

// Stops at the first block that fails. Blocks before it stay written, with cursor, remaining and
// crc already moved on, so a caller that wants to retry has to restore them. A block with null
// data fails even at length 0.
bool WriteBlocksWithCrc(const ByteBlock* blocks, u32 count, u8** cursor, u32* remaining, u16* crc) {
  if (!blocks && count) return false;
  for (u32 i = 0; i < count; ++i) {
    if (!blocks[i].data || !WriteBytesWithCrc(cursor, remaining, blocks[i].data, blocks[i].length, crc)) return false;
  }
  return true;
}

// The blocks must have the order and lengths they were written with. Those before a failing one
// are already filled.
bool ReadBlocksWithCrc(const ByteBlock* blocks, u32 count, const u8** cursor, u32* remaining, u16* crc) {
  if (!blocks && count) return false;
  for (u32 i = 0; i < count; ++i) {
    if (!blocks[i].data || !ReadBytesWithCrc(cursor, remaining, blocks[i].data, blocks[i].length, crc)) return false;
  }
  return true;
}

// Degenerate grids (no items or no columns) leave the cursor where it is.
u32 GridMoveLeft(u32 count, u32 cols, u32, u32 cursor, bool* wrapped) {
  if (count == 0 || cols == 0) return cursor;
  const u32 row = cursor / cols, column = cursor % cols;
  const u32 n = RowLength(count, cols, row);
  // Adding n before taking 1 away keeps the unsigned value from dropping below zero: column 0 of 4
  // gives (0 + 4 - 1) % 4 = 3.
  const u32 moved = (column + n - 1) % n;
  // Equality counts as a wrap too, which covers a row of one item, where the cursor stays at
  // column 0.
  if (wrapped) *wrapped = moved >= column;
  return row * cols + moved;
}

u32 GridMoveRight(u32 count, u32 cols, u32, u32 cursor, bool* wrapped) {
  if (count == 0 || cols == 0) return cursor;
  const u32 row = cursor / cols, column = cursor % cols;
  const u32 n = RowLength(count, cols, row);
  const u32 moved = (column + 1) % n;
  if (wrapped) *wrapped = moved == 0;
  return row * cols + moved;
}

u32 GridMoveUp(u32 count, u32 cols, u32, u32 cursor, bool* wrapped) {
  if (count == 0 || cols == 0) return cursor;
  const u32 row = cursor / cols, column = cursor % cols;
  const u32 partial = count % cols;
  const u32 rows = count / cols + (partial ? 1 : 0);
  u32 moved = row;
  // A column that reaches into the partial last row uses all rows; the others leave that row out.
  // With 10 items in 4 columns, up from cursor 1 gives row 2, cursor 9, while up from cursor 3
  // gives (0 + 3 - 2) % 2 = row 1, cursor 7.
  if (partial == 0 || column < partial) {
    moved = (row + rows - 1) % rows;
  } else if (rows > 1) {
    moved = (row + rows - 2) % (rows - 1);
  }
  if (wrapped) *wrapped = moved >= row;
  return moved * cols + column;
}

u32 GridMoveDown(u32 count, u32 cols, u32, u32 cursor, bool* wrapped) {
  if (count == 0 || cols == 0) return cursor;
  const u32 row = cursor / cols, column = cursor % cols;
  const u32 partial = count % cols;
  const u32 rows = count / cols + (partial ? 1 : 0);
  u32 moved = row;
  if (partial == 0 || column < partial) {
    moved = (row + 1) % rows;
  } else if (count / cols > 0) {
    // count / cols is the number of full rows: with 10 items in 4 columns, cursor 7 goes to (1 +
    // 1) % 2 = row 0, cursor 3.
    moved = (row + 1) % (count / cols);
  }
  if (wrapped) *wrapped = moved == 0;
  return moved * cols + column;
}

namespace {
// Items the last row (rows - 1) of a paged grid holds.
u32 LastRowItems(u32 count, u32 cols) { return count == 0 ? 0 : ((count - 1) % cols) + 1; }
}  // namespace

u32 GridMoveUpRows(u32 count, u32 rows, u32 cols, u32 cursor) {
  if (count == 0 || cols == 0 || rows == 0) return cursor;
  const u32 row = cursor / cols, column = cursor % cols;
  u32 moved = row;
  // LastRowItems gives cols, not 0, for a full last row, so with 8 items in 4 columns each column
  // uses both rows. The caller's rows has to agree with count and cols, for example 3 for 10 items
  // in 4 columns.
  if (column < LastRowItems(count, cols)) {
    moved = (row + rows - 1) % rows;
  } else if (rows > 1) {
    moved = (row + rows - 2) % (rows - 1);
  }
  return moved * cols + column;
}

u32 GridMoveDownRows(u32 count, u32 rows, u32 cols, u32 cursor) {
  if (count == 0 || cols == 0 || rows == 0) return cursor;
  const u32 row = cursor / cols, column = cursor % cols;
  u32 moved = row;
  if (column < LastRowItems(count, cols)) {
    moved = (row + 1) % rows;
  } else if (rows > 1) {
    moved = (row + 1) % (rows - 1);
  }
  return moved * cols + column;
}

u32 GridMoveLeftRows(u32 count, u32 rows, u32 cols, u32 cursor) {
  if (count == 0 || cols == 0 || rows == 0) return cursor;
  const u32 row = cursor / cols, column = cursor % cols;
  // With 10 items in 3 rows of 4, left from cursor 8 has n = 2 and wraps to cursor 9.
  const u32 n = row == rows - 1 ? LastRowItems(count, cols) : cols;
  return row * cols + (column + n - 1) % n;
}

u32 GridMoveRightRows(u32 count, u32 rows, u32 cols, u32 cursor) {
  if (count == 0 || cols == 0 || rows == 0) return cursor;
  const u32 row = cursor / cols, column = cursor % cols;
  const u32 n = row == rows - 1 ? LastRowItems(count, cols) : cols;
  return row * cols + (column + 1) % n;
}

bool FileExists(const char16_t* path) {
  if (!path) return false;
  const plat::FileAttributes a = plat::GetFileAttributes(View(path));
  return a.exists && !a.isDirectory;
}

bool FolderExists(const char16_t* path) {
  if (!path) return false;
  const plat::FileAttributes a = plat::GetFileAttributes(View(path));
  return a.exists && a.isDirectory;
}

bool FindDriveByVolumeLabel(char16_t out[4], const char16_t* label) {
  (void)out;
  (void)label;
  // Reports no drive and leaves out unwritten, so callers must not read it.
  return false;
}

u32 SplitMilliseconds(u64 ms, u32* hours, u32* minutes, u32* seconds, u32* milliseconds) {
  ms = std::min(ms, kMillisecondsLimit);
  // With ms at 3725678 the four parts are 1, 2, 5 and 678. Hours take the whole quotient, as no
  // days are split off.
  if (hours) *hours = static_cast<u32>(ms / 3600000);
  if (minutes) *minutes = static_cast<u32>(ms / 60000 % 60);
  if (seconds) *seconds = static_cast<u32>(ms / 1000 % 60);
  if (milliseconds) *milliseconds = static_cast<u32>(ms % 1000);
  return 0;
}

bool FormatHms(char16_t* out, u32 capacity, u64 ms) {
  if (!out || capacity == 0) return false;
  u32 h = 0, m = 0, s = 0;
  SplitMilliseconds(ms, &h, &m, &s, nullptr);
  plat::Format(out, capacity, u"%u:%02u:%02u", h, m, s);
  return true;
}

bool FormatHmsMs(char16_t* out, u32 capacity, u64 ms) {
  if (!out || capacity == 0) return false;
  u32 h = 0, m = 0, s = 0, f = 0;
  SplitMilliseconds(ms, &h, &m, &s, &f);
  // The width of 4 pads the hours with spaces so that times line up in a column.
  plat::Format(out, capacity, u"%4u:%02u:%02u.%03u", h, m, s, f);
  return true;
}

// ---- CExternalMD5List -----------------------------------------------------------

namespace {

void DebugMessage(const SourcePos*, const char16_t* message, void*) {
  plat::DebugOutput(std::u16string(View(message)) + u"\n");
}

}  // namespace

HRESULT CExternalMD5List::OnFile(const DefFileTokenList& tokens, u32, void* user) {
  auto* self = static_cast<CExternalMD5List*>(user);
  if (tokens.size() < 3) return hr::Fail;
  const std::u16string_view name = View(tokens[1].text);
  // The strict limit leaves room for the terminator that View looks for in a stored name.
  if (name.size() >= std::size(ExternalFileDigest{}.name)) {
    TraceLog(LW_HERE, kTraceError, u"ファイル名の指定が不正です。");
    return kHrBrokenData;
  }
  u8 digest[16];
  if (View(tokens[2].text).size() != 32 || Failed(Md5FromHex(digest, tokens[2].text))) {
    TraceLog(LW_HERE, kTraceError, u"MD5 の指定が不正です。");
    return kHrBrokenData;
  }
  // Add would refuse the duplicate as well, but with kHrAlreadyListed; testing here makes it
  // broken data with a message of its own. Names that differ only in case count as the same.
  if (self->Contains(tokens[1].text)) {
    TraceLog(LW_HERE, kTraceError, u"既に同じファイルが定義されています。");
    return kHrBrokenData;
  }
  return self->Add(tokens[1].text, digest);
}

Result CExternalMD5List::Load(const char16_t* path, bool binary) {
  if (!path) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  static const DefFileStatement kTable[] = {{u"file", u"ss", &CExternalMD5List::OnFile, nullptr},
                                            {nullptr, nullptr, nullptr, nullptr}};
  plat::File file;
  if (!file.Open(View(path), plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return DataFileFailure(View(path), plat::HResultFromLastError());
  }
  i64 size = 0;
  HRESULT h = plat::GetFileSize(file.Get(), &size) ? hr::Ok : plat::HResultFromLastError();
  // The size is passed on as 32 bits, so a file of 4 GiB or more is refused before the cast could
  // cut it.
  if (Succeeded(h) && size >= 0x100000000ll) h = kHrBrokenData;
  // An empty file's read meets its end at once.
  if (Succeeded(h) && size == 0) h = hr::HandleEof;
  // The last argument is the user pointer that OnFile casts back. Load neither clears the list
  // beforehand nor takes entries out after a failure.
  if (Succeeded(h)) h = LoadDefinitionFile(file.Get(), static_cast<u32>(size), binary, kTable, &DebugMessage, this);
  if (Failed(h)) return LogResultError(LW_HERE, DataFileFailure(View(path), DefFileFaultCode(h)));
  return hr::Ok;
}

HRESULT CExternalMD5List::Add(const char16_t* name, const u8 digest[16]) {
  const std::u16string_view n = View(name);
  if (n.empty() || !digest || n.size() >= std::size(ExternalFileDigest{}.name)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // Add and Find must share this case-blind order, since a binary search works only on a list
  // sorted by it. The position found is both where a duplicate would stand and where the new entry
  // goes.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), n, [](const ExternalFileDigest& e, std::u16string_view k) {
    return plat::CompareNoCase(View(e.name), k) < 0;
  });
  if (it != entries_.end() && plat::CompareNoCase(View(it->name), n) == 0) return kHrAlreadyListed;
  ExternalFileDigest entry;
  std::copy(n.begin(), n.end(), entry.name);
  std::memcpy(entry.digest, digest, 16);
  entries_.insert(it, entry);
  return hr::Ok;
}

const ExternalFileDigest* CExternalMD5List::Find(const char16_t* name) const {
  if (!name) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  const std::u16string_view n = View(name);
  auto it = std::lower_bound(entries_.begin(), entries_.end(), n, [](const ExternalFileDigest& e, std::u16string_view k) {
    return plat::CompareNoCase(View(e.name), k) < 0;
  });
  // The search gives the first entry not ordered before n, which may be another name, so equality
  // is tested as well. The pointer leads to the entry in the list, not to a copy.
  return it != entries_.end() && plat::CompareNoCase(View(it->name), n) == 0 ? &*it : nullptr;
}

bool CExternalMD5List::Contains(const char16_t* name) const { return Find(name) != nullptr; }

// ---- Drawing --------------------------------------------------------------------

bool DrawRectOutline(const Rect* rect, CDIBSurface* dib, u32 colorRef) {
  if (!rect || !dib) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  const Rect& r = *rect;
  // Right and bottom lie just outside the rectangle, so 0, 0, 10, 5 has its far corner at 9, 4.
  // Each side starts where the one before ended, which closes the outline.
  DrawDIBLine(dib, r.left, r.top, r.right - 1, r.top, colorRef);
  DrawDIBLine(dib, r.right - 1, r.top, r.right - 1, r.bottom - 1, colorRef);
  DrawDIBLine(dib, r.right - 1, r.bottom - 1, r.left, r.bottom - 1, colorRef);
  DrawDIBLine(dib, r.left, r.bottom - 1, r.left, r.top, colorRef);
  return true;
}

bool DrawCross(const Point* centre, i32 size, CDIBSurface* dib, u32 colorRef) {
  if (!centre || !dib) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  const i32 x = centre->x, y = centre->y;
  DrawDIBLine(dib, x, y - size, x, y + size + 1, colorRef);
  DrawDIBLine(dib, x - size, y, x + size + 1, y, colorRef);
  return true;
}

namespace {
constexpr u32 kBmpHeaderBytes = 66;  // file header 14, information header 40, three masks

// Stores the low byte first whatever the host's byte order: 0x1234 becomes 34 12. Bits above the
// low 16 are dropped.
void PutLe16(u8* p, u32 v) {
  p[0] = static_cast<u8>(v);
  p[1] = static_cast<u8>(v >> 8);
}
void PutLe32(u8* p, u32 v) {
  PutLe16(p, v & 0xFFFF);
  PutLe16(p + 2, v >> 16);
}
}  // namespace

bool SaveSurfaceToBmp16(const char16_t* path, plat::gfx::Surface* surface) {
  using namespace plat::gfx;
  if (!path || !surface) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  SurfaceDesc desc;
  FormatInfo info;
  if (surface->GetDesc(&desc) < 0 || !DescribeFormat(desc.format, &info) || !IsColorFormat(desc.format)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  FormatInfo out = info;
  // Two-byte formats keep their pixels and masks; others are converted to R5G6B5, and out then
  // describes what the file holds.
  if (info.bytes != 2) DescribeFormat(fmt::R5G6B5, &out);
  // Bitmap rows are padded to a multiple of 4 bytes: width 3 gives (6 + 3) & ~3 = 8.
  const u32 rowBytes = (desc.width * 2 + 3) & ~3u;
  const u64 imageBytes = u64{rowBytes} * desc.height;
  std::vector<u8> file(kBmpHeaderBytes + imageBytes, 0);
  LockedRect lr;
  HRESULT h = surface->LockRect(&lr, nullptr, lockflag::ReadOnly);
  if (h < 0) {
    LogHResultError(LW_HERE, h);
    return false;
  }
  for (u32 y = 0; y < desc.height; ++y) {
    const u8* src = static_cast<const u8*>(lr.bits) + static_cast<size_t>(y) * lr.pitch;
    // A positive height in the header means that the bottom row comes first, so surface row 0 goes
    // to the end of the image.
    u8* dst = file.data() + kBmpHeaderBytes + static_cast<size_t>(desc.height - 1 - y) * rowBytes;
    for (u32 x = 0; x < desc.width; ++x) {
      u32 p = LoadPixel(src + static_cast<size_t>(x) * info.bytes, info.bytes);
      if (info.bytes != 2) p = EncodePixel(DecodePixel(p, info), out);
      PutLe16(dst + x * 2, p);
    }
  }
  surface->UnlockRect();
  // Header fields not set below stay zero from the vector's initial fill.
  u8* head = file.data();
  head[0] = 'B';
  head[1] = 'M';
  PutLe32(head + 2, static_cast<u32>(file.size()));
  PutLe32(head + 10, kBmpHeaderBytes);
  PutLe32(head + 14, 40);
  PutLe32(head + 18, desc.width);
  PutLe32(head + 22, desc.height);
  PutLe16(head + 26, 1);
  PutLe16(head + 28, 16);
  PutLe32(head + 30, 3);  // bit fields
  PutLe32(head + 34, static_cast<u32>(imageBytes));
  // The masks follow the two headers, at 14 + 40 = 54, and tell a reader how the 16 bits divide
  // into colours.
  PutLe32(head + 54, out.r.mask);
  PutLe32(head + 58, out.g.mask);
  PutLe32(head + 62, out.b.mask);
  plat::File f;
  u32 written = 0;
  // The file is opened last, so a surface that cannot be described or locked leaves an existing
  // file untouched. A short write counts as a failure.
  if (!f.Open(View(path), plat::kAccessWrite, plat::kShareNone, plat::FileDisposition::CreateAlways) ||
      !plat::WriteFile(f.Get(), file.data(), static_cast<u32>(file.size()), &written) || written != file.size()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return true;
}

// ---- Windows and pop-ups ------------------------------------------------------------

void GetPopupOrigin(Point* out) {
  if (!out) return;
  switch (g_SystemInf.GetPopupOriginMode()) {
    case 0: *out = {1280, 720}; break;
    case 1: *out = {0, 0}; break;
    default: *out = {g_InputPlus.MouseX(), g_InputPlus.MouseY()}; break;
  }
}

u32 Win32ErrorToExitError(u32 error, bool writing) { return HResultToExitError(hr::FromWin32(error), writing); }

// ---- Play time ----------------------------------------------------------------------

namespace {
PlayTimeSource g_playTimeSource = nullptr;
}

void SetPlayTimeSource(PlayTimeSource source) { g_playTimeSource = source; }

u64 GetPlayTimeMs() {
  // Without a source the play time is 0. The limit is the one SplitMilliseconds applies, so it
  // does not cut the value again.
  const u64 ms = g_playTimeSource ? g_playTimeSource() : 0;
  return std::min(ms, kMillisecondsLimit);
}

void VibrateOnFocus() {
  // Runs one motor at about half the level that VibrateTest gives to both, and for a shorter time.
  if (g_SystemInf.IsVibrateOnFocus()) g_PadVibration.SetMotor(1, 0x7FFF, 200);
}

void VibrateTest() {
  g_PadVibration.SetMotor(1, 0xFFFF, 500);
  g_PadVibration.SetMotor(0, 0xFFFF, 500);
}
