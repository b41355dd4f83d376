/*
 * Keeps scenario variable entries by name, with a cursor for walking them, and moves them between
 * memory and two file forms. ReadScenarioVariableList fills a store from a list file whose entries
 * are scrambled with a fixed key. The store's own block uses the key given to SetKey, which must
 * come before writing; its reader and writer share KeyedStream, which ties each byte to its
 * distance from the block's start. Separate helpers stamp an MD5 digest into a file's last 16
 * bytes and run a write-and-read trial of a variable file.
 */
#include "Common/ScenarioControl/QelVariableDataBase.h"

#include <cstring>
#include <vector>

#include "Common/ScenarioControl/ScenarioVariable.h"
#include "Lib/app/CRC.h"
#include "Lib/app/File.h"
#include "Lib/app/FormatKeys.h"
#include "Lib/app/MD5.h"
#include "Lib/app/Trace.h"
#include "platform/base/Format.h"
#include "platform/base/LastError.h"
#include "platform/base/Text.h"

namespace {

// Rotates right by one bit, then applies the key: 0x03 becomes 0x81 before the XOR. A writer has
// to do the reverse, XOR first and then rotate left.
u8 Unscramble(u8 s) { return static_cast<u8>(((s >> 1) | (s << 7)) ^ fmtkey::kVariableList); }

HRESULT Broken(const SourcePos* where) {
  TraceLog(where, kTraceError, u"error");
  return kHrBrokenData;
}

}  // namespace

// ---- store ----

void CQelVariableDataBase::Clear() {
  entries_.clear();
  // Clearing invalidates the old position; at the end, Next returns false until First or a
  // successful Add.
  cursor_ = entries_.end();
}

// Stores a copy under the entry's name. A second entry with the same name is refused and the first
// one stays; ids are not compared. Success moves the cursor to the start, so adding during a walk
// restarts it.
HRESULT CQelVariableDataBase::Add(const QelVariableEntry* entry) {
  if (!entry) return hr::InvalidArg;
  if (!entries_.emplace(entry->name, *entry).second) return kHrAlreadyExists;
  cursor_ = entries_.begin();
  return hr::Ok;
}

