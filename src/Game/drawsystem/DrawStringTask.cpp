/*
 * Draws one text as a node of the task tree. CDrawStringField holds the text, its style and a
 * glyph buffer, its own or shared; CTaskDrawStringBuffer wraps one such field and adds placement
 * and colour, with values of its own and values inherited from the parent. A setter stores its
 * value and Send passes the combined result to the children, whose message handler runs the
 * matching parent setter, so a change travels down the tree. The move callback sends everything
 * again, and the draw callback aligns and draws the text. Init has to succeed before a text can be
 * set or drawn.
 */
#include "Game/drawsystem/DrawStringTask.h"

#include <algorithm>
#include <new>
#include <string_view>

#include "Common/DirectGraphics/Graphics.h"
#include "Lib/app/Trace.h"

namespace {

// Used where a failure is first seen; code that gets a failure from a method that has already
// logged it returns the code bare.
HRESULT Traced(const SourcePos* where, HRESULT h) {
  LogHResultError(where, h);
  return h;
}

// Keeps at most `limit` characters of a text in a field of n units.
void CopyBounded(char16_t* field, u32 n, const char16_t* text, u32 limit) {
  // Clearing the whole field first guarantees the ending zero, and the loop never writes the last
  // unit. It also means `text` must not point into `field`, or it would be wiped before being
  // read.
  std::fill(field, field + n, u'\0');
  u32 i = 0;
  for (; i < limit && i + 1 < n && text[i]; ++i) field[i] = text[i];
}

}  // namespace

// ---- the text field ----

CDrawStringField::CDrawStringField() { ResetStyle(); }

CDrawStringField::~CDrawStringField() { Release(); }

// Returns the style to its defaults, so size, weight and decorations have to be set after Init,
// which calls this.
void CDrawStringField::ResetStyle() {
  InitTextFieldStyle(&style_, 0);
  style_.text = text_;
}

// Only an own buffer is destroyed; a shared one is just forgotten, since it belongs to someone
// else. The own buffer lets go of the field before it is deleted, and the field is finalized last.
// With graphics_ null, SetText and Draw fail until the next Init, and calling this again does no
// harm.
void CDrawStringField::Release() {
  if (buffer_ && !shared_) {
    buffer_->DestroyTextures();
    buffer_->Detach(&field_);
    delete buffer_;
  }
  buffer_ = nullptr;
  shared_ = false;
  graphics_ = nullptr;
  field_.Finalize();
}

// With a count and sizes the field makes its own buffer; otherwise it uses the given one, and a
// null buffer then fails. Whatever the field held before is released first, even when the call is
// refused.
HRESULT CDrawStringField::Init(CGraphics* graphics, u32 count, const i32* sizes, CTextFieldCharTextureBuffer* buffer) {
  Release();
  if (!graphics) return Traced(LW_HERE, hr::InvalidArg);
  if (count > 0 && sizes) {
    auto* own = new (std::nothrow) CTextFieldCharTextureBuffer;
    if (!own) return Traced(LW_HERE, hr::OutOfMemory);
    std::vector<u32> squares(count);
    // Sizes come as width and height pairs, and only the width of each makes the square: {512,
    // 256, 1024, 1024} with count 2 gives 512 and 1024. A negative width becomes 0.
    for (u32 i = 0; i < count; ++i) squares[i] = static_cast<u32>(std::max(sizes[2 * i], 0));
    if (HRESULT h = own->Create(graphics, count, squares.data()); Failed(h)) {
      delete own;
      return Traced(LW_HERE, h);
    }
    buffer_ = own;
    // Only the first pair sets the text limit in SetText.
    textureWidth_ = sizes[0];
    textureHeight_ = sizes[1];
  } else {
    buffer_ = buffer;
    shared_ = true;
    // Zero sizes switch off the cell limit for a shared buffer.
    textureWidth_ = textureHeight_ = 0;
  }
  if (!buffer_) return Traced(LW_HERE, hr::Fail);
  HRESULT h = field_.Initialize(graphics, nullptr, nullptr, 0);
  if (Succeeded(h)) {
    ResetStyle();
    h = field_.SetPosition(0, 0);
  }
  if (Succeeded(h)) h = field_.SetSize(1280, 720);
  if (Succeeded(h)) h = buffer_->Attach(&field_);
  if (Failed(h)) {
    // The buffer is already in buffer_ here, so Release is what frees an own one.
    Release();
    return Traced(LW_HERE, h);
  }
  // Set last, so that a field that failed halfway is not taken for a ready one.
  graphics_ = graphics;
  return hr::Ok;
}

