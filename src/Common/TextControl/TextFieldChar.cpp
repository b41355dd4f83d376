/*
 * Keeps a character's own colour apart from the colour it is shown in, which the field can supply
 * for a default colour value. Styles pass through here on their way to the glyph image, so the
 * shown colour replaces the own one only in a copy. The rest widens the image of linked
 * characters, forwards effect events, finds the ruby of a base character and names alignment
 * flags.
 */
#include "Common/TextControl/TextFieldChar.h"

#include "Lib/app/Trace.h"

COLORREF CTextField::CChar::ShownColour() const {
  // -1 means no default colour. When the field answers kNoColour, the own colour is shown.
  if (defaultColour != -1 && owner_ && *owner_) {
    const u32 c = (*owner_)->AskColour(defaultColour);
    if (c != kNoColour) return c;
  }
  return ownColour;
}

bool CTextField::CChar::GetBaseStyle(CharStyle* out) const {
  if (!GetStyle(out)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // The held style may carry a colour supplied by the field, so the own one is put back.
  out->colour = ownColour;
  return true;
}

// A null style keeps the current style and own colour and only works out the shown colour again.
bool CTextField::CChar::ApplyColour(const CharStyle* style, bool* rebuilt) {
  CharStyle s;
  if (style) {
    s = *style;
    ownColour = s.colour;
  } else if (!GetStyle(&s)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  if (defaultColour != -1) s.colour = ShownColour();
  if (s.colour == kNoColour) s.colour = ownColour;
  if (!ApplyStyle(&s, rebuilt)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return true;
}

bool CTextField::CChar::Rebuild(plat::font::Font* font, const TextMetrics& metrics, const CharStyle* style) {
  if (!style) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  CharStyle s = *style;
  if (defaultColour != -1) s.colour = ShownColour();
  if (!Build(font, &metrics, &s)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return true;
}

bool CTextField::CChar::GetImageRect(Rect* out) const {
  if (!CTextCharaImage::GetImageRect(out)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  if (linkRange) {
    // A linked run also covers the row under its cells (an underline).
    Rect cell;
    GetCellRect(&cell);
    out->left = cell.left;
    out->right = cell.right;
    out->top = std::min(out->top, cell.bottom);
    // One row below the cell, plus the shadow's offset: cell bottom 24 with shadowY 2 gives 27.
    i32 bottom = cell.bottom + 1;
    if (Style().flags & charstyle::Shadow) bottom += Style().shadowY;
    out->bottom = std::max(out->bottom, bottom);
  }
  return true;
}

HRESULT CTextField::CChar::UpdateEffect(u32 elapsedMs) {
  if (effect_) effect_->Update(elapsedMs);
  return hr::Ok;
}

HRESULT CTextField::CChar::NotifyTextComplete() {
  if (!effect_) return hr::Ok;
  const HRESULT h = effect_->OnTextComplete();
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

CTextField::CRubyChar* RubyOfBaseIterator::Next() {
  // next_ persists between calls, so each call resumes after the last match, and null marks the
  // end.
  while (next_ < field_->RubyCount()) {
    CTextField::CRubyChar* r = field_->RubyAt(next_++);
    if (r->base == base_) return r;
  }
  return nullptr;
}

namespace {
const char16_t* AlignName(u32 present, u32 index, bool japanese) {
  static const char16_t* const kEn[] = {u"Start", u"Center", u"End", u"Distribute", u"Default"};
  static const char16_t* const kJa[] = {u"始端", u"中央", u"終端", u"均等", u"標準"};
  return (japanese ? kJa : kEn)[present ? index : 4];
}
}  // namespace

const char16_t* LineAlignName(u32 flags, bool japanese) {
  return AlignName(flags & textalign::LinePresent, flags & 0x3, japanese);
}
const char16_t* RowAlignName(u32 flags, bool japanese) {
  // The row group sits two bits up: RowEnd, 0x28, shifts to 0xA and masks to 2, "End".
  return AlignName(flags & textalign::RowPresent, (flags >> 2) & 0x3, japanese);
}
// Block placement has no present bit, so 1 is passed and "Default" cannot come out.
const char16_t* BlockPlacementName(u32 flags, bool japanese) { return AlignName(1, flags & 0x3, japanese); }
const char16_t* LineAlignNameOrUnknown(u32 flags) {
  return (flags & textalign::LinePresent) ? LineAlignName(flags, false) : u"unknown";
}
