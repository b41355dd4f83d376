/*
 * Shows script text that appears character by character. AddScriptText converts length-prefixed
 * CP932 lines, hands them to the text field and stores the length of each field line; Update then
 * turns elapsed time into a reveal position, and Draw asks the field for just that much. The
 * position is the pair currentLine_ and shown_, whose meaning depends on the display mode. The
 * state goes from Idle to Revealing to Completed, and a further addition starts Revealing again.
 * Initialize must succeed first, since it supplies the style callbacks and the line table.
 */
#include "Common/TextControl/AdvText.h"

#include <cstring>
#include <string>

#include "Common/TextControl/TextFontInfoBuffer.h"
#include "Common/TextControl/TextRubyInfoBuffer.h"
#include "Lib/app/Trace.h"
#include "Lib/user/QbtsStream.h"
#include "platform/base/Text.h"

namespace {

// Counted in calls of Step, not in milliseconds; the time of those frames is dropped, not carried
// over.
constexpr u32 kStartDelayFrames = 2;
constexpr u32 kMaxLineChars = 1024;
constexpr u16 kRubyWeight = 600;
// Removed from the text style, together with its quality, while skipping is requested.
constexpr u32 kSkipPlainFlags = charstyle::Shadow | charstyle::Outline | charstyle::RingOnly;

HRESULT Error(const SourcePos* where, HRESULT h) {
  TraceLog(where, kTraceError, u"error");
  return h;
}

// Lowest byte first: 05 01 00 00 gives 261. The top byte is widened to unsigned before the shift,
// so a value of 0x80 or more does not run into the sign bit of an int.
u32 GetLe32(const u8* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24); }

}  // namespace

// Presets 1 to 3 are vibrations with the preset as strength, 4 to 6 are pumps: preset 2 gives
// SetParams(2, 2, 30), preset 5 takes 1.6 from the table. The caller owns the new object.
CTextFieldCharaEffect* CreateCharEffectPreset(u32 preset) {
  if (preset == 0 || preset > 6) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  if (preset <= 3) {
    auto* v = new CTextFieldCharaEffect_Vibration();
    const i32 a = static_cast<i32>(preset);
    v->SetParams(a, a, 30);
    return v;
  }
  static constexpr float kPump[3] = {1.3f, 1.6f, 2.0f};
  auto* p = new CTextFieldCharaEffect_Pump();
  p->SetParams(kPump[preset - 4], kPump[preset - 4], 100);
  return p;
}

CAdvText::CAdvText() = default;

CAdvText::~CAdvText() { Finalize(); }

