#include "Lib/user/LumoraAudio/SoundPack.h"

#include <cstring>

#include "Lib/app/CRC.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/Trace.h"
#include "Lib/user/LumoraAudio/LumoraAudioPlayer.h"
#include "platform/base/Format.h"

namespace {

u32 Le32(const u8* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24); }

// The pack or entry read refuses what it read: broken (or empty), by the
// name it is shown by.
Result Broken(const SourcePos* where, IRFile* file) {
  return file->Refused(TraceLogHr(kSoundBrokenData, where, kTraceError, u"error"));
}

// Reads n bytes and the trailer after them; the running CRC must end at 0.
// Bytes that are not there (a cut file) are broken data.
Result ReadCheckedBlock(IRFile* file, u8* data, u32 n, bool* crcOk) {
  u16 crc = 0;
  u8 trailer[2];
  HRESULT h = file->ReadCrc16(data, n, &crc);
  if (Succeeded(h)) h = file->ReadCrc16(trailer, 2, &crc);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return Broken(LW_HERE, file);
  }
  *crcOk = Crc16Checks(crc);
  return hr::Ok;
}

}  // namespace

Result ReadSoundPackHeader(IRFile* file, u32* count) {
  if (!file || !count) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u8 a[8];
  bool ok = false;
  if (Result r = ReadCheckedBlock(file, a, 8, &ok); Failed(r)) return r;
  if (!ok || std::memcmp(a, "ODIO", 4) != 0 || Le32(a + 4) != kSoundPackVersion) return Broken(LW_HERE, file);
  u8 b[6];
  if (Result r = ReadCheckedBlock(file, b, 6, &ok); Failed(r)) return r;
  if (!ok || Le32(b) != kSoundPackKind) return Broken(LW_HERE, file);
  *count = b[4] | (b[5] << 8);
  return hr::Ok;
}

Result ReadSoundPackOffset(IRFile* file, u32* offset) {
  if (!file || !offset) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u8 a[4];
  bool ok = false;
  if (Result r = ReadCheckedBlock(file, a, 4, &ok); Failed(r)) return r;
  if (!ok || Le32(a) == 0) return Broken(LW_HERE, file);
  *offset = Le32(a);
  return hr::Ok;
}

Result ReadSoundEntryHeader(IRFile* file, SoundEntryHeader* header) {
  if (!file || !header) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  u8 a[8];
  bool ok = false;
  if (Result r = ReadCheckedBlock(file, a, 8, &ok); Failed(r)) return r;
  if (!ok || std::memcmp(a, "ONCE", 4) != 0 || Le32(a + 4) != kSoundEntryVersion) return Broken(LW_HERE, file);
  u8 b[32];
  if (Result r = ReadCheckedBlock(file, b, 32, &ok); Failed(r)) return r;
  if (!ok || Le32(b) != kSoundEntryKind) return Broken(LW_HERE, file);
  header->length = Le32(b + 4);
  header->loopStart = Le32(b + 8);
  header->loopEnd = Le32(b + 12);
  std::memcpy(header->reserved, b + 16, 16);
  u32 pos = 0;
  const HRESULT h = file->GetPosition32(&pos);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  header->dataOffset = pos;
  return hr::Ok;
}

std::u16string SoundPackEntryName(std::u16string_view pack, u32 index) {
  return pack.empty() ? std::u16string() : DataEntryFaultName(pack, plat::FormatString(u"%u", index));
}

Result SelectSoundPackEntry(CPartialFile* window, u32 index) {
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
  // The pack runs from here to the end of the window, and is shown as the
  // window is; the entry as that entry of it.
  CPartialFile pack;
  h = pack.Open(window->GetHandle(), size - at);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  pack.SetShownAs(window->ShownAs());
  CPartialFile entry;
  entry.SetShownAs(SoundPackEntryName(window->ShownAs(), index));
  u32 count = 0;
  if (Result r = ReadSoundPackHeader(&pack, &count); Failed(r)) return r;
  if (index >= count) {
    TraceLog(LW_HERE, kTraceError, u"error");
    // A readable pack that does not hold the entry: the entry is missing.
    if (entry.ShownAs().empty()) return kSoundEntryNotFound;
    return DataFailure(entry.ShownAs(), DataFaultKind::Missing, kSoundEntryNotFound);
  }
  // Past the header the index and the bounds are the entry's own: where
  // they do not hold, the entry is broken, and the others may still read.
  h = pack.Seek(kSoundPackHeaderSize + kSoundPackOffsetSize * static_cast<i64>(index), plat::kSeekBegin);
  if (Failed(h)) return Broken(LW_HERE, &entry);
  u32 begin = 0;
  if (Result r = ReadSoundPackOffset(&pack, &begin); Failed(r)) return entry.Refused(r.Code());
  u32 end = size - at;
  if (index + 1 < count) {
    if (Result r = ReadSoundPackOffset(&pack, &end); Failed(r)) return entry.Refused(r.Code());
  }
  if (begin > end || end > size - at) return Broken(LW_HERE, &entry);
  h = pack.Seek(begin, plat::kSeekBegin);
  if (Failed(h)) return Broken(LW_HERE, &entry);
  h = window->Open(pack.GetHandle(), end - begin);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  window->SetShownAs(entry.ShownAs());
  return hr::Ok;
}

Result OpenSoundPackEntry(CPartialFile* window, const char16_t* path, u32 index, const char16_t* root) {
  if (!window || !path) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CRWFile file;
  HRESULT h = root ? file.OpenWithin(root, path) : file.Open(path, true, false, false);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    // A pack of the game's folders is named with what stands at its place.
    return root ? DataFileFailure(path, h) : Result(h);
  }
  u32 size = 0;
  h = file.GetSize32(&size);
  if (Succeeded(h)) h = window->Open(file.GetHandle(), size);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  window->SetShownAs(root ? std::u16string(path) : std::u16string());
  return SelectSoundPackEntry(window, index);
}

Result LoadSoundPackEntry(CLumoraAudioPlayer* player, const char16_t* path, u32 index, u32 voices,
                          const char16_t* root) {
  if (!player || !path) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CPartialFile window;
  if (Result r = OpenSoundPackEntry(&window, path, index, root); Failed(r)) return r;
  const Result r = player->OpenStream(&window, voices);
  if (Failed(r)) LogHResultError(LW_HERE, r.Code());
  return r;
}
