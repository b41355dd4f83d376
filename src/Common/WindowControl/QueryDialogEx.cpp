/*
 * Sizes, lays out and draws a dialog band whose message and buttons are each a text or a set of
 * pictures. A caller fills the slots and a parameter record, then ShowQueryDialogEx creates the
 * task and runs Start, which takes the frame and the glyph buffer before Setup checks, copies and
 * measures the slots. Slot 0 is the message and slot i + 1 belongs to button i; slots_, fields_
 * and ownFields_ share that numbering. From then on SetVisual recolours the label texts, and Draw
 * paints from the position, alpha and visual states held in the base class.
 */
#include "Common/WindowControl/QueryDialogEx.h"

#include <algorithm>

#include "Common/DirectGraphics/Texture.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/TaskSystem/TaskUtility.h"

namespace {

HRESULT QueryDialogExRefused(const SourcePos* where, HRESULT code = hr::InvalidArg) {
  TraceLog(where, kTraceError, u"error");
  return code;
}

constexpr u32 kMessageSize = 28, kButtonTextSize = 22;
// A pressed or focused look is the visual state; nothing above pressed.
constexpr u32 kMaxVisual = 2;

// Such a slot is laid out in one of the dialog's own fields, which can only be attached once
// ownBuffer_ has been created.
bool NeedsGlyphs(const QueryDialogSlot& s) { return s.kind == queryslot::Text && !s.field; }

}  // namespace

// A null text becomes an empty one, so the slot still passes CheckQueryDialogSlot, which refuses a
// null text pointer.
HRESULT InitQueryDialogTextSlot(QueryDialogSlot* slot, const char16_t* text, CTextField* field) {
  if (!slot) return QueryDialogExRefused(LW_HERE);
  *slot = QueryDialogSlot{};
  slot->kind = queryslot::Text;
  slot->text = text ? text : u"";
  InitQueryLabelStyles(slot->styles);
  slot->field = field;
  return hr::Ok;
}

// Touches only colour and alpha, so it may run before or after the pictures are filled in. Both
// default to 0, and an alpha of 0 would draw nothing.
HRESULT InitQueryDialogImageSlotColours(QueryDialogSlot* slot) {
  if (!slot) return QueryDialogExRefused(LW_HERE);
  for (QueryDialogSlotImage& image : slot->images) {
    image.colour = 0xFFFFFF;
    image.alpha = 255;
  }
  return hr::Ok;
}

HRESULT CheckQueryDialogSlot(const QueryDialogSlot* slot, bool button) {
  if (!slot) return QueryDialogExRefused(LW_HERE);
  if (slot->kind == queryslot::Text) return slot->text ? hr::Ok : QueryDialogExRefused(LW_HERE);
  if (slot->kind != queryslot::Image) return QueryDialogExRefused(LW_HERE);
  // The message shows only its first picture; a button all three.
  for (u32 v = 0; v <= (button ? kMaxVisual : 0); ++v) {
    if (!slot->images[v].texture) return QueryDialogExRefused(LW_HERE);
  }
  return hr::Ok;
}

// The message, the buttons and the result stay null and must be set by the caller, or Setup
// refuses the record.
HRESULT InitQueryDialogExParams(QueryDialogExParams* p) {
  if (!p) return QueryDialogExRefused(LW_HERE);
  *p = QueryDialogExParams{};
  p->minWidth = 1280;
  p->dialogLayouts = QueryDialogLayout;
  p->buttonLayouts = QueryButtonLayout;
  p->buttonMargins = &QueryButtonMargins;
  p->checkImage = *GetDialogTexture();
  p->checkWidth = 223;
  p->checkHeight = 15;
  p->checkSources = QueryDialogCheckSources;
  return hr::Ok;
}

// `layouts` must have room for two entries, body then frame. A kind other than Plain gets the
// highlighted set.
HRESULT GetQueryButtonLayout(PolyWindowLayout* layouts, Rect* margins, u32 kind) {
  if (!layouts || !margins) return QueryDialogExRefused(LW_HERE);
  const PolyWindowLayout* set = kind == querybuttons::Plain ? QueryButtonPlainLayout : QueryButtonLayout;
  layouts[0] = set[0];
  layouts[1] = set[1];
  *margins = QueryButtonMargins;
  return hr::Ok;
}

