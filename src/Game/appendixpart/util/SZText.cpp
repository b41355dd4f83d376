/*
 * Keeps text laid out in a text field and draws it on request, in two layers. The label owns the
 * field, holds a bounded copy of the text and uses either a glyph buffer of its own or one lent to
 * it. The placed text owns a label and remembers string, place, colour and alpha, so that it can
 * be moved or drawn again. A label must be created and given a font size before it accepts text.
 */
#include "Game/appendixpart/util/SZText.h"

#include <algorithm>
#include <new>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/SaveControl/SystemInf.h"
#include "Lib/app/Trace.h"

namespace {

// The character flag every label carries, and the two alignment switches.
constexpr u32 kLabelCharFlags = 0x10000;
// The two alignments share bit 0x10 and differ in the low bits; the mask is their union and so
// clears either one.
constexpr u32 kAlignCentre = 0x11, kAlignRight = 0x12, kAlignMask = 0x13;

HRESULT SZTextTraced(const SourcePos* where, HRESULT h) {
  LogHResultError(where, h);
  return h;
}

}  // namespace

// ---- the label ----

CSZTextLabel::CSZTextLabel() {
  // Fills in the defaults first, so that the values set below are the ones that last.
  InitTextFieldStyle(&style_, 0);
  style_.style.colour = 0xFFFFFF;
  style_.charFlags = kLabelCharFlags;
  style_.style.quality = g_SystemInf.GetAntialiasLevel();
}

CSZTextLabel::~CSZTextLabel() { End(); }

void CSZTextLabel::End() {
  // The field is finalized before the glyph buffer attached to it goes. A lent buffer is merely
  // forgotten, while an own one has its textures destroyed.
  field_.Finalize();
  if (own_) own_->DestroyTextures();
  own_.reset();
  ownBuffer_ = false;
  buffer_ = nullptr;
  graphics_ = nullptr;
  text_[0] = 0;
}

// With a buffer given, count and size are not used. Without one, the label makes its own with
// count textures of the given size; no buffer and a count of 0 fails.
HRESULT CSZTextLabel::Create(CGraphics* graphics, CTextFieldCharTextureBuffer* buffer, u32 count, u32 size) {
  End();
  if (!graphics) return SZTextTraced(LW_HERE, hr::InvalidArg);
  if (HRESULT h = field_.Initialize(graphics, nullptr, nullptr, 0); Failed(h)) return SZTextTraced(LW_HERE, h);
  if (!buffer && count > 0) {
    own_.reset(new (std::nothrow) CTextFieldCharTextureBuffer);
    if (!own_) return SZTextTraced(LW_HERE, hr::OutOfMemory);
    const std::vector<u32> sizes(count, size);
    if (HRESULT h = own_->Create(graphics, count, sizes.data()); Failed(h)) {
      own_.reset();
      return SZTextTraced(LW_HERE, h);
    }
    ownBuffer_ = true;
    buffer = own_.get();
  }
  if (!buffer) return SZTextTraced(LW_HERE, hr::Fail);
  buffer_ = buffer;
  HRESULT h = field_.SetPosition(0, 0);
  if (Succeeded(h)) h = field_.SetSize(1280, 720);
  if (Succeeded(h)) h = buffer_->Attach(&field_);
  if (Failed(h)) {
    End();
    return SZTextTraced(LW_HERE, h);
  }
  // Set last: SetText and Show take a null graphics_ to mean that the label is not ready.
  graphics_ = graphics;
  return hr::Ok;
}

HRESULT CSZTextLabel::SetFontSize(u32 size) {
  // The style stores the size in 16 bits, and zero would make SetText divide by zero. A new size
  // shows at the next layout.
  if (size == 0 || size > 0xFFFF) return SZTextTraced(LW_HERE, hr::InvalidArg);
  style_.size = static_cast<u16>(size);
  return hr::Ok;
}

void CSZTextLabel::SetSizeLimit(i32 width, i32 height) {
  // Negative limits become 0, and a 0 in either direction switches the limit off.
  limitWidth_ = std::max(width, 0);
  limitHeight_ = std::max(height, 0);
}

HRESULT CSZTextLabel::SetText(const char16_t* text, const COLORREF* colour) {
  if (!graphics_) return SZTextTraced(LW_HERE, hr::Fail);
  if (!text) return SZTextTraced(LW_HERE, hr::InvalidArg);
  if (style_.size == 0) return SZTextTraced(LW_HERE, hr::InvalidArg);
  u32 limit = kMaxChars;
  if (limitWidth_ > 0 && limitHeight_ > 0) {
    // Counts each character as a square of the font size: a limit of 200 by 50 at size 24 gives 2
    // rows of 8, so 16 characters. A font larger than the box leaves room for none.
    const u32 fit = static_cast<u32>(limitHeight_ / style_.size) * static_cast<u32>(limitWidth_ / style_.size);
    limit = std::min(limit, fit);
  }
  u32 n = 0;
  while (n < limit && text[n]) {
    text_[n] = text[n];
    ++n;
  }
  // With limit at kMaxChars the terminator lands at that index, so text_ needs one place more than
  // kMaxChars.
  text_[n] = 0;
  // Without a colour, the one from the last layout stays.
  if (colour) style_.style.colour = *colour;
  return Lay();
}

