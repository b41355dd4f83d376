#pragma once
// CAdvText: the text of a message window. It turns lines of a message-text
// stream and their range attributes into the characters of a text field,
// reveals them character by character as time passes, and draws the part
// revealed so far. A window holds two (the message and the name line) and
// calls Update each frame with the elapsed milliseconds and Draw in its draw
// pass.
//
//   CAdvText text;
//   text.Initialize(4, false, &graphics, nullptr, nullptr, 100, &atlas, &Styles, &ApplyStyle, nullptr, window);
//   text.AddScriptText(0, stream.LineCount(), stream.Data() + 4, 0, 0, 50, &font, &ruby, nullptr, &indent, &colour);
//   each frame: text.Update(ms); text.Draw();
//
// Reveal: after each addition two frames pass without time (the start
// delay); then one character every `ms per character` milliseconds. In mode
// 0 (line by line) a page of L characters completes after L + 1 steps, the
// last step finishing it; mode 1 shows everything at the first update; mode
// 2 reveals all lines together.
#include <memory>

#include "Common/TextControl/TextField.h"
#include "Lib/app/DebugHierarchy.h"
#include "platform/base/Types.h"

class CTextFontInfoBuffer;
class CTextRubyInfoBuffer;
class CTextHyperlinkInfoBuffer;
class CTextIndentInfoBuffer;
class CTextCharDefColorInfoBuffer;

// The window's base style.
struct AdvTextBaseStyle {
  u32 faceId = 0;
  i16 size = 24;
  u16 reserved[2] = {};
  COLORREF colour = 0xFFFFFF;
  COLORREF subColour = 0;
};

// The message's text style.
struct AdvTextStyle {
  u32 faceId = 0;
  i16 size = 24;
  i16 rubySize = 10;
  u16 weight = 400;
  u16 rubyValue = 0;
  i16 letterSpacing = 0;
  i16 lineSpacing = 0;
  u16 reserved = 0;
  u32 alignment = 0;  // bit 0x10: its bits 0x13 replace the characters' alignment
  COLORREF colour = 0xFFFFFF;
  COLORREF subColour = 0;
  u8 quality = 5;
  u8 effectSwitch = 0;
};

// Fills both styles; false when the window has none.
using AdvTextStyleCallback = bool (*)(AdvTextBaseStyle* base, AdvTextStyle* text, void* data);
// Fills a character style from the two; false when it cannot.
using AdvTextStyleApplyCallback = bool (*)(CharStyle* out, const AdvTextBaseStyle* base, const AdvTextStyle* text,
                                           void* data);

namespace advtextflag {
constexpr u32 Initialized = 0x1, Complete = 0x2, Option = 0x10, Held = 0x20, SkipRequested = 0x100,
              SkipStyled = 0x200;
}

constexpr HRESULT kHrAdvTextNotReady = static_cast<HRESULT>(0x80040203u);
constexpr HRESULT kHrAdvTextNotRevealing = static_cast<HRESULT>(0x80040202u);

// A character-effect preset 1..6 (vibrations 1-3, pumps 4-6); null otherwise.
CTextFieldCharaEffect* CreateCharEffectPreset(u32 preset);

class CAdvText : public virtual CDebugHierarchy {
 public:
  enum State : u32 { Idle = 0, Revealing = 1, Completed = 2 };

  CAdvText();
  ~CAdvText() override;
  CAdvText(const CAdvText&) = delete;
  CAdvText& operator=(const CAdvText&) = delete;

  HRESULT Initialize(u32 lineCapacity, bool option, CGraphics* target, GsUIF::CControl* control,
                     GsUIF::CItem* linkHost, i32 linkHostId, CTextFieldCharTextureBuffer* textures,
                     AdvTextStyleCallback styles, AdvTextStyleApplyCallback applyStyle,
                     TextFieldColourCallback defaultColour, void* data);
  void Finalize();
  // Lines start .. n-1 of `n` packed line records (u32 length, bytes), line
  // `startLine` from byte `startByte` on.
  HRESULT AddScriptText(i32 fieldValue, u32 n, const void* firstLine, u32 startLine, u32 startByte, u32 msPerChar,
                        const CTextFontInfoBuffer* font, const CTextRubyInfoBuffer* ruby,
                        const CTextHyperlinkInfoBuffer* links, const CTextIndentInfoBuffer* indent,
                        const CTextCharDefColorInfoBuffer* colours);
  void ClearText();
  HRESULT ApplyStyle(bool forceTextures);
  HRESULT Update(u32 elapsedMs);
  HRESULT Draw();
  HRESULT CompleteDisplay();
  bool IsDisplaying() const { return state_ == Revealing; }
  HRESULT SetDisplayMode(u32 mode);
  HRESULT SetTextFlags(u32 flags);
  void SetAlpha(u32 alpha) { alpha_ = alpha > 256 ? 256 : alpha; }
  void SetSkipFlag(bool on);
  bool GetSkipFlag() const { return flags_ & advtextflag::SkipRequested; }
  bool IsSkipStyled() const { return flags_ & advtextflag::SkipStyled; }
  bool HasText() const { return lineCount_ != 0; }
  void SetPosition(i32 x, i32 y);
  HRESULT SetPositionPoint(const Point* p);
  Point GetPosition() const { return {x_, y_}; }
  void SetLinkEnable(bool on);
  HRESULT GetLastCharRect(Rect* out);
  HRESULT SetCharEffect(u32 preset);
  HRESULT SetRevealPosition(u32 line, u32 character);
  // Holds the reveal (the step does nothing while held).
  void SetHold(bool on);

  // Read access for windows and tests.
  State GetState() const { return state_; }
  u32 Flags() const { return flags_; }
  u32 LineCount() const { return lineCount_; }
  u32 CurrentLine() const { return currentLine_; }
  u32 ShownChars() const { return shown_; }
  u32 StartDelay() const { return startDelay_; }
  u32 AddedChars() const { return added_; }
  u32 Alpha() const { return alpha_; }
  u32 DisplayMode() const { return mode_; }
  u32 LineLength(u32 line) const { return line < lineCount_ ? lineLengths_[line] : 0; }
  CTextField& Field() { return field_; }

 private:
  HRESULT BuildFieldText(u32 n, const u8* firstLine, u32 startLine, u32 startByte, const CTextFontInfoBuffer* font,
                         const CTextRubyInfoBuffer* ruby, const CTextHyperlinkInfoBuffer* links,
                         const CTextIndentInfoBuffer* indent, const CTextCharDefColorInfoBuffer* colours);
  void Step(u32 elapsedMs);

  u32 flags_ = 0;
  i32 x_ = 0, y_ = 0;
  std::unique_ptr<u32[]> lineLengths_;
  u32 lineCapacity_ = 0;
  u32 lineCount_ = 0;
  u32 currentLine_ = 0;
  u32 shown_ = 0;
  u32 carried_ = 0;
  u32 msPerChar_ = 0;
  u32 startDelay_ = 0;
  u8 mode_ = 0;
  u16 textFlags_ = textalign::kInitial;
  u32 alpha_ = 256;
  u32 added_ = 0;
  CTextField field_;
  CTextFieldCharTextureBuffer* textures_ = nullptr;
  AdvTextStyleCallback styles_ = nullptr;
  AdvTextStyleApplyCallback applyStyle_ = nullptr;
  void* data_ = nullptr;
  State state_ = Idle;
};
