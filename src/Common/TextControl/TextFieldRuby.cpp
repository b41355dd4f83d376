// Ruby: small text over (or beside) a run of base characters. Groups name
// their base run by source position; layout places every ruby character on
// the base character under its centre.
#include <algorithm>
#include <cstdlib>

#include "Common/TextControl/FontTable.h"
#include "Common/TextControl/TextField.h"
#include "Common/TextControl/TextFieldChar.h"
#include "Lib/app/Trace.h"

namespace {
constexpr u32 kTextFieldRubyLineFeed = 10;
}

void ComputeRubySpread(u32 flags, i32 baseWidth, i32 rubyWidth, u32 rubyCount, u32 fractionBits, i64* start,
                       i64* step) {
  const i64 d = static_cast<i64>(baseWidth - rubyWidth) * (i64{1} << fractionBits);
  *start = 0;
  *step = 0;
  switch (flags & rubyflag::PlaceMask) {
    case rubyflag::Center:
      *start = d / 2;
      break;
    case rubyflag::End:
      *start = d;
      break;
    case rubyflag::Distribute:
      if (baseWidth >= rubyWidth && rubyCount > 0) {
        *step = d / static_cast<i64>(rubyCount);
        *start = *step / 2;
      } else {
        *start = d / 2;
      }
      break;
    default:
      break;
  }
}

HRESULT CTextField::AddRuby(const RubySpan* span) {
  if (!span || !span->text) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  RubyGroup g;
  g.span = *span;
  g.span.text = nullptr;
  rubyGroups_.push_back(g);
  const u32 groupIndex = static_cast<u32>(rubyGroups_.size() - 1);
  auto font = CreateFaceFont(span->faceId, span->size, flags_ & textfieldflag::Vertical, span->weight);
  if (!font) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  TextMetrics tm;
  if (HRESULT h = GetFontMetrics(&tm, font.get()); Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  const bool vertical = flags_ & textfieldflag::Vertical;
  for (const char16_t* p = span->text; *p; ++p) {
    auto r = std::make_unique<CRubyChar>();
    RubyGroup& group = rubyGroups_[groupIndex];
    if (!group.hasRuby) {
      group.firstRuby = static_cast<u32>(ruby_.size());
      group.hasRuby = true;
    }
    // A failed glyph leaves this ruby character without an image; the rest go on.
    if (!r->Create(*p, font.get(), &tm, &span->style)) TraceLog(LW_HERE, kTraceError, u"error");
    r->group = groupIndex;
    ruby_.push_back(std::move(r));
    ++group.rubyCount;
  }
  RubyGroup& group = rubyGroups_[groupIndex];
  group.rubyWidth = group.rubyHeight = 0;
  for (u32 k = 0; k < group.rubyCount; ++k) {
    const CRubyChar& r = *ruby_[group.firstRuby + k];
    const bool last = k + 1 == group.rubyCount;
    group.rubyWidth += last ? r.CellWidth() : r.CellIncX();
    // A vertical increment points down the column; its size is the step.
    group.rubyHeight += last ? r.CellHeight() : (vertical ? std::abs(r.CellIncY()) : r.CellIncY());
  }
  dirty_ |= textdirty::Layout;
  MarkBufferDirty();
  return hr::Ok;
}

void CTextField::ClearRuby() {
  ruby_.clear();
  rubyGroups_.clear();
  dirty_ |= textdirty::Layout;
}

void CTextField::LayoutHorizontalRuby() { LayoutRuby(false); }
void CTextField::LayoutVerticalRuby() { LayoutRuby(true); }

// The base run of a group from its first character: counted characters
// (line feeds passed over) with their centres in 1/256 pixels kept in their
// scratch words, and their offsets o(k) in the run. Answers the run's length
// W along the line (the column when vertical).
i64 CTextField::MeasureRubyBaseH(u32 first, u32 count, bool vertical, std::vector<RubyBase>* base) {
  base->clear();
  i64 o = 0, w = 0;
  for (u32 i = first; i < chars_.size() && base->size() < count; ++i) {
    CChar* c = chars_[i].get();
    if (c->Code() == kTextFieldRubyLineFeed) {
      c->scratch = 0;
      continue;
    }
    const i32 cell = vertical ? c->CellHeight() : c->CellWidth();
    c->scratch = static_cast<i32>((2 * o + cell) * 128);
    base->push_back({c, o});
    w = o + cell;
    o += (vertical ? c->stepY : c->stepX) + letterSpacing_;
  }
  return w;
}

// Puts one ruby character on the base character under its centre, `start`
// being its spread offset in 32.32 pixels from the start of the run.
void CTextField::PlaceRubyCharH(CRubyChar& r, const std::vector<RubyBase>& base, i64 start, bool vertical,
                                bool baseColour) {
  const i64 a = start >> 24;
  const i32 rubyCell = vertical ? r.CellHeight() : r.CellWidth();
  const i64 centre = a + 128 * rubyCell;
  size_t best = 0;
  for (size_t b = 1; b < base.size(); ++b)
    if (std::llabs(base[b].c->scratch - centre) < std::llabs(base[best].c->scratch - centre)) best = b;
  CChar* bc = base[best].c;
  // The spread offset is kept from the start of the run, also when the run
  // is split over two lines.
  const i32 along = static_cast<i32>((a - 256 * base[best].offset) >> 8);
  if (vertical) {
    r.y = static_cast<i16>(bc->y + along);
    r.x = static_cast<i16>(bc->x + 1 + r.CellWidth());
  } else {
    r.x = static_cast<i16>(bc->x + along);
    r.y = static_cast<i16>(bc->y - r.CellHeight());
  }
  r.base = bc;
  if (baseColour) {
    CharStyle s;
    if (bc->GetBaseStyle(&s)) r.ApplyOwnStyle(s, nullptr);
  }
}

void CTextField::LayoutRuby(bool vertical) {
  for (auto& r : ruby_) r->base = nullptr;
  std::vector<RubyBase> base;
  for (RubyGroup& g : rubyGroups_) {
    g.base = StartOfSourcePosition(g.span.line, g.span.column);
    if (g.base < 0 || !g.hasRuby) continue;
    const i64 w = MeasureRubyBaseH(static_cast<u32>(g.base), g.span.baseCount, vertical, &base);
    if (base.empty()) continue;
    i64 start = 0, step = 0;
    const i32 rubyLength = vertical ? g.rubyHeight : g.rubyWidth;
    ComputeRubySpread(g.span.flags, static_cast<i32>(w), rubyLength, g.rubyCount, 32, &start, &step);
    for (u32 k = 0; k < g.rubyCount; ++k) {
      CRubyChar& r = *ruby_[g.firstRuby + k];
      if (r.Code() == kTextFieldRubyLineFeed) continue;
      PlaceRubyCharH(r, base, start, vertical, g.span.flags & rubyflag::BaseColour);
      const i64 inc = vertical ? std::abs(r.CellIncY()) : r.CellIncX();
      start += step + (inc << 32);
    }
  }
}