HRESULT CAdvText::Initialize(u32 lineCapacity, bool option, CGraphics* target, GsUIF::CControl* control,
                             GsUIF::CItem* linkHost, i32 linkHostId, CTextFieldCharTextureBuffer* textures,
                             AdvTextStyleCallback styles, AdvTextStyleApplyCallback applyStyle,
                             TextFieldColourCallback defaultColour, void* data) {
  if (lineCapacity == 0 || !styles || !applyStyle || !textures) return Error(LW_HERE, hr::InvalidArg);
  // Allows a second Initialize: the field is detached from the old texture buffer before a new one
  // is taken. The argument check comes earlier, so a rejected call changes nothing.
  Finalize();
  textures_ = textures;
  HRESULT h = field_.Initialize(target, control, linkHost, linkHostId);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  if (Failed(h = textures_->Attach(&field_))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  field_.SetPosition(x_, y_);
  if (lineCapacity != lineCapacity_ || !lineLengths_) {
    lineLengths_.reset(new (std::nothrow) u32[lineCapacity]());
    if (!lineLengths_) {
      lineCapacity_ = 0;
      return Error(LW_HERE, hr::OutOfMemory);
    }
    lineCapacity_ = lineCapacity;
  }
  // Drops earlier hold and skip requests as well. The Initialized bit is added only at the end, so
  // after a failure on the way AddScriptText refuses to work.
  flags_ = option ? advtextflag::Option : 0;
  startDelay_ = 0;
  added_ = 0;
  field_.Clear();
  lineCount_ = currentLine_ = shown_ = carried_ = 0;
  state_ = Idle;
  styles_ = styles;
  applyStyle_ = applyStyle;
  data_ = data;
  field_.SetColourCallback(defaultColour ? defaultColour : &DefaultColourCallback, data);
  flags_ |= advtextflag::Initialized;
  return hr::Ok;
}

void CAdvText::Finalize() {
  // Detached while the field still exists as the buffer knows it; the buffer itself is borrowed
  // and not freed here.
  if (textures_) textures_->Detach(&field_);
  textures_ = nullptr;
  field_.Finalize();
  lineLengths_.reset();
  lineCapacity_ = lineCount_ = 0;
  flags_ &= ~advtextflag::Initialized;
}

HRESULT CAdvText::AddScriptText(i32 fieldValue, u32 n, const void* firstLine, u32 startLine, u32 startByte,
                                u32 msPerChar, const CTextFontInfoBuffer* font, const CTextRubyInfoBuffer* ruby,
                                const CTextHyperlinkInfoBuffer* links, const CTextIndentInfoBuffer* indent,
                                const CTextCharDefColorInfoBuffer* colours) {
  (void)fieldValue;  // the field keeps the item value it was initialised with
  if (!firstLine || n == 0) return Error(LW_HERE, hr::InvalidArg);
  if (!(flags_ & advtextflag::Initialized)) return Error(LW_HERE, kHrAdvTextNotReady);
  field_.SetPosition(x_, y_);
  HRESULT h = BuildFieldText(n, static_cast<const u8*>(firstLine), startLine, startByte, font, ruby, links, indent,
                             colours);
  if (Failed(h)) return h;
  const u32 lines = field_.GetLineCount();
  // Guards the table below, which has one entry per line of the capacity given to Initialize.
  if (lines > lineCapacity_) return Error(LW_HERE, hr::Fail);
  lineCount_ = lines;
  // The whole table is read again because an addition may lengthen a line that was already there.
  for (u32 i = 0; i < lines; ++i) lineLengths_[i] = static_cast<u32>(field_.GetLineCharCount(i));
  msPerChar_ = msPerChar;
  state_ = Revealing;
  if (msPerChar == 0) {
    // One past the last line, which Draw accepts: each line then goes through its loop for full
    // lines.
    currentLine_ = lineCount_;
    shown_ = lineCount_ ? lineLengths_[lineCount_ - 1] : 0;
    flags_ |= advtextflag::Complete;
    state_ = Completed;
  }
  startDelay_ = kStartDelayFrames;
  // Links stay off until CompleteDisplay or SetLinkEnable turns them on.
  field_.SetLinkEnable(false);
  return hr::Ok;
}

HRESULT CAdvText::BuildFieldText(u32 n, const u8* firstLine, u32 startLine, u32 startByte,
                                 const CTextFontInfoBuffer* font, const CTextRubyInfoBuffer* ruby,
                                 const CTextHyperlinkInfoBuffer* links, const CTextIndentInfoBuffer* indent,
                                 const CTextCharDefColorInfoBuffer* colours) {
  if (n < startLine) {
    TraceLog(LW_HERE, kTraceError, u"error");
    LogMessageBox(LW_HERE, nullptr, plat::ui::box::IconError, u"",
                  u"追加オフセットが範囲外です。\n:line=%u, offset=%u\n", n, startLine);
    return hr::InvalidArg;
  }
  // added_ counts UTF-16 units, line breaks included, over the additions since the last completed
  // display.
  if (flags_ & advtextflag::Complete) {
    added_ = 0;
    flags_ &= ~advtextflag::Complete;
  }
  AdvTextBaseStyle base;
  AdvTextStyle style;
  if (!styles_(&base, &style, data_)) return Error(LW_HERE, kHrAdvTextNotReady);
  field_.SetLineSpacing(style.lineSpacing);
  field_.SetLetterSpacing(style.letterSpacing);
  field_.SetFlags(0);
  TextFieldText t;
  InitTextFieldStyle(&t, 0);
  t.charFlags = textFlags_;
  // Bit 0x10 of the alignment lets the style replace bits 0x13 of the text flags and leaves the
  // others: flags 0x21 with alignment 0x12 become 0x32.
  if (style.alignment & 0x10) t.charFlags = (t.charFlags & ~0x13u) | (style.alignment & 0x13u);
  if (!applyStyle_(&t.style, &base, &style, data_)) return Error(LW_HERE, kHrAdvTextNotReady);
  t.faceId = style.faceId;
  t.size = static_cast<u16>(style.size);
  t.weight = style.weight;
  if (flags_ & advtextflag::SkipRequested) {
    t.style.flags &= ~kSkipPlainFlags;
    t.style.quality = 0;
    flags_ |= advtextflag::SkipStyled;
  } else {
    flags_ &= ~advtextflag::SkipStyled;
  }

  const u8* line = firstLine;
  // Each record is a 4-byte length followed by that many bytes, so records can only be reached in
  // turn: with lengths 5 and 3 the third starts at offset 16. No end is passed in, so n must match
  // the data.
  for (u32 i = 0; i < startLine; ++i) line += 4 + GetLe32(line);
  u16 startColumn = 0;
  HRESULT h;
  for (u32 i = startLine; i < n; ++i) {
    const u32 length = GetLe32(line);
    const u8* bytes = line + 4;
    u32 skip = 0;
    if (i == startLine) {
      if (length < startByte) {
        TraceLog(LW_HERE, kTraceError, u"error");
        LogMessageBox(LW_HERE, nullptr, plat::ui::box::IconError, u"",
                      u"追加オフセットが範囲外です。\n:char=%u, offset=%u\n", length, startByte);
        return hr::Fail;
      }
      // The byte offset becomes a column in display characters, the unit handed to the attribute
      // buffers below; a negative count is taken as column 0.
      const i32 column = CountDisplayChars(bytes, startByte);
      startColumn = static_cast<u16>(column < 0 ? 0 : column);
      skip = startByte;
    }
    // The bytes before startByte are left out of the first line. It must fall between two
    // characters, or the conversion would begin in the middle of a two-byte one.
    std::u16string text =
        plat::Cp932ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes) + skip, length - skip));
    if (text.size() > kMaxLineChars) text.resize(kMaxLineChars);
    // Added after the cut, so a shortened line keeps its break. The last line gets none, which
    // lets a later addition continue it.
    if (i + 1 != n) text.push_back(u'\n');
    t.text = text.c_str();
    if (Failed(h = field_.AddText(&t))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
    added_ += static_cast<u32>(text.size());
    line += 4 + length;
  }

  const u16 sl = static_cast<u16>(startLine);
  // The attributes follow once the new text is in the field, because they address it by line and
  // column. The textures come last, when the attributes are set.
  if (font && Failed(h = font->Apply(&field_, sl, startColumn, style.quality, style.size, base.size,
                                     static_cast<i32>(style.colour), static_cast<i32>(base.colour),
                                     static_cast<i32>(style.subColour), static_cast<i32>(base.colour))))
    return h;
  if (ruby) {
    CharStyle rubyStyle = t.style;
    rubyStyle.lineHeight = style.rubySize;
    if (Failed(h = ApplyRubyToField(ruby, &field_, sl, startColumn, style.faceId, static_cast<u16>(style.rubySize),
                                    kRubyWeight, &rubyStyle)))
      return h;
  }
  if (links && Failed(h = links->Apply(&field_, sl, startColumn))) return h;
  if (indent && Failed(h = indent->Apply(&field_, sl, startColumn))) return h;
  if (colours && Failed(h = colours->Apply(&field_, sl, startColumn))) return h;
  if (Failed(h = field_.UpdateTextures(false))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

void CAdvText::ClearText() {
  field_.Clear();
  lineCount_ = currentLine_ = shown_ = carried_ = added_ = 0;
}

HRESULT CAdvText::ApplyStyle(bool forceTextures) {
  field_.SetPosition(x_, y_);
  if (lineCount_ == 0) return hr::Ok;
  AdvTextBaseStyle base;
  AdvTextStyle style;
  if (!styles_ || !styles_(&base, &style, data_)) return Error(LW_HERE, kHrAdvTextNotReady);
  CharAttributes a{};
  if (!applyStyle_(&a.style, &base, &style, data_)) return Error(LW_HERE, kHrAdvTextNotReady);
  a.line = 0;
  a.column = 0;
  a.count = 0xFFFFFFFFu;
  a.mask = charattr::Flags | charattr::Quality;
  if (flags_ & advtextflag::SkipRequested) {
    a.style.flags &= ~kSkipPlainFlags;
    a.style.quality = 0;
    flags_ |= advtextflag::SkipStyled;
  } else {
    flags_ &= ~advtextflag::SkipStyled;
  }
  HRESULT h = field_.SetCharAttributes(&a);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  if (forceTextures && Failed(h = field_.UpdateTextures(true))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

HRESULT CAdvText::Update(u32 elapsedMs) {
  // Character effects go on while the reveal is held and after it is complete; only Step depends
  // on the state.
  const HRESULT h = field_.UpdateCharEffects(elapsedMs);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  if (state_ == Revealing) Step(elapsedMs);
  return hr::Ok;
}

void CAdvText::Step(u32 elapsedMs) {
  if (flags_ & advtextflag::Held) return;
  if (mode_ == 1) {
    CompleteDisplay();
    return;
  }
  if (startDelay_ > 0) {
    --startDelay_;
    return;
  }
  // Time short of a full character is kept: at 30 ms per character, a 50 ms frame shows one and
  // carries 20, and the next 50 ms show two and carry 10.
  u32 t = elapsedMs + carried_;
  const u32 d = msPerChar_;
  if (d == 0) {  // a reveal without a speed has nothing to wait for
    CompleteDisplay();
    return;
  }
  while (t >= d) {
    t -= d;
    ++shown_;
    if (mode_ == 0) {
      // Mode 0 goes line by line, and the step that passes a line's end already shows the first
      // character of the next. With lengths 3 and 2, step 4 moves to the second line and step 6
      // completes the display. An empty line uses up one step.
      if (currentLine_ >= lineCount_ || lineLengths_[currentLine_] < shown_) {
        if (currentLine_ + 1 < lineCount_) {
          ++currentLine_;
          shown_ = 1;
        } else {
          CompleteDisplay();
          return;
        }
      }
    } else {
      bool all = true;
      // Here shown_ is one column shared by all lines, so the longest decides: lengths 3 and 5
      // complete when it reaches 6.
      for (u32 i = 0; i < lineCount_; ++i) all = all && lineLengths_[i] < shown_;
      if (all) {
        CompleteDisplay();
        return;
      }
    }
  }
  carried_ = t;
}

HRESULT CAdvText::CompleteDisplay() {
  field_.SetLinkEnable(true);
  const HRESULT h = field_.CompleteCharEffects();
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  // Links and effects have been dealt with even when no reveal was running; False tells the caller
  // that there was none to finish.
  if (state_ != Revealing) return hr::False;
  if (lineCount_) {
    // Stays on the last line at its full length, so in mode 0 text added to that line is revealed
    // from there. Mode 2 needs the largest count, since other lines may be longer than the last.
    currentLine_ = lineCount_ - 1;
    shown_ = mode_ == 2 ? 0xFFFFFFFFu : lineLengths_[lineCount_ - 1];
  } else {
    currentLine_ = shown_ = 0;
  }
  flags_ |= advtextflag::Complete;
  state_ = Completed;
  return hr::Ok;
}

HRESULT CAdvText::Draw() {
  if (currentLine_ > lineCount_) return Error(LW_HERE, hr::Fail);
  HRESULT h = hr::Ok;
  if (mode_ == 2) {
    if (shown_ == 0 || lineCount_ == 0) return hr::Ok;
    for (u32 i = 0; i < lineCount_ && Succeeded(h); ++i) h = field_.DrawLine(i, shown_, alpha_);
  } else {
    // Lines before the current one are drawn in full and the current one up to shown_; the first
    // failure stops the drawing.
    for (u32 i = 0; i < currentLine_ && Succeeded(h); ++i) h = field_.DrawLine(i, 0xFFFFFFFFu, alpha_);
    if (Succeeded(h) && shown_ != 0) h = field_.DrawLine(currentLine_, shown_, alpha_);
  }
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

HRESULT CAdvText::SetDisplayMode(u32 mode) {
  if (mode > 2) return Error(LW_HERE, hr::InvalidArg);
  mode_ = static_cast<u8>(mode);
  return hr::Ok;
}

HRESULT CAdvText::SetTextFlags(u32 flags) {
  if (flags > 0x3F) return Error(LW_HERE, hr::InvalidArg);
  // Used by the next AddScriptText; text already in the field keeps its flags.
  textFlags_ = static_cast<u16>(flags);
  return hr::Ok;
}

// Only records the wish: the plainer look comes with the next AddScriptText or ApplyStyle, and the
// reveal speed is unaffected.
void CAdvText::SetSkipFlag(bool on) {
  if (on)
    flags_ |= advtextflag::SkipRequested;
  else
    flags_ &= ~advtextflag::SkipRequested;
}

void CAdvText::SetHold(bool on) {
  if (on)
    flags_ |= advtextflag::Held;
  else
    flags_ &= ~advtextflag::Held;
}

void CAdvText::SetPosition(i32 x, i32 y) {
  // Stored only; the field takes it over in Initialize, AddScriptText and ApplyStyle.
  x_ = x;
  y_ = y;
}

HRESULT CAdvText::SetPositionPoint(const Point* p) {
  if (!p) return Error(LW_HERE, hr::InvalidArg);
  SetPosition(p->x, p->y);
  return hr::Ok;
}

void CAdvText::SetLinkEnable(bool on) {
  if (field_.LinkItem()) field_.SetLinkEnable(on);
}

HRESULT CAdvText::GetLastCharRect(Rect* out) {
  if (!out) return Error(LW_HERE, hr::InvalidArg);
  const HRESULT h = field_.GetLastCharRect(out);
  if (Failed(h)) return h;
  *out = Rect{out->left + x_, out->top + y_, out->right + x_, out->bottom + y_};
  return hr::Ok;
}

HRESULT CAdvText::SetCharEffect(u32 preset) {
  if (preset > 6) return Error(LW_HERE, hr::InvalidArg);
  if (preset == 0) return field_.SetCharEffect(nullptr);
  CTextFieldCharaEffect* effect = CreateCharEffectPreset(preset);
  if (!effect) return Error(LW_HERE, hr::OutOfMemory);
  // On success the effect is left to the field; on failure it is still owned here and has to be
  // deleted.
  const HRESULT h = field_.SetCharEffect(effect);
  if (Failed(h)) {
    delete effect;
    return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  return hr::Ok;
}

HRESULT CAdvText::SetRevealPosition(u32 line, u32 character) {
  if (line == 0 || character == 0) return Error(LW_HERE, hr::InvalidArg);
  if (state_ != Revealing) return Error(LW_HERE, kHrAdvTextNotRevealing);
  if (line > lineCount_) return CompleteDisplay();
  currentLine_ = line - 1;
  const u32 length = lineLengths_[currentLine_];
  shown_ = character - 1 < length ? character - 1 : length;
  carried_ = 0;
  field_.SetLinkEnable(false);
  return hr::Ok;
}