HRESULT ShowQueryDialogEx(CTaskInfo** cell, CTaskInfo* parent, const QueryDialogExParams* p) {
  if (!p) return QueryDialogExRefused(LW_HERE);
  return StartQueryDialogTask<CTWork_QueryDialogEx>(cell, parent, p);
}

// The body runs before the members are destroyed, so the fields are finalized while the glyph
// buffer they may be attached to still exists.
CTWork_QueryDialogEx::~CTWork_QueryDialogEx() {
  for (CTextField& f : ownFields_) f.Finalize();
}

// The order matters: Setup measures with the margins, the minimum width and the check box size
// taken here, and LayoutSlot attaches fields to the glyph buffer created here.
HRESULT CTWork_QueryDialogEx::Start(CTaskInfo* task, const QueryDialogExParams* p) {
  if (!p->buttonLayouts || !p->buttonMargins) return QueryDialogExRefused(LW_HERE);
  const Frame f{p->dialogLayouts, p->buttonLayouts, p->checkImage,  p->checkX,      p->checkY,
                p->checkWidth,    p->checkHeight,   p->checkSources, p->anchor};
  if (HRESULT h = TakeFrame(f); Failed(h)) return h;
  margins_ = *p->buttonMargins;
  minWidth_ = p->minWidth;
  if (p->ownGlyphSize) {
    if (HRESULT h = ownBuffer_.Create(&TheGraphics(), 1, &p->ownGlyphSize); Failed(h)) return h;
    ownGlyphs_ = true;
  }
  if (HRESULT h = screenCopy_.Create(1); Failed(h)) return h;
  if (!(p->flags & queryflag::NoSound)) RequestSystemSe(3);
  task_ = task;
  return Setup(p);
}

HRESULT CTWork_QueryDialogEx::Setup(const QueryDialogExParams* p) {
  if (!task_ || !p->message || !p->buttons || !p->result) return QueryDialogExRefused(LW_HERE);
  // The two count bits hold the number of buttons less one: flags of 0x20000000 give 2 + 1 = 3
  // buttons. The result is thus 1 to 4, and `given` with its five places has room for the message
  // too.
  const u32 n = ((p->flags & queryflag::CountMask) >> queryflag::CountShift) + 1;
  const QueryDialogSlot* given[kSlots] = {p->message};
  for (u32 i = 0; i < n; ++i) given[i + 1] = &p->buttons[i];
  bool glyphsMissing = false;
  // All slots are checked before one is copied or the input lock is taken, so a refusal here
  // leaves nothing to undo. Missing glyphs are reported after the loop, so an invalid slot takes
  // precedence.
  for (u32 i = 0; i <= n; ++i) {
    if (HRESULT h = CheckQueryDialogSlot(given[i], i != 0); Failed(h)) return h;
    glyphsMissing = glyphsMissing || (NeedsGlyphs(*given[i]) && !ownGlyphs_);
  }
  if (glyphsMissing) return QueryDialogExRefused(LW_HERE, hr::NotReady);
  if (setUp_) return QueryDialogExRefused(LW_HERE, hr::Fail);
  for (u32 i = 0; i <= n; ++i) {
    // The slot record is copied but what it points to is not: the text must last until LayoutSlot
    // has run, while fields and pictures are used for as long as the dialog draws.
    slots_[i] = *given[i];
    if (slots_[i].kind != queryslot::Image) continue;
    for (const QueryDialogSlotImage& image : slots_[i].images) {
      // This only logs; setup goes on, and DrawSlot skips the picture while it is evicted.
      if (image.texture && (image.texture->IsEvicted() || image.texture->IsEvictRequested())) {
        LogWithLevel(LW_HERE, nullptr, 0, u"",
                     u"SQDTextImage に設定されたテクスチャは一時開放されているか、一時開放予約が行われている為使用"
                     u"することができません。");
      }
    }
  }
  if (HRESULT h = BeginSetup(true, true, p->result, p->flags, p->lockKey, true); Failed(h)) return h;
  Rect extent;
  if (HRESULT h = LayoutSlot(0, &extent); Failed(h)) return h;
  messageRight_ = extent.right, messageBottom_ = extent.bottom;
  i32 widest = 0;
  for (u32 i = 0; i < count_; ++i) {
    if (HRESULT h = LayoutSlot(i + 1, &extent); Failed(h)) return h;
    // An image button takes the label width given in its slot, since its three pictures may differ
    // in size; a text button is measured.
    buttons_[i].width = slots_[i + 1].kind == queryslot::Image ? slots_[i + 1].width : extent.right - extent.left;
    widest = std::max(widest, buttons_[i].width);
  }
  // Must come before the size is worked out, as checkState_ decides whether the check box adds to
  // it.
  TakeCheckState(p->checkState, p->pointerFlag);
  const i32 margins = margins_.left + margins_.right;
  // Each button is reckoned at the widest label. With two buttons, a widest label of 100, side
  // margins of 30 in total and a narrower message, this gives 2 * 130 + 20 = 280, then 360 with
  // the 80 added below; a minimum width of 1280 would still win.
  i32 width = std::max(messageRight_, static_cast<i32>(count_) * (widest + margins) + 20);
  if (checkState_) width = std::max(width, checkWidth_);
  width += 80;
  width = std::max(width, p->dialogLayouts[0].leftWidth + p->dialogLayouts[0].rightWidth);
  width_ = std::max(width, minWidth_);
  // For example, a message bottom of 60, vertical margins of 20 in total and a check box 15 high
  // give 60 + 110 + 20 + 19 = 209.
  height_ = messageBottom_ + 110 + margins_.top + margins_.bottom + (checkState_ ? checkHeight_ + 4 : 0);
  buttonHeight_ = margins_.top + static_cast<i32>(kButtonTextSize) + margins_.bottom;
  return FinishSetup(p->rootId, p->returnPoint, p->result);
}

