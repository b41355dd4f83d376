/*
 * Keeps ruby text and hyperlinks as positioned records, applies them to a text field and stores
 * them in tagged, CRC-checked blocks. A ruby record with a base count of 0 is a removal marker:
 * AppendFrom uses it to delete earlier records by owner key, and it is not drawn. Added and
 * appended records stay uncommitted, and out of Save, until CommitAll or Commit runs. A link's
 * payload and its three extra numbers are stored and reloaded but not handed to the field.
 */
#include "Common/TextControl/TextRubyInfoBuffer.h"

#include <cstring>

#include "Common/TextControl/TextField.h"
#include "Common/TextControl/TextFontInfoBuffer.h"
#include "Common/TextControl/TextInfoBlock.h"
#include "Lib/app/CRC.h"
#include "Lib/app/Trace.h"
#include "platform/base/Text.h"

namespace {

constexpr char kRubyTag[5] = "RUBY";
constexpr char kLinkTag[5] = "HYLK";
constexpr u32 kRubyTextLimit = 1024;  // applying refuses a text this long or longer
constexpr u32 kRubyWideCapacity = 1029;

HRESULT TextRubyInfoBufferError(const SourcePos* where, HRESULT h) {
  TraceLog(where, kTraceError, u"error");
  return h;
}

// Assembles the value byte by byte, so the text block needs no particular alignment.
u32 TextRubyInfoBufferGetLe32(const void* p) {
  const u8* b = static_cast<const u8*>(p);
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<u32>(b[3]) << 24);
}

// Types 0 to 2 are kept and all others become 3, so 7 is stored as 3. Both adding and loading go
// through here, which keeps the types in the list within 0 to 3.
u16 StoredRubyType(u16 type) { return type <= 2 ? type : 3; }

}  // namespace

// ---- ruby ----

HRESULT CTextRubyInfoBuffer::AddRecord(u32 ownerKey, u16 line, u16 column, u16 baseCount, u16 type,
                                       const void* textBlock, bool committed) {
  // Only a removal marker may come without text.
  if (baseCount != 0 && !textBlock) return TextRubyInfoBufferError(LW_HERE, hr::InvalidArg);
  TextRubyInfo r;
  r.ownerKey = ownerKey;
  r.line = line;
  r.column = column;
  r.baseCount = baseCount;
  r.type = StoredRubyType(type);
  r.committed = committed;
  // The block is a little-endian u32 length followed by that many bytes, with no terminator
  // needed: for length 3 the text is bytes 4 to 6. The bytes are copied, so the caller keeps its
  // block.
  if (textBlock) {
    const u32 n = TextRubyInfoBufferGetLe32(textBlock);
    if (n >= 0xFFFFFFFCu) return TextRubyInfoBufferError(LW_HERE, hr::Fail);  // block size would overflow
    r.text.assign(static_cast<const char*>(textBlock) + 4, n);
  }
  records_.push_back(std::move(r));
  return hr::Ok;
}

HRESULT CTextRubyInfoBuffer::Add(u32 ownerKey, u16 line, u16 column, u16 baseCount, u16 type, const void* textBlock) {
  return AddRecord(ownerKey, line, column, baseCount, type, textBlock, false);
}

void CTextRubyInfoBuffer::RemoveByOwner(u32 ownerKey) {
  // Key 0 removes nothing here; in AppendFrom a marker with key 0 clears the whole list instead.
  // Markers with a matching key are kept, since the test asks for a nonzero base count.
  if (ownerKey == 0) return;
  records_.remove_if([&](const TextRubyInfo& r) { return r.ownerKey == ownerKey && r.baseCount != 0; });
}

void CTextRubyInfoBuffer::ShiftLines(i32 lineOffset, i32 columnOffset) {
  for (TextRubyInfo& r : records_) {
    if (r.baseCount == 0) continue;
    if (r.line == 0) r.column = static_cast<u16>(r.column + columnOffset);
    r.line = static_cast<u16>(r.line + lineOffset);
  }
}

