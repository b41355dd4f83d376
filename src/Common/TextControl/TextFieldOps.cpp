// The text field's operations: set-up, attribute changes, default colours,
// the update phases the atlas drives, bounds and drawing.
#include <algorithm>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/TextControl/FontTable.h"
#include "Common/TextControl/TextField.h"
#include "Common/TextControl/TextFieldChar.h"
#include "Lib/app/Trace.h"
#include "PixelOps/RectOps.h"

namespace {
constexpr u32 kTextFieldOpsLineFeed = 10;
constexpr u32 kRendererChars = 1024;
constexpr u32 kRendererRuns = 30;
}  // namespace

// Finalize runs first, so a field can be initialized again, but its characters, ruby and links are
// lost. The control is optional: without one no link item is made, and UpdateLinkButtons refuses
// as soon as link ranges exist. target_ is set last, so it stays null when a step fails.
HRESULT CTextField::Initialize(CGraphics* target, GsUIF::CControl* control, GsUIF::CItem* parent, i32 itemValue) {
  if (!target) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  Finalize();
  control_ = control;
  parentItem_ = parent;
  itemValue_ = itemValue;
  if (control_) {
    if (HRESULT h = CreateLinkItem(); Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  if (HRESULT h = renderer_.Create(kRendererChars, kRendererRuns); Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  target_ = target;
  return hr::Ok;
}

// The order matters. Effect units leave the characters before the effect that created them is
// destroyed. Clear still needs linkItem_ to remove the buttons, and DestroyLinkItem needs control_
// to destroy the item, so both pointers are dropped only afterwards.
void CTextField::Finalize() {
  for (auto& c : chars_) c->SetEffectUnit(nullptr);
  effect_.reset();
  DetachFromTextureBuffer();
  Clear();
  renderer_.Release();
  drawn_.valid = false;
  DestroyLinkItem();
  control_ = nullptr;
  parentItem_ = nullptr;
  target_ = nullptr;
}

// With buffer_ null, drawing, texture updates and the bounds queries answer NotReady.
void CTextField::DetachFromTextureBuffer() {
  if (buffer_) buffer_->Detach(this);
  buffer_ = nullptr;
}

// Characters and ruby go together because each placed ruby character points at its base character.
// Size, position, effect and colour callback are kept.
void CTextField::Clear() {
  chars_.clear();
  sourceLines_.clear();
  displayLines_.clear();
  ClearRuby();
  ClearLinks();
  indents_.clear();
  defaultColours_.clear();
  dirty_ |= textdirty::Layout;
  MarkBufferDirty();
}

HRESULT CTextField::SetSize(i32 width, i32 height) {
  if (width <= 0 || height <= 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  width_ = width;
  height_ = height;
  ResizeLinkItem();
  dirty_ |= textdirty::Layout;
  return hr::Ok;
}

// No layout is needed for a move: characters keep positions relative to the field, and x_ and y_
// are added when drawing. Both are part of the Drawn key, so DrawChars builds its batch again
// after a move.
HRESULT CTextField::SetPosition(i32 x, i32 y) {
  x_ = x;
  y_ = y;
  if (!MoveLinkItem()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  return hr::Ok;
}

// ---- attributes and colours ----

HRESULT CTextField::SetCharAttributes(const CharAttributes* a) {
  if (!a) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  if (a->line >= sourceLines_.size()) return hr::Ok;
  const SourceLine& line = sourceLines_[a->line];
  // A column past the end is clipped to the line's count: column 12 in a line of 5 starts at first
  // + 5, and the loop then goes on into the following characters.
  u32 i = line.first + std::min<u32>(a->column, line.count);
  std::unique_ptr<plat::font::Font> font;
  u32 fontFace = 0;
  u16 fontSize = 0, fontWeight = 0;
  TextMetrics tm;
  bool changedAny = false;
  HRESULT result = hr::Ok;
  // The count runs on over line ends. Line feeds are passed over without using it up, so a count
  // of 4 with a feed in between visits five characters.
  for (u32 done = 0; i < chars_.size() && done < a->count; ++i) {
    CChar& c = *chars_[i];
    if (c.Code() == kTextFieldOpsLineFeed) continue;
    ++done;
    CharStyle s;
    c.GetBaseStyle(&s);
    u32 face = c.faceId;
    u16 size = c.size, weight = c.weight;
    bool fontChanged = false, styleChanged = false;
    // Takes a value over only when its mask bit is set, and reports a change only when it differs.
    // Setting an attribute to the value it already has therefore costs no new glyph.
    auto take = [&](u32 bit, auto& field, const auto& value, bool* changed) {
      if (!(a->mask & bit)) return;
      if (field != value) *changed = true;
      field = value;
    };
    take(charattr::Face, face, a->faceId, &fontChanged);
    take(charattr::Size, size, a->size, &fontChanged);
    if (a->mask & charattr::Size) s.lineHeight = a->style.lineHeight;
    take(charattr::Weight, weight, a->weight, &fontChanged);
    take(charattr::Quality, s.quality, a->style.quality, &fontChanged);
    take(charattr::Colour, s.colour, a->style.colour, &styleChanged);
    take(charattr::ShadowColour, s.shadowColour, a->style.shadowColour, &styleChanged);
    take(charattr::OutlineColour, s.outlineColour, a->style.outlineColour, &styleChanged);
    take(charattr::Flags, s.flags, a->style.flags, &styleChanged);
    take(charattr::ShadowOffset, s.shadowX, a->style.shadowX, &styleChanged);
    take(charattr::ShadowOffset, s.shadowY, a->style.shadowY, &styleChanged);
    take(charattr::OutlineRadius, s.outlineX, a->style.outlineX, &styleChanged);
    take(charattr::OutlineRadius, s.outlineY, a->style.outlineY, &styleChanged);
    take(charattr::ShadowAlpha, s.shadowAlpha, a->style.shadowAlpha, &styleChanged);
    take(charattr::OutlineAlpha, s.outlineAlpha, a->style.outlineAlpha, &styleChanged);
    if (fontChanged) {
      // One font serves the following characters while face, size and weight stay.
      if (!font || fontFace != face || fontSize != size || fontWeight != weight) {
        // The metrics in tm belong to this font and must be fetched again with it, because Rebuild
        // gets both.
        font = CreateFaceFont(face, size, flags_ & textfieldflag::Vertical, weight);
        fontFace = face;
        fontSize = size;
        fontWeight = weight;
        if (font) {
          if (HRESULT h = GetFontMetrics(&tm, font.get()); Failed(h)) {
            LogHResultError(LW_HERE, h);
            return h;
          }
        }
      }
      if (!font) {
        TraceLog(LW_HERE, kTraceError, u"error");
      } else {
        c.ownColour = s.colour;
        if (!c.Rebuild(font.get(), tm, &s)) result = hr::Fail;
        changedAny = true;
      }
    } else if (styleChanged) {
      // Colours, offsets, radii and alphas need no font, so the costlier Rebuild is kept for
      // changes of face, size, weight or quality.
      if (!c.ApplyColour(&s, nullptr)) result = hr::Fail;
      changedAny = true;
    }
    c.faceId = face;
    c.size = size;
    c.weight = weight;
    if (Failed(result)) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return result;
    }
  }
  dirty_ |= textdirty::Layout;
  if (changedAny) MarkBufferDirty();
  return hr::Ok;
}

HRESULT CTextField::AddDefaultColourPosition(const DefaultColourPosition* p) {
  if (!p) return hr::InvalidArg;
  defaultColours_.emplace(std::make_pair(p->line, p->column), p->value);
  dirty_ |= textdirty::Colours;
  return hr::Ok;
}

void CTextField::ClearDefaultColourPositions() {
  defaultColours_.clear();
  dirty_ |= textdirty::Layout;
}

void CTextField::SetColourCallback(TextFieldColourCallback callback, void* user) {
  // A null callback selects the default one, so AskColour can call through the pointer without a
  // test.
  colourCallback_ = callback ? callback : &DefaultColourCallback;
  colourUser_ = user;
}

u32 CTextField::AskColour(i32 value) const { return colourCallback_(value, colourUser_); }

void CTextField::ApplyDefaultColours() {
  auto next = defaultColours_.begin();
  i32 value = -1;
  for (u32 line = 0; line < sourceLines_.size(); ++line) {
    const SourceLine& l = sourceLines_[line];
    for (u32 col = 0; col < l.count; ++col) {
      while (next != defaultColours_.end() && next->first <= std::make_pair(static_cast<u16>(line), static_cast<u16>(col))) {
        value = static_cast<i32>(next->second);
        ++next;
      }
      CChar& c = *chars_[l.first + col];
      c.defaultColour = value;
      c.ApplyColour(nullptr, nullptr);
      // Ruby over the character follows its colour.
      const u32 asked = AskColour(value);
      RubyOfBaseIterator it(this, &c);
      for (CRubyChar* r = it.Next(); r; r = it.Next()) {
        CharStyle s = r->Style();
        // When the callback answers kNoColour, the ruby falls back to the base character's own
        // colour.
        s.colour = asked != kNoColour ? asked : c.ownColour;
        r->ApplyOwnStyle(s, nullptr);
      }
    }
  }
}

void CTextField::ReapplyOwnStyles() {
  dirty_.Changed();
  for (auto& c : chars_) {
    CharStyle s;
    if (c->GetBaseStyle(&s)) c->ApplyColour(&s, nullptr);
  }
  for (auto& r : ruby_) r->ApplyOwnStyle(r->Style(), nullptr);
}

// ---- update phases ----

HRESULT CTextField::UpdateColours() {
  if (!defaultColours_.empty()) ApplyDefaultColours();
  dirty_ &= ~textdirty::Colours;
  // New colours mean new places in the textures. Setting Places here makes UpdateCharTextures
  // follow within the same Repack, which tests that bit later.
  dirty_ |= textdirty::Places;
  MarkBufferDirty();
  return hr::Ok;
}

// The pieces must be filled in first, as Allocate is handed them and then fills in the texture and
// position. buffer_ is used unchecked; UpdateCharTextures tests it before calling.
HRESULT CTextField::AllocateCharTexture(const CTextCharaImage* image, CharTextureSlot* slot) {
  if (!image->GetPieces(&slot->pieces)) return hr::Fail;
  return buffer_->Allocate(&slot->pieces, &slot->texture, &slot->x, &slot->y);
}

// Gives all characters a place first, then the placed ruby. A failure returns before the bits
// change, so Places stays set and the next Repack tries again.
HRESULT CTextField::UpdateCharTextures() {
  if (!buffer_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::NotReady;
  }
  for (auto& c : chars_) {
    if (HRESULT h = AllocateCharTexture(c.get(), &c->slot); Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  for (auto& r : ruby_) {
    // Layout leaves base null for ruby it could not place. Such ruby is not drawn either, so it
    // takes no texture space.
    if (!r->base) continue;
    if (HRESULT h = AllocateCharTexture(r.get(), &r->slot); Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  dirty_ &= ~textdirty::Places;
  dirty_ |= textdirty::Repacked;
  return hr::Ok;
}

// Answers Ok when the characters got new texture places and False when there was nothing to place.
// The tests must keep this order, since a phase may set the bit of a later one: with only Colours
// set, UpdateColours sets Places, UpdateCharTextures turns that into Repacked, and the last test
// clears it and answers Ok.
HRESULT CTextField::Repack(bool force) {
  if (force) dirty_ |= textdirty::Places | textdirty::Repacked;
  // Each phase runs the ones it depends on first.
  if (dirty_ & textdirty::Layout) Layout();
  if (dirty_ & textdirty::LinkButtons) {
    if (HRESULT h = UpdateLinkButtons(); Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  if (dirty_ & textdirty::Bounds) {
    if (HRESULT h = UpdateBounds(); Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  if (dirty_ & textdirty::Colours) UpdateColours();
  if (dirty_ & textdirty::Places) {
    if (HRESULT h = UpdateCharTextures(); Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  if (dirty_ & textdirty::Repacked) {
    dirty_ &= ~textdirty::Repacked;
    return hr::Ok;
  }
  return hr::False;
}

HRESULT CTextField::UpdateTextures(bool force) {
  if (!buffer_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::NotReady;
  }
  if (force) {
    // Both marks are needed: the bits make the field redo its phases, and the buffer's mark covers
    // the Update call below.
    dirty_ |= textdirty::All;
    buffer_->MarkDirty();
  }
  if (HRESULT h = buffer_->Update(); Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  return hr::Ok;
}

// ---- bounds ----

HRESULT CTextField::UpdateBounds() {
  imageBounds_ = cellBounds_ = Rect{};
  // The first rectangles are copied instead of united with the empty start value, so the origin
  // cannot slip into the bounds. With no visible character both bounds stay empty.
  bool first = true;
  auto add = [&](i32 x, i32 y, Rect image, Rect cell) {
    image = Rect{image.left + x, image.top + y, image.right + x, image.bottom + y};
    cell = Rect{cell.left + x, cell.top + y, cell.right + x, cell.bottom + y};
    if (first) {
      imageBounds_ = image;
      cellBounds_ = cell;
      first = false;
    } else {
      RectUnion(&imageBounds_, &imageBounds_, &image);
      RectUnion(&cellBounds_, &cellBounds_, &cell);
    }
  };
  for (auto& c : chars_) {
    // Control codes and 0x7F have no part in the bounds, but a space (0x20) does.
    if (c->Code() < 0x20 || c->Code() == 0x7F) continue;
    Rect image, cell;
    c->GetImageRect(&image);
    c->GetCellRect(&cell);
    add(c->x, c->y, image, cell);
  }
  for (auto& r : ruby_) {
    if (!r->base || r->Code() < 0x20 || r->Code() == 0x7F) continue;
    Rect image, cell;
    // The qualified name picks the base class version, whatever CRubyChar itself declares under
    // that name.
    r->CTextCharaImage::GetImageRect(&image);
    r->GetCellRect(&cell);
    add(r->x, r->y, image, cell);
  }
  dirty_ &= ~textdirty::Bounds;
  return hr::Ok;
}

namespace {
// The rectangle getters call this with an empty rectangle, just for its argument checks and the
// buffer update, and then overwrite the result.
HRESULT CopyBounds(CTextFieldCharTextureBuffer* buffer, const Rect& r, i32 x, i32 y, bool absolute, Rect* out) {
  if (!out) return hr::InvalidArg;
  if (!buffer) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::NotReady;
  }
  if (HRESULT h = buffer->Update(); Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  *out = absolute ? Rect{r.left + x, r.top + y, r.right + x, r.bottom + y} : r;
  return hr::Ok;
}
}  // namespace

HRESULT CTextField::GetLayoutRect(Rect* out, bool absolute) {
  // imageBounds_ is read only after this call, so that the answer reflects the updated buffer.
  if (HRESULT h = CopyBounds(buffer_, Rect{}, 0, 0, false, out); Failed(h)) return h;
  *out = absolute ? Rect{imageBounds_.left + x_, imageBounds_.top + y_, imageBounds_.right + x_, imageBounds_.bottom + y_}
                  : imageBounds_;
  return hr::Ok;
}

HRESULT CTextField::GetGlyphRect(Rect* out, bool absolute) {
  if (HRESULT h = CopyBounds(buffer_, Rect{}, 0, 0, false, out); Failed(h)) return h;
  *out = absolute ? Rect{cellBounds_.left + x_, cellBounds_.top + y_, cellBounds_.right + x_, cellBounds_.bottom + y_}
                  : cellBounds_;
  return hr::Ok;
}

// The rectangle is relative to the field and uses the advance and line height, not the glyph's
// image. An empty last line gives an empty rectangle and Ok.
HRESULT CTextField::GetLastCharRect(Rect* out) {
  if (!out) return hr::InvalidArg;
  if (HRESULT h = CopyBounds(buffer_, Rect{}, 0, 0, false, out); Failed(h)) return h;
  *out = Rect{};
  if (displayLines_.empty() || displayLines_.back().count == 0) return hr::Ok;
  const DisplayLine& l = displayLines_.back();
  const CChar* last = nullptr;
  // i steps through chars_ while n counts characters without line feeds. With first 10, count 3
  // and a feed at 11, the loop visits 10 to 13 and last ends on 13.
  for (u32 i = l.first, n = 0; n < l.count && i < chars_.size(); ++i) {
    if (chars_[i]->Code() == kTextFieldOpsLineFeed) continue;
    ++n;
    last = chars_[i].get();
  }
  if (!last) return hr::Ok;
  out->left = last->x + last->CellOffsetX();
  out->top = last->y + last->CellOffsetY();
  out->right = out->left + last->Advance();
  out->bottom = out->top + last->LineHeight();
  return hr::Ok;
}

// ---- drawing ----

HRESULT CTextField::Draw(u32 alpha) { return DrawChars(alpha, -1, 0); }

HRESULT CTextField::DrawLine(u32 line, u32 count, u32 alpha) {
  // A line past the end can be dismissed early only while layout and buffer are current. Otherwise
  // the number of lines may still change, and DrawChars tests again after its update.
  if (line >= displayLines_.size() && buffer_ && !(dirty_ & textdirty::Layout) && !buffer_->IsDirty()) return hr::Ok;
  return DrawChars(alpha, static_cast<i32>(line), count);
}

HRESULT CTextField::DrawChars(u32 alpha, i32 line, u32 count) {
  if (!buffer_) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::NotReady;
  }
  if (HRESULT h = buffer_->Update(); Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  // Limited before the key is made, so alpha 300 and 255 share one batch.
  alpha = std::min<u32>(alpha, 255);
  // Characters under an effect move every frame: built each time.
  const Drawn key{!effect_, dirty_.Changes(), buffer_->Generation(), buffer_, x_, y_, alpha, line, count};
  // The key is made after the buffer update and so holds the current generation. Its first member
  // is false under an effect, which leaves drawn_ invalid and forces a new batch on the next call.
  if (drawn_.valid && key == drawn_) return FlushChars();
  // Once Begin starts a new batch the old key no longer describes it. Clearing the flag first also
  // covers the early return for a line that does not exist.
  drawn_.valid = false;
  renderer_.Begin();
  u32 first = 0, end = static_cast<u32>(chars_.size());
  if (line >= 0) {
    if (static_cast<u32>(line) >= displayLines_.size()) return hr::Ok;
    // Ruby layout keeps centres in the same scratch words, so old values could pass for the mark
    // 1. All characters are reset, not just this line's, because the ruby loop tests the base of
    // every placed ruby character.
    for (auto& c : chars_) c->scratch = 0;
    const DisplayLine& l = displayLines_[line];
    first = l.first;
    end = first;
    // Draws at most count characters of the line: 3 of a line of 8 marks the first three, again
    // without counting line feeds.
    for (u32 n = 0; end < chars_.size() && n < std::min(count, l.count); ++end) {
      if (chars_[end]->Code() == kTextFieldOpsLineFeed) continue;
      ++n;
      chars_[end]->scratch = 1;  // drawn
    }
  }
  for (u32 i = first; i < end; ++i) {
    CChar& c = *chars_[i];
    EffectState s;
    if (CTextFieldCharaEffectUnit* u = c.EffectUnit()) u->Apply(&s);
    CVTexture* t = buffer_->GetTexture(c.slot.texture);
    if (!t) continue;
    renderer_.Add(x_ + c.x + s.x, y_ + c.y + s.y, c.CellWidth() * 0.5f, c.CellHeight() * 0.5f, s.scaleX, s.scaleY,
                  s.rotation, &c, &c.slot, t, c.slot.x, c.slot.y, alpha);
  }
  for (auto& r : ruby_) {
    // When a single line is drawn, ruby appears only if its base character was marked above.
    if (!r->base || (line >= 0 && r->base->scratch != 1)) continue;
    CVTexture* t = buffer_->GetTexture(r->slot.texture);
    if (!t) continue;
    // Ruby takes no part in character effects: it gets scale 1, rotation 0 and no offset.
    renderer_.Add(x_ + r->x, y_ + r->y, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, r.get(), &r->slot, t, r->slot.x, r->slot.y,
                  alpha);
  }
  ++vertexBuilds_;
  drawn_ = key;
  return FlushChars();
}

HRESULT CTextField::FlushChars() {
  if (HRESULT h = renderer_.Flush(target_, nullptr); Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  return hr::Ok;
}

// ---- effects ----

HRESULT CTextField::SetCharEffect(CTextFieldCharaEffect* effect) {
  // The old units go before reset destroys the effect that created them. The field owns the new
  // effect from here on; null just removes the current one.
  for (auto& c : chars_) c->SetEffectUnit(nullptr);
  effect_.reset(effect);
  if (effect_)
    for (auto& c : chars_) c->SetEffectUnit(effect_->CreateUnit());
  return hr::Ok;
}

HRESULT CTextField::UpdateCharEffects(u32 elapsedMs) {
  if (effect_)
    for (auto& c : chars_) c->UpdateEffect(elapsedMs);
  return hr::Ok;
}

HRESULT CTextField::CompleteCharEffects() {
  if (!effect_) return hr::Ok;
  // Stops at the first failure, so later characters are not notified then.
  for (auto& c : chars_) {
    if (HRESULT h = c->NotifyTextComplete(); Failed(h)) {
      LogHResultError(LW_HERE, h);
      return h;
    }
  }
  return hr::Ok;
}

// ---- sprite export ----

namespace {
// Places each piece relative to the field and finds its source in the character's texture slot. A
// character at x 40 with a piece at x -1, slot x 128 and strip x 20 gives position 39 and source
// 148. A piece without width stays a default record. The glyph has full alpha; outline and shadow
// bring their own, limited to 255.
void FillRecord(const CTextCharaImage& img, const CharTextureSlot& slot, i32 x, i32 y, TextFieldSpriteRecord* rec) {
  const CharStyle& s = img.Style();
  auto piece = [&](const CharPiece& p, COLORREF colour, u32 alpha) {
    TextFieldSpritePiece out;
    if (p.width <= 0) return out;
    out = {x + p.x, y + p.y, p.width, p.height, slot.x + p.stripX, slot.y + p.stripY, colour, std::min<u32>(alpha, 255)};
    return out;
  };
  rec->code = img.Code();
  rec->texture = slot.texture;
  rec->x = x;
  rec->y = y;
  rec->advance = img.Advance();
  rec->lineHeight = img.LineHeight();
  rec->ascentLeading = static_cast<i16>(img.Ascent() + img.InternalLeading());
  rec->glyph = piece(slot.pieces.glyph, s.colour, 255);
  rec->outline = piece(slot.pieces.outline, s.outlineColour, s.outlineAlpha);
  rec->shadow = piece(slot.pieces.shadow, s.shadowColour, s.shadowAlpha);
}
}  // namespace

HRESULT CTextField::CollectLineSprites(u32 line, u32* charCount, TextFieldSpriteRecord* chars, u32* rubyCount,
                                       TextFieldSpriteRecord* ruby) {
  // There is no update here: lines, positions and slots are taken as they stand, so the caller
  // must have brought the field up to date.
  if (!charCount || !rubyCount || line >= displayLines_.size()) return hr::InvalidArg;
  const DisplayLine& l = displayLines_[line];
  std::vector<const CChar*> inLine;
  for (u32 i = l.first; inLine.size() < l.count && i < chars_.size(); ++i)
    if (chars_[i]->Code() != kTextFieldOpsLineFeed) inLine.push_back(chars_[i].get());
  std::vector<const CRubyChar*> over;
  // Ruby belongs to the line that holds its base character, even if its group is split over two
  // lines.
  for (auto& r : ruby_)
    if (r->base && std::find(inLine.begin(), inLine.end(), r->base) != inLine.end()) over.push_back(r.get());
  // With both arrays null the call only reports the counts needed. A second call passes both
  // arrays, with their capacities in the counts; one array alone is refused.
  if (!chars && !ruby) {
    *charCount = static_cast<u32>(inLine.size());
    *rubyCount = static_cast<u32>(over.size());
    return hr::Ok;
  }
  if (!chars || !ruby) return hr::InvalidArg;
  // The counts come in as capacities and go out as records written: room for 6 in a line of 10
  // characters gives the first 6 and a count of 6.
  const u32 nc = std::min<u32>(*charCount, static_cast<u32>(inLine.size()));
  const u32 nr = std::min<u32>(*rubyCount, static_cast<u32>(over.size()));
  for (u32 i = 0; i < nc; ++i) FillRecord(*inLine[i], inLine[i]->slot, inLine[i]->x, inLine[i]->y, &chars[i]);
  for (u32 i = 0; i < nr; ++i) FillRecord(*over[i], over[i]->slot, over[i]->x, over[i]->y, &ruby[i]);
  *charCount = nc;
  *rubyCount = nr;
  return hr::Ok;
}

// Counts by source line, not display line. An empty line answers 0, so -1 is left to mean that the
// line does not exist.
i32 CTextField::GetLineCharCount(u32 line) const {
  if (line >= sourceLines_.size()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return -1;
  }
  return static_cast<i32>(sourceLines_[line].count);
}
