#pragma once
// The drawable node of the draw-task tree: a line of text at a position on
// the 1280x720 screen, with its own alpha and colour combined with those of
// its parent node, aligned by the node's flags (taskbuf::CentreX, ...).
// Position, pair, rotation, scale, alpha and colour pass from a node to its
// children as message 1 (property number, value or pointer); only position,
// alpha and colour change how text is drawn.
//
//   CTaskDrawStringBuffer* caption = CreateDrawStringTask(nullptr, u"", 0, 0, u"text", 256, 28, 400,
//                                                         640, 682, 1.0f, 1.0f, 0.0f, 0xFFFFFFFF);
//   caption->flags |= taskbuf::CentreX;
//   caption->RunMovePass(); caption->RunDrawPass();   // each frame
//   caption->Release(); delete caption;
#include "Common/TextControl/TextField.h"
#include "Common/TextControl/TextFieldCharTexture.h"
#include "Game/drawsystem/TaskBuffer.h"

class CGraphics;

namespace drawprop {
constexpr i32 Position = 1, Pair = 2, Rotation = 3, Scale = 4, Alpha = 5, Colour = 6;
constexpr i32 kMessage = 1;  // the message that carries a property
}  // namespace drawprop

// A text field with a glyph texture of its own (or a shared one) and the
// text style it lays out with.
class CDrawStringField {
 public:
  static constexpr u32 kTextUnits = 512;

  CDrawStringField();
  ~CDrawStringField();
  CDrawStringField(const CDrawStringField&) = delete;
  CDrawStringField& operator=(const CDrawStringField&) = delete;

  // sizes: `count` pairs of width and height (the glyph textures are square:
  // the width is taken).
  HRESULT InitOwn(CGraphics* graphics, u32 count, const i32* sizes);
  HRESULT InitShared(CGraphics* graphics, CTextFieldCharTextureBuffer* buffer);
  void Release();
  void ResetStyle();
  // Copies what the glyph texture can hold (cells - 1 characters at the
  // style's size, at most 511) and lays it out. E_FAIL before Init,
  // E_INVALIDARG with a font size of 0.
  HRESULT SetText(const char16_t* text, const u32* colour);
  // Lays out again when the text or colour differ, then draws at (x, y).
  HRESULT Draw(i32 x, i32 y, const char16_t* text, i32 alpha, u32 colour);

  bool IsInitialized() const { return graphics_ != nullptr; }
  const char16_t* Text() const { return text_; }
  TextFieldText& Style() { return style_; }
  CTextField& Field() { return field_; }

 private:
  HRESULT Init(CGraphics* graphics, u32 count, const i32* sizes, CTextFieldCharTextureBuffer* buffer);

  CGraphics* graphics_ = nullptr;
  bool shared_ = false;
  CTextFieldCharTextureBuffer* buffer_ = nullptr;
  CTextField field_;
  i32 textureWidth_ = 0, textureHeight_ = 0;
  char16_t text_[kTextUnits] = {};
  TextFieldText style_;
};

class CTaskDrawStringBuffer : public CTaskBuffer {
 public:
  static constexpr u32 kTextUnits = 256;  // at most 254 characters kept

  CTaskDrawStringBuffer();
  ~CTaskDrawStringBuffer() override;

  // A glyph texture of `textureSize` square on the program's device.
  HRESULT InitText(const char16_t* text, i32 textureSize, u32 fontSize, u32 fontWeight);
  void Release();

  HRESULT SetX(i32 v);
  HRESULT SetY(i32 v);
  HRESULT SetScaleX(float v);
  HRESULT SetScaleY(float v);
  HRESULT SetRotation(float v);
  HRESULT SetColor(u32 v);
  HRESULT SetParentX(i32 v);
  HRESULT SetParentY(i32 v);
  HRESULT SetParentRotation(float v);
  HRESULT SetParentScaleX(float v);
  HRESULT SetParentScaleY(float v);
  HRESULT SetParentAlpha(u32 v);
  HRESULT SetParentColor(u32 v);
  HRESULT PropagateAll();
  HRESULT PropagateToChildren(i32 property);

