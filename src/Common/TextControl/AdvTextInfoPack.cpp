/*
 * Writes a message window's text state to a file, reads it back, copies it between packs, and
 * guards the values that go in. Save packs the scalar fields into a byte block closed by a CRC,
 * then lets the text and each attribute buffer write itself; Load reads the same sequence and
 * assigns members only after the block has passed its checks. The setters enforce the limits that
 * Load tests again, so a new limit belongs in both places. The last-line cache stays out of the
 * file and is derived from the text on request.
 */
#include "Common/TextControl/AdvTextInfoPack.h"

#include <cstring>

#include "Lib/app/CRC.h"
#include "Lib/app/Trace.h"

namespace {

constexpr char kTag[4] = {'A', 'T', 'x', 'I'};
// The sum of what Save writes first: 16 bytes of tag and three words, 258 of speaker name (129
// characters), 4 + 1 of modes, 24 of six words, 130 of skin name, 8 of two words. Load addresses
// fields by offsets into this layout, so a changed field or name length moves every later offset.
constexpr u32 kFixedBody = 441;  // tag and fields, before the voice keys

HRESULT AdvTextInfoPackError(const SourcePos* where, HRESULT h) {
  TraceLog(where, kTraceError, u"error");
  return h;
}

// Collects the block in memory so that one CRC pass covers it. Values go in byte by byte, lowest
// first, so neither struct padding nor the machine's byte order reaches the file: 0x01020304
// becomes 04 03 02 01.
class Fields {
 public:
  void Bytes(const void* p, size_t n) {
    const u8* b = static_cast<const u8*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  void U32(u32 v) {
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<u8>(v >> (8 * k)));
  }
  void Text(const char16_t* s, u32 chars) {
    for (u32 i = 0; i < chars; ++i) {
      bytes.push_back(static_cast<u8>(s[i]));
      bytes.push_back(static_cast<u8>(s[i] >> 8));
    }
  }
  std::vector<u8> bytes;
};

// The top byte is widened to u32 before the shift, since shifting it as an int could run into the
// sign bit.
u32 Get32(const u8* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24); }
// `chars` counts the terminator's slot and must be at least 1, because the last element is
// overwritten with zero.
void GetText(const u8* p, char16_t* out, u32 chars) {
  for (u32 i = 0; i < chars; ++i) out[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  out[chars - 1] = 0;  // a name without its terminator stays terminated
}

// A character ends the name only when both its bytes are zero; 41 00 is a letter, not an end.
bool Terminated(const u8* p, u32 chars) {
  for (u32 i = 0; i < chars; ++i)
    if ((p[2 * i] | p[2 * i + 1]) == 0) return true;
  return false;
}

// What the setters let into a pack: a text mode and a display mode that
// exist, names that end within their fields, voices that are keys (no 0, none
// twice). A pack that holds anything else did not come from them.
bool PackValuesFit(const u8* body, u32 voices) {
  if ((Get32(body + 274) & textmode::Mask) >= 3 || body[278] >= 3) return false;
  if (!Terminated(body + 16, kSpeakerNameChars + 1) || !Terminated(body + 303, kSkinNameChars + 1)) return false;
  for (u32 i = 0; i < voices; ++i) {
    // The keys follow the fixed part, four bytes each: key 2 lies at 441 + 8 = 449.
    const u32 key = Get32(body + kFixedBody + 4 * i);
    if (key == 0) return false;
    for (u32 k = 0; k < i; ++k)
      if (Get32(body + kFixedBody + 4 * k) == key) return false;
  }
  return true;
}

}  // namespace

CAdvTextInfoPack::CAdvTextInfoPack() = default;

// Shared by Reset and Release, which differ in how they treat the text itself.
void CAdvTextInfoPack::ClearBuffers() {
  rubyA.Clear();
  rubyB.Clear();
  linkA.Clear();
  linkB.Clear();
  fontA.Clear();
  fontB.Clear();
  indent.Clear();
  defaultColour.Clear();
  face.Clear();
}

// Empties the page but keeps what belongs to the window: names, mode word, display mode, position
// and changeFlags survive. The text is cleared before the cache is refreshed, since the cache is
// computed from it.
HRESULT CAdvTextInfoPack::Reset() {
  text.Clear();
  ClearBuffers();
  CacheLastLineInfo();
  pageFlags = 0;
  voiceCount_ = 0;
  std::memset(voices_, 0, sizeof voices_);
  textNumber = 0;
  defaultColourValue = -1;
  faceId = -1;
  reservedValue = 0;
  windowValue = 0;
  return hr::Ok;
}

