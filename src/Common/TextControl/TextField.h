#pragma once
// CTextField: the one object through which every text reaches the screen.
// It turns text into characters with their own glyph images, lays them out
// in lines (or columns), places ruby over them, and draws them from the
// shared glyph atlas.
//
//   CTextField field;
//   field.Initialize(&graphics, nullptr, nullptr, 0);
//   atlas.Attach(&field);
//   field.SetSize(600, 200);
//   TextFieldText t{};
//   InitTextFieldStyle(&t, 0);
//   t.text = u"吾輩は猫である。";
//   field.SetText(&t);
//   field.SetPosition(40, 500);
//   field.Draw(255);
//
// The field knows one control character, the line feed; every other code is
// a character with a glyph (an empty one where the font has none), and any
// character may begin or end a line. Layout is lazy: changes set dirty bits
// and the atlas's next update lays out, re-packs and uploads. Positions are
// in the field's own pixels; its screen position is added when it draws.
// Main thread only.
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "Common/TextControl/CharStyle.h"
#include "Common/TextControl/TextCharaImage.h"
#include "Common/TextControl/TextFieldCharRender.h"
#include "Common/TextControl/TextFieldCharTexture.h"
#include "Common/TextControl/TextFieldCharaEffect.h"
#include "Lib/app/DebugHierarchy.h"
#include "platform/base/Types.h"

class CGraphics;
namespace GsUIF {
class CControl;
class CItem;
}  // namespace GsUIF

// The text record of AddText and SetText.
struct TextFieldText {
  const char16_t* text = nullptr;
  u32 faceId = 0;
  u16 size = 24;
  u16 weight = 0;
  CharStyle style;
  u32 charFlags = 0;  // alignment bits, copied into every character
};
// Face 0, size 24, weight 0 and the default style; text and flags untouched.
HRESULT InitTextFieldStyle(TextFieldText* text, u32 reserved);

namespace textalign {
// Along the line (horizontal) or the column (vertical); in a vertical field a
// character's own group also places it across its column.
constexpr u32 LinePresent = 0x10, LineStart = 0x10, LineCenter = 0x11, LineEnd = 0x12, LineDistribute = 0x13,
              LineMask = 0x13;
// Across the line (horizontal fields only).
constexpr u32 RowPresent = 0x20, RowStart = 0x20, RowCenter = 0x24, RowEnd = 0x28, RowDistribute = 0x2C,
              RowMask = 0x2C;
constexpr u32 kInitial = 0x38;
}  // namespace textalign

namespace textfieldflag {
constexpr u32 BlockMask = 0x3;  // block placement: 0 Start, 1 Center, 2 End, 3 Distribute
constexpr u32 Vertical = 0x80;
constexpr u32 OutlineInExtent = 0x200;
}  // namespace textfieldflag

namespace textdirty {
constexpr u32 Layout = 0x01, LinkButtons = 0x02, Colours = 0x04, Places = 0x08, Repacked = 0x10, Bounds = 0x20,
              All = 0x3F;
}

// The attribute change record of SetCharAttributes.
struct CharAttributes {
  u16 line = 0, column = 0;
  u32 count = 0;  // characters (line feeds not counted); 0xFFFFFFFF: to the end
  u32 faceId = 0;
  u16 size = 0, weight = 0;
  CharStyle style;
  u8 spare[4] = {};
  u32 mask = 0;
};
namespace charattr {
constexpr u32 Face = 0x1, Size = 0x2, Weight = 0x4, Colour = 0x8, ShadowColour = 0x10, OutlineColour = 0x20,
              Flags = 0x40, ShadowOffset = 0x80, OutlineRadius = 0x100, ShadowAlpha = 0x200, OutlineAlpha = 0x400,
              Quality = 0x800;
constexpr u32 FontFields = Face | Size | Weight | Quality;
}  // namespace charattr

struct DefaultColourPosition {
  u16 line = 0, column = 0;
  u32 value = 0;
};

// Colour callback: a colour value to a COLORREF, or kNoColour.
constexpr u32 kNoColour = 0xFFFFFFFFu;
using TextFieldColourCallback = u32 (*)(i32 value, void* user);
u32 DefaultColourCallback(i32 value, void* user);