  HRESULT SetFieldSize(i32 width, i32 height) { return text_.Field().SetSize(width, height); }
  HRESULT GetFieldSize(i32* width, i32* height) const;
  void SetFontId(u32 id) { text_.Style().faceId = id; }
  // E_INVALIDARG for 0: the glyph cells are counted by dividing by it.
  HRESULT SetFontSize(u32 size);
  void SetFontWeight(u32 weight) { text_.Style().weight = static_cast<u16>(weight); }
  HRESULT SetLineSpacing(i32 v) { return text_.Field().SetLineSpacing(v); }
  HRESULT SetLetterSpacing(i32 v) { return text_.Field().SetLetterSpacing(v); }
  void SetDecoration1(u16 a, u16 b, u16 c, u32 colour);
  void SetDecoration2(u16 a, u16 b, u16 c, u32 colour);
  HRESULT DrawAt(i32 x, i32 y, const char16_t* text, i32 alpha, u32 colour);
  i32 GetTextWidth();
  i32 GetTextHeight();

  // The colour the text is drawn with: own x parent per channel / 256, red
  // and blue exchanged into the text style's order.
  u32 DrawColour() const;
  u32 DrawAlpha() const { return static_cast<u32>(alpha) * parentAlpha / 255; }
  // The offset the alignment flags give a layout rectangle.
  void AlignmentOffset(const Rect& layout, i32* dx, i32* dy) const;

  CDrawStringField& TextField() { return text_; }
  const char16_t* OwnText() const { return ownText_; }

  i32 x = 0, y = 0;
  float pair[2] = {1.0f, 1.0f};
  float scaleX = 1.0f, scaleY = 1.0f;
  float rotation = 0.0f;
  u8 alpha = 255;
  u32 colour = 0xFFFFFFFF;
  i32 parentX = 0, parentY = 0;
  float parentPair[2] = {1.0f, 1.0f};
  float parentScaleX = 1.0f, parentScaleY = 1.0f;
  float parentRotation = 0.0f;
  u8 parentAlpha = 255;
  u32 parentColour = 0xFFFFFFFF;

 private:
  HRESULT Send(i32 property);
  i32 LayoutEdge(bool width);

  CDrawStringField text_;
  char16_t ownText_[kTextUnits] = {};
};

// Creation parameters of CreateDrawStringTaskFromParams.
struct DrawStringParams {
  const char16_t* name = u"";
  i32 movePriority = 0, drawPriority = 0;
  i32 x = 0, y = 0;
  float scaleX = 1.0f, scaleY = 1.0f, rotation = 0.0f;
  u32 colour = 0xFFFFFFFF;
};

// A node named `name` (taken as plain text), placed, with its text laid out
// and its move and draw callbacks set, attached to `parent` when given.
// Null when it cannot be made, its text cannot be laid out or it cannot be
// attached.
CTaskDrawStringBuffer* CreateDrawStringTask(CTaskBuffer* parent, const char16_t* name, i32 movePriority,
                                            i32 drawPriority, const char16_t* text, i32 textureSize, u32 fontSize,
                                            u32 fontWeight, i32 x, i32 y, float scaleX, float scaleY, float rotation,
                                            u32 colour);
// The same from a record; an attached node is owned by its parent (0x100).
CTaskDrawStringBuffer* CreateDrawStringTaskFromParams(CTaskBuffer* parent, const DrawStringParams* params,
                                                      const char16_t* text, i32 textureSize, u32 fontSize,
                                                      u32 fontWeight);

void DrawStringMoveCallback(i32* result, CTaskBuffer* node);
void DrawStringDrawCallback(i32* result, CTaskBuffer* node);
i32 DrawStringMessageHandler(CTaskBuffer* node, i32 message, i32 a, intptr_t b, i32 c);
void DrawStringReleaseCallback(i32* result, CTaskBuffer* node);
void DrawStringNoOpCallback(i32* result, CTaskBuffer* node);
// Property `number` of message 1 received from the parent.
HRESULT DrawStringSetParentProperty(CTaskDrawStringBuffer* node, i32 number, intptr_t value);
