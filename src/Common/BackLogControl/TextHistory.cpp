/*
 * Cuts each source line of a shown text into display lines, keeps these in a bounded queue, and
 * writes or reads the queue as tagged blocks. AddTextHistoryLine goes to the current state's
 * record, where AddLines puts in a separator and AddText fills lines with CTextLine::Set and
 * queues them through Append, which drops old lines from the front. uncommitted_ counts lines from
 * the back of the queue and Save leaves that many out, so code that drops lines has to keep the
 * count within the number held. A text reaches a save only after Commit.
 */
#include "Common/BackLogControl/TextHistory.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Common/SaveControl/LocalSaveData.h"
#include "Common/TextControl/TextInfoBlock.h"
#include "Lib/app/CRC.h"
#include "Lib/app/Trace.h"
#include "Lib/user/QbtsStream.h"

namespace {

constexpr char kTagTREC[4] = {'T', 'R', 'E', 'C'};
constexpr char kTagTLIN[4] = {'T', 'L', 'I', 'N'};

// Puts the value together byte by byte, lowest first, so `p` needs no alignment: 48 00 00 00 (hex)
// gives 72. The top byte is widened to u32 before the shift, since as an int a byte of 0x80 or
// more would be shifted into the sign bit.
u32 Get32(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24; }

HRESULT Broken(const SourcePos* where) { return TraceLogHr(kHrBrokenData, where, kTraceError, u"error"); }

// How many bytes of `n` form the next display line of at most `max` bytes:
// whole characters (a double-byte character or a control code with its
// payload is never cut), at least one character so that a line always
// moves on.
u32 NextPieceLength(const u8* bytes, u32 n, u32 max) {
  // A negative display parameter arrives here as a huge unsigned `max` (-1 becomes 4294967295), so
  // the whole line is one piece.
  if (n <= max) return n;
  u32 taken = 0;
  while (taken < n) {
    const u32 item = GetControlCodeLength(bytes[taken]);
    // With `max` 72 and 71 bytes taken, a two-byte character would reach 73, so the piece ends at
    // 71 and that character opens the next one.
    if (taken + item > max) break;
    taken += item;
  }
  // The first item alone is longer than `max`: it is taken whole, but not past the `n` bytes there
  // are.
  if (taken == 0) taken = std::min(GetControlCodeLength(bytes[0]), n);
  return taken;
}

}  // namespace

// ---- one line ----

void CTextLine::Reset() {
  voiceCount_ = 0;
  std::fill(std::begin(voices_), std::end(voices_), 0u);
  reserved_ = -1;
  kind_ = textline::Continued;
  serial_ = 0;
  text_.clear();
  ruby_.Clear();
  fontId_ = 0;
}

HRESULT CTextLine::Set(const u8* bytes, u32 length, u32 voiceCount, const u32* voices, u32, u16 serial, u32 fontId,
                       u16 kind, const CTextRubyInfoBuffer* ruby, u16 lineBase, u16 columnBase, i32 lineIndex) {
  if (voiceCount > kTextLineMaxVoices) {
    TraceLog(LW_HERE, kTraceError, u"error");
    voiceCount = kTextLineMaxVoices;
  }
  if (!voices) voiceCount = 0;
  // Comes before the checks that can refuse the call, so a refused line is left empty and not with
  // its former content.
  Reset();
  // The same limit as reading: every line that is set can be saved and read back.
  if (length >= kTextLineTextLimit || (length && !bytes)) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  const u8* zero = length ? static_cast<const u8*>(std::memchr(bytes, 0, length)) : nullptr;
  text_.assign(reinterpret_cast<const char*>(bytes), zero ? static_cast<size_t>(zero - bytes) : length);
  if (ruby) {
    std::string block;
    for (const TextRubyInfo& r : ruby->Records()) {
      const i32 sourceLine = static_cast<i32>(r.line) - static_cast<i32>(lineBase);
      if (sourceLine != lineIndex) continue;
      const u16 column = sourceLine == 0 ? static_cast<u16>(r.column - columnBase) : r.column;
      const u32 n = static_cast<u32>(r.text.size());
      // AddRecord is given the text as a length-prefixed block, lowest byte first: six bytes of
      // ruby become 06 00 00 00 and then the text.
      block.assign({static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16), static_cast<char>(n >> 24)});
      block += r.text;
      // Added as committed: the history has no commit of its own, and its
      // lines are saved with their ruby.
      const HRESULT h = ruby_.AddRecord(r.ownerKey, 0, column, r.baseCount, r.type, block.data(), true);
      if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
    }
  }
  // Set last, so after a ruby failure above these fields still have their reset values; AddText
  // drops such a line.
  voiceCount_ = voiceCount;
  for (u32 i = 0; i < voiceCount; ++i) voices_[i] = voices[i];
  kind_ = kind;
  serial_ = serial;
  fontId_ = fontId;
  return hr::Ok;
}