void CAdvTextInfoPack::Release() {
  text.Release();
  ClearBuffers();
}

// Must be called again after the text changes or is loaded; nothing here keeps the cache current
// by itself.
HRESULT CAdvTextInfoPack::CacheLastLineInfo() {
  const u32 n = text.LineCount();
  if (!text.Data() || n == 0) {
    lastLineIndex = lastLineWidth = 0;
    lastLineLength = 0;
    return hr::Ok;
  }
  // The last line is the one after the first n - 1.
  const u8* p = text.Data() + 4;
  // Each record is a u32 length and that many bytes, so the walk hops from length to length. With
  // lines of 5 and 8 bytes, the first record starts at offset 4 and the last at 4 + 4 + 5 = 13.
  for (u32 i = 0; i + 1 < n; ++i) p += 4 + Get32(p);
  lastLineIndex = static_cast<u16>(n - 1);
  lastLineWidth = static_cast<u16>(GetTextLineDisplayLength(p));
  lastLineLength = Get32(p);
  return hr::Ok;
}

// Stops at the first failure, so the parts after it remain uncommitted while those before it are
// already done.
HRESULT CAdvTextInfoPack::Commit() {
  HRESULT h = text.CommitCursor();
  if (Succeeded(h)) h = rubyB.CommitAll();
  if (Succeeded(h)) h = indent.Commit();
  if (Succeeded(h)) h = defaultColour.Commit();
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

HRESULT CAdvTextInfoPack::Save(plat::FileHandle file) const {
  CDataChunk chunk;
  HRESULT h = chunk.Begin(file);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  Fields f;
  f.Bytes(kTag, 4);
  f.U32(pageFlags);
  f.U32(voiceCount_);
  f.U32(textNumber);
  f.Text(speakerName_, kSpeakerNameChars + 1);
  f.U32(modeWord_);
  f.Bytes(&displayMode_, 1);
  f.U32(static_cast<u32>(defaultColourValue));
  f.U32(static_cast<u32>(faceId));
  f.U32(static_cast<u32>(windowX));
  f.U32(static_cast<u32>(windowY));
  f.U32(static_cast<u32>(windowPairA));
  f.U32(static_cast<u32>(windowPairB));
  f.Text(skinName_, kSkinNameChars + 1);
  f.U32(reservedValue);
  f.U32(windowValue);
  // Only the used keys are written, which makes the block's size vary: two voices give 441 + 8 =
  // 449 bytes before the CRC.
  for (u32 i = 0; i < voiceCount_; ++i) f.U32(voices_[i]);
  u16 crc = 0;
  if (!WriteFileCrc16(file, f.bytes.data(), static_cast<u32>(f.bytes.size()), &crc) ||
      !WriteCrc16Trailer(file, crc)) {
    chunk.Detach();
    return TraceLogHr(HResultFromLastError(), LW_HERE, kTraceError, u"error");
  }
  // The buffers carry no part of the CRC above. Their order is the file format and must match
  // Load's.
  if (Failed(h = text.WriteToFile(file)) || Failed(h = rubyA.Save(file, nullptr)) ||
      Failed(h = rubyB.Save(file, nullptr)) || Failed(h = linkA.Save(file, nullptr)) ||
      Failed(h = linkB.Save(file, nullptr)) || Failed(h = fontA.Save(file, nullptr)) ||
      Failed(h = fontB.Save(file, nullptr)) || Failed(h = indent.Save(file, nullptr)) ||
      Failed(h = defaultColour.Save(file, nullptr)) || Failed(h = face.Write(file))) {
    chunk.Detach();
    return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  if (Failed(h = chunk.End())) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

HRESULT CAdvTextInfoPack::Load(plat::FileHandle file) {
  u32 size = 0;
  HRESULT h = ReadDataChunkHeader(file, &size);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  // Room for the largest block: 441 + 24 bytes of keys + 2 of CRC.
  u8 body[kFixedBody + 4 * kTextInfoMaxVoices + 2];
  u16 crc = 0;
  // The tag is read alone, so a chunk of another kind is refused before more is consumed. The CRC
  // starts here and runs on through the following reads.
  if (!ReadFileCrc16(file, body, 4, &crc)) return TraceLogHr(HResultFromLastError(), LW_HERE, kTraceError, u"error");
  if (std::memcmp(body, kTag, 4) != 0) return AdvTextInfoPackError(LW_HERE, kHrBrokenData);
  if (!ReadFileCrc16(file, body + 4, kFixedBody - 4, &crc))
    return TraceLogHr(HResultFromLastError(), LW_HERE, kTraceError, u"error");
  const u32 voices = Get32(body + 8);
  // The count is checked before any key is read.
  if (voices > kTextInfoMaxVoices) return AdvTextInfoPackError(LW_HERE, kHrBrokenData);
  // The two extra bytes are the stored CRC, fed through the same running sum; Crc16Checks then
  // judges the result without a separate comparison.
  if (!ReadFileCrc16(file, body + kFixedBody, 4 * voices + 2, &crc))
    return TraceLogHr(HResultFromLastError(), LW_HERE, kTraceError, u"error");
  if (!Crc16Checks(crc)) return AdvTextInfoPackError(LW_HERE, kHrBrokenData);
  if (!PackValuesFit(body, voices)) return AdvTextInfoPackError(LW_HERE, kHrBrokenData);
  // Up to this point a failure leaves the pack untouched.
  pageFlags = Get32(body + 4);
  voiceCount_ = voices;
  textNumber = Get32(body + 12);
  GetText(body + 16, speakerName_, kSpeakerNameChars + 1);
  modeWord_ = Get32(body + 274);
  displayMode_ = body[278];
  defaultColourValue = static_cast<i32>(Get32(body + 279));
  faceId = static_cast<i32>(Get32(body + 283));
  windowX = static_cast<i32>(Get32(body + 287));
  windowY = static_cast<i32>(Get32(body + 291));
  windowPairA = static_cast<i32>(Get32(body + 295));
  windowPairB = static_cast<i32>(Get32(body + 299));
  GetText(body + 303, skinName_, kSkinNameChars + 1);
  reservedValue = Get32(body + 433);
  windowValue = Get32(body + 437);
  // Slots beyond the loaded count are zeroed so that no key of the previous page lingers.
  std::memset(voices_, 0, sizeof voices_);
  for (u32 i = 0; i < voices; ++i) voices_[i] = Get32(body + kFixedBody + 4 * i);
  if (Failed(h = text.ReadFromFile(file)) || Failed(h = rubyA.Load(file, nullptr)) ||
      Failed(h = rubyB.Load(file, nullptr)) || Failed(h = linkA.Load(file, nullptr)) ||
      Failed(h = linkB.Load(file, nullptr)) || Failed(h = fontA.Load(file, nullptr)) ||
      Failed(h = fontB.Load(file, nullptr)) || Failed(h = indent.Load(file, nullptr)) ||
      Failed(h = defaultColour.Load(file, nullptr)) || Failed(h = face.Read(file)))
    return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  // Zero until the caller runs CacheLastLineInfo on the loaded text.
  lastLineIndex = lastLineWidth = 0;
  lastLineLength = 0;
  return hr::Ok;
}

// Refuses a null source and the pack itself. Plain fields are copied first, so a failing buffer
// copy leaves the new fields beside partly old buffers. Unlike Save, it also carries changeFlags
// and the last-line cache.
HRESULT CAdvTextInfoPack::CopyFrom(const CAdvTextInfoPack* other) {
  if (!other || other == this) return AdvTextInfoPackError(LW_HERE, hr::InvalidArg);
  changeFlags = other->changeFlags;
  pageFlags = other->pageFlags;
  std::memcpy(voices_, other->voices_, sizeof voices_);
  voiceCount_ = other->voiceCount_;
  textNumber = other->textNumber;
  std::memcpy(speakerName_, other->speakerName_, sizeof speakerName_);
  modeWord_ = other->modeWord_;
  displayMode_ = other->displayMode_;
  defaultColourValue = other->defaultColourValue;
  faceId = other->faceId;
  windowX = other->windowX;
  windowY = other->windowY;
  windowPairA = other->windowPairA;
  windowPairB = other->windowPairB;
  std::memcpy(skinName_, other->skinName_, sizeof skinName_);
  lastLineIndex = other->lastLineIndex;
  lastLineWidth = other->lastLineWidth;
  lastLineLength = other->lastLineLength;
  reservedValue = other->reservedValue;
  windowValue = other->windowValue;
  HRESULT h;
  if (Failed(h = text.CopyFrom(&other->text)) || Failed(h = rubyA.CopyFrom(&other->rubyA)) ||
      Failed(h = rubyB.CopyFrom(&other->rubyB)) || Failed(h = linkA.CopyFrom(&other->linkA)) ||
      Failed(h = linkB.CopyFrom(&other->linkB)) || Failed(h = fontA.CopyFrom(&other->fontA)) ||
      Failed(h = fontB.CopyFrom(&other->fontB)) || Failed(h = indent.CopyFrom(&other->indent)) ||
      Failed(h = defaultColour.CopyFrom(&other->defaultColour)) || Failed(h = face.Assign(&other->face)))
    return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

// A name over 128 characters is cut to 128 and reported as an error, yet the number, the change
// flag and the shortened name are already stored.
HRESULT CAdvTextInfoPack::SetSpeakerName(u32 number, const char16_t* name) {
  if (!name) return AdvTextInfoPackError(LW_HERE, hr::InvalidArg);
  textNumber = number;
  changeFlags |= 1;
  u32 i = 0;
  for (; i < kSpeakerNameChars && name[i]; ++i) speakerName_[i] = name[i];
  speakerName_[i] = 0;
  if (name[i] != 0) return TraceLogHr(kHrNameTooLong, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

HRESULT CAdvTextInfoPack::SetSkinName(const char16_t* name) {
  if (!name) return AdvTextInfoPackError(LW_HERE, hr::InvalidArg);
  // The scan is bounded so that an unterminated string cannot run on. A name of 64 characters
  // fits, 65 is refused, and a refusal keeps the old name, unlike SetSpeakerName.
  u32 n = 0;
  while (n < 1024 && name[n]) ++n;
  if (n >= 1024) return AdvTextInfoPackError(LW_HERE, hr::InvalidArg);
  if (n > kSkinNameChars) return AdvTextInfoPackError(LW_HERE, hr::InvalidArg);
  std::memcpy(skinName_, name, n * sizeof(char16_t));
  skinName_[n] = 0;
  return hr::Ok;
}

// Key 0 means no voice, as in GetVoice, and is accepted without effect. A key already present is
// not stored twice, which Load's check relies on.
HRESULT CAdvTextInfoPack::AddVoice(u32 key) {
  if (key == 0) return hr::Ok;
  if (voiceCount_ >= kTextInfoMaxVoices) return AdvTextInfoPackError(LW_HERE, hr::Fail);
  for (u32 i = 0; i < voiceCount_; ++i)
    if (voices_[i] == key) return hr::Ok;
  voices_[voiceCount_++] = key;
  return hr::Ok;
}

// Only the low four bits choose the mode; the rest is stored as given. 0x62 is extended mode with
// page feed and name display on.
bool CAdvTextInfoPack::SetMode(u32 mode) {
  if ((mode & textmode::Mask) >= 3) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  modeWord_ = mode;
  return true;
}

// The switches exist only in extended mode; in the others the call fails and the word stays
// unchanged.
bool CAdvTextInfoPack::SetExtendedBit(u32 bit, bool on) {
  if (GetMode() != textmode::Extended) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  modeWord_ = on ? (modeWord_ | bit) : (modeWord_ & ~bit);
  return true;
}

// Normal mode answers with the caller's fixed value and novel mode with false, so stored bits
// count only in extended mode.
bool CAdvTextInfoPack::ModeBit(u32 bit, bool inNormal) const {
  switch (GetMode()) {
    case textmode::Normal:
      return inNormal;
    case textmode::Novel:
      return false;
    default:
      return (modeWord_ & bit) != 0;
  }
}

bool CAdvTextInfoPack::SetDisplayMode(u8 mode) {
  if (mode >= 3) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  displayMode_ = mode;
  return true;
}

const char16_t* TextModeName(u32 mode) {
  static const char16_t* const kNames[] = {u"normal", u"novel", u"extended"};
  return mode < 3 ? kNames[mode] : u"unknown";
}

// Mode 2 is accepted by SetDisplayMode but yields null here, so callers must test the result
// before using it as a string.
const char16_t* DisplayModeName(u32 mode) {
  if (mode == 0) return u"normal";
  if (mode == 1) return u"fast";
  if (mode == 2) return nullptr;
  return u"unknown";
}

// Takes a position, 0 or 1, not the flag's bit value such as 0x20.
const char16_t* TextModeFlagName(u32 index) {
  if (index == 0) return u"AutoPageFeed";
  if (index == 1) return u"ShowName";
  return u"unknown";
}

const char16_t* EnableName(u32 index) {
  if (index == 0) return u"disable";
  if (index == 1) return u"enable";
  return u"unknown";
}
