/*
 * Stores message lines as length-prefixed records in one malloc'ed buffer, addressed by offsets so
 * that the buffer can move when it grows. The appending methods all end in AppendBytes, which
 * either lengthens the last record or adds a new one. CommitCursor remembers the line count and
 * the last line's offset and length, and RewindToCursor uses them to cut off the draft. The file
 * form is a checked header followed by the checked buffer; loading validates the records and then
 * rewinds, so a draft that was saved isn't kept. The read-back methods walk the records from the
 * point DraftStart gives.
 */
#include "Lib/user/QbtsStream.h"

#include <cstdlib>
#include <cstring>

#include "Lib/app/CRC.h"
#include "Lib/app/File.h"
#include "Lib/app/Trace.h"
#include "platform/base/Text.h"

namespace {

constexpr u8 kMagic[4] = {'Q', 'B', 'T', 'S'};
// Shared by all streams; code 0x03 has width 0 until SetControlCode3Widths is called.
i32 g_code3Widths[3] = {0, 0, 0};

HRESULT QbtsStreamError(const SourcePos* where, HRESULT h) {
  TraceLog(where, kTraceError, u"error");
  return h;
}

// 300 becomes 512. Near the top of the range the addition would wrap to a small number, so the
// result saturates instead.
u32 RoundUp256(u32 n) { return n > 0xFFFFFF00u ? 0xFFFFFFFFu : (n + 255u) & ~255u; }

void PutLe32(u8* p, u32 v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<u8>(v >> (8 * k));
}
// Works byte by byte because records follow each other without padding, so a length word can lie
// at any offset. The cast keeps the top byte from being shifted into the sign bit of an int.
u32 GetLe32(const u8* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24); }

// Reads a block's CRC trailer: a short read is the file's error, a CRC
// that does not check is broken data.
HRESULT ReadTrailer(plat::FileHandle file, u16* crc) {
  // `crc` must come in holding the running CRC of the block just read; the two trailer bytes are
  // run through it and the result is then checked.
  u8 trailer[2];
  if (!ReadFileCrc16(file, trailer, 2, crc))
    return TraceLogHr(HResultFromLastError(), LW_HERE, kTraceError, u"error");
  if (!Crc16Checks(*crc)) return QbtsStreamError(LW_HERE, kHrBrokenData);
  return hr::Ok;
}

}  // namespace

// ---- item widths ----

u32 GetControlCodeLength(u8 first) {
  // The length includes the code byte itself, so 0x01 is followed by two payload bytes. Codes
  // without a case of their own are one byte long.
  switch (first) {
    case 0x01:
      return 3;
    case 0x02:
      return 4;
    case 0x03:
      return 2;
    default:
      return plat::IsCp932LeadByte(first) ? 2 : 1;
  }
}

i32 GetControlCodeWidth(u8 first, const u8* payload) {
  if (first == 0x01 || first == 0x02) return 1;
  if (first == 0x03) {
    // A null payload counts as 3, an index outside the table, and so takes the error path with
    // width 0.
    const u8 which = payload ? *payload : 3;
    if (which >= 3) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return 0;
    }
    return g_code3Widths[which];
  }
  // A double-byte character has width 1, like a single-byte one; the remaining control codes take
  // no room.
  return first < 0x20 ? 0 : 1;
}

bool SetControlCode3Widths(i32 w0, i32 w1, i32 w2) {
  g_code3Widths[0] = w0;
  g_code3Widths[1] = w1;
  g_code3Widths[2] = w2;
  return true;
}

i32 CountDisplayChars(const u8* bytes, u32 n) {
  if (!bytes || n == 0) return 0;
  i32 width = 0;
  u32 remaining = n;
  for (const u8* p = bytes;;) {
    const u32 len = GetControlCodeLength(*p);
    // Checked before the width is asked for, so the payload byte of code 0x03 is known to lie
    // inside the text. The bytes 41 82 A0 give widths 1 + 1 = 2; with A0 cut off the result is -1.
    if (len > remaining) return -1;
    width += GetControlCodeWidth(*p, p + 1);
    if (remaining == len) return width;
    remaining -= len;
    p += len;
  }
}

i32 GetTextLineDisplayLength(const void* record) {
  if (!record) return 0;
  const u8* r = static_cast<const u8*>(record);
  return CountDisplayChars(r + 4, GetLe32(r));
}

// ---- the stream ----

