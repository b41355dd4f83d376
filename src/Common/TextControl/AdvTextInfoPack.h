#pragma once
// CAdvTextInfoPack: the saved state of one message window's text: the page's
// lines, their range attributes, speaker name and text number, the page's
// voices, the text mode, some window settings and the face window's state.
// Saved as one data chunk whose body begins with "ATxI"; a pack is read in
// place (a failed read leaves what was read so far; the caller discards or
// resets the pack).
#include "Common/TextControl/TextFontInfoBuffer.h"
#include "Common/TextControl/TextRubyInfoBuffer.h"
#include "Common/WindowControl/Face/AdvFaceWindowSaveData.h"
#include "Lib/app/Trace.h"
#include "Lib/user/QbtsStream.h"
#include "platform/base/Types.h"
#include "platform/posix/File.h"

constexpr u32 kTextInfoMaxVoices = 6;
constexpr u32 kSpeakerNameChars = 128;
constexpr u32 kSkinNameChars = 64;
constexpr u32 kTextInfoLineLength = 1024;

namespace textmode {
constexpr u32 Normal = 0, Novel = 1, Extended = 2, Mask = 0xF;
constexpr u32 ExtendedFlag = 0x10, AutoPageFeed = 0x20, ShowName = 0x40;
}  // namespace textmode

// Page flags: the page's first line is the speaker's name, shown on the
// name plate and not among the message lines.
namespace textpage {
constexpr u32 Name = 0x1;
}  // namespace textpage

class CAdvTextInfoPack {
 public:
  CAdvTextInfoPack();
  virtual ~CAdvTextInfoPack() = default;
  CAdvTextInfoPack(const CAdvTextInfoPack&) = delete;
  CAdvTextInfoPack& operator=(const CAdvTextInfoPack&) = delete;

  HRESULT Reset();
  void Release();
  HRESULT CacheLastLineInfo();
  HRESULT Commit();
  HRESULT Load(plat::FileHandle file);
  HRESULT Save(plat::FileHandle file) const;
  HRESULT CopyFrom(const CAdvTextInfoPack* other);

  HRESULT SetSpeakerName(u32 textNumber, const char16_t* name);
  HRESULT SetSkinName(const char16_t* name);
  HRESULT AddVoice(u32 key);
  u32 GetVoice(u32 index) const { return index < voiceCount_ ? voices_[index] : 0; }
  u32 VoiceCount() const { return voiceCount_; }
  bool SetMode(u32 mode);
  u32 GetMode() const { return modeWord_ & textmode::Mask; }
  u32 GetModeWord() const { return GetMode() < textmode::Extended ? GetMode() : modeWord_; }
  bool SetAutoPageFeed(bool on) { return SetExtendedBit(textmode::AutoPageFeed, on); }
  bool SetShowName(bool on) { return SetExtendedBit(textmode::ShowName, on); }
  bool SetExtendedFlag(bool on) { return SetExtendedBit(textmode::ExtendedFlag, on); }
  bool IsAutoPageFeed() const { return ModeBit(textmode::AutoPageFeed, true); }
  bool CanShowName() const { return ModeBit(textmode::ShowName, true); }
  bool GetExtendedFlag() const { return ModeBit(textmode::ExtendedFlag, false); }
  bool SetDisplayMode(u8 mode);
  u8 GetDisplayMode() const { return displayMode_; }
  bool PageBeginsWithName() const { return (pageFlags & textpage::Name) != 0; }

  // Plain fields, open to the adventure part and the message window.
  u32 changeFlags = 0;
  u32 pageFlags = 0;
  u32 textNumber = 0;
  i32 defaultColourValue = -1;
  i32 faceId = -1;
  i32 windowX = 0, windowY = 465;
  i32 windowPairA = -1, windowPairB = -1;
  u16 lastLineIndex = 0, lastLineWidth = 0;
  u32 lastLineLength = 0;
  u32 reservedValue = 0;
  u32 windowValue = 0;
  CQbtsStream text{kTextInfoLineLength};
  CTextRubyInfoBuffer rubyA, rubyB;
  CTextHyperlinkInfoBuffer linkA, linkB;
  CTextFontInfoBuffer fontA, fontB;
  CTextIndentInfoBuffer indent;
  CTextCharDefColorInfoBuffer defaultColour;
  AdvFaceWindow::CFaceSaveData face;

  const char16_t* SpeakerName() const { return speakerName_; }
  const char16_t* SkinName() const { return skinName_; }

 private:
  bool SetExtendedBit(u32 bit, bool on);
  bool ModeBit(u32 bit, bool inNormal) const;
  void ClearBuffers();

  u32 voices_[kTextInfoMaxVoices] = {};
  u32 voiceCount_ = 0;
  char16_t speakerName_[kSpeakerNameChars + 1] = {};
  u32 modeWord_ = 0;
  u8 displayMode_ = 0;
  char16_t skinName_[kSkinNameChars + 1] = {};
};

const char16_t* TextModeName(u32 mode);
const char16_t* DisplayModeName(u32 mode);
const char16_t* TextModeFlagName(u32 index);
const char16_t* EnableName(u32 index);