HRESULT CDrawStringField::InitOwn(CGraphics* graphics, u32 count, const i32* sizes) {
  if (count == 0 || !sizes) return Traced(LW_HERE, hr::InvalidArg);
  return Init(graphics, count, sizes, nullptr);
}

HRESULT CDrawStringField::InitShared(CGraphics* graphics, CTextFieldCharTextureBuffer* buffer) {
  return Init(graphics, 0, nullptr, buffer);
}

// A null text keeps the current one and lays it out again with the present style; a null colour
// keeps the colour.
HRESULT CDrawStringField::SetText(const char16_t* text, const u32* colour) {
  if (!graphics_) return Traced(LW_HERE, hr::Fail);
  if (text) {
    u32 limit = kTextUnits - 1;
    if (textureWidth_ > 0 && textureHeight_ > 0) {
      // The cell count divides by the font size: a size of 0 is refused.
      if (style_.size == 0) return Traced(LW_HERE, hr::InvalidArg);
      // Counts whole glyph squares: a 512 by 512 texture at size 32 has 16 * 16 = 256 cells, which
      // allows 255 characters. A font larger than the texture gives 0 cells and an empty text.
      const u32 cells = static_cast<u32>(textureHeight_ / style_.size) * static_cast<u32>(textureWidth_ / style_.size);
      limit = std::min(limit, cells > 0 ? cells - 1 : 0);
    }
    CopyBounded(text_, kTextUnits, text, limit);
  }
  if (colour) style_.style.colour = *colour;
  style_.text = text_;
  // The glyphs go into the texture when the field is next drawn; a text the
  // texture cannot hold fails there.
  const HRESULT h = field_.SetText(&style_);
  return Failed(h) ? Traced(LW_HERE, h) : hr::Ok;
}

HRESULT CDrawStringField::Draw(i32 x, i32 y, const char16_t* text, i32 alpha, u32 colour) {
  if (!graphics_) return Traced(LW_HERE, hr::Fail);
  // Texts are compared by content, so a caller may pass the same string each frame without a new
  // layout. A changed size, weight or decoration is not noticed here; it needs a SetText.
  if (colour != style_.style.colour || (text && std::u16string_view(text) != std::u16string_view(text_))) {
    if (HRESULT h = SetText(text, &colour); Failed(h)) return h;
  }
  HRESULT h = field_.SetPosition(x, y);
  if (Succeeded(h)) h = field_.Draw(static_cast<u32>(std::clamp(alpha, 0, 255)));
  return Failed(h) ? Traced(LW_HERE, h) : hr::Ok;
}

// ---- the node ----

CTaskDrawStringBuffer::CTaskDrawStringBuffer() {
  messageHandler = &DrawStringMessageHandler;
  releaseCallback = &DrawStringReleaseCallback;
}

CTaskDrawStringBuffer::~CTaskDrawStringBuffer() { Release(); }

void CTaskDrawStringBuffer::Release() {
  text_.Release();
  CTaskBuffer::Release();
}