// Merges in two passes. All markers in the source act on this list before anything is added, so
// new ruby from the same source survives. With owners 5 and 6 here and a source holding a marker
// for 5 and a new ruby for 5, the old 5 goes, 6 stays and the new 5 is added.
HRESULT CTextRubyInfoBuffer::AppendFrom(const CTextRubyInfoBuffer* source, i32 lineOffset, i32 columnOffset) {
  if (!source || source == this) return TextRubyInfoBufferError(LW_HERE, hr::InvalidArg);
  for (const TextRubyInfo& r : source->records_) {
    if (r.baseCount != 0) continue;
    // After a full clear no other marker has anything left to remove, so the scan ends.
    if (r.ownerKey == 0) {
      Clear();
      break;
    }
    RemoveByOwner(r.ownerKey);
  }
  // Markers are appended too, so they take effect again when this buffer is later the source of a
  // merge. Here they are shifted like the other records.
  for (TextRubyInfo r : source->records_) {
    if (r.line == 0) r.column = static_cast<u16>(r.column + columnOffset);
    r.line = static_cast<u16>(r.line + lineOffset);
    r.committed = false;
    records_.push_back(std::move(r));
  }
  return hr::Ok;
}

HRESULT CTextRubyInfoBuffer::CommitAll() {
  for (TextRubyInfo& r : records_) r.committed = true;
  return hr::Ok;
}

// Save puts this in the header, so it must count exactly the records that Save does not skip.
u32 CTextRubyInfoBuffer::CountCommitted() const {
  u32 n = 0;
  for (const TextRubyInfo& r : records_) n += r.committed ? 1 : 0;
  return n;
}

HRESULT CTextRubyInfoBuffer::CopyFrom(const CTextRubyInfoBuffer* other) {
  if (!other || other == this) return TextRubyInfoBufferError(LW_HERE, hr::InvalidArg);
  records_ = other->records_;
  return hr::Ok;
}

// A record takes 16 bytes of fields, the text and a 2-byte CRC, so 6 bytes of text make 24. The
// length precedes the text because Load needs it to size its buffer.
HRESULT CTextRubyInfoBuffer::Save(plat::FileHandle file, u32* written) const {
  u32 n = 0;
  HRESULT h = textinfo::WriteHeader(file, kRubyTag, CountCommitted(), &n);
  for (auto it = records_.begin(); Succeeded(h) && it != records_.end(); ++it) {
    if (!it->committed) continue;
    textinfo::RecordWriter w;
    w.U16(it->line);
    w.U16(it->column);
    w.U16(it->baseCount);
    w.U16(it->type);
    w.U32(it->ownerKey);
    w.U32(static_cast<u32>(it->text.size()));
    w.Bytes(it->text.data(), static_cast<u32>(it->text.size()));
    h = textinfo::WriteChecked(file, w.Data(), &n);
  }
  if (written) *written = n;
  return h;
}

HRESULT CTextRubyInfoBuffer::Load(plat::FileHandle file, u32* consumed) {
  Clear();
  textinfo::RecordReader r(file);
  u32 count = 0;
  HRESULT h = r.Header(kRubyTag, &count);
  for (u32 i = 0; Succeeded(h) && i < count; ++i) {
    TextRubyInfo x;
    u32 length = 0;
    r.Begin();
    if (Failed(h = r.U16(&x.line)) || Failed(h = r.U16(&x.column)) || Failed(h = r.U16(&x.baseCount)) ||
        Failed(h = r.U16(&x.type)) || Failed(h = r.U32(&x.ownerKey)) || Failed(h = r.U32(&length)))
      break;
    // The length has to be used before the record's CRC can be checked, so it is bounded first; a
    // damaged value could otherwise ask for a huge allocation.
    if (length > kTextInfoMaxPayload) {
      h = TextRubyInfoBufferError(LW_HERE, kHrBrokenData);
      break;
    }
    x.text.resize(length);
    if (Failed(h = r.Bytes(x.text.data(), length)) || Failed(h = r.End())) break;
    x.type = StoredRubyType(x.type);
    x.committed = true;
    records_.push_back(std::move(x));
  }
  // Reached after a failure too; the records read intact before it stay in the list as committed.
  CommitAll();
  if (consumed) *consumed = r.Consumed();
  return h;
}

