/*
 * Keeps its own copy of a string and draws it whole into the surface it inherits. Create and
 * SetText have to come before Render, which otherwise returns false and leaves the pixels alone.
 * The copy stays until FreeText or Release, so the same string can be rendered again with another
 * font or quality.
 */
#include "Common/TextControl/TextAlpha.h"

#include "Common/TextControl/TextCharaImage.h"
#include "Lib/app/Trace.h"

bool CTextAlpha::Create(u32 width, u32 height) { return CAlphaSurface::Create(width, height, 4, false); }

bool CTextAlpha::SetText(const char16_t* text, i32 length) {
  if (!text) return false;
  u32 n = 0;
  if (length < 0) {
    while (text[n]) ++n;
  } else {
    n = static_cast<u32>(length);
  }
  text_.assign(text, n);
  hasText_ = true;
  return true;
}

bool CTextAlpha::Render(plat::font::Font* font, u32 quality, u32 flags, i32 fixedAdvance) {
  if (!Bits() || !hasText_ || !font) return false;
  CAlphaSurface::Clear();
  bounds_ = Rect{};
  DrawTextToAlpha(Bits(), Pitch(), static_cast<i32>(Width()), static_cast<i32>(Height()), font, text_.c_str(),
                  static_cast<u32>(text_.size()), quality, &bounds_, fixedAdvance, flags);
  // Only bit 0 is remembered: flags 3 passes both bits to the drawing call, yet leaves flags_ at
  // 1.
  flags_ = (flags_ & ~1u) | (flags & 1u);
  return true;
}

bool CTextAlpha::SetTextAndRender(const char16_t* text, i32 length, plat::font::Font* font, u32 quality, u32 flags,
                                  i32 fixedAdvance) {
  if (!SetText(text, length)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return Render(font, quality, flags, fixedAdvance);
}

void CTextAlpha::FreeText() {
  text_.clear();
  text_.shrink_to_fit();
  hasText_ = false;
}

void CTextAlpha::Release() {
  Free();
  FreeText();
}
