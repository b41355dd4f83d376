/*
 * Keeps a list of face commands and moves it to and from an open file. Add and Assign fill the
 * list, First and Next walk it with one shared cursor, and Write and Read handle a block of 12 +
 * 24n bytes, so three commands take 84. A running CRC covers the head and then, restarted from
 * zero, the commands. Read replaces the old list as soon as it is called.
 */
#include "Common/WindowControl/Face/AdvFaceWindowSaveData.h"

#include <cstring>

#include "Lib/app/CRC.h"
#include "Lib/app/File.h"
#include "Lib/app/Trace.h"

namespace AdvFaceWindow {

namespace {

constexpr u8 kMagic[4] = {'F', 'A', 'M', 's'};

// Shifts put the low byte first whatever the byte order of the machine: 0x01020304 becomes 04 03
// 02 01.
void Put32(u8* p, u32 v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<u8>(v >> (8 * k));
}
// The top byte is widened to u32 before the shift; as an int, a value of 0x80 or more would be
// shifted into the sign bit.
u32 Get32(const u8* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24); }

void ToBytes(const FaceCommand& c, u8* out) {
  const u32 words[6] = {c.kind, static_cast<u32>(c.a0), c.a1, c.a2, c.a3, c.a4};
  for (int i = 0; i < 6; ++i) Put32(out + 4 * i, words[i]);
}
FaceCommand FromBytes(const u8* in) {
  FaceCommand c;
  c.kind = Get32(in);
  c.a0 = static_cast<i32>(Get32(in + 4));
  c.a1 = Get32(in + 8);
  c.a2 = Get32(in + 12);
  c.a3 = Get32(in + 16);
  c.a4 = Get32(in + 20);
  return c;
}

HRESULT WriteTrailer(CRWFile& f, u16 crc) {
  // With the high byte first, Read can run the two stored bytes through the same CRC and let
  // Crc16Checks judge the result.
  const u8 t[2] = {static_cast<u8>(crc >> 8), static_cast<u8>(crc)};
  return f.Write(t, 2);
}

}  // namespace

void CFaceSaveData::Clear() {
  commands_.clear();
  cursor_ = 0;
}

HRESULT CFaceSaveData::Add(const FaceCommand* command) {
  if (!command) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  commands_.push_back(*command);
  return hr::Ok;
}

HRESULT CFaceSaveData::Assign(const CFaceSaveData* other) {
  if (!other) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  // Must come before Clear, or assigning a list to itself would empty it.
  if (other == this) return hr::Ok;
  Clear();
  for (const FaceCommand& c : other->commands_) {
    const HRESULT h = Add(&c);
    if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  return hr::Ok;
}

const FaceCommand* CFaceSaveData::First() {
  cursor_ = 0;
  return Next();
}

const FaceCommand* CFaceSaveData::Next() {
  if (cursor_ >= commands_.size()) return nullptr;
  // The pointer leads into the vector, so a later Add, Assign, Clear or Read can leave it
  // dangling.
  return &commands_[cursor_++];
}

HRESULT CFaceSaveData::Write(plat::FileHandle file) const {
  CRWFile f;
  HRESULT h = f.AttachHandle(file);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  u8 head[8];
  std::memcpy(head, kMagic, 4);
  Put32(head + 4, static_cast<u32>(commands_.size()));
  u16 crc = 0;
  if (Failed(h = f.WriteCrc16(head, 8, &crc)) || Failed(h = WriteTrailer(f, crc)))
    return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  crc = 0;
  for (const FaceCommand& c : commands_) {
    u8 b[24];
    ToBytes(c, b);
    if (Failed(h = f.WriteCrc16(b, 24, &crc))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  if (Failed(h = WriteTrailer(f, crc))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

HRESULT CFaceSaveData::Read(plat::FileHandle file) {
  Clear();
  CRWFile f;
  HRESULT h = f.AttachHandle(file);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  u16 crc = 0;
  u8 head[10];
  if (Failed(h = f.ReadCrc16(head, 4, &crc))) return h;
  if (std::memcmp(head, kMagic, 4) != 0) return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error");
  // Takes the count and the two CRC bytes together, so all ten bytes have been checked before the
  // count is used.
  if (Failed(h = f.ReadCrc16(head + 4, 6, &crc))) return h;
  if (!Crc16Checks(crc)) return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error");
  const u32 n = Get32(head + 4);
  crc = 0;
  for (u32 i = 0; i < n; ++i) {
    u8 b[24];
    if (Failed(h = f.ReadCrc16(b, 24, &crc))) {
      Clear();
      return TraceLogHr(h, LW_HERE, kTraceError, u"error");
    }
    const FaceCommand c = FromBytes(b);
    if (Failed(h = Add(&c))) {
      Clear();
      return TraceLogHr(h, LW_HERE, kTraceError, u"error");
    }
  }
  u8 trailer[2];
  if (Failed(h = f.ReadCrc16(trailer, 2, &crc))) {
    Clear();
    return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  if (!Crc16Checks(crc)) {
    Clear();
    return TraceLogHr(kHrBrokenData, LW_HERE, kTraceError, u"error");
  }
  return hr::Ok;
}

}  // namespace AdvFaceWindow