// Style values are written after InitOwn, which resets them, and before SetText, which needs the
// size for its limit.
HRESULT CTaskDrawStringBuffer::InitText(const char16_t* text, i32 textureSize, u32 fontSize, u32 fontWeight) {
  if (!text) return Traced(LW_HERE, hr::InvalidArg);
  // The size is stored in 16 bits: 65536 would turn into 0.
  if (fontSize == 0 || fontSize > 0xFFFF) return Traced(LW_HERE, hr::InvalidArg);
  const i32 sizes[2] = {textureSize, textureSize};
  if (HRESULT h = text_.InitOwn(&TheGraphics(), 1, sizes); Failed(h)) return h;
  if (HRESULT h = text_.Field().SetSize(1280, 720); Failed(h)) return Traced(LW_HERE, h);
  text_.Style().size = static_cast<u16>(fontSize);
  text_.Style().weight = static_cast<u16>(fontWeight);
  CopyBounded(ownText_, kTextUnits, text, kTextUnits - 2);
  return text_.SetText(ownText_, nullptr);
}

// Combines own and inherited values into what the children inherit: positions, pairs and rotations
// add up, scales multiply. With parentX 100 and x 20 the children get 120. The arrays live on this
// stack frame, so a receiver must read them during the call and not keep the pointer.
HRESULT CTaskDrawStringBuffer::Send(i32 property) {
  HRESULT h = hr::Ok;
  switch (property) {
    case drawprop::Position: {
      const i32 v[2] = {parentX + x, parentY + y};
      h = SendToChildren(drawprop::kMessage, property, reinterpret_cast<intptr_t>(v), 0);
      break;
    }
    case drawprop::Pair: {
      const float v[2] = {parentPair[0] + pair[0], parentPair[1] + pair[1]};
      h = SendToChildren(drawprop::kMessage, property, reinterpret_cast<intptr_t>(v), 0);
      break;
    }
    case drawprop::Rotation: {
      const float v[2] = {parentRotation + rotation, 0.0f};
      h = SendToChildren(drawprop::kMessage, property, reinterpret_cast<intptr_t>(v), 0);
      break;
    }
    case drawprop::Scale: {
      const float v[2] = {parentScaleX * scaleX, parentScaleY * scaleY};
      h = SendToChildren(drawprop::kMessage, property, reinterpret_cast<intptr_t>(v), 0);
      break;
    }
    case drawprop::Alpha:
      h = SendToChildren(drawprop::kMessage, property, static_cast<intptr_t>(DrawAlpha()), 0);
      break;
    case drawprop::Colour:
      h = SendToChildren(drawprop::kMessage, property, static_cast<intptr_t>(colour), 0);
      break;
    default:
      return Traced(LW_HERE, hr::InvalidArg);
  }
  return Failed(h) ? Traced(LW_HERE, h) : hr::Ok;
}

// This and the setters below store before they send, because Send reads the members. The value
// stays stored even when sending fails.
HRESULT CTaskDrawStringBuffer::SetX(i32 v) {
  x = v;
  return Send(drawprop::Position);
}
HRESULT CTaskDrawStringBuffer::SetY(i32 v) {
  y = v;
  return Send(drawprop::Position);
}
HRESULT CTaskDrawStringBuffer::SetScaleX(float v) {
  scaleX = v;
  return Send(drawprop::Scale);
}
HRESULT CTaskDrawStringBuffer::SetScaleY(float v) {
  scaleY = v;
  return Send(drawprop::Scale);
}
HRESULT CTaskDrawStringBuffer::SetRotation(float v) {
  rotation = v;
  return Send(drawprop::Rotation);
}
HRESULT CTaskDrawStringBuffer::SetColor(u32 v) {
  colour = v;
  return Send(drawprop::Colour);
}
HRESULT CTaskDrawStringBuffer::SetParentX(i32 v) {
  parentX = v;
  return Send(drawprop::Position);
}
HRESULT CTaskDrawStringBuffer::SetParentY(i32 v) {
  parentY = v;
  return Send(drawprop::Position);
}
HRESULT CTaskDrawStringBuffer::SetParentRotation(float v) {
  parentRotation = v;
  return Send(drawprop::Rotation);
}
HRESULT CTaskDrawStringBuffer::SetParentScaleX(float v) {
  parentScaleX = v;
  return Send(drawprop::Scale);
}
HRESULT CTaskDrawStringBuffer::SetParentScaleY(float v) {
  parentScaleY = v;
  return Send(drawprop::Scale);
}
// Kept in 8 bits, so the value has to lie within 0 to 255; 256 would be stored as 0.
HRESULT CTaskDrawStringBuffer::SetParentAlpha(u32 v) {
  parentAlpha = static_cast<u8>(v);
  return Send(drawprop::Alpha);
}
HRESULT CTaskDrawStringBuffer::SetParentColor(u32 v) {
  parentColour = v;
  return Send(drawprop::Colour);
}