HRESULT CSZTextLabel::Lay() {
  // The style points at the label's own copy, so the caller's string need not outlive the call.
  style_.text = text_;
  if (HRESULT h = field_.SetText(&style_); Failed(h)) return SZTextTraced(LW_HERE, h);
  return hr::Ok;
}

HRESULT CSZTextLabel::Show(i32 x, i32 y, const char16_t* text, i32 alpha, COLORREF colour) {
  if (!graphics_) return SZTextTraced(LW_HERE, hr::Fail);
  // The layout is redone only when text or colour differs from what is stored; a null text draws
  // the present layout again.
  if (text && (std::u16string_view(text) != std::u16string_view(text_) || colour != style_.style.colour)) {
    if (HRESULT h = SetText(text, &colour); Failed(h)) return h;
  }
  alpha_ = std::clamp(alpha, 0, 255);
  HRESULT h = field_.SetPosition(x, y);
  if (Succeeded(h)) h = field_.Draw(static_cast<u32>(alpha_));
  return Failed(h) ? SZTextTraced(LW_HERE, h) : hr::Ok;
}

HRESULT CSZTextLabel::SetCharFlags(u32 flags) {
  style_.charFlags = flags;
  // Without text the flags are just stored and take effect at the next layout.
  return text_[0] ? Lay() : hr::Ok;
}

HRESULT CSZTextLabel::SetLineSpacing(i32 v) { return field_.SetLineSpacing(v); }
HRESULT CSZTextLabel::SetLetterSpacing(i32 v) { return field_.SetLetterSpacing(v); }

// ---- the placed text ----

CSZText::CSZText() : label_(std::make_unique<CSZTextLabel>()) {}

HRESULT CSZText::Set(const char16_t* text, i32 width, i32 height, u32 fontSize, i32 x, i32 y, COLORREF colour) {
  if (!text || fontSize == 0 || width <= 0 || height <= 0) return SZTextTraced(LW_HERE, hr::InvalidArg);
  if (!label_->IsCreated()) {
    // One glyph texture of the label's size (the atlas is square).
    const u32 side = static_cast<u32>(std::max(width, height));
    if (HRESULT h = label_->Create(&TheGraphics(), nullptr, 1, side); Failed(h)) return h;
  }
  width_ = width, height_ = height, fontSize_ = fontSize;
  x_ = x, y_ = y, colour_ = colour;
  rect_ = {x, y, x + width, y + height};
  // Font size and limit must be in place before SetText, which works out from them how many
  // characters fit.
  if (HRESULT h = label_->SetFontSize(fontSize); Failed(h)) return h;
  label_->SetSizeLimit(width, height);
  string_ = text;
  return label_->SetText(text, &colour_);
}

HRESULT CSZText::SetFlags(u32 flags) {
  // Zero leaves the old flags as they are and is answered with hr::False rather than an error.
  if (flags == 0) return hr::False;
  flags_ = flags;
  return hr::Ok;
}

HRESULT CSZText::SetString(const char16_t* text) {
  if (!text) return SZTextTraced(LW_HERE, hr::InvalidArg);
  string_ = text;
  return label_->SetText(text, &colour_);
}

HRESULT CSZText::SetLineSpacing(i32 v) { return label_->SetLineSpacing(v); }
HRESULT CSZText::SetLetterSpacing(i32 v) { return label_->SetLetterSpacing(v); }

HRESULT CSZText::SetAlignment(u32 bits, bool on) {
  // Both alignments are cleared before one is added, so centred and right replace each other.
  // Switching either off drops whichever was set.
  const u32 flags = label_->CharFlags() & ~kAlignMask;
  return label_->SetCharFlags(on ? flags | bits : flags);
}

HRESULT CSZText::SetCentred(bool on) { return SetAlignment(kAlignCentre, on); }
HRESULT CSZText::SetRightAligned(bool on) { return SetAlignment(kAlignRight, on); }

HRESULT CSZText::MoveTo(i32 x, i32 y, i32 alpha, COLORREF colour) {
  // The alpha is kept as given; the label clamps it to 0..255 when it draws.
  x_ = x, y_ = y, alpha_ = alpha, colour_ = colour;
  rect_ = {x, y, x + width_, y + height_};
  return label_->Show(x, y, string_.c_str(), alpha, colour);
}

// Draws again from the remembered values, so a string given to SetString appears at the old place.
HRESULT CSZText::Refresh() { return label_->Show(x_, y_, string_.c_str(), alpha_, colour_); }

void CSZText::Clear() {
  // Afterwards SetString, MoveTo and Refresh fail until the label has been created again; place,
  // size and colour are kept.
  label_->End();
  string_.clear();
}