// Fills fields_[i] for a text slot and leaves it null for a picture, which is how SetVisual knows
// there is nothing to recolour. A text is laid out in its normal look; only its colours and shadow
// alpha change later.
HRESULT CTWork_QueryDialogEx::LayoutSlot(u32 i, Rect* extent) {
  const QueryDialogSlot& s = slots_[i];
  if (s.kind == queryslot::Image) {
    // A picture message reaches to its slot width and its first picture's foot.
    *extent = Rect{0, 0, s.width, s.images[0].y + s.images[0].height};
    return hr::Ok;
  }
  CTextField* field = s.field;
  if (!field) {
    field = &ownFields_[i];
    if (HRESULT h = field->Initialize(&TheGraphics(), nullptr, nullptr, 0); Failed(h)) return h;
    if (HRESULT h = ownBuffer_.Attach(field); Failed(h)) return h;
  }
  fields_[i] = field;
  const DialogTextLook look = i == 0 ? DialogTextLook{kMessageSize, kDialogTextColour, 0x202020, 128, 2, 0x39}
                                     : DialogTextLook{kButtonTextSize, s.styles[0].colour, s.styles[0].shadowColour,
                                                      s.styles[0].shadowAlpha, 2, 0x38};
  return LayoutDialogText(field, s.text, look, extent);
}

// The state is recorded before the early return because Draw also uses it to choose the button's
// window status and its picture. The style's text alpha is not applied here: DrawSlot reads it at
// each draw.
HRESULT CTWork_QueryDialogEx::SetVisual(Record* r, u32 visual) {
  if (visual > kMaxVisual) return QueryDialogExRefused(LW_HERE);
  r->visual = visual;
  const i32 i = LabelIndex(r);
  if (i < 0 || !fields_[i + 1]) return hr::Ok;
  const QueryLabelStyle& style = slots_[i + 1].styles[visual];
  CharAttributes a;
  a.count = 0xFFFFFFFFu;
  a.style.colour = style.colour;
  a.style.shadowColour = style.shadowColour;
  a.style.shadowAlpha = style.shadowAlpha;
  a.mask = charattr::Colour | charattr::ShadowColour | charattr::ShadowAlpha;
  return fields_[i + 1]->SetCharAttributes(&a);
}

