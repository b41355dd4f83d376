#include "Lib/user/LumoraAudio/SoundPack.h"

#include <cstring>

#include "Lib/app/CRC.h"
#include "Lib/app/Trace.h"
#include "Lib/user/LumoraAudio/LumoraAudioPlayer.h"

namespace {

u32 Le32(const u8* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24); }

// Reads n bytes and the trailer after them; the running CRC must end at 0.
HRESULT ReadCheckedBlock(IRFile* file, u8* data, u32 n, bool* crcOk) {
  u16 crc = 0;
  u8 trailer[2];
  HRESULT h = file->ReadCrc16(data, n, &crc);
  if (Succeeded(h)) h = file->ReadCrc16(trailer, 2, &crc);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  *crcOk = Crc16Checks(crc);
  return hr::Ok;
}

HRESULT Broken(const SourcePos* where) { return TraceLogHr(kSoundBrokenData, where, kTraceError, u"error"); }

}  // namespace

HRESULT ReadSoundPackHeader(IRFile* file, u32* count) {
  if (!file || !count) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u8 a[8];
  bool ok = false;
  HRESULT h = ReadCheckedBlock(file, a, 8, &ok);
  if (Failed(h)) return h;
  if (!ok || std::memcmp(a, "ODIO", 4) != 0 || Le32(a + 4) != kSoundPackVersion) return Broken(LW_HERE);
  u8 b[6];
  h = ReadCheckedBlock(file, b, 6, &ok);
  if (Failed(h)) return h;
  if (!ok || Le32(b) != kSoundPackKind) return Broken(LW_HERE);
  *count = b[4] | (b[5] << 8);
  return hr::Ok;
}

HRESULT ReadSoundPackOffset(IRFile* file, u32* offset) {
  if (!file || !offset) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u8 a[4];
  bool ok = false;
  const HRESULT h = ReadCheckedBlock(file, a, 4, &ok);
  if (Failed(h)) return h;
  if (!ok || Le32(a) == 0) return Broken(LW_HERE);
  *offset = Le32(a);
  return hr::Ok;
}

HRESULT ReadSoundEntryHeader(IRFile* file, SoundEntryHeader* header) {
  if (!file || !header) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u8 a[8];
  bool ok = false;
  HRESULT h = ReadCheckedBlock(file, a, 8, &ok);
  if (Failed(h)) return h;
  if (!ok || std::memcmp(a, "ONCE", 4) != 0 || Le32(a + 4) != kSoundEntryVersion) return Broken(LW_HERE);
  u8 b[32];
  h = ReadCheckedBlock(file, b, 32, &ok);
  if (Failed(h)) return h;
  if (!ok || Le32(b) != kSoundEntryKind) return Broken(LW_HERE);
  header->length = Le32(b + 4);
  header->loopStart = Le32(b + 8);
  header->loopEnd = Le32(b + 12);
  std::memcpy(header->reserved, b + 16, 16);
  u32 pos = 0;
  h = file->GetPosition32(&pos);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  header->dataOffset = pos;
  return hr::Ok;
}

HRESULT SelectSoundPackEntry(CPartialFile* window, u32 index) {
  if (!window || window->GetHandle() == plat::kInvalidFile) {
    return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  }
  u32 size = 0, at = 0;
  HRESULT h = window->GetSize32(&size);
  if (Succeeded(h)) h = window->GetPosition32(&at);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  // The pack runs from here to the end of the window.
  CPartialFile pack;
  h = pack.Open(window->GetHandle(), size - at);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  u32 count = 0;
  h = ReadSoundPackHeader(&pack, &count);
  if (Failed(h)) return h;
  if (index >= count) return TraceLogHr(kSoundEntryNotFound, LW_HERE, kTraceError, u"error");
  h = pack.Seek(kSoundPackHeaderSize + kSoundPackOffsetSize * static_cast<i64>(index), plat::kSeekBegin);
  if (Failed(h)) return Broken(LW_HERE);
  u32 begin = 0;
  h = ReadSoundPackOffset(&pack, &begin);
  if (Failed(h)) return h;
  u32 end = size - at;
  if (index + 1 < count) {
    h = ReadSoundPackOffset(&pack, &end);
    if (Failed(h)) return h;
  }
  if (begin > end || end > size - at) return Broken(LW_HERE);
  h = pack.Seek(begin, plat::kSeekBegin);
  if (Failed(h)) return Broken(LW_HERE);
  h = window->Open(pack.GetHandle(), end - begin);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

HRESULT OpenSoundPackEntry(CPartialFile* window, const char16_t* path, u32 index, const char16_t* root) {
  if (!window || !path) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CRWFile file;
  HRESULT h = root ? file.OpenWithin(root, path) : file.Open(path, true, false, false);
  u32 size = 0;
  if (Succeeded(h)) h = file.GetSize32(&size);
  if (Succeeded(h)) h = window->Open(file.GetHandle(), size);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  return SelectSoundPackEntry(window, index);
}

HRESULT LoadSoundPackEntry(CLumoraAudioPlayer* player, const char16_t* path, u32 index, u32 voices,
                           const char16_t* root) {
  if (!player || !path) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CPartialFile window;
  HRESULT h = OpenSoundPackEntry(&window, path, index, root);
  if (Failed(h)) return h;
  h = player->OpenStream(&window, voices);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}