// The ruby record of AddRuby.
struct RubySpan {
  u16 line = 0, column = 0;
  u16 baseCount = 0;
  u32 flags = 0;  // bits 0-1 placement (Start, Center, End, Distribute); bit 4 take the base's colour
  const char16_t* text = nullptr;
  u32 faceId = 0;
  u16 size = 0, weight = 0;
  CharStyle style;
};
namespace rubyflag {
constexpr u32 PlaceMask = 0x3, Start = 0, Center = 1, End = 2, Distribute = 3, BaseColour = 0x10;
}
// Start offset and per-character step of a ruby group, in fixed point with
// `fractionBits` fraction bits.
void ComputeRubySpread(u32 flags, i32 baseWidth, i32 rubyWidth, u32 rubyCount, u32 fractionBits, i64* start,
                       i64* step);

// Links.
class CTextField;
struct TextFieldLinkEntry;
struct TextFieldLinkInfo {
  TextFieldLinkEntry* entry = nullptr;
  CTextField* field = nullptr;
  const void* chars = nullptr;
  const void* ruby = nullptr;
  i32 result = -1;
};
using TextFieldLinkCallback = bool (*)(u32 event, TextFieldLinkInfo* info);
struct TextFieldLinkRange {
  u16 line = 0, column = 0;
  u32 count = 0;
  TextFieldLinkCallback callback = nullptr;
};
struct TextFieldLinkEntry {
  const TextFieldLinkRange* range = nullptr;
  u32 first = 0, last = 0;  // character indices
};

// One character of a display line for callers that draw with sprites of
// their own.
struct TextFieldSpritePiece {
  i32 x = 0, y = 0, width = 0, height = 0;
  u32 atlasX = 0, atlasY = 0;
  COLORREF colour = 0;
  u32 alpha = 0;
};
struct TextFieldSpriteRecord {
  u32 code = 0;
  u32 texture = 0;
  i32 x = 0, y = 0;
  i16 advance = 0, lineHeight = 0;
  i16 ascentLeading = 0;
  TextFieldSpritePiece glyph, outline, shadow;
};

// The link event of a link item's notification (0 for others); whether it
// clears or sets the field's link item index.
u32 TextFieldLinkEvent(u32 notification, bool* clearsIndex, bool* setsIndex);

// The event procedure of a text field's link item: focus messages answered,
// notices turned into link events, the rest to the default procedure.
i32 TextFieldLinkItemProc(GsUIF::CItem* item, u32 message, void* param, void* userData);

// A field's dirty bits, counting every time a bit is set: whatever changes
// what the field draws (text, styles, places, the atlas's packing) sets one,
// so a count that stayed says the characters are drawn as last time.
class TextFieldDirty {
 public:
  TextFieldDirty& operator|=(u32 bits) {
    bits_ |= bits;
    ++changes_;
    return *this;
  }
  TextFieldDirty& operator&=(u32 bits) {
    bits_ &= bits;
    return *this;
  }
  operator u32() const { return bits_; }
  // Counts a change that needs no update phase.
  void Changed() { ++changes_; }
  u64 Changes() const { return changes_; }

 private:
  u32 bits_ = 0;
  u64 changes_ = 0;
};

class CTextField : public virtual CDebugHierarchy {
 public:
  class CChar;
  class CRubyChar;
  struct SourceLine {
    u32 first = 0;  // char index of the first character (or its line feed)
    u32 count = 0;  // characters, line feeds not counted
    bool hasFirst = false;
  };
  struct DisplayLine {
    u32 first = 0, count = 0;
    i32 width = 0, height = 0;
  };
  struct RubyGroup {
    RubySpan span;  // without its text
    i32 base = -1;  // first base character, or -1
    u32 firstRuby = 0, rubyCount = 0;
    bool hasRuby = false;
    i32 rubyWidth = 0, rubyHeight = 0;
  };

  CTextField();
  ~CTextField() override;
  CTextField(const CTextField&) = delete;
  CTextField& operator=(const CTextField&) = delete;

  HRESULT Initialize(CGraphics* target, GsUIF::CControl* control, GsUIF::CItem* parent, i32 itemValue);
  void Finalize();
  HRESULT SetFlags(u32 flags);
  u32 GetFlags() const { return flags_; }
  HRESULT SetLineSpacing(i32 v);
  HRESULT SetLetterSpacing(i32 v);
  HRESULT SetLineHeight(i32 v);
  HRESULT SetSize(i32 width, i32 height);
  HRESULT GetSize(i32* width, i32* height) const;
  HRESULT SetPosition(i32 x, i32 y);

