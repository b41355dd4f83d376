#pragma once
// The characters of a text field: glyph images with what layout, colouring,
// the atlas and drawing need. The field drives them.
#include <memory>

#include "Common/TextControl/TextField.h"

class CTextField::CChar : public CTextCharaImage {
 public:
  explicit CChar(CTextField* const* owner) : owner_(owner) {}
  ~CChar() override = default;

  // The style with the character's own colour in place of the shown one.
  bool GetBaseStyle(CharStyle* out) const;
  bool ApplyColour(const CharStyle* style, bool* rebuilt);
  bool Rebuild(plat::font::Font* font, const TextMetrics& metrics, const CharStyle* style);
  bool GetImageRect(Rect* out) const;
  void SetEffectUnit(std::unique_ptr<CTextFieldCharaEffectUnit> unit) { effect_ = std::move(unit); }
  CTextFieldCharaEffectUnit* EffectUnit() const { return effect_.get(); }
  HRESULT UpdateEffect(u32 elapsedMs);
  HRESULT NotifyTextComplete();
  void SetCellHeight(i16 v) { SetCellHeightRaw(v); }
  void SetCellWidth(i16 v) { SetCellWidthRaw(v); }
  // The colour the character shows: the callback's colour for its default
  // colour value, else its own.
  COLORREF ShownColour() const;

  i16 x = 0, y = 0;
  u32 faceId = 0;
  u16 size = 0, weight = 0;
  u32 charFlags = 0;
  i16 stepX = 0, stepY = 0;
  const TextFieldLinkRange* linkRange = nullptr;
  u32 linkButton = 0;
  i32 defaultColour = -1;
  COLORREF ownColour = 0;
  CharTextureSlot slot;
  i32 scratch = 0;

 private:
  CTextField* const* owner_;
  std::unique_ptr<CTextFieldCharaEffectUnit> effect_;
};

class CTextField::CRubyChar : public CTextCharaImage {
 public:
  CRubyChar() = default;
  ~CRubyChar() override = default;
  bool ApplyOwnStyle(const CharStyle& style, bool* rebuilt) { return ApplyStyle(&style, rebuilt); }

  i16 x = 0, y = 0;
  u32 spare = 0;
  CChar* base = nullptr;
  u32 group = 0;  // index into the field's ruby groups
  CharTextureSlot slot;
};

// Names of alignment values for diagnostics.
const char16_t* LineAlignName(u32 flags, bool japanese);       // 0x13 group
const char16_t* RowAlignName(u32 flags, bool japanese);        // 0x2c group
const char16_t* BlockPlacementName(u32 flags, bool japanese);  // field flags bits 0-1
const char16_t* LineAlignNameOrUnknown(u32 flags);

// Walks a list of values (an array and its length) front to back or back to
// front, answering a pointer to each value in turn and null past either end.
template <typename T>
class ValueListIterator {
 public:
  ValueListIterator(T* values, u32 count) : values_(values), count_(values ? count : 0), prev_(count_) {}
  // The first value, then each following one.
  T* First() {
    next_ = 0;
    return Next();
  }
  T* Next() { return next_ < count_ ? &values_[next_++] : nullptr; }
  // The last value, then each preceding one.
  T* Last() {
    prev_ = count_;
    return Prev();
  }
  T* Prev() { return prev_ > 0 ? &values_[--prev_] : nullptr; }

 private:
  T* values_;
  u32 count_;
  u32 next_ = 0;
  u32 prev_;
};