// Copying a line onto itself is an error here, unlike in CTextRecord::CopyFrom. The text is
// replaced before the ruby, so a ruby failure leaves the line half copied, and the record's
// CopyFrom then discards it.
HRESULT CTextLine::CopyFrom(const CTextLine* other) {
  if (!other || other == this) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  text_ = other->text_;
  HRESULT h = ruby_.CopyFrom(&other->ruby_);
  if (Failed(h)) return h;
  voiceCount_ = other->voiceCount_;
  std::copy(std::begin(other->voices_), std::end(other->voices_), voices_);
  kind_ = other->kind_;
  serial_ = other->serial_;
  fontId_ = other->fontId_;
  return hr::Ok;
}

// The fields and the text go out as two records, followed by the ruby block, all within one chunk.
// Load reads them in this same order, so a change here needs its counterpart there.
HRESULT CTextLine::Save(plat::FileHandle file) const {
  CDataChunk chunk;
  HRESULT h = chunk.Begin(file);
  if (Failed(h)) return h;
  textinfo::RecordWriter fields, text;
  fields.Bytes(kTagTLIN, 4);
  fields.U32(voiceCount_);
  for (u32 i = 0; i < voiceCount_; ++i) fields.U32(voices_[i]);
  fields.U32(static_cast<u32>(reserved_));
  fields.U16(kind_);
  fields.U16(serial_);
  fields.U32(fontId_);
  fields.U32(static_cast<u32>(text_.size()));
  text.Bytes(text_.data(), static_cast<u32>(text_.size()));
  u32 written = 0;
  if (Failed(h = textinfo::WriteChecked(file, fields.Data(), &written)) ||
      Failed(h = textinfo::WriteChecked(file, text.Data(), &written)) || Failed(h = ruby_.Save(file, nullptr))) {
    chunk.Detach();
    return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  return chunk.End();
}

// On a failure the line may hold part of what was read, so the caller has to drop it, as
// CTextRecord::Load does.
HRESULT CTextLine::Load(plat::FileHandle file) {
  Reset();
  HRESULT h = ReadDataChunkHeader(file, nullptr);
  if (Failed(h)) return h;
  textinfo::RecordReader r(file);
  char tag[4];
  u32 voices = 0, reserved = 0, length = 0;
  r.Begin();
  if (Failed(h = r.Bytes(tag, 4))) return h;
  if (std::memcmp(tag, kTagTLIN, 4) != 0) return Broken(LW_HERE);
  if (Failed(h = r.U32(&voices))) return h;
  // Has to come before the loop, which writes straight into the six places of voices_.
  if (voices > kTextLineMaxVoices) return Broken(LW_HERE);
  for (u32 i = 0; i < voices; ++i)
    if (Failed(h = r.U32(&voices_[i]))) return h;
  if (Failed(h = r.U32(&reserved)) || Failed(h = r.U16(&kind_)) || Failed(h = r.U16(&serial_)) ||
      Failed(h = r.U32(&fontId_)) || Failed(h = r.U32(&length)) || Failed(h = r.End()))
    return h;
  // Keeps the read below inside its buffer: at most 1023 bytes pass.
  if (length >= kTextLineTextLimit) return Broken(LW_HERE);
  // Set only once End has accepted the fields; until then Voice answers 0 for every index.
  voiceCount_ = voices;
  reserved_ = static_cast<i32>(reserved);
  char text[kTextLineTextLimit];
  r.Begin();
  if (Failed(h = r.Bytes(text, length)) || Failed(h = r.End())) return h;
  text_.assign(text, strnlen(text, length));
  if (Failed(h = ruby_.Load(file, nullptr))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

// ---- the record ----

HRESULT CTextRecord::Append(std::unique_ptr<CTextLine> line) {
  try {
    lines_.push_back(std::move(line));
  } catch (const std::bad_alloc&) {
    return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"bad allocation");
  }
  // With a limit of 4, the fourth append drops the oldest line and leaves three. uncommitted_ is
  // not adjusted here; the callers set or clamp it when their appends are done.
  if (lines_.size() >= limit_) lines_.pop_front();
  return hr::Ok;
}

// Drops lines until the front one starts a text, so that the history opens neither with a
// separator nor with the rest of a text whose start is gone. Without such a line it ends up empty:
// under a limit of 4, a text of five display lines loses its first lines in Append and the others
// here.
void CTextRecord::TrimToTextStart() {
  while (!lines_.empty() && lines_.front()->Kind() != textline::First) lines_.pop_front();
  uncommitted_ = std::min(uncommitted_, GetLineCount());
}

// Clamped because Append may already have dropped some of the `n` new lines.
void CTextRecord::AddUncommitted(u32 n) { uncommitted_ = std::min(uncommitted_ + n, GetLineCount()); }

HRESULT CTextRecord::AddText(const void* firstRecord, u32 count, u32 voiceCount, const u32* voices, u32 unused,
                             i32 textFont, i32 nameFont, u8 nameFirst, const CTextRubyInfoBuffer* ruby, u16 lineBase,
                             u16 columnBase) {
  if (count && !firstRecord) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  const u32 textFontId = textFont == -1 ? 0 : static_cast<u32>(textFont);
  const u32 nameFontId = nameFont == -1 ? 0 : static_cast<u32>(nameFont);
  // Wraps from 65535 to 1, leaving 0 to the blank lines. It moves on even if the text then fails
  // to be added.
  if (++serial_ == 0) serial_ = 1;
  const u32 max = static_cast<u32>(maxBytes_);
  const u8* record = static_cast<const u8*>(firstRecord);
  u32 appended = 0;
  HRESULT h = hr::Ok;
  for (u32 i = 0; i < count && Succeeded(h); ++i) {
    const u32 length = Get32(record);
    const u8* bytes = record + 4;
    // Records follow each other without padding: one of length 5 takes 9 bytes, and the next
    // starts right behind it.
    record = bytes + length;
    const bool nameLine = nameFirst && i == 0;
    // With a name in front, record 0 gets -1 and record 1 gets 0, so ruby lines are counted from
    // the first line after the name.
    const i32 lineIndex = nameFirst ? static_cast<i32>(i) - 1 : static_cast<i32>(i);
    u32 at = 0;
    // Runs at least once, so an empty source line still gets an entry. With a limit of 72, a line
    // of 150 bytes in two-byte characters gives pieces of 72, 72 and 6.
    do {
      const u32 piece = NextPieceLength(bytes + at, length - at, max);
      std::unique_ptr<CTextLine> line(new (std::nothrow) CTextLine);
      if (!line) {
        h = TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"bad allocation");
        break;
      }
      h = line->Set(bytes + at, piece, voiceCount, voices, unused, serial_, nameLine ? nameFontId : textFontId,
                    appended == 0 ? textline::First : textline::Continued, ruby, lineBase, columnBase, lineIndex);
      if (Succeeded(h)) h = Append(std::move(line));
      // Leaves the inner loop only; the failed `h` then ends the outer one.
      if (Failed(h)) break;
      ++appended;
      at += piece;
    } while (at < length);
  }
  // Lines appended before a failure stay, and count as not committed.
  TrimToTextStart();
  AddUncommitted(appended);
  if (Failed(h)) return h;
  // Counts source records, the name included, and not display lines; AddLines subtracts it. After
  // a failure the former count stays.
  lastLineCount_ = count;
  return hr::Ok;
}

HRESULT CTextRecord::AddLines(u32 count) {
  // Signed and wide, so the difference can go below zero: after a text of two records, 3 gives one
  // blank line, while 1 gives -1 and adds none.
  const i64 blanks = count == 0 ? 1 : static_cast<i64>(count) - static_cast<i64>(lastLineCount_);
  u32 appended = 0;
  HRESULT h = hr::Ok;
  for (i64 i = 0; i < blanks; ++i) {
    std::unique_ptr<CTextLine> line(new (std::nothrow) CTextLine);
    if (!line) {
      h = TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"bad allocation");
      break;
    }
    // The result needs no check: without bytes or ruby, neither of the cases in which Set fails
    // can arise.
    line->Set(nullptr, 0, 0, nullptr, 0, 0, 0, textline::Blank, nullptr, 0, 0, 0);
    if (Failed(h = Append(std::move(line)))) break;
    ++appended;
  }
  AddUncommitted(appended);
  // A blank line added to an empty history is taken off again here, so the first text has no
  // separator before it.
  TrimToTextStart();
  return h;
}