HRESULT CTaskDrawStringBuffer::PropagateAll() {
  // Relies on the property numbers from Position to Colour being consecutive and all known to
  // Send, since an unknown one ends the loop with an error.
  for (i32 p = drawprop::Position; p <= drawprop::Colour; ++p) {
    if (HRESULT h = Send(p); Failed(h)) return h;
  }
  return hr::Ok;
}

// -1 stands for all properties.
HRESULT CTaskDrawStringBuffer::PropagateToChildren(i32 property) {
  return property == -1 ? PropagateAll() : Send(property);
}

HRESULT CTaskDrawStringBuffer::GetFieldSize(i32* width, i32* height) const {
  return const_cast<CDrawStringField&>(text_).Field().GetSize(width, height);
}

// Stores the size without a new layout; a later SetText passes it to the field.
HRESULT CTaskDrawStringBuffer::SetFontSize(u32 size) {
  if (size == 0 || size > 0xFFFF) return Traced(LW_HERE, hr::InvalidArg);
  text_.Style().size = static_cast<u16>(size);
  return hr::Ok;
}

// The offsets arrive unsigned but are kept signed, so 0xFFFE means -2. As with the font size, no
// layout happens here.
void CTaskDrawStringBuffer::SetDecoration1(u16 a, u16 b, u16 c, u32 colour) {
  CharStyle& s = text_.Style().style;
  s.shadowX = static_cast<i16>(a), s.shadowY = static_cast<i16>(b);
  s.shadowColour = colour;
  s.shadowAlpha = c;
}

void CTaskDrawStringBuffer::SetDecoration2(u16 a, u16 b, u16 c, u32 colour) {
  CharStyle& s = text_.Style().style;
  s.outlineX = static_cast<i16>(a), s.outlineY = static_cast<i16>(b);
  s.outlineColour = colour;
  s.outlineAlpha = c;
}

// Draws at exactly the given place, without inherited position or alignment. Another text does not
// replace ownText_, which the draw callback goes on using.
HRESULT CTaskDrawStringBuffer::DrawAt(i32 px, i32 py, const char16_t* text, i32 a, u32 c) {
  return text_.Draw(px, py, text ? text : ownText_, a, c);
}

// A failed query gives 0, the same answer as an empty layout.
i32 CTaskDrawStringBuffer::LayoutEdge(bool width) {
  Rect r{};
  if (Failed(text_.Field().GetLayoutRect(&r, false))) return 0;
  return width ? r.right - r.left : r.bottom - r.top;
}

i32 CTaskDrawStringBuffer::GetTextWidth() { return LayoutEdge(true); }
i32 CTaskDrawStringBuffer::GetTextHeight() { return LayoutEdge(false); }