// Unlike the plain dialog, a lock key does not let a cancel through while
// the quit question is up.
void CTWork_QueryDialogEx::Waiting() { CancelTest(false); }

// Alphas are capped at 255 and then scaled by the band's: a style alpha of 128 with the band at
// 127 gives 128 * 127 / 255 = 63. The cap keeps the product within 255 although the fields are 16
// bits wide.
HRESULT CTWork_QueryDialogEx::DrawSlot(u32 i, u32 visual, i32 x, i32 y) {
  const QueryDialogSlot& s = slots_[i];
  if (s.kind == queryslot::Text) {
    if (!fields_[i]) return hr::Ok;
    fields_[i]->SetPosition(x, y);
    return fields_[i]->Draw(std::min<u32>(s.styles[visual].alpha, 255) * alpha_ / 255);
  }
  const QueryDialogSlotImage& image = s.images[visual];
  // A picture given up for now is left out rather than failing every frame.
  if (!image.texture || image.texture->IsEvicted()) return hr::Ok;
  const Rect src{image.srcX, image.srcY, image.srcX + image.width, image.srcY + image.height};
  // Pictures fade with the band, as the texts do.
  const u16 a = static_cast<u16>(std::min<u32>(image.alpha, 255) * alpha_ / 255);
  return DrawTextureSprite(&TheGraphics(), nullptr, x + image.x, y + image.y, image.texture, &src, 0, 0, 1, 1, 0,
                           image.colour, a, image.variant, 0);
}

// Paints from back to front: the screen copy, the band, the message, the check box, then each
// button with its label on top. The first failed draw of a window or slot ends the frame's
// drawing.
HRESULT CTWork_QueryDialogEx::Draw() {
  if (!root_) return QueryDialogExRefused(LW_HERE, hr::NotReady);
  if (UnderTheQuitQuestion()) return hr::Ok;
  CGraphics& g = TheGraphics();
  g.RestoreDefaultStates();
  const i32 left = Left(), top = Top();
  const float dest[4] = {static_cast<float>(left), static_cast<float>(top), static_cast<float>(left + width_),
                         static_cast<float>(top + height_)};
  DrawHalfSizeScreenCopy(&screenCopy_, dest, alpha_);
  const u8 bodyAlpha = BodyAlpha();
  if (HRESULT h = DrawBandWindows(&g, bodyAlpha); Failed(h)) return h;
  g.SetPointFilter(0);
  // The x is 0 and not the band's left edge, so a picture message's x offset counts from the
  // screen origin, while its y offset counts from 40 below the band's top.
  if (HRESULT h = DrawSlot(0, 0, 0, top + 40); Failed(h)) return h;
  DrawCheckBox(&g, 3);
  g.RestoreDefaultStates();
  for (u32 i = 0; i < count_; ++i) {
    const Record& b = buttons_[i];
    const i32 x = b.item->AbsoluteX(), y = b.item->AbsoluteY();
    // One body and one frame window serve all the buttons, so status, size, alpha and position
    // have to be set again for each.
    for (CPolyWindow* w : {&buttonBody_, &buttonFrame_}) {
      w->SetStatus(b.visual);
      w->SetSize(kButtonWidth, buttonHeight_);
      w->SetAlpha(w == &buttonBody_ ? bodyAlpha : alpha_);
      w->SetBlendMode(0);
      w->SetPosition(x, y);
      if (HRESULT h = w->Draw(&g, nullptr); Failed(h)) return h;
    }
    // Centres the label by its measured or given width: a button at x 500 with a label 100 wide
    // puts it at 500 + 135 - 50 = 585.
    const i32 labelX = x + static_cast<i32>(kButtonWidth) / 2 - b.width / 2;
    if (HRESULT h = DrawSlot(i + 1, b.visual, labelX, y + margins_.top); Failed(h)) return h;
  }
  return hr::Ok;
}
