// The text field's data, text entry and layout: line breaking, alignment
// within each line and placement of the block of lines.
#include "Common/TextControl/TextField.h"

#include <algorithm>

#include "Common/TextControl/FontTable.h"
#include "Common/TextControl/TextFieldChar.h"
#include "Lib/app/Trace.h"

namespace {
// Line feeds are stored in chars_ like any character, so indices count them, while the count
// fields of source and display lines leave them out.
constexpr u32 kLineFeed = 10;
}

// A display line while it is being laid out.
struct CTextField::LineState {
  // first and end bound the line in chars_, with end past a closing line feed. Loops walk from
  // first until count characters that are not line feeds have been seen.
  u32 first = 0, end = 0, count = 0;
  // Horizontally, width is the running extent and height the tallest cell. Vertically the roles
  // swap: height runs and width is the column's thickness.
  i32 width = 0, height = 0;
  u32 align = 0;
  u32 sourceLine = 0;
  i32 startOffset = 0;
};

HRESULT InitTextFieldStyle(TextFieldText* text, u32 reserved) {
  if (!text || reserved != 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  text->faceId = 0;
  text->size = 24;
  text->weight = 0;
  return InitCharStyle(&text->style, 0);
}

u32 DefaultColourCallback(i32, void*) { return kNoColour; }

CTextField::CTextField() = default;

CTextField::~CTextField() { Finalize(); }

// The Vertical bit is read when AddText creates its font and again at layout, so set it before
// adding text.
HRESULT CTextField::SetFlags(u32 flags) {
  flags_ = flags;
  return hr::Ok;
}
HRESULT CTextField::SetLineSpacing(i32 v) {
  lineSpacing_ = v;
  return hr::Ok;
}
HRESULT CTextField::SetLetterSpacing(i32 v) {
  letterSpacing_ = v;
  return hr::Ok;
}
HRESULT CTextField::SetLineHeight(i32 v) {
  lineHeight_ = v;
  return hr::Ok;
}

HRESULT CTextField::GetSize(i32* width, i32* height) const {
  if (!width || !height) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  *width = width_;
  *height = height_;
  return hr::Ok;
}

void CTextField::MarkBufferDirty() {
  if (buffer_) buffer_->MarkDirty();
}

HRESULT CTextField::GetFontMetrics(TextMetrics* out, plat::font::Font* font) {
  if (!out || !font) return hr::InvalidArg;
  *out = font->Metrics();
  return hr::Ok;
}

// Clear runs before AddText checks the record, so it has already run when a null record is
// refused.
HRESULT CTextField::SetText(const TextFieldText* text) {
  Clear();
  const HRESULT h = AddText(text);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

// Appends to the last source line, so two calls without a line feed between them share a line. For
// "ab\nc" in an empty field the source lines become first 0, count 2 and first 3, count 1; index 2
// is the line feed.
HRESULT CTextField::AddText(const TextFieldText* t) {
  if (!t || !t->text) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  auto font = CreateFaceFont(t->faceId, t->size, flags_ & textfieldflag::Vertical, t->weight);
  if (!font) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  TextMetrics tm;
  if (HRESULT h = GetFontMetrics(&tm, font.get()); Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  if (sourceLines_.empty()) sourceLines_.push_back({});
  for (const char16_t* p = t->text; *p; ++p) {
    auto c = std::make_unique<CChar>(&self_);
    // Fetched anew for each character, because the push_back at a line feed can move the vector's
    // elements.
    SourceLine& line = sourceLines_.back();
    const u32 index = static_cast<u32>(chars_.size());
    // An empty line takes its own line feed as first. hasFirst tells it from a line that no
    // character has reached, where first is still a meaningless 0.
    if (line.count == 0 && !line.hasFirst) {
      line.first = index;
      line.hasFirst = true;
    }
    c->faceId = t->faceId;
    c->size = t->size;
    c->weight = t->weight;
    c->charFlags = t->charFlags;
    c->ownColour = t->style.colour;
    CChar* ch = c.get();
    chars_.push_back(std::move(c));
    if (*p == kLineFeed) {
      ch->SetCode(kLineFeed);
      // A line feed has no glyph but gets a square cell, which gives an empty line its height. A
      // negative lineHeight_ means the record's size: with -1 and size 24 the cell is 24 by 24.
      const i16 side = static_cast<i16>(lineHeight_ >= 0 ? lineHeight_ : t->size);
      ch->SetCellWidth(side);
      ch->SetCellHeight(side);
      sourceLines_.push_back({});
      continue;
    }
    // Characters always use the record's font; no external font stands in.
    if (!ch->Create(*p, font.get(), &tm, &t->style)) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return hr::Fail;
    }
    ++line.count;
  }
  // The bit makes Layout do its work, and marking the buffer makes the atlas's next update run at
  // all.
  dirty_ |= textdirty::Layout;
  MarkBufferDirty();
  return hr::Ok;
}

HRESULT CTextField::AddIndentPosition(u16 line, u16 column) {
  // emplace keeps an existing entry: a second column for the same line is ignored, though the call
  // still returns Ok and asks for a layout.
  indents_.emplace(line, column);
  dirty_ |= textdirty::Layout;
  return hr::Ok;
}

const std::pair<const u16, u16>* CTextField::FindIndentPosition(u16 line) const {
  auto it = indents_.find(line);
  return it == indents_.end() ? nullptr : &*it;
}

u16 CTextField::GetIndentColumn(u16 line) const {
  const auto* p = FindIndentPosition(line);
  return p ? p->second : 0;
}

void CTextField::ClearIndentPositions() {
  indents_.clear();
  dirty_ |= textdirty::Layout;
}

i32 CTextField::FindCharNode(u16 line, u16 column, u32 forward) const {
  i32 i = StartOfSourcePosition(line, column);
  if (i < 0) return -1;
  for (u32 n = 0; static_cast<u32>(i) < chars_.size(); ++i) {
    if (chars_[i]->Code() == kLineFeed) continue;
    if (n++ == forward) return i;
  }
  return -1;
}

// The character at (line, column): column counted within the source line,
// past its end continuing on the next line. -1 when there is none.
i32 CTextField::StartOfSourcePosition(u16 line, u16 column) const {
  if (line >= sourceLines_.size()) return -1;
  const SourceLine& l = sourceLines_[line];
  if (column < l.count) return static_cast<i32>(l.first + column);
  if (line + 1u < sourceLines_.size() && sourceLines_[line + 1].hasFirst) {
    const SourceLine& n = sourceLines_[line + 1];
    const u32 at = n.first + column;
    return at < chars_.size() ? static_cast<i32>(at) : -1;
  }
  return -1;
}

// ---- layout ----

i32 CTextField::CharExtentAlong(const CChar& c, bool vertical) const {
  // The outline widens the extent only with OutlineInExtent: in a vertical field, a cell 24 high
  // with outlineY 2 takes 28. CharExtentAcross applies the same rule to the other axis, so change
  // both together.
  const bool radii = flags_ & textfieldflag::OutlineInExtent;
  if (vertical) return c.CellHeight() + (radii ? 2 * c.Style().outlineY : 0);
  return c.CellWidth() + (radii ? c.Style().outlineX : 0);
}

i32 CTextField::CharExtentAcross(const CChar& c, bool vertical) const {
  const bool radii = flags_ & textfieldflag::OutlineInExtent;
  if (vertical) return c.CellWidth() + (radii ? c.Style().outlineX : 0);
  return c.CellHeight() + (radii ? 2 * c.Style().outlineY : 0);
}

namespace {
// A character replaces only the groups whose present bit it carries; the rest carries over.
// Running 0x38 with character flags 0x11 becomes 0x39: the line group is now Center, the row group
// is untouched.
u32 UpdateAlignment(u32 running, u32 charFlags) {
  if (charFlags & textalign::LinePresent) running = (running & ~textalign::LineMask) | (charFlags & textalign::LineMask);
  if (charFlags & textalign::RowPresent) running = (running & ~textalign::RowMask) | (charFlags & textalign::RowMask);
  return running;
}
}  // namespace

// Breaks greedily before the first character that does not fit. A line takes the alignment in
// force after its last character, and that alignment carries on into the following lines. total
// sums the line heights without line spacing.
void CTextField::BreakHorizontalLines(std::vector<LineState>* lines, i32* total) {
  u32 sourceLine = 0, index = 0;
  u32 indentColumn = GetIndentColumn(0);
  i32 indentWidth = 0;
  u32 align = initialAlignment_;
  *total = 0;
  LineState cur;
  i32 running = 0;
  auto start = [&](u32 first, i32 offset) {
    cur = LineState{};
    cur.first = first;
    cur.sourceLine = sourceLine;
    cur.startOffset = offset;
    running = offset;
  };
  auto record = [&](u32 end) {
    cur.end = end;
    cur.align = align;
    lines->push_back(cur);
    *total += cur.height;
  };
  start(0, 0);
  for (u32 i = 0; i < chars_.size(); ++i) {
    CChar& c = *chars_[i];
    c.x = c.y = 0;
    if (c.Code() == kLineFeed) {
      cur.height = std::max<i32>(cur.height, c.CellHeight());
      record(i + 1);
      ++sourceLine;
      index = 0;
      indentWidth = 0;
      indentColumn = GetIndentColumn(static_cast<u16>(sourceLine));
      start(i + 1, 0);
      continue;
    }
    const i32 advance = CharExtentAlong(c, false);
    const i32 height = CharExtentAcross(c, false);
    running += advance + letterSpacing_;
    // The count test keeps a character wider than the field on a line of its own, instead of
    // recording an empty line before it. With width 100 and advances of 40, the third character
    // reaches 120 and starts the next line.
    if (running > width_ && cur.count > 0) {
      record(i);
      start(i, indentWidth);
      // start has reset running to the indent, so this character's advance must be added again.
      running += advance + letterSpacing_;
    }
    cur.width = running;
    cur.height = std::max(cur.height, height);
    // The step leaves out letter spacing, which the alignment pass adds itself.
    c.stepX = static_cast<i16>(advance);
    c.stepY = 0;
    // The indent is the extent of the source line's first indentColumn characters, and wrapped
    // lines start there. With column 2 and advances of 24 they start at 48. index keeps counting
    // across wraps and restarts only at a line feed.
    if (index < indentColumn) indentWidth = static_cast<i16>(running);
    align = UpdateAlignment(align, c.charFlags);
    ++index;
    ++cur.count;
  }
  // Lines closed by a line feed are already recorded, so text ending in one gains no extra empty
  // line.
  if (cur.count > 0) record(static_cast<u32>(chars_.size()));
}

namespace {
// Across the line, by the character's own 0x2c group, in a line of height h.
i16 AlignCharInRow(u32 charFlags, i32 h, i32 cellHeight) {
  switch (charFlags & (textalign::RowPresent | textalign::RowMask)) {
    case textalign::RowCenter:
    case textalign::RowDistribute:
      return static_cast<i16>((h - cellHeight) >> 1);
    case textalign::RowEnd:
      return static_cast<i16>(h - cellHeight);
    default:
      return 0;
  }
}

// Across the column, by the character's own 0x13 group, in a column of thickness c.
i16 AlignCharInColumn(u32 charFlags, i32 c, i32 cellWidth) {
  switch (charFlags & (textalign::LinePresent | textalign::LineMask)) {
    case textalign::LineCenter:
    case textalign::LineDistribute:
      return static_cast<i16>((c - cellWidth) >> 1);
    case textalign::LineEnd:
      return static_cast<i16>(c - cellWidth);
    default:
      return 0;
  }
}

// The 10-bit fixed-point spread of Distribute.
i64 DistributeStep(i32 step, i32 freeSpace, u32 n) {
  // Needs n of at least 2, which callers ensure by spreading only when count > 1. Step 20, free
  // space 10 and 3 characters give 20480 + 5120 = 25600, or 25 pixels. The fraction bits keep
  // rounding errors from adding up along the line.
  return (static_cast<i64>(step) << 10) + static_cast<i64>(freeSpace) * 1024 / static_cast<i64>(n - 1);
}
}  // namespace

void CTextField::AlignHorizontalLines(std::vector<LineState>& lines) {
  for (LineState& l : lines) {
    // The width already includes the start offset and the letter spacing after the last character.
    // It can exceed the field for a single oversized character, making free negative.
    const i32 free = width_ - l.width;
    i64 acc = 0;
    bool spread = false;
    switch (l.align & textalign::LineMask) {
      case textalign::LineStart:
        acc = l.startOffset;
        break;
      case textalign::LineCenter:
        acc = free >> 1;
        break;
      case textalign::LineEnd:
        acc = free;
        break;
      case textalign::LineDistribute:
        acc = l.startOffset;
        spread = l.count > 1;
        break;
      default:
        acc = 0;
        break;
    }
    const bool present = l.align & textalign::LinePresent;
    i64 fixed = acc << 10;
    for (u32 i = l.first, n = 0; n < l.count; ++i) {
      CChar& c = *chars_[i];
      if (c.Code() == kLineFeed) continue;
      ++n;
      const i32 step = c.stepX + letterSpacing_;
      // Without the present bit, x keeps the 0 that breaking wrote.
      if (present) {
        c.x = static_cast<i16>(spread ? fixed >> 10 : acc);
        if (spread)
          fixed += DistributeStep(step, free, l.count);
        else
          acc += step;
      }
      // This y is relative to the line's top; PlaceHorizontalBlock later adds the line's position
      // in the field.
      c.y = AlignCharInRow(c.charFlags, l.height, c.CellHeight());
    }
  }
}

// Adds to the y values left by AlignHorizontalLines, so it must run after it, and only once per
// breaking.
void CTextField::PlaceHorizontalBlock(std::vector<LineState>& lines, i32 total) {
  const u32 mode = flags_ & textfieldflag::BlockMask;
  if (mode == 3 && lines.size() > 1) return;
  i32 offset = 0;
  if (mode == 1 || mode == 3) offset = (height_ - total) >> 1;
  if (mode == 2) offset = height_ - total;
  for (LineState& l : lines) {
    for (u32 i = l.first, n = 0; n < l.count; ++i) {
      if (chars_[i]->Code() == kLineFeed) continue;
      ++n;
      chars_[i]->y = static_cast<i16>(chars_[i]->y + offset);
    }
    // Lines holding only a line feed have no characters to move but still push the next line down.
    // With heights of 24 and spacing 4, the second line lies 28 below the first.
    offset += l.height + lineSpacing_;
  }
}

// The vertical counterpart of BreakHorizontalLines, filling columns up to height_. Indent
// positions are not used here, and total sums the column widths.
void CTextField::BreakVerticalLines(std::vector<LineState>* lines, i32* total) {
  *total = 0;
  LineState cur;
  u32 align = initialAlignment_;
  u32 sourceLine = 0;
  auto record = [&](u32 end) {
    cur.end = end;
    cur.align = align;
    cur.sourceLine = sourceLine;
    lines->push_back(cur);
    *total += cur.width;
  };
  cur.first = 0;
  for (u32 i = 0; i < chars_.size(); ++i) {
    CChar& c = *chars_[i];
    c.x = c.y = 0;
    if (c.Code() == kLineFeed) {
      cur.width = std::max<i32>(cur.width, c.CellWidth());
      record(i + 1);
      ++sourceLine;
      cur = LineState{};
      cur.first = i + 1;
      continue;
    }
    const i32 along = CharExtentAlong(c, true);
    const i32 across = CharExtentAcross(c, true);
    // Kept apart from cur.height until the fit is known, so a full column is recorded without the
    // extent of the character that overflowed it.
    i32 running = cur.height + along + letterSpacing_;
    if (running > height_ && cur.count > 0) {
      record(i);
      cur = LineState{};
      cur.first = i;
      running = along + letterSpacing_;
    }
    cur.height = running;
    cur.width = std::max(cur.width, across);
    c.stepX = 0;
    c.stepY = static_cast<i16>(along);
    align = UpdateAlignment(align, c.charFlags);
    ++cur.count;
  }
  if (cur.count > 0) record(static_cast<u32>(chars_.size()));
}

// Works along y as AlignHorizontalLines does along x, but Start begins at 0, since columns have no
// start offset.
void CTextField::AlignVerticalLines(std::vector<LineState>& lines) {
  for (LineState& l : lines) {
    const i32 free = height_ - l.height;
    i64 acc = 0;
    bool spread = false;
    switch (l.align & textalign::LineMask) {
      case textalign::LineCenter:
        acc = free >> 1;
        break;
      case textalign::LineEnd:
        acc = free;
        break;
      case textalign::LineDistribute:
        spread = l.count > 1;
        break;
      default:
        break;
    }
    const bool present = l.align & textalign::LinePresent;
    i64 fixed = acc << 10;
    for (u32 i = l.first, n = 0; n < l.count; ++i) {
      CChar& c = *chars_[i];
      if (c.Code() == kLineFeed) continue;
      ++n;
      const i32 step = c.stepY + letterSpacing_;
      if (present) {
        c.y = static_cast<i16>(spread ? fixed >> 10 : acc);
        if (spread)
          fixed += DistributeStep(step, free, l.count);
        else
          acc += step;
      }
      c.x = AlignCharInColumn(c.charFlags, l.width, c.CellWidth());
    }
  }
}

void CTextField::PlaceVerticalBlock(std::vector<LineState>& lines, i32 total) {
  const u32 mode = flags_ & textfieldflag::BlockMask;
  if (mode == 3 && lines.size() > 1) return;
  i32 offset = 0;
  if (mode == 1 || mode == 3) offset = (width_ - total) >> 1;
  if (mode == 2) offset = width_ - total;
  for (size_t k = 0; k < lines.size(); ++k) {
    // Columns run from right to left, so the offset falls: with columns 24 wide and spacing 4, the
    // second lies 28 to the left of the first.
    if (k > 0) offset -= lines[k - 1].width + lineSpacing_;
    const LineState& l = lines[k];
    for (u32 i = l.first, n = 0; n < l.count; ++i) {
      if (chars_[i]->Code() == kLineFeed) continue;
      ++n;
      chars_[i]->x = static_cast<i16>(chars_[i]->x + offset);
    }
  }
}

// Returns False when no layout is due. The three passes depend on their order: breaking sets the
// steps and line extents, alignment turns them into positions within each line, and placement
// shifts those into the field. Ruby follows once the characters have their places.
HRESULT CTextField::Layout() {
  if (!(dirty_ & textdirty::Layout)) return hr::False;
  std::vector<LineState> lines;
  lines.reserve(10);
  i32 total = 0;
  if (flags_ & textfieldflag::Vertical) {
    BreakVerticalLines(&lines, &total);
    AlignVerticalLines(lines);
    PlaceVerticalBlock(lines, total);
  } else {
    BreakHorizontalLines(&lines, &total);
    AlignHorizontalLines(lines);
    PlaceHorizontalBlock(lines, total);
  }
  displayLines_.clear();
  for (const LineState& l : lines) displayLines_.push_back({l.first, l.count, l.width, l.height});
  LayoutRuby(flags_ & textfieldflag::Vertical);
  dirty_ &= ~textdirty::Layout;
  // Hands the work on to the later update phases, and counts as a change, so that vertices built
  // from the old places are not taken as current.
  dirty_ |= textdirty::LinkButtons | textdirty::Places | textdirty::Repacked | textdirty::Bounds;
  return hr::Ok;
}

// Gives the width including indent and trailing letter spacing, or 0 when no display line starts
// at firstChar.
i32 CTextField::MeasureLine(u32 firstChar) {
  std::vector<LineState> lines;
  i32 total = 0;
  BreakHorizontalLines(&lines, &total);
  // Breaking moved the characters: the next update lays them out again (an
  // update only runs while the atlas is marked, as every layout change does).
  dirty_ |= textdirty::Layout;
  MarkBufferDirty();
  for (const LineState& l : lines)
    if (l.first == firstChar) return l.width;
  return 0;
}