  HRESULT AddText(const TextFieldText* text);
  HRESULT SetText(const TextFieldText* text);
  HRESULT SetCharAttributes(const CharAttributes* attributes);
  HRESULT AddRuby(const RubySpan* span);
  void ClearRuby();
  HRESULT AddIndentPosition(u16 line, u16 column);
  const std::pair<const u16, u16>* FindIndentPosition(u16 line) const;
  u16 GetIndentColumn(u16 line) const;
  void ClearIndentPositions();
  HRESULT AddDefaultColourPosition(const DefaultColourPosition* position);
  void ClearDefaultColourPositions();
  void SetColourCallback(TextFieldColourCallback callback, void* user);
  u32 AskColour(i32 value) const;
  HRESULT AddHyperlink(const TextFieldLinkRange* range);
  void ClearLinks();
  void SetLinkEnable(bool on);
  bool HasCurrentLink() const;
  void Clear();

  HRESULT Layout();
  HRESULT Repack(bool force);
  HRESULT UpdateTextures(bool force);
  HRESULT Draw(u32 alpha);
  HRESULT DrawLine(u32 line, u32 count, u32 alpha);
  HRESULT SetCharEffect(CTextFieldCharaEffect* effect);
  HRESULT UpdateCharEffects(u32 elapsedMs);
  HRESULT CompleteCharEffects();
  HRESULT GetLayoutRect(Rect* out, bool absolute);
  HRESULT GetGlyphRect(Rect* out, bool absolute);
  HRESULT GetLastCharRect(Rect* out);
  HRESULT CollectLineSprites(u32 line, u32* charCount, TextFieldSpriteRecord* chars, u32* rubyCount,
                             TextFieldSpriteRecord* ruby);
  void ReapplyOwnStyles();
  i32 FindCharNode(u16 line, u16 column, u32 forward) const;
  i32 MeasureLine(u32 firstChar);
  // Characters of a source line (line feeds not counted); -1 past the lines.
  i32 GetLineCharCount(u32 line) const;
  u32 GetLineCount() const { return static_cast<u32>(sourceLines_.size()); }
  void DetachFromTextureBuffer();
  static HRESULT GetFontMetrics(TextMetrics* out, plat::font::Font* font);

  // Read access for the atlas, tests and owners.
  u32 CharCount() const { return static_cast<u32>(chars_.size()); }
  CChar* CharAt(u32 i) const { return chars_[i].get(); }
  u32 RubyCount() const { return static_cast<u32>(ruby_.size()); }
  CRubyChar* RubyAt(u32 i) const { return ruby_[i].get(); }
  const std::vector<DisplayLine>& DisplayLines() const { return displayLines_; }
  const std::vector<SourceLine>& SourceLines() const { return sourceLines_; }
  const std::vector<RubyGroup>& RubyGroups() const { return rubyGroups_; }
  const std::vector<TextFieldLinkEntry>& LinkEntries() const { return linkEntries_; }
  u32 DirtyFlags() const { return dirty_; }
  i32 X() const { return x_; }
  i32 Y() const { return y_; }
  CTextFieldCharTextureBuffer* TextureBuffer() const { return buffer_; }
  const CTextFieldCharRender& Renderer() const { return renderer_; }
  // Draws that built the characters' vertices (the others drew the ones kept).
  u64 VertexBuilds() const { return vertexBuilds_; }
  CTextField* const* SelfPointer() const { return &self_; }
  i32 LinkCallbackResult() const { return callbackResult_; }
  GsUIF::CItem* LinkItem() const { return linkItem_; }


