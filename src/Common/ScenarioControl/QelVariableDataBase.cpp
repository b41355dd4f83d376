#include "Common/ScenarioControl/QelVariableDataBase.h"

#include <cstring>
#include <vector>

#include "Lib/app/CRC.h"
#include "Lib/app/File.h"
#include "Lib/app/FormatKeys.h"
#include "Lib/app/MD5.h"
#include "Lib/app/Trace.h"
#include "platform/base/Text.h"

namespace {

u8 Unscramble(u8 s) { return static_cast<u8>(((s >> 1) | (s << 7)) ^ fmtkey::kVariableList); }

HRESULT Broken(const SourcePos* where) {
  TraceLog(where, kTraceError, u"error");
  return kHrBrokenData;
}

}  // namespace

// ---- store ----

void CQelVariableDataBase::Clear() {
  entries_.clear();
  cursor_ = entries_.end();
}

HRESULT CQelVariableDataBase::Add(const QelVariableEntry* entry) {
  if (!entry) return hr::InvalidArg;
  if (!entries_.emplace(entry->name, *entry).second) return kHrAlreadyExists;
  cursor_ = entries_.begin();
  return hr::Ok;
}

const QelVariableEntry* CQelVariableDataBase::Find(const char16_t* name) const {
  if (!name) return nullptr;
  std::u16string key(name);
  if (key.size() > kVariableNameMax) key.resize(kVariableNameMax);
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

bool CQelVariableDataBase::First(QelVariableEntry* out) {
  cursor_ = entries_.begin();
  if (!out || cursor_ == entries_.end()) return false;
  *out = cursor_->second;
  return true;
}

bool CQelVariableDataBase::Next(QelVariableEntry* out) {
  if (cursor_ == entries_.end() || ++cursor_ == entries_.end() || !out) return false;
  *out = cursor_->second;
  return true;
}

// ---- list file ----

HRESULT ReadScenarioVariableList(IRFile* file, CQelVariableDataBase* store) {
  if (!file || !store) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  store->Clear();
  u64 position = 0, size = 0;
  HRESULT h = file->GetPosition64(&position);
  if (Succeeded(h)) h = file->GetSize64(&size);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");

  u16 crc = 0;
  u8 head[16];
  if (Failed(h = file->ReadCrc16(head, 16, &crc))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  if (std::memcmp(head, "VAR\0", 4) != 0) return Broken(LW_HERE);
  if ((head[4] | (head[5] << 8) | (head[6] << 16) | (static_cast<u32>(head[7]) << 24)) != kVariableListVersion)
    return Broken(LW_HERE);
  if (Failed(h = file->ReadCrc16(head, 16, &crc))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  const u32 count = head[0] | (head[1] << 8) | (head[2] << 16) | (static_cast<u32>(head[3]) << 24);
  if (count > kVariableListEntryMax) {
    TraceLog(LW_HERE, kTraceInfo, u"シナリオ変数の個数が多すぎます。");
    return kHrBrokenData;
  }
  auto readWord = [&](u32* out) -> HRESULT {
    u8 b[4];
    HRESULT r = file->Read(b, 4);
    if (Failed(r)) return r;
    for (u8& x : b) x = Unscramble(x);
    Crc16(b, 4, &crc);
    *out = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<u32>(b[3]) << 24);
    return hr::Ok;
  };
  for (u32 i = 0; i < count; ++i) {
    u32 id = 0, length = 0;
    if (Failed(h = readWord(&id)) || Failed(h = readWord(&length))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
    if (id >= 0x10000) return Broken(LW_HERE);
    if (length > kVariableNameMax) {
      LogMessageBox(LW_HERE, nullptr, mb::IconError, nullptr,
                    u"シナリオ変数 0x%08x の名前が長すぎます。%u バイト以内にしてください。", id, kVariableNameMax);
      return kHrBrokenData;
    }
    char bytes[kVariableNameMax + 1] = {};
    if (length > 0 && Failed(h = file->Read(bytes, length))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
    for (u32 k = 0; k < length; ++k) bytes[k] = static_cast<char>(Unscramble(static_cast<u8>(bytes[k])));
    Crc16(bytes, length, &crc);
    QelVariableEntry entry;
    entry.id = static_cast<u16>(id);
    std::u16string name = plat::Cp932ToUtf16(std::string_view(bytes, length));
    if (name.size() > kVariableNameMax) name.resize(kVariableNameMax);
    std::memcpy(entry.name, name.data(), name.size() * sizeof(char16_t));
    if (Failed(h = store->Add(&entry))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  u8 trailer[2];
  if (Failed(h = file->ReadCrc16(trailer, 2, &crc))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  if (crc != 0) return Broken(LW_HERE);
  return hr::Ok;
}

// ---- digests ----

bool ComputeNameDigest(u32 value, const char16_t* name, u8 digest[16]) {
  CMD5 md5;
  md5.Init();
  for (const char16_t* p = name; p && *p; ++p) {
    const u8 b[2] = {static_cast<u8>(*p), static_cast<u8>(*p >> 8)};
    md5.Update(b, 2);
  }
  const u8 v[4] = {static_cast<u8>(value), static_cast<u8>(value >> 8), static_cast<u8>(value >> 16),
                   static_cast<u8>(value >> 24)};
  md5.Update(v, 4);
  return md5.Final(digest);
}

bool StampFileDigest(plat::FileHandle file, u32 size) {
  if (file == plat::kInvalidFile || size < 16) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  CMD5 md5;
  md5.Init();
  u8 buffer[1024];
  for (u32 left = size - 16; left > 0;) {
    const u32 n = left < sizeof buffer ? left : static_cast<u32>(sizeof buffer);
    u32 got = 0;
    if (!plat::ReadFile(file, buffer, n, &got) || got != n || !md5.Update(buffer, n)) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return false;
    }
    left -= n;
  }
  u8 digest[16];
  u32 written = 0;
  if (!md5.Final(digest) || !plat::WriteFile(file, digest, 16, &written) || written != 16) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return true;
}

bool StampFileDigestByName(const char16_t* path) {
  CRWFile file;
  if (!path || Failed(file.OpenEx(path, plat::kAccessReadWrite, plat::kShareRead, plat::FileDisposition::OpenExisting))) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  u32 size = 0;
  if (Failed(file.GetSize32(&size))) return false;
  return StampFileDigest(file.GetHandle(), size);
}
