/*
 * Turns size and colour codes into concrete values, and carries positioned attribute records
 * between memory, a text field and a CRC-checked file block. Each Apply walks its list in stored
 * order, skips records before the start position and stops at the first failure. Save and Load
 * mirror each other field by field, so a change to one needs the same change in the other. Indent
 * and default-colour records start uncommitted and are left out by Save until Commit runs. Those
 * two classes share one base and differ in tag, stored value and Apply.
 */
#include "Common/TextControl/TextFontInfoBuffer.h"

#include "Common/TextControl/TextField.h"
#include "Common/TextControl/TextInfoBlock.h"
#include "Lib/app/Trace.h"

namespace {

// Indexed by size code minus one: code 1 is 25 percent, code 4 keeps the default size, code 7
// triples it.
constexpr i32 kSizePercent[7] = {25, 50, 75, 100, 150, 200, 300};
constexpr char kFontTag[5] = "FONT";
constexpr char kIndentTag[5] = "INDT";
constexpr char kDefColourTag[5] = "CDCl";

HRESULT TextFontInfoBufferError(const SourcePos* where, HRESULT h) {
  TraceLog(where, kTraceError, u"error");
  return h;
}

}  // namespace

// ---- codes ----

bool FontSizeFromIndex(i32* out, i32 defaultSize, i32 systemSize, i32 code) {
  if (!out) return false;
  // Integer division drops the fraction: default 24 with code 5 gives 24 * 150 / 100 = 36, while
  // default 15 with code 1 gives 375 / 100 = 3.
  if (code >= 1 && code <= 7) {
    *out = defaultSize * kSizePercent[code - 1] / 100;
    return true;
  }
  switch (code) {
    case fontcode::Leave:
      *out = 0;
      return true;
    case fontcode::Default:
      *out = defaultSize;
      return true;
    case fontcode::System:
      *out = systemSize;
      return true;
    // An unknown code still sets the output to 0 before failing, so the caller's variable is
    // written on every path past the null check.
    default:
      *out = 0;
      TraceLog(LW_HERE, kTraceError, u"error");
      return false;
  }
}

bool FontColorFromCode(i32* out, i32 defaultColour, i32 systemColour, u32 code) {
  if (!out) return false;
  // A value of up to 24 bits is the colour itself. The special codes start at 0xFF000000, above
  // that range, so no plain colour can be mistaken for one, and none can equal the -1 result.
  if (code <= 0x00FFFFFFu) {
    *out = static_cast<i32>(code);
    return true;
  }
  switch (code) {
    case fontcode::NoChange:
      *out = -1;
      return true;
    case fontcode::DefaultColour:
      *out = defaultColour;
      return true;
    case fontcode::SystemColour:
      *out = systemColour;
      return true;
    default:
      *out = -1;
      TraceLog(LW_HERE, kTraceError, u"error");
      return false;
  }
}

const char16_t* FontSizeCodeName(i32 code) {
  switch (code) {
    case fontcode::Leave:
      return u"leave";
    case fontcode::Default:
      return u"default";
    case fontcode::System:
      return u"system";
    default:
      return u"invalid";
  }
}

i32 ScaleFontSize(i32 defaultSize, i32 code) {
  // Unlike FontSizeFromIndex, this has no special codes: everything below 1 counts as code 1 and
  // everything above 7 as code 7. Default 20 with code 9 gives 60.
  const i32 c = code < 1 ? 1 : (code > 7 ? 7 : code);
  return defaultSize * kSizePercent[c - 1] / 100;
}

// ---- font records ----

HRESULT CTextFontInfoBuffer::Add(const TextFontInfo* record) {
  // The record is copied with its codes unchecked; a bad size or colour code makes Apply fail
  // later, not Add.
  if (!record) return TextFontInfoBufferError(LW_HERE, hr::InvalidArg);
  records_.push_back(*record);
  return hr::Ok;
}