CQbtsStream::CQbtsStream(u32 maxLineLength) : maxLineLength_(maxLineLength) {}

CQbtsStream::~CQbtsStream() { std::free(buffer_); }

u32 CQbtsStream::Get32(u32 offset) const { return GetLe32(buffer_ + offset); }
void CQbtsStream::Put32(u32 offset, u32 v) { PutLe32(buffer_ + offset, v); }

void CQbtsStream::Release() {
  std::free(buffer_);
  buffer_ = nullptr;
  capacity_ = used_ = 0;
  committedCount_ = committedLength_ = committedOffset_ = lastLineOffset_ = 0;
}

void CQbtsStream::Clear() {
  // The count word takes the first 4 bytes, so the first line will start at offset 4. The capacity
  // and the line limit stay as they are.
  used_ = buffer_ ? 4 : 0;
  if (buffer_) Put32(0, 0);
  committedCount_ = committedLength_ = 0;
  committedOffset_ = lastLineOffset_ = used_;
}

HRESULT CQbtsStream::Reserve(u32 n) {
  // The buffer must hold at least the count word and must not lose used bytes; within that, a
  // smaller n shrinks it.
  if (n <= 3 || n < used_) return QbtsStreamError(LW_HERE, hr::InvalidArg);
  if (n == capacity_) return hr::Ok;
  u8* fresh = static_cast<u8*>(std::malloc(n));
  if (!fresh) return QbtsStreamError(LW_HERE, hr::OutOfMemory);
  if (buffer_) {
    // The old buffer is freed after the copy, and a failed allocation returns earlier, leaving the
    // stream unchanged. Pointers from Data() end here.
    std::memcpy(fresh, buffer_, used_);
    std::free(buffer_);
    buffer_ = fresh;
  } else {
    buffer_ = fresh;
    Put32(0, 0);
    used_ = committedOffset_ = 4;
  }
  capacity_ = n;
  return hr::Ok;
}

HRESULT CQbtsStream::Grow(u32 needed) {
  if (needed <= capacity_) return hr::Ok;
  const HRESULT h = Reserve(RoundUp256(needed));
  return Failed(h) ? TraceLogHr(h, LW_HERE, kTraceError, u"error") : h;
}

// Adding "abc" to an empty stream puts the length 3 at offset 4 and the bytes at 8, so used_ is
// 11. Adding "de" without newLine makes that length 5 and used_ 13. `bytes` must not point into
// this stream's own buffer, which Grow may free.
HRESULT CQbtsStream::AppendBytes(const u8* bytes, u32 n, bool newLine) {
  HRESULT h;
  if (!newLine && buffer_ && LineCount() != 0) {
    // The margin below 2^32 also leaves room for the count and length words, so the sums that
    // follow cannot wrap.
    if (n > 0xFFFFFFF0u - used_) return QbtsStreamError(LW_HERE, hr::OutOfMemory);
    if (Failed(h = Grow(capacity_ == 0 ? n + 4 : used_ + n))) return h;
    Put32(lastLineOffset_, Get32(lastLineOffset_) + n);
    if (n) std::memcpy(buffer_ + used_, bytes, n);
    used_ += n;
  } else {
    // Every reader sees the count's low byte only: a 256th line would make
    // the whole stream read back as an empty one.
    if (buffer_ && Get32(0) >= kQbtsMaxLines) return QbtsStreamError(LW_HERE, hr::InvalidArg);
    if (n > 0xFFFFFFF0u - used_) return QbtsStreamError(LW_HERE, hr::OutOfMemory);
    // The first line needs 8 extra bytes, for the count and its own length. Reserve sets used_ to
    // 4 when it makes the buffer, so the length below lands behind the count.
    const u32 needed = (!buffer_ || used_ < 4) ? n + 8 : used_ + n + 4;
    if (Failed(h = Grow(needed))) return h;
    Put32(used_, n);
    if (n) std::memcpy(buffer_ + used_ + 4, bytes, n);
    lastLineOffset_ = used_;
    used_ += n + 4;
    Put32(0, Get32(0) + 1);
  }
  // The limit applies to the whole line, not to the piece added. The bytes are already stored at
  // this point; as part of the draft they go with the next rewind.
  if (Get32(lastLineOffset_) > maxLineLength_) return QbtsStreamError(LW_HERE, hr::InvalidArg);
  return hr::Ok;
}