// Takes over the serial and the line count together with the lines, since Save writes the
// committed values and not the running ones.
HRESULT CTextRecord::Commit() {
  committedSerial_ = serial_;
  committedLineCount_ = lastLineCount_;
  uncommitted_ = 0;
  return hr::Ok;
}

HRESULT CTextRecord::SetMaxRecords(u32 n) {
  // Append drops a line on reaching the limit, whereas this leaves as many lines as the limit
  // allows.
  limit_ = std::max(n, kTextHistoryMinRecords);
  while (lines_.size() > limit_) lines_.pop_front();
  uncommitted_ = std::min(uncommitted_, GetLineCount());
  return hr::Ok;
}

HRESULT CTextRecord::SetDisplayParam(i32 n) {
  // With 0, NextPieceLength would put each character on a line of its own. A new value affects
  // later texts; lines already held are not cut again.
  if (n == 0) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  maxBytes_ = n;
  return hr::Ok;
}

void CTextRecord::Clear() {
  lines_.clear();
  // The committed values are reset too, so a save right after this writes an empty history.
  serial_ = committedSerial_ = 1;
  lastLineCount_ = uncommitted_ = committedLineCount_ = 0;
}

HRESULT CTextRecord::Save(plat::FileHandle file) const {
  const u32 held = GetLineCount();
  // The uncommitted lines are the newest ones, at the back, so the first `n` are those to save: 12
  // held with 3 uncommitted saves 9.
  const u32 n = held > uncommitted_ ? held - uncommitted_ : 0;
  textinfo::RecordWriter head;
  head.Bytes(kTagTREC, 4);
  head.U16(committedSerial_);
  head.U32(committedLineCount_);
  head.U32(n);
  u32 written = 0;
  HRESULT h = textinfo::WriteChecked(file, head.Data(), &written);
  if (Failed(h)) return h;
  for (u32 i = 0; i < n; ++i) {
    if (Failed(h = lines_[i]->Save(file))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  return hr::Ok;
}

HRESULT CTextRecord::Load(plat::FileHandle file) {
  textinfo::RecordReader r(file);
  char tag[4];
  u16 serial = 0;
  u32 lineCount = 0, n = 0;
  r.Begin();
  HRESULT h = r.Bytes(tag, 4);
  if (Succeeded(h) && std::memcmp(tag, kTagTREC, 4) != 0) return Broken(LW_HERE);
  if (Failed(h) || Failed(h = r.U16(&serial)) || Failed(h = r.U32(&lineCount)) || Failed(h = r.U32(&n)) ||
      Failed(h = r.End()))
    return h;
  // Read aside: the record changes only when every line read.
  CTextRecord read;
  // Append works with the limit of the record it is called on, so the temporary one needs this
  // record's limit for a long block to lose its oldest lines while loading.
  read.limit_ = limit_;
  read.maxBytes_ = maxBytes_;
  for (u32 i = 0; i < n; ++i) {
    // The count is not trusted: each line is made only as its bytes arrive.
    std::unique_ptr<CTextLine> line(new (std::nothrow) CTextLine);
    if (!line) return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"bad allocation");
    h = line->Load(file);
    if (Succeeded(h)) h = read.Append(std::move(line));
    if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  read.TrimToTextStart();
  read.serial_ = read.committedSerial_ = serial;
  read.lastLineCount_ = read.committedLineCount_ = lineCount;
  read.uncommitted_ = 0;
  // The former lines go into `read` and are freed with it on return.
  SwapContents(&read);
  return hr::Ok;
}

HRESULT CTextRecord::CopyFrom(const CTextRecord* other) {
  if (!other) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (other == this) return hr::Ok;
  // The old content goes first, so a failure further down leaves a partial copy and not the former
  // history.
  Clear();
  for (const auto& source : other->lines_) {
    std::unique_ptr<CTextLine> line(new (std::nothrow) CTextLine);
    if (!line) return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"bad allocation");
    HRESULT h = line->CopyFrom(source.get());
    if (Succeeded(h)) h = Append(std::move(line));
    if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  // A copy carries the serials and counts too, so that it saves as its
  // source and its next text does not reuse a serial it holds.
  serial_ = other->serial_;
  lastLineCount_ = other->lastLineCount_;
  committedSerial_ = other->committedSerial_;
  committedLineCount_ = other->committedLineCount_;
  // This record's limit may have kept fewer lines than the source holds.
  uncommitted_ = std::min(other->uncommitted_, GetLineCount());
  return hr::Ok;
}

// Nothing is trimmed to the limits here, and uncommitted_ has to move with the lines it counts.
void CTextRecord::SwapContents(CTextRecord* other) {
  if (!other || other == this) return;
  lines_.swap(other->lines_);
  std::swap(serial_, other->serial_);
  std::swap(lastLineCount_, other->lastLineCount_);
  std::swap(uncommitted_, other->uncommitted_);
  std::swap(committedSerial_, other->committedSerial_);
  std::swap(committedLineCount_, other->committedLineCount_);
}

// ---- the current game state's history ----

CTextRecord* GetTextHistory() {
  // Looked up on every call and not kept, so the result follows a change of the current state.
  ILocalSavePrivateData* state = GetCurrentLocalSaveState();
  return state ? state->TextHistory() : nullptr;
}

HRESULT AddTextHistoryLine(const void* firstRecord, u32 count, u32 voiceCount, const u32* voices, u32 unused,
                           i32 textFont, i32 nameFont, u8 nameFirst, const CTextRubyInfoBuffer* ruby, u16 lineBase,
                           u16 columnBase) {
  CTextRecord* history = GetTextHistory();
  if (!history) return TraceLogHr(kHrNoTextHistory, LW_HERE, kTraceError, u"error");
  // The separator goes in before the text. If AddText then fails, the separator stays, as do the
  // lines already added.
  HRESULT h = history->AddLines(0);
  if (Succeeded(h))
    h = history->AddText(firstRecord, count, voiceCount, voices, unused, textFont, nameFont, nameFirst, ruby, lineBase,
                         columnBase);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

// Having no current history is not an error here, unlike in AddTextHistoryLine.
void ClearTextHistory() {
  if (CTextRecord* history = GetTextHistory()) history->Clear();
}