 private:
  friend class CTextFieldCharTextureBuffer;
  friend i32 TextFieldLinkItemProc(GsUIF::CItem* item, u32 message, void* param, void* userData);
  struct LineState;
  void MarkBufferDirty();
  HRESULT CreateLinkItem();
  void DestroyLinkButtons();
  HRESULT CreateButtonItem(const Rect& cells, u32 entry);
  void OnLinkNotification(u32 notification, TextFieldLinkEntry* entry, i32 itemNumber);
  void DestroyLinkItem();
  void ResizeLinkItem();
  bool MoveLinkItem();
  HRESULT UpdateLinkButtons();
  HRESULT UpdateBounds();
  HRESULT UpdateColours();
  HRESULT UpdateCharTextures();
  HRESULT AllocateCharTexture(const CTextCharaImage* image, CharTextureSlot* slot);
  void ApplyDefaultColours();
  void BreakHorizontalLines(std::vector<LineState>* lines, i32* total);
  void AlignHorizontalLines(std::vector<LineState>& lines);
  void PlaceHorizontalBlock(std::vector<LineState>& lines, i32 total);
  void BreakVerticalLines(std::vector<LineState>* lines, i32* total);
  void AlignVerticalLines(std::vector<LineState>& lines);
  void PlaceVerticalBlock(std::vector<LineState>& lines, i32 total);
  void LayoutHorizontalRuby();
  void LayoutVerticalRuby();
  void LayoutRuby(bool vertical);
  struct RubyBase {
    CChar* c;
    i64 offset;  // o(k) in pixels
  };
  i64 MeasureRubyBaseH(u32 first, u32 count, bool vertical, std::vector<RubyBase>* base);
  void PlaceRubyCharH(CRubyChar& r, const std::vector<RubyBase>& base, i64 start, bool vertical, bool baseColour);
  i32 CharExtentAlong(const CChar& c, bool vertical) const;
  i32 CharExtentAcross(const CChar& c, bool vertical) const;
  i32 StartOfSourcePosition(u16 line, u16 column) const;
  HRESULT AssignLinkRanges(u32* runs);
  HRESULT CreateLinkButtons();
  void NotifyLinkButtons();
  bool IsInLinkRange(const TextFieldLinkRange& range, u32 line, u32 column) const;
  HRESULT DrawChars(u32 alpha, i32 line, u32 count);
  HRESULT FlushChars();

  CGraphics* target_ = nullptr;
  std::vector<std::unique_ptr<CChar>> chars_;
  std::vector<std::unique_ptr<CRubyChar>> ruby_;
  std::vector<std::unique_ptr<TextFieldLinkRange>> linkRanges_;
  std::vector<TextFieldLinkEntry> linkEntries_;
  std::vector<RubyGroup> rubyGroups_;
  std::map<u16, u16> indents_;
  std::map<std::pair<u16, u16>, u32> defaultColours_;
  i32 currentLink_ = -1;
  TextFieldDirty dirty_;
  u32 flags_ = 0;
  i32 lineSpacing_ = 0;
  i32 lineHeight_ = -1;
  i32 letterSpacing_ = 0;
  i32 width_ = 0, height_ = 0;
  i32 x_ = 0, y_ = 0;
  u32 initialAlignment_ = textalign::kInitial;
  std::vector<DisplayLine> displayLines_;
  std::vector<SourceLine> sourceLines_;
  GsUIF::CControl* control_ = nullptr;
  GsUIF::CItem* parentItem_ = nullptr;
  i32 itemValue_ = 0;
  GsUIF::CItem* linkItem_ = nullptr;
  i32 linkItemIndex_ = -1;
  i32 callbackResult_ = -1;
  Rect imageBounds_, cellBounds_;
  TextFieldColourCallback colourCallback_ = &DefaultColourCallback;
  void* colourUser_ = nullptr;
  CTextField* self_ = this;
  CTextFieldCharTextureBuffer* buffer_ = nullptr;
  CTextFieldCharRender renderer_;
  std::unique_ptr<CTextFieldCharaEffect> effect_;
  // What the vertices in renderer_ were built from. The screens draw their
  // fields every frame, and a field that did not change (a question's
  // message, a button's label) draws the vertices it built then instead of
  // walking its characters again.
  struct Drawn {
    bool valid = false;
    u64 changes = 0, atlas = 0;
    const CTextFieldCharTextureBuffer* buffer = nullptr;
    i32 x = 0, y = 0;
    u32 alpha = 0;
    i32 line = 0;
    u32 count = 0;
    bool operator==(const Drawn&) const = default;
  } drawn_;
  u64 vertexBuilds_ = 0;
};

// Every ruby character whose base is `base`, in ruby order.
class RubyOfBaseIterator {
 public:
  RubyOfBaseIterator(const CTextField* field, const CTextField::CChar* base) : field_(field), base_(base) {}
  CTextField::CRubyChar* Next();

 private:
  const CTextField* field_;
  const CTextField::CChar* base_;
  u32 next_ = 0;
};