HRESULT CQbtsStream::AppendLine(const void* record, bool newLine) {
  if (!record) return QbtsStreamError(LW_HERE, hr::InvalidArg);
  const u8* r = static_cast<const u8*>(record);
  return AppendBytes(r + 4, GetLe32(r), newLine);
}

bool CQbtsStream::WalkLines(u32 count, u32 limit, u32* end) const {
  u32 at = 4;
  for (u32 i = 0; i < count; ++i) {
    if (at > limit || limit - at < 4) return false;
    const u32 len = Get32(at);
    // Compares with the room left instead of adding first, so a huge length cannot wrap `at`.
    // Lines of 3 and 5 bytes move it from 4 to 11 to 20; `end` is written only on success.
    if (len > limit - at - 4) return false;
    at += 4 + len;
  }
  *end = at;
  return true;
}

HRESULT CQbtsStream::RewindToCursor() {
  if (!buffer_) {
    if (used_ && committedLength_ && committedCount_) return QbtsStreamError(LW_HERE, hr::Fail);
    return hr::Ok;
  }
  lastLineOffset_ = committedOffset_;
  Put32(0, committedCount_);
  // Must come before the walk, which relies on this length to find the end. With "ab" committed
  // and "cd" drafted behind it, the length goes from 4 back to 2 and used_ from 12 to 10.
  if (committedCount_ != 0) Put32(committedOffset_, committedLength_);
  u32 end = 4;
  WalkLines(committedCount_ & 0xFF, used_, &end);
  used_ = end;
  return hr::Ok;
}

HRESULT CQbtsStream::AppendText(const char* text) {
  if (!text) return QbtsStreamError(LW_HERE, hr::InvalidArg);
  const size_t length = std::strlen(text);
  // The limit equals the size of `segment`, which therefore cannot overflow even when the text has
  // no line break.
  if (length > kQbtsMaxTextBytes) return QbtsStreamError(LW_HERE, hr::InvalidArg);
  // An empty string thus does nothing but drop the draft.
  RewindToCursor();
  u8 segment[kQbtsMaxTextBytes];
  u32 n = 0;
  HRESULT h;
  for (const u8* p = reinterpret_cast<const u8*>(text); *p;) {
    if (plat::IsCp932LeadByte(*p)) {
      // A lead byte right before the terminator has no trail byte: it is no
      // character, and the string ends there without it.
      if (!p[1]) break;
      // Lead and trail byte are copied together, so the trail byte is not tested as a character of
      // its own.
      segment[n++] = *p++;
      segment[n++] = *p++;
    } else if (*p == 0x0A) {
      ++p;
      // Ends the current line, then opens an empty one for the following text to continue. A text
      // ending in 0x0A therefore leaves an empty last line.
      if (Failed(h = AppendBytes(segment, n, false))) return h;
      if (Failed(h = AppendBytes(nullptr, 0, true))) return h;
      n = 0;
    } else {
      segment[n++] = *p++;
    }
  }
  if (n && Failed(h = AppendBytes(segment, n, false))) return h;
  return hr::Ok;
}

HRESULT CQbtsStream::AppendLines(u32 n, const void* firstRecord) {
  if (n && !firstRecord) return QbtsStreamError(LW_HERE, hr::InvalidArg);
  RewindToCursor();
  const u8* r = static_cast<const u8*>(firstRecord);
  for (u32 i = 0; i < n; ++i) {
    const u32 len = GetLe32(r);
    // The record lengths are taken as they stand, so the caller must supply n complete records.
    const HRESULT h = AppendBytes(r + 4, len, i != 0);
    if (Failed(h)) return h;
    r += 4 + len;
  }
  return hr::Ok;
}

HRESULT CQbtsStream::AppendLineBlock(const void* block) {
  if (!block) return QbtsStreamError(LW_HERE, hr::InvalidArg);
  const u8* b = static_cast<const u8*>(block);
  return AppendLines(b[0], b + 4);
}

HRESULT CQbtsStream::AppendLineBreak() { return AppendBytes(nullptr, 0, true); }

HRESULT CQbtsStream::CommitCursor() {
  if (!buffer_) {
    TraceLog(LW_HERE, kTraceWarning, u"warning");
    return hr::Ok;
  }
  // The length is kept apart from the buffer because later drafts may lengthen this same line and
  // overwrite its length word.
  committedCount_ = LineCount();
  committedOffset_ = lastLineOffset_;
  committedLength_ = Get32(lastLineOffset_);
  return hr::Ok;
}

