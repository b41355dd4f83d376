#pragma once
// Text labels of the extras screens: CSZTextLabel is one text field with
// its glyph buffer (its own, or one it shares) and a style; CSZText keeps a
// label with its place, size, font size, alpha and colour and draws it
// there. A font size of 0 is refused: the size limit divides by it.
#include <memory>
#include <string>

#include "Common/TextControl/TextField.h"

class CSZTextLabel {
 public:
  static constexpr u32 kMaxChars = 512;

  CSZTextLabel();
  ~CSZTextLabel();
  CSZTextLabel(const CSZTextLabel&) = delete;
  CSZTextLabel& operator=(const CSZTextLabel&) = delete;

  // With a buffer the label draws from it; without, it makes its own of
  // `count` textures of `size` pixels (E_FAIL when there is neither).
  HRESULT Create(CGraphics* graphics, CTextFieldCharTextureBuffer* buffer, u32 count, u32 size);
  HRESULT SetFontSize(u32 size);
  // 0 in either: no limit.
  void SetSizeLimit(i32 width, i32 height);
  // Copies the text (cut to what the size limit holds) and lays it out.
  HRESULT SetText(const char16_t* text, const COLORREF* colour = nullptr);
  // Lays out again when the text or the colour changed, then draws at (x, y).
  HRESULT Show(i32 x, i32 y, const char16_t* text, i32 alpha, COLORREF colour);
  // Ends an own buffer and forgets the text.
  void End();

  HRESULT SetCharFlags(u32 flags);
  u32 CharFlags() const { return style_.charFlags; }
  HRESULT SetLineSpacing(i32 v);
  HRESULT SetLetterSpacing(i32 v);
  bool IsCreated() const { return graphics_ != nullptr; }
  const char16_t* Text() const { return text_; }
  const TextFieldText& Style() const { return style_; }
  CTextField& Field() { return field_; }
  i32 Alpha() const { return alpha_; }

 private:
  HRESULT Lay();

  CGraphics* graphics_ = nullptr;
  bool ownBuffer_ = false;
  std::unique_ptr<CTextFieldCharTextureBuffer> own_;
  CTextFieldCharTextureBuffer* buffer_ = nullptr;
  CTextField field_;
  i32 limitWidth_ = 0, limitHeight_ = 0;
  char16_t text_[kMaxChars + 1] = {};
  TextFieldText style_;
  i32 alpha_ = 255;
};

class CSZText {
 public:
  CSZText();
  ~CSZText() = default;
  CSZText(const CSZText&) = delete;
  CSZText& operator=(const CSZText&) = delete;

  // E_INVALIDARG without text or with a font size of 0.
  HRESULT Set(const char16_t* text, i32 width, i32 height, u32 fontSize, i32 x, i32 y, COLORREF colour);
  // 1 (nothing changed) for 0.
  HRESULT SetFlags(u32 flags);
  HRESULT SetString(const char16_t* text);
  HRESULT SetLineSpacing(i32 v);
  HRESULT SetLetterSpacing(i32 v);
  HRESULT SetCentred(bool on);
  HRESULT SetRightAligned(bool on);
  HRESULT MoveTo(i32 x, i32 y, i32 alpha, COLORREF colour);
  HRESULT Refresh();
  void Clear();

  const Rect& Bounds() const { return rect_; }
  CSZTextLabel& Label() { return *label_; }
  u32 Flags() const { return flags_; }

 private:
  HRESULT SetAlignment(u32 bits, bool on);

  std::unique_ptr<CSZTextLabel> label_;
  std::u16string string_ = u"NULL";
  i32 width_ = 128, height_ = 128;
  u32 fontSize_ = 32;
  i32 x_ = 0, y_ = 0;
  i32 alpha_ = 255;
  COLORREF colour_ = 0xFFFFFF;
  u32 flags_ = 0;
  Rect rect_{0, 0, 128, 128};
};