// Multiplies own and inherited colour byte by byte, then swaps the lowest and third bytes. The
// shift by 8 divides by 256, so full times full gives 254. Own 0x00FF8040 under parent 0xFFFFFFFF
// mixes to 0x00FE7F3F and returns 0x003F7FFE.
u32 CTaskDrawStringBuffer::DrawColour() const {
  u32 mixed = 0;
  for (u32 shift = 0; shift < 32; shift += 8) {
    const u32 own = (colour >> shift) & 0xFF, inherited = (parentColour >> shift) & 0xFF;
    mixed |= ((own * inherited) >> 8) << shift;
  }
  return (mixed & 0xFF00FF00u) | ((mixed >> 16) & 0xFF) | ((mixed & 0xFF) << 16);
}

// Offsets are zero or negative, moving the text back from its anchor: a width of 101 gives -50
// when centred and -101 when aligned right. Centring wins if both flags are set.
void CTaskDrawStringBuffer::AlignmentOffset(const Rect& r, i32* dx, i32* dy) const {
  *dx = flags & taskbuf::CentreX ? -((r.right - r.left) >> 1) : flags & taskbuf::AlignRight ? r.left - r.right : 0;
  *dy = flags & taskbuf::CentreY ? -((r.bottom - r.top) >> 1) : flags & taskbuf::AlignBottom ? r.top - r.bottom : 0;
}

// ---- callbacks ----

void DrawStringMoveCallback(i32* result, CTaskBuffer* node) {
  // Repeating all properties on each move also reaches children added since the last setter ran.
  auto* self = static_cast<CTaskDrawStringBuffer*>(node);
  *result = Failed(self->PropagateAll()) ? -1 : 0;
}

// Takes only position, alpha and colour into the drawing; rotation, scale and the pair just go on
// to the children.
void DrawStringDrawCallback(i32* result, CTaskBuffer* node) {
  auto* self = static_cast<CTaskDrawStringBuffer*>(node);
  Rect r{};
  HRESULT h = self->TextField().Field().GetLayoutRect(&r, false);
  if (Succeeded(h)) {
    i32 dx = 0, dy = 0;
    self->AlignmentOffset(r, &dx, &dy);
    h = self->TextField().Draw(self->parentX + self->x + dx, self->parentY + self->y + dy, self->OwnText(),
                               static_cast<i32>(self->DrawAlpha()), self->DrawColour());
  }
  if (Failed(h)) LogHResultError(LW_HERE, h);
  *result = Failed(h) ? -1 : 0;
}

// Returns 0 even if setting the property failed; that failure has been logged by then.
i32 DrawStringMessageHandler(CTaskBuffer* node, i32 message, i32 a, intptr_t b, i32) {
  if (message == drawprop::kMessage) DrawStringSetParentProperty(static_cast<CTaskDrawStringBuffer*>(node), a, b);
  return 0;
}

// Frees what the node holds but not the node itself. The later destructor repeats the text
// release, which finds nothing left.
void DrawStringReleaseCallback(i32* result, CTaskBuffer* node) {
  auto* self = static_cast<CTaskDrawStringBuffer*>(node);
  self->TextField().Release();
  self->CTaskBuffer::Release();
  *result = 0;
}

void DrawStringNoOpCallback(i32* result, CTaskBuffer*) { *result = 0; }