HRESULT CQbtsStream::CopyFrom(const CQbtsStream* other) {
  if (!other || other == this) return QbtsStreamError(LW_HERE, hr::InvalidArg);
  // Brings used_ down to 4 at most, so that Reserve accepts the other stream's size even when it
  // is smaller. The draft is copied along with the cursor.
  Clear();
  if (other->buffer_ && other->used_ >= 4) {
    const HRESULT h = Reserve(other->used_);
    if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
    std::memcpy(buffer_, other->buffer_, other->used_);
    used_ = other->used_;
    committedCount_ = other->committedCount_;
    committedLength_ = other->committedLength_;
    committedOffset_ = other->committedOffset_;
    lastLineOffset_ = other->lastLineOffset_;
  }
  maxLineLength_ = other->maxLineLength_;
  return hr::Ok;
}

// ---- file form ----

HRESULT CQbtsStream::WriteToFile(plat::FileHandle file) const {
  u8 head[16];
  std::memcpy(head, kMagic, 4);
  // Draft bytes are written too, while the cursor in the header marks the committed part. The
  // cursor's offset is left out because the reader can find it from the count.
  PutLe32(head + 4, used_);
  PutLe32(head + 8, committedCount_);
  PutLe32(head + 12, committedLength_);
  u16 crc = 0;
  if (!WriteFileCrc16(file, head, 16, &crc) || !WriteCrc16Trailer(file, crc))
    return TraceLogHr(HResultFromLastError(), LW_HERE, kTraceError, u"error");
  // An unused stream is just the 18 header bytes. With used_ at 11 the block has 18 + 11 + 2 = 31.
  if (used_ == 0) return hr::Ok;
  crc = 0;
  if (!WriteFileCrc16(file, buffer_, used_, &crc) || !WriteCrc16Trailer(file, crc))
    return TraceLogHr(HResultFromLastError(), LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

HRESULT CQbtsStream::ReadFromFile(plat::FileHandle file) {
  u8 head[16];
  u16 crc = 0;
  HRESULT h;
  if (!ReadFileCrc16(file, head, 4, &crc)) return TraceLogHr(HResultFromLastError(), LW_HERE, kTraceError, u"error");
  if (std::memcmp(head, kMagic, 4) != 0) return QbtsStreamError(LW_HERE, kHrBrokenData);
  // The CRC runs on from the magic, matching the single pass over 16 bytes in WriteToFile.
  if (!ReadFileCrc16(file, head + 4, 12, &crc))
    return TraceLogHr(HResultFromLastError(), LW_HERE, kTraceError, u"error");
  if (Failed(h = ReadTrailer(file, &crc))) return h;
  const u32 n = GetLe32(head + 4), count = GetLe32(head + 8), length = GetLe32(head + 12);
  if (n > 0) {
    // Data beyond the end of the file is refused as the short read it would
    // be, before anything is allocated for it.
    i64 position = 0, size = 0;
    if (plat::SetFilePointer(file, 0, plat::kSeekCurrent, &position) && plat::GetFileSize(file, &size) &&
        static_cast<i64>(n) + 2 > size - position)
      return QbtsStreamError(LW_HERE, hr::HandleEof);
    // Reserve refuses fewer bytes than the stream now uses, so a filled stream needs Clear or
    // Release before it can take a shorter block.
    if (Failed(h = Reserve(n))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
    crc = 0;
    if (!ReadFileCrc16(file, buffer_, n, &crc))
      return TraceLogHr(HResultFromLastError(), LW_HERE, kTraceError, u"error");
    if (Failed(h = ReadTrailer(file, &crc))) return h;
  }
  if (count == 0 && length != 0) return QbtsStreamError(LW_HERE, kHrBrokenData);
  u32 cursor = 0;
  if (buffer_ && n > 0) {
    // Every line must lie inside the data: the rewind below walks them all.
    u32 end = 0;
    const u32 lines = Get32(0) & 0xFF;
    if (!WalkLines(lines, n, &end)) return QbtsStreamError(LW_HERE, kHrBrokenData);
    if (lines < count) return QbtsStreamError(LW_HERE, kHrBrokenData);
    cursor = 4;
    if (count >= 1) {
      // Skips the lines before the committed one to find its offset: with a count of 2 and a first
      // line of 3 bytes, the cursor is 11.
      WalkLines(count - 1, n, &cursor);
      // A committed length beyond the stored one would make the rewind stretch the line over bytes
      // that aren't its own.
      if (Get32(cursor) < length) return QbtsStreamError(LW_HERE, kHrBrokenData);
    }
  } else {
    if (count != 0 || length != 0) return QbtsStreamError(LW_HERE, kHrBrokenData);
    if (buffer_) {
      // A stream that kept its buffer reads an empty block as empty.
      Clear();
      return hr::Ok;
    }
  }
  committedOffset_ = lastLineOffset_ = cursor;
  // Set before the rewind, which uses it as the limit of its walk and then lowers it to the end of
  // the committed text.
  used_ = n;
  committedCount_ = count;
  committedLength_ = length;
  return RewindToCursor();
}

HRESULT CQbtsStream::LoadFromPath(const char16_t* path) {
  if (!path) return QbtsStreamError(LW_HERE, hr::InvalidArg);
  plat::FileHandle file = plat::kInvalidFile;
  HRESULT h = OpenFileHandle(&file, path, true, false, false);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  h = ReadFromFile(file);
  plat::CloseFile(file);
  return h;
}

HRESULT CQbtsStream::SaveToPath(const char16_t* path) const {
  if (!path) return QbtsStreamError(LW_HERE, hr::InvalidArg);
  plat::FileHandle file = plat::kInvalidFile;
  HRESULT h = OpenFileHandle(&file, path, true, true, true);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  h = WriteToFile(file);
  plat::CloseFile(file);
  return h;
}

// ---- read-back ----

void CQbtsStream::DraftStart(u32 mode, u32* lineOffset, u32* skip, u32* lineIndex) const {
  *lineOffset = 4;
  *skip = 0;
  *lineIndex = 0;
  // With "first\nsecond" committed, the draft starts in the line at offset 13, after 6 skipped
  // bytes, at index 1. When nothing is committed, everything is draft and mode 1 starts at the
  // first line as mode 0 does.
  if (mode == 1 && committedCount_ != 0) {
    *lineOffset = committedOffset_;
    *skip = committedLength_;
    *lineIndex = (committedCount_ & 0xFF) - 1;
  }
}

i32 CQbtsStream::GetJoinedText(u32 mode, char* dest, u32 size) const {
  const u32 lines = LineCount();
  u32 at, skip, index;
  DraftStart(mode, &at, &skip, &index);
  // Size: the bytes of each covered line plus one separator or the NUL.
  u64 needed = 0;
  // The skip applies to the first covered line only. Lines "ab" and "c" need 3 + 2 = 5 bytes,
  // while the copy below returns 4, without the NUL.
  for (u32 i = index, o = at, s = skip; buffer_ && i < lines; ++i) {
    const u32 len = Get32(o);
    needed += (len > s ? len - s : 0) + 1;
    o += 4 + len;
    s = 0;
  }
  if (needed == 0) needed = 1;
  if (!dest) return static_cast<i32>(needed);
  if (size < needed) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return -1;
  }
  u32 out = 0;
  for (u32 i = index, o = at, s = skip; buffer_ && i < lines; ++i) {
    const u32 len = Get32(o);
    // Depends on the line index, not on the bytes written: with "ab" committed and "\nc" drafted,
    // mode 1 gives "\nc".
    if (i != index) dest[out++] = 0x0A;
    if (len > s) {
      std::memcpy(dest + out, buffer_ + o + 4 + s, len - s);
      out += len - s;
    }
    o += 4 + len;
    s = 0;
  }
  dest[out] = 0;
  return static_cast<i32>(out);
}

i32 CQbtsStream::GetLine(u32 mode, u32 index, char* dest, u32 size) const {
  const u32 lines = LineCount();
  u32 at, skip, first;
  DraftStart(mode, &at, &skip, &first);
  // Testing `first` before the subtraction keeps `lines - first` from wrapping.
  if (!buffer_ || first >= lines || index >= lines - first) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return -1;
  }
  for (u32 i = 0; i < index; ++i) {
    at += 4 + Get32(at);
    // Past the committed line, the whole line is draft.
    skip = 0;
  }
  const u32 len = Get32(at);
  const u32 n = len > skip ? len - skip : 0;
  if (!dest) return static_cast<i32>(n);
  if (size < n) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return -1;
  }
  // No NUL is added; the caller goes by the returned length.
  if (n) std::memcpy(dest, buffer_ + at + 4 + skip, n);
  return static_cast<i32>(n);
}