const QelVariableEntry* CQelVariableDataBase::Find(const char16_t* name) const {
  if (!name) return nullptr;
  std::u16string key(name);
  // Cut to the limit the list reader puts on stored names, so a longer name is looked up by its
  // first kVariableNameMax units.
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
  // The first test keeps the cursor from being moved past the end. With a null out the cursor
  // still advances.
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
  // From here on, a failure leaves the store with the entries read so far, not with its former
  // contents.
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
  // The second 16 bytes give the entry count in their first four; the other twelve matter only to
  // the CRC.
  if (Failed(h = file->ReadCrc16(head, 16, &crc))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  const u32 count = head[0] | (head[1] << 8) | (head[2] << 16) | (static_cast<u32>(head[3]) << 24);
  if (count > kVariableListEntryMax) {
    TraceLog(LW_HERE, kTraceInfo, u"シナリオ変数の個数が多すぎます。");
    return kHrBrokenData;
  }
  // Entry data is read without the CRC, unscrambled, and then added to it by hand: the checksum
  // covers the plain bytes here, while the two header blocks count as stored.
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
    // An entry's id has 16 bits, so a larger one is refused instead of being cut to a different
    // id.
    if (id >= 0x10000) return Broken(LW_HERE);
    if (length > kVariableNameMax) {
      LogMessageBox(LW_HERE, nullptr, mb::IconError, nullptr,
                    u"シナリオ変数 0x%08x の名前が長すぎます。%u バイト以内にしてください。", id, kVariableNameMax);
      return kHrBrokenData;
    }
    // The length check above is what makes the read fit this buffer.
    char bytes[kVariableNameMax + 1] = {};
    if (length > 0 && Failed(h = file->Read(bytes, length))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
    for (u32 k = 0; k < length; ++k) bytes[k] = static_cast<char>(Unscramble(static_cast<u8>(bytes[k])));
    Crc16(bytes, length, &crc);
    QelVariableEntry entry;
    entry.id = static_cast<u16>(id);
    std::u16string name = plat::Cp932ToUtf16(std::string_view(bytes, length));
    // Bounds the copy below to kVariableNameMax units.
    if (name.size() > kVariableNameMax) name.resize(kVariableNameMax);
    std::memcpy(entry.name, name.data(), name.size() * sizeof(char16_t));
    // A repeated name fails the whole list with kHrAlreadyExists.
    if (Failed(h = store->Add(&entry))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  u8 trailer[2];
  if (Failed(h = file->ReadCrc16(trailer, 2, &crc))) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  if (crc != 0) return Broken(LW_HERE);
  return hr::Ok;
}

// ---- digests ----

bool StampFileDigest(plat::FileHandle file, u32 size) {
  // The handle must allow reading and writing and stand at the file's start. Hashing all but the
  // last 16 bytes leaves the position where the digest belongs: for size 2064, two reads of 1024
  // bytes, then the digest at offsets 2048 to 2063.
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

// ---- the store's own block ----

namespace {

// Reads or writes a block's bytes at consecutive distances from its start,
// scrambling each with the key byte of its distance; a CRC runs over the
// plain bytes.
class KeyedStream {
 public:
  // The key is held by reference and must outlive the stream; it must not be empty, as NextKey
  // divides by its size. Use one stream for a whole block, since the distance runs on across its
  // pieces.
  KeyedStream(plat::FileHandle file, const std::vector<u8>& key) : file_(file), key_(key) {}

  bool Write(const void* data, u32 n, u16* crc) {
    // Scrambles a copy, so the caller's data stays plain.
    std::vector<u8> out(static_cast<const u8*>(data), static_cast<const u8*>(data) + n);
    if (crc) Crc16(out.data(), n, crc);
    for (u8& b : out) b ^= NextKey();
    u32 written = 0;
    return plat::WriteFile(file_, out.data(), n, &written) && written == n;
  }
  bool Read(void* data, u32 n, u16* crc) {
    u8* out = static_cast<u8*>(data);
    u32 got = 0;
    if (!plat::ReadFile(file_, out, n, &got) || got != n) return false;
    for (u32 i = 0; i < n; ++i) out[i] ^= NextKey();
    if (crc) Crc16(out, n, crc);
    return true;
  }
  bool WriteCrc(u16 crc) {
    // High byte first (0x1234 goes out as 0x12, 0x34), the order that brings the reader's running
    // CRC to 0.
    const u8 b[2] = {static_cast<u8>(crc >> 8), static_cast<u8>(crc)};
    return Write(b, 2, nullptr);
  }
  // Reads the trailer into the CRC; the piece checks when the result is 0.
  bool CheckCrc(u16* crc) {
    u8 b[2];
    return Read(b, 2, crc) && *crc == 0;
  }

 private:
  // The key repeats: with a 3-byte key, distance 4 uses key_[1].
  u8 NextKey() { return key_[at_++ % key_.size()]; }
  plat::FileHandle file_;
  const std::vector<u8>& key_;
  u64 at_ = 0;
};

u16 Le16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }

HRESULT IoFailure(const SourcePos* where) {
  const HRESULT h = plat::HResultFromLastError();
  // A short transfer may leave no error code behind, so a code that is not a failure is replaced
  // by hr::Fail.
  return TraceLogHr(Failed(h) ? h : hr::Fail, where, kTraceError, u"error");
}

}  // namespace

HRESULT CQelVariableDataBase::SetKey(const u8* key, u32 length) {
  if (!key || length == 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  key_.assign(key, key + length);
  return hr::Ok;
}

HRESULT CQelVariableDataBase::WriteToFile(plat::FileHandle file) {
  if (key_.empty()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // The block stores its entry count in 16 bits.
  if (entries_.size() > 0xFFFF) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  KeyedStream out(file, key_);
  u16 crc = 0;
  const u16 count = static_cast<u16>(entries_.size());
  if (!out.Write("sVAR", 4, &crc) || !out.Write(&count, 2, &crc) || !out.WriteCrc(crc)) return IoFailure(LW_HERE);
  for (const auto& [name, entry] : entries_) {
    const u32 bytes = static_cast<u32>(name.size() * 2);
    if (bytes > kStoreBlockNameBytesMax) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return hr::InvalidArg;
    }
    // The name length goes out as one byte and a zero, which the reader takes as a 16-bit word, so
    // kStoreBlockNameBytesMax must not exceed 255. A three-character name makes 8 + 6 bytes plus
    // the CRC, 16 in all.
    std::vector<u8> piece = {'e', 'V', 'A', 'R', static_cast<u8>(entry.id), static_cast<u8>(entry.id >> 8),
                             static_cast<u8>(bytes), 0};
    for (char16_t c : name) {
      piece.push_back(static_cast<u8>(c));
      piece.push_back(static_cast<u8>(c >> 8));
    }
    // Each entry has its own CRC, while the key distance continues from the piece before.
    crc = 0;
    if (!out.Write(piece.data(), static_cast<u32>(piece.size()), &crc) || !out.WriteCrc(crc))
      return IoFailure(LW_HERE);
  }
  return hr::Ok;
}

HRESULT CQelVariableDataBase::ReadFromFile(plat::FileHandle file) {
  // Without a key this succeeds and reads nothing; the store and the file position stay as they
  // were.
  if (key_.empty()) return hr::Ok;
  Clear();
  KeyedStream in(file, key_);
  u16 crc = 0;
  u8 head[6];
  if (!in.Read(head, 6, &crc)) return IoFailure(LW_HERE);
  if (std::memcmp(head, "sVAR", 4) != 0 || !in.CheckCrc(&crc)) return Broken(LW_HERE);
  const u16 count = Le16(head + 4);
  for (u16 i = 0; i < count; ++i) {
    crc = 0;
    u8 piece[8];
    if (!in.Read(piece, 8, &crc)) return IoFailure(LW_HERE);
    const u16 bytes = Le16(piece + 6);
    // The length must be checked before the name is read into the fixed buffer. The CRC comes
    // after the name and cannot guard that read.
    if (std::memcmp(piece, "eVAR", 4) != 0 || bytes > kStoreBlockNameBytesMax) return Broken(LW_HERE);
    u8 name[kStoreBlockNameBytesMax];
    if (!in.Read(name, bytes, &crc)) return IoFailure(LW_HERE);
    if (!in.CheckCrc(&crc)) return Broken(LW_HERE);
    QelVariableEntry entry;
    entry.id = Le16(piece + 4);
    // Two bytes make one unit: 6 bytes fill name[0] to name[2]. An odd last byte would be ignored.
    for (u16 k = 0; k + 1 < bytes; k += 2) entry.name[k / 2] = static_cast<char16_t>(Le16(name + k));
    const HRESULT h = Add(&entry);
    if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  return hr::Ok;
}

HRESULT CQelVariableDataBase::ReadFromFile(const char16_t* path) {
  if (!path) return hr::InvalidArg;
  plat::File f;
  if (!f.Open(path, plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting)) return IoFailure(LW_HERE);
  return ReadFromFile(f.Get());
}

HRESULT CQelVariableDataBase::WriteToFile(const char16_t* path) {
  if (!path) return hr::InvalidArg;
  plat::File f;
  // OpenAlways keeps the old contents, which is why the file is cut at the current position after
  // the write. If the write fails, no cut is made.
  if (!f.Open(path, plat::kAccessReadWrite, plat::kShareNone, plat::FileDisposition::OpenAlways))
    return IoFailure(LW_HERE);
  const HRESULT h = WriteToFile(f.Get());
  if (Failed(h)) return h;
  // A longer older block must not leave its tail behind the new one.
  if (!plat::SetEndOfFile(f.Get())) return IoFailure(LW_HERE);
  return hr::Ok;
}

// Saves ten variables named <0> to <9> with the values 97 to 106 and loads them again through the
// same handle, returning the result of the load. The folder needs its own closing separator, since
// the file name is appended directly; null means a relative path. The file is left in place.
HRESULT TestScenarioVariableFile(const char16_t* folder) {
  constexpr u32 kCount = 10;
  CScenarioVariableNameList names;
  for (u32 i = 0; i < kCount; ++i) {
    const std::u16string name = plat::FormatString(u"<%u>", i);
    HRESULT h = names.Add(name.c_str(), static_cast<i32>(i));
    if (Failed(h)) return h;
  }
  CScenarioVariable vars;
  HRESULT h = vars.Create(kCount, &names);
  if (Failed(h)) return h;
  for (u32 i = 0; i < kCount; ++i) vars.GetValues()[i] = static_cast<i32>(97 + i);
  const std::u16string path = std::u16string(folder ? folder : u"") + u"TestVar.dat";
  plat::File f;
  if (!f.Open(path, plat::kAccessReadWrite, plat::kShareNone, plat::FileDisposition::CreateAlways))
    return IoFailure(LW_HERE);
  if (Failed(h = vars.WriteToFile(f.Get(), nullptr))) return h;
  // Writing leaves the position behind the data, so the load needs it moved back to the start.
  if (!plat::SetFilePointer(f.Get(), 0, plat::kSeekBegin, nullptr)) return IoFailure(LW_HERE);
  return vars.ReadFromFile(f.Get(), nullptr, true);
}