// For Position, Pair, Rotation and Scale `value` is a pointer to the sender's array; for Alpha and
// Colour it is the number itself. Unknown properties are ignored with success, unlike in Send.
HRESULT DrawStringSetParentProperty(CTaskDrawStringBuffer* node, i32 number, intptr_t value) {
  if (!node) return Traced(LW_HERE, hr::InvalidArg);
  switch (number) {
    case drawprop::Position: {
      const auto* v = reinterpret_cast<const i32*>(value);
      if (!v) return Traced(LW_HERE, hr::InvalidArg);
      // Each setter sends, so the children first see the new x with the old y, then both new.
      if (HRESULT h = node->SetParentX(v[0]); Failed(h)) return h;
      return node->SetParentY(v[1]);
    }
    case drawprop::Pair: {
      const auto* v = reinterpret_cast<const float*>(value);
      if (!v) return Traced(LW_HERE, hr::InvalidArg);
      // Stored without a Send; a later Send of this property passes it on.
      node->parentPair[0] = v[0];
      node->parentPair[1] = v[1];
      return hr::Ok;
    }
    case drawprop::Rotation: {
      const auto* v = reinterpret_cast<const float*>(value);
      return v ? node->SetParentRotation(v[0]) : Traced(LW_HERE, hr::InvalidArg);
    }
    case drawprop::Scale: {
      const auto* v = reinterpret_cast<const float*>(value);
      if (!v) return Traced(LW_HERE, hr::InvalidArg);
      if (HRESULT h = node->SetParentScaleX(v[0]); Failed(h)) return h;
      return node->SetParentScaleY(v[1]);
    }
    case drawprop::Alpha: return node->SetParentAlpha(static_cast<u32>(value));
    case drawprop::Colour: return node->SetParentColor(static_cast<u32>(value));
    default: return hr::Ok;
  }
}

// ---- creation ----

CTaskDrawStringBuffer* CreateDrawStringTask(CTaskBuffer* parent, const char16_t* name, i32 movePriority,
                                            i32 drawPriority, const char16_t* text, i32 textureSize, u32 fontSize,
                                            u32 fontWeight, i32 x, i32 y, float scaleX, float scaleY, float rotation,
                                            u32 colour) {
  // Without a parent the node is returned unattached and the caller has to attach or delete it.
  auto* node = new (std::nothrow) CTaskDrawStringBuffer;
  if (!node) {
    Traced(LW_HERE, hr::OutOfMemory);
    return nullptr;
  }
  // Passed through a format, so a percent sign in the name stays plain text.
  node->SetName(u"%s", name ? name : u"");
  // All six setters run before the loop looks at a result, and a failure is only logged. The node
  // has no children yet, so this mainly stores the values.
  for (HRESULT h : {node->SetX(x), node->SetY(y), node->SetScaleX(scaleX), node->SetScaleY(scaleY),
                    node->SetRotation(rotation), node->SetColor(colour)}) {
    if (Failed(h)) LogHResultError(LW_HERE, h);
  }
  if (HRESULT h = node->InitText(text ? text : u"", textureSize, fontSize, fontWeight); Failed(h)) {
    LogHResultError(LW_HERE, h);
    delete node;
    return nullptr;
  }
  node->flags |= taskbuf::Move | taskbuf::Draw;
  node->moveLink.priority = movePriority;
  node->moveUser = 0;
  node->moveCallback = &DrawStringMoveCallback;
  node->drawLink.priority = drawPriority;
  node->drawUser = 0;
  node->drawCallback = &DrawStringDrawCallback;
  if (parent) {
    if (HRESULT h = parent->AddChild(node); Failed(h)) {
      LogHResultError(LW_HERE, h);
      delete node;  // releases the text field and the node
      return nullptr;
    }
  }
  return node;
}

CTaskDrawStringBuffer* CreateDrawStringTaskFromParams(CTaskBuffer* parent, const DrawStringParams* params,
                                                      const char16_t* text, i32 textureSize, u32 fontSize,
                                                      u32 fontWeight) {
  if (!params) {
    Traced(LW_HERE, hr::InvalidArg);
    return nullptr;
  }
  // Created without a parent so that the Owned flag is already set when AddChild sees the node.
  CTaskDrawStringBuffer* node =
      CreateDrawStringTask(nullptr, params->name, params->movePriority, params->drawPriority, text, textureSize,
                           fontSize, fontWeight, params->x, params->y, params->scaleX, params->scaleY,
                           params->rotation, params->colour);
  if (!node || !parent) return node;
  node->flags |= taskbuf::Owned;
  if (HRESULT h = parent->AddChild(node); Failed(h)) {
    LogHResultError(LW_HERE, h);
    delete node;
    return nullptr;
  }
  return node;
}