// Builds one CharAttributes per record and sets a mask bit only for what the record changes. A bad
// code or a field error ends the walk, and the records already handed to the field stay applied.
HRESULT CTextFontInfoBuffer::Apply(CTextField* field, u16 startLine, u16 startColumn, u8 quality, i32 defaultSize,
                                   i32 systemSize, i32 defaultColour, i32 systemColour, i32 defaultSubColour,
                                   i32 systemSubColour) const {
  if (!field) return TextFontInfoBufferError(LW_HERE, hr::InvalidArg);
  for (const TextFontInfo& r : records_) {
    if (!TextPositionAtOrAfter(r.line, r.column, startLine, startColumn)) continue;
    CharAttributes a{};
    a.style = CharStyle{};
    a.style.flags = 0;
    a.style.quality = 0;
    a.line = r.line;
    a.column = r.column;
    a.count = r.count;
    if (r.faceId != 0xFFFFFFFFu) {
      a.faceId = r.faceId;
      a.mask |= charattr::Face;
    }
    i32 size = 0;
    if (!FontSizeFromIndex(&size, defaultSize, systemSize, r.sizeCode)) return TextFontInfoBufferError(LW_HERE, hr::Fail);
    // Zero stands for no change. That also covers a default or system size of 0 and a scaled size
    // that truncates to 0, such as 3 at 25 percent. Quality travels with the size, so a record
    // that changes only face or colour does not set it.
    if (size != 0) {
      a.size = static_cast<u16>(size);
      a.style.quality = quality;
      a.mask |= charattr::Size | charattr::Quality;
    }
    i32 colour = -1;
    if (!FontColorFromCode(&colour, defaultColour, systemColour, r.colourCode)) return TextFontInfoBufferError(LW_HERE, hr::Fail);
    if (colour != -1) {
      a.style.colour = static_cast<COLORREF>(colour);
      a.mask |= charattr::Colour;
    }
    // The same code set is resolved against the shadow colours. Reusing the variable is fine
    // because FontColorFromCode writes it on every path, so the text colour cannot leak through.
    if (!FontColorFromCode(&colour, defaultSubColour, systemSubColour, r.subColourCode))
      return TextFontInfoBufferError(LW_HERE, hr::Fail);
    if (colour != -1) {
      a.style.shadowColour = static_cast<COLORREF>(colour);
      a.mask |= charattr::ShadowColour;
    }
    const HRESULT h = field->SetCharAttributes(&a);
    if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  return hr::Ok;
}

// The header takes 10 bytes with its CRC and each record 20 + 2, so two records give 54. On
// failure the count covers only the blocks completed before it.
HRESULT CTextFontInfoBuffer::Save(plat::FileHandle file, u32* written) const {
  u32 n = 0;
  HRESULT h = textinfo::WriteHeader(file, kFontTag, static_cast<u32>(records_.size()), &n);
  for (auto it = records_.begin(); Succeeded(h) && it != records_.end(); ++it) {
    textinfo::RecordWriter w;
    w.U32(it->faceId);
    w.U16(it->line);
    w.U16(it->column);
    w.U16(it->count);
    // The negative codes go out as their 16-bit pattern, -1 as 0xFFFF; Load casts back through i16
    // to recover the sign.
    w.U16(static_cast<u16>(it->sizeCode));
    w.U32(it->colourCode);
    w.U32(it->subColourCode);
    h = textinfo::WriteChecked(file, w.Data(), &n);
  }
  if (written) *written = n;
  return h;
}

// The old contents are dropped before anything is read, so a failed load does not restore them.
// Records that passed their CRC before the failure stay in the list.
HRESULT CTextFontInfoBuffer::Load(plat::FileHandle file, u32* consumed) {
  Clear();
  textinfo::RecordReader r(file);
  u32 count = 0;
  HRESULT h = r.Header(kFontTag, &count);
  for (u32 i = 0; Succeeded(h) && i < count; ++i) {
    TextFontInfo f;
    u16 size = 0;
    // Each record has its own CRC, so the running value is reset here; without this the check in
    // End would include the previous record.
    r.Begin();
    if (Failed(h = r.U32(&f.faceId)) || Failed(h = r.U16(&f.line)) || Failed(h = r.U16(&f.column)) ||
        Failed(h = r.U16(&f.count)) || Failed(h = r.U16(&size)) || Failed(h = r.U32(&f.colourCode)) ||
        Failed(h = r.U32(&f.subColourCode)) || Failed(h = r.End()))
      break;
    f.sizeCode = static_cast<i16>(size);
    records_.push_back(f);
  }
  if (consumed) *consumed = r.Consumed();
  return h;
}

HRESULT CTextFontInfoBuffer::CopyFrom(const CTextFontInfoBuffer* other) {
  if (!other || other == this) return TextFontInfoBufferError(LW_HERE, hr::InvalidArg);
  records_ = other->records_;
  return hr::Ok;
}

// ---- indent and default-colour records ----

HRESULT CTextPositionInfoBuffer::AddRecord(u16 line, u16 column, u32 value) {
  records_.push_back({line, column, value, false});
  return hr::Ok;
}

HRESULT CTextPositionInfoBuffer::Commit() {
  for (TextPositionInfo& r : records_) r.committed = true;
  return hr::Ok;
}

// Save writes this number in the header and then skips uncommitted records, so both must use the
// same test or Load would expect the wrong number of records.
u32 CTextPositionInfoBuffer::CountCommitted() const {
  u32 n = 0;
  for (const TextPositionInfo& r : records_) n += r.committed ? 1 : 0;
  return n;
}

void CTextPositionInfoBuffer::ShiftLines(i32 lineOffset, i32 columnOffset) {
  for (TextPositionInfo& r : records_) {
    if (r.line == 0) r.column = static_cast<u16>(r.column + columnOffset);
    r.line = static_cast<u16>(r.line + lineOffset);
  }
}

HRESULT CTextPositionInfoBuffer::AppendShifted(const CTextPositionInfoBuffer* other, i32 lineOffset,
                                               i32 columnOffset) {
  // Appending a buffer to itself is refused, because the loop would keep adding to the list it
  // walks and never reach the end.
  if (!other || other == this) return TextFontInfoBufferError(LW_HERE, hr::InvalidArg);
  // Works on a copy of each record, so the source keeps its positions and flags; the appended
  // copies need their own Commit.
  for (TextPositionInfo r : other->records_) {
    if (r.line == 0) r.column = static_cast<u16>(r.column + columnOffset);
    r.line = static_cast<u16>(r.line + lineOffset);
    r.committed = false;
    records_.push_back(r);
  }
  return hr::Ok;
}

HRESULT CTextPositionInfoBuffer::Save(plat::FileHandle file, u32* written) const {
  u32 n = 0;
  HRESULT h = textinfo::WriteHeader(file, tag_, CountCommitted(), &n);
  for (auto it = records_.begin(); Succeeded(h) && it != records_.end(); ++it) {
    if (!it->committed) continue;
    textinfo::RecordWriter w;
    w.U16(it->line);
    w.U16(it->column);
    // Only buffers with a value store these 4 bytes, so a record takes 6 or 10 bytes including its
    // CRC. Load tests the same flag to stay in step.
    if (hasValue_) w.U32(it->value);
    h = textinfo::WriteChecked(file, w.Data(), &n);
  }
  if (written) *written = n;
  return h;
}

HRESULT CTextPositionInfoBuffer::Load(plat::FileHandle file, u32* consumed) {
  Clear();
  textinfo::RecordReader r(file);
  u32 count = 0;
  HRESULT h = r.Header(tag_, &count);
  for (u32 i = 0; Succeeded(h) && i < count; ++i) {
    TextPositionInfo p;
    r.Begin();
    if (Failed(h = r.U16(&p.line)) || Failed(h = r.U16(&p.column)) || (hasValue_ && Failed(h = r.U32(&p.value))) ||
        Failed(h = r.End()))
      break;
    records_.push_back(p);
  }
  // Runs after a failed read as well, so the records that were read intact before the failure
  // count as committed.
  Commit();
  if (consumed) *consumed = r.Consumed();
  return h;
}

HRESULT CTextPositionInfoBuffer::CopyFrom(const CTextPositionInfoBuffer* other) {
  if (!other || other == this) return TextFontInfoBufferError(LW_HERE, hr::InvalidArg);
  // The committed flags come along with the records, but the tag and value setting stay those of
  // this buffer.
  records_ = other->records_;
  return hr::Ok;
}

// With no stored value, the 0 passed by Add stays in memory and is not written.
CTextIndentInfoBuffer::CTextIndentInfoBuffer() : CTextPositionInfoBuffer(kIndentTag, false) {}

HRESULT CTextIndentInfoBuffer::Add(const u16* position) {
  if (!position) return TextFontInfoBufferError(LW_HERE, hr::InvalidArg);
  return AddRecord(position[0], position[1], 0);
}

// The committed flag plays no part here: pending records are applied as well.
HRESULT CTextIndentInfoBuffer::Apply(CTextField* field, u16 startLine, u16 startColumn) const {
  if (!field) return TextFontInfoBufferError(LW_HERE, hr::InvalidArg);
  for (const TextPositionInfo& r : records_) {
    if (!TextPositionAtOrAfter(r.line, r.column, startLine, startColumn)) continue;
    const HRESULT h = field->AddIndentPosition(r.line, r.column);
    if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  return hr::Ok;
}

CTextCharDefColorInfoBuffer::CTextCharDefColorInfoBuffer() : CTextPositionInfoBuffer(kDefColourTag, true) {}

HRESULT CTextCharDefColorInfoBuffer::Add(const u16* position, u32 colourValue) {
  if (!position) return TextFontInfoBufferError(LW_HERE, hr::InvalidArg);
  return AddRecord(position[0], position[1], colourValue);
}

HRESULT CTextCharDefColorInfoBuffer::Apply(CTextField* field, u16 startLine, u16 startColumn) const {
  if (!field) return TextFontInfoBufferError(LW_HERE, hr::InvalidArg);
  for (const TextPositionInfo& r : records_) {
    if (!TextPositionAtOrAfter(r.line, r.column, startLine, startColumn)) continue;
    DefaultColourPosition p;
    p.line = r.line;
    p.column = r.column;
    p.value = r.value;
    const HRESULT h = field->AddDefaultColourPosition(&p);
    if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  return hr::Ok;
}

namespace {

// The size is optional. On a null source or destination neither the destination nor the size is
// written.
bool CopyPosition(const u16* source, u16* dest, u32* size) {
  if (!source || !dest) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  dest[0] = source[0];
  dest[1] = source[1];
  if (size) *size = 4;
  return true;
}

// Reads two u16 per position, so `positions` must hold 2 * n values: for n = 3 the last pair is at
// index 4 and 5, and the size is 12 bytes. A null array is refused even when n is 0. If an add
// fails, the earlier records remain and the size is not set.
template <class Buffer, class AddOne>
bool FillPositions(const u16* positions, u32 n, Buffer* buffer, u32* size, AddOne add) {
  if (!positions || !buffer) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  buffer->Clear();
  for (u32 i = 0; i < n; ++i) {
    if (Failed(add(buffer, positions + 2 * i))) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return false;
    }
  }
  if (size) *size = 4 * n;
  return true;
}

}  // namespace

bool CopyIndentPosition(const u16* source, u16* dest, u32* size) { return CopyPosition(source, dest, size); }
bool CopyDefColorPosition(const u16* source, u16* dest, u32* size) { return CopyPosition(source, dest, size); }

bool FillIndentBuffer(const u16* positions, u32 n, CTextIndentInfoBuffer* buffer, u32* size) {
  return FillPositions(positions, n, buffer, size, [](CTextIndentInfoBuffer* b, const u16* p) { return b->Add(p); });
}
bool FillDefColorBuffer(const u16* positions, u32 n, CTextCharDefColorInfoBuffer* buffer, u32* size) {
  // The lambda fixes the colour argument, which lets FillPositions call both kinds of Add in the
  // same way.
  return FillPositions(positions, n, buffer, size,
                       [](CTextCharDefColorInfoBuffer* b, const u16* p) { return b->Add(p, 0); });
}
