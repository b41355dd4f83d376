#pragma once
// CTextAlpha: a whole string rendered into one 8-bit alpha map (top-down,
// rows aligned to 4 bytes), for pictures of text that are not text fields.
//
//   CTextAlpha a;
//   a.Create(256, 32);
//   a.SetTextAndRender(u"セーブ", -1, font, 5, 0, 0);
#include <string>

#include "Common/DirectGraphics/AlphaSurface.h"
#include "platform/base/Types.h"

namespace plat::font {
class Font;
}

class CTextAlpha : public CAlphaSurface {
 public:
  bool Create(u32 width, u32 height);
  bool Clear() { return Bits() ? CAlphaSurface::Clear() : false; }
  bool Fill(u8 value) { return Bits() ? CAlphaSurface::Fill(value) : false; }
  // `length` -1: up to the terminator.
  bool SetText(const char16_t* text, i32 length);
  // flags bit 0 vertical, bit 1 every glyph steps by `fixedAdvance`.
  bool Render(plat::font::Font* font, u32 quality, u32 flags, i32 fixedAdvance);
  bool SetTextAndRender(const char16_t* text, i32 length, plat::font::Font* font, u32 quality, u32 flags,
                        i32 fixedAdvance);
  void FreeText();
  void Release();

  const Rect& Bounds() const { return bounds_; }
  const std::u16string& Text() const { return text_; }
  bool HasText() const { return hasText_; }
  u32 Flags() const { return flags_; }

 private:
  Rect bounds_{};
  std::u16string text_;
  bool hasText_ = false;
  u32 flags_ = 0;
};