// Draws pending and committed records alike, skipping markers and positions before the start. An
// error leaves the spans already added in the field.
HRESULT ApplyRubyToField(const CTextRubyInfoBuffer* buffer, CTextField* field, u16 startLine, u16 startColumn,
                         u32 faceId, u16 rubySize, u16 rubyWeight, const CharStyle* style) {
  if (!field || !buffer) return TextRubyInfoBufferError(LW_HERE, hr::InvalidArg);
  for (const TextRubyInfo& r : buffer->Records()) {
    if (r.baseCount == 0 || !TextPositionAtOrAfter(r.line, r.column, startLine, startColumn)) continue;
    // Neither Add nor this check shortens a long text: Add stores it, and one such record at or
    // after the start ends the whole call with a failure.
    if (r.text.size() >= kRubyTextLimit) return TextRubyInfoBufferError(LW_HERE, hr::Fail);
    // span.text points into this string, which lives only for this turn of the loop, so it must
    // stay in scope until AddRuby returns.
    std::u16string wide = plat::Cp932ToUtf16(r.text);
    if (wide.size() >= kRubyWideCapacity) wide.resize(kRubyWideCapacity - 1);
    RubySpan span;
    span.line = r.line;
    span.column = r.column;
    span.baseCount = r.baseCount;
    // The type is 0 to 3 and so takes only the two lowest bits of the flags.
    span.flags = r.type | rubyflag::BaseColour;
    span.text = wide.c_str();
    span.faceId = faceId;
    span.size = rubySize;
    span.weight = rubyWeight;
    if (style) span.style = *style;
    const HRESULT h = field->AddRuby(&span);
    if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  return hr::Ok;
}

// ---- hyperlinks ----

HRESULT CTextHyperlinkInfoBuffer::AddRecord(const TextHyperlinkInfo* record, const u8* payload, u32 payloadLength,
                                            bool committed) {
  // A null payload is accepted only with length 0.
  if (!record || (payloadLength && !payload)) return TextRubyInfoBufferError(LW_HERE, hr::InvalidArg);
  // The copy brings the record's own payload, which the next step replaces. Because `r` is
  // separate, Add can pass a pointer into the original record's payload without the assignment
  // reading from what it overwrites.
  TextHyperlinkInfo r = *record;
  r.payload.assign(payload, payload + payloadLength);
  r.committed = committed;
  records_.push_back(std::move(r));
  return hr::Ok;
}

HRESULT CTextHyperlinkInfoBuffer::Add(const TextHyperlinkInfo* record) {
  if (!record) return TextRubyInfoBufferError(LW_HERE, hr::InvalidArg);
  return AddRecord(record, record->payload.data(), static_cast<u32>(record->payload.size()), false);
}

namespace {
// Ignores its arguments and answers true for every link.
bool AcceptLink(u32, TextFieldLinkInfo*) { return true; }
}  // namespace

// Passes on only position, count and the callback, for uncommitted links as well.
HRESULT CTextHyperlinkInfoBuffer::Apply(CTextField* field, u16 startLine, u16 startColumn) const {
  if (!field) return TextRubyInfoBufferError(LW_HERE, hr::InvalidArg);
  for (const TextHyperlinkInfo& r : records_) {
    if (!TextPositionAtOrAfter(r.line, r.column, startLine, startColumn)) continue;
    TextFieldLinkRange range;
    range.line = r.line;
    range.column = r.column;
    range.count = r.count;
    range.callback = &AcceptLink;
    const HRESULT h = field->AddHyperlink(&range);
    if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  return hr::Ok;
}

HRESULT CTextHyperlinkInfoBuffer::Commit() {
  for (TextHyperlinkInfo& r : records_) r.committed = true;
  return hr::Ok;
}

u32 CTextHyperlinkInfoBuffer::CountCommitted() const {
  u32 n = 0;
  for (const TextHyperlinkInfo& r : records_) n += r.committed ? 1 : 0;
  return n;
}

HRESULT CTextHyperlinkInfoBuffer::CopyFrom(const CTextHyperlinkInfoBuffer* other) {
  if (!other || other == this) return TextRubyInfoBufferError(LW_HERE, hr::InvalidArg);
  // Committed flags are copied too, so the copy saves the same records as the source.
  records_ = other->records_;
  return hr::Ok;
}

// A link takes 22 bytes of fields, its payload and a 2-byte CRC: a 10-byte payload makes 34. The
// field order must match Load.
HRESULT CTextHyperlinkInfoBuffer::Save(plat::FileHandle file, u32* written) const {
  u32 n = 0;
  HRESULT h = textinfo::WriteHeader(file, kLinkTag, CountCommitted(), &n);
  for (auto it = records_.begin(); Succeeded(h) && it != records_.end(); ++it) {
    if (!it->committed) continue;
    textinfo::RecordWriter w;
    w.U32(it->first);
    w.U16(it->line);
    w.U16(it->column);
    w.U16(it->count);
    w.U32(it->second);
    w.U32(it->third);
    w.U32(static_cast<u32>(it->payload.size()));
    w.Bytes(it->payload.data(), static_cast<u32>(it->payload.size()));
    h = textinfo::WriteChecked(file, w.Data(), &n);
  }
  if (written) *written = n;
  return h;
}

HRESULT CTextHyperlinkInfoBuffer::Load(plat::FileHandle file, u32* consumed) {
  Clear();
  textinfo::RecordReader r(file);
  u32 count = 0;
  HRESULT h = r.Header(kLinkTag, &count);
  for (u32 i = 0; Succeeded(h) && i < count; ++i) {
    TextHyperlinkInfo x;
    u32 length = 0;
    r.Begin();
    if (Failed(h = r.U32(&x.first)) || Failed(h = r.U16(&x.line)) || Failed(h = r.U16(&x.column)) ||
        Failed(h = r.U16(&x.count)) || Failed(h = r.U32(&x.second)) || Failed(h = r.U32(&x.third)) ||
        Failed(h = r.U32(&length)))
      break;
    // Bounded before the resize for the same reason as the ruby text: the CRC is not checked until
    // End.
    if (length > kTextInfoMaxPayload) {
      h = TextRubyInfoBufferError(LW_HERE, kHrBrokenData);
      break;
    }
    x.payload.resize(length);
    if (Failed(h = r.Bytes(x.payload.data(), length)) || Failed(h = r.End())) break;
    x.committed = true;
    records_.push_back(std::move(x));
  }
  Commit();
  if (consumed) *consumed = r.Consumed();
  return h;
}

// Takes what follows the first question mark, or the whole text if there is none: "shop?item=3"
// gives "item=3" and "a?b?c" gives "b?c". `dest` needs 64 characters, or 65 with `terminate`.
bool ParseLinkTarget(char16_t* dest, const char16_t* text, bool terminate) {
  if (!dest || !text) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  const char16_t* from = text;
  for (const char16_t* p = text; *p; ++p) {
    if (*p == u'?') {
      from = p + 1;
      break;
    }
  }
  u32 i = 0;
  for (; i < 64 && from[i]; ++i) dest[i] = from[i];
  // Zeroes the rest of the 64 characters so nothing old remains. A target of 64 or more characters
  // leaves no zero among them, and only `terminate` then adds one.
  for (; i < 64; ++i) dest[i] = 0;
  if (terminate) dest[64] = 0;
  return true;
}
