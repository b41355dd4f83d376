// The sound manager's state as bytes: the serialised state (preset module
// sets, then the saved sound objects), its "AdvM" block in files, and the
// restore of a state into a live manager, item by item through an optional
// merge callback.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "Common/SoundControl/SndManager.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/CRC.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"

namespace AdvSound {

namespace {

constexpr u8 kAdPrTag[4] = {'A', 'd', 'P', 'r'};
constexpr u8 kAdvOTag[4] = {'A', 'd', 'v', 'O'};
constexpr u8 kAdvMTag[4] = {'A', 'd', 'v', 'M'};
// Tag, count and CRC field of the preset and object lists.
constexpr u32 kListHeaderBytes = 10;

// The caller passes its own position, so the trace points at the check that failed and not at this
// helper.
HRESULT Refuse(const SourcePos* where, HRESULT h) {
  TraceLog(where, kTraceError, u"error");
  return h;
}

// The CRC covers tag and count. GetListHeader reads the fields back in this order.
bool PutListHeader(SndWriteCursor& c, const u8* tag, u32 count) {
  u16 crc = 0;
  return SndPut(c, tag, 4, &crc) && SndPutU32(c, count, &crc) && SndPutCrc(c, crc);
}

// Tag, count and CRC field; a short tag answers `shortTag`.
HRESULT GetListHeader(SndReadCursor& c, const u8* tag, HRESULT shortTag, u32* count) {
  u16 crc = 0;
  u8 read[4];
  if (!SndGet(c, read, 4, &crc)) return Refuse(LW_HERE, shortTag);
  if (std::memcmp(read, tag, 4) != 0) return Refuse(LW_HERE, kHrBrokenData);
  u8 field[2];
  // The CRC field is itself fed into the running CRC, and Crc16Checks judges the final value, so
  // there is no separate comparison with a stored number.
  if (!SndGetU32(c, count, &crc) || !SndGet(c, field, 2, &crc)) return Refuse(LW_HERE, hr::Fail);
  if (!Crc16Checks(crc)) return Refuse(LW_HERE, kHrBrokenData);
  return hr::Ok;
}

// The header carries the module count, so the modules must follow it directly.
HRESULT WriteRecord(CSndObject* o, SndWriteCursor& c) {
  HRESULT h = o->WriteHeader(c);
  if (Succeeded(h)) h = o->WriteModules(c);
  return h;
}

// The CRC of a block's state starts from the CRC of its tag.
u16 AdvMSeed() {
  u16 crc = 0;
  return Crc16(kAdvMTag, 4, &crc);
}

// The CRC field of a block read from a file.
HRESULT ReadTrailer(plat::FileHandle file, u16* crc) {
  // crc arrives holding the CRC of the bytes before the field and is carried on through the
  // field's two bytes.
  u8 field[2];
  if (!ReadFileCrc16(file, field, 2, crc)) return Refuse(LW_HERE, HResultFromLastError());
  if (!Crc16Checks(*crc)) return Refuse(LW_HERE, kHrBrokenData);
  return hr::Ok;
}

}  // namespace

// ---- Serialising ----

HRESULT CSndManager::WriteStateBody(std::vector<u8>* out) {
  // Sized by the records' estimates: a null or preset module leaves four
  // zero bytes at the end, which stay part of the state.
  u32 size = 2 * kListHeaderBytes;
  // The count stands in the list header ahead of the records, so it is taken in this sizing pass.
  // IsSaved is asked again while writing and must give the same answers, or count and records
  // would disagree.
  u32 saved = 0;
  for (CPresetModuleSet* p : presets_) size += p->GetRecordSize();
  for (CSndObject* o : objects_) {
    if (!o->IsSaved()) continue;
    size += o->GetRecordSize();
    ++saved;
  }
  out->assign(size, 0);
  SndWriteCursor c{out->data(), size};
  if (!PutListHeader(c, kAdPrTag, static_cast<u32>(presets_.size()))) return Refuse(LW_HERE, hr::Fail);
  for (CPresetModuleSet* p : presets_) {
    const HRESULT h = WriteRecord(p, c);
    if (Failed(h)) return h;
  }
  if (!PutListHeader(c, kAdvOTag, saved)) return Refuse(LW_HERE, hr::Fail);
  for (CSndObject* o : objects_) {
    if (!o->IsSaved()) continue;
    const HRESULT h = WriteRecord(o, c);
    if (Failed(h)) return h;
  }
  return hr::Ok;
}

// A bound manager writes its live presets and objects; an unbound one hands out a copy of its
// stored bytes. Previous contents of out are replaced, and a failed write can leave it partly
// filled.
HRESULT CSndManager::Serialize(std::vector<u8>* out) {
  if (!out) return Refuse(LW_HERE, hr::InvalidArg);
  if (!IsBound()) {
    *out = stored_;
    return hr::Ok;
  }
  return WriteStateBody(out);
}

HRESULT CSndManager::ClearStoredState() {
  if (IsBound()) return Refuse(LW_HERE, kHrSndNotBound);
  // A fresh manager has no presets or objects, so its body is two list headers with count 0: 10 +
  // 10 = 20 bytes.
  CSndManager empty;
  return empty.WriteStateBody(&stored_);
}

// ---- Restoring ----

HRESULT CSndManager::Deserialize(const std::vector<u8>* in, SndMergeCallback merge, uintptr_t user) {
  if (!in) return Refuse(LW_HERE, hr::InvalidArg);
  ResetCursor();
  if (!IsBound()) {
    // An unbound manager takes the bytes unread; errors in them show up when they are checked or
    // restored.
    stored_ = *in;
    return hr::Ok;
  }
  // This covers the first list header alone. Later reads are bounded by the cursor.
  if (in->size() < kListHeaderBytes) return Refuse(LW_HERE, kHrSndInvalidData);
  SndReadCursor c{in->data(), static_cast<u32>(in->size())};
  const HRESULT h = DeserializePresets(c, merge, user);
  if (Failed(h)) return h;
  return DeserializeObjects(c, merge, user);
}

// Reads the preset list. Without merge the old sets are dropped first; with merge the callback
// picks between the live and the stored set of an id. An error partway returns at once and leaves
// the sets handled so far in place.
HRESULT CSndManager::DeserializePresets(SndReadCursor& c, SndMergeCallback merge, uintptr_t user) {
  u32 count = 0;
  HRESULT h = GetListHeader(c, kAdPrTag, hr::Fail, &count);
  if (Failed(h)) return h;
  // Reached once the list header has passed its checks, so a bad header costs no live set.
  if (merge) {
    for (CPresetModuleSet* p : presets_) p->SetKept(false);
  } else {
    DeletePresetObjects();
  }
  for (u32 i = 0; i < count; ++i) {
    std::unique_ptr<CPresetModuleSet> set(new (std::nothrow) CPresetModuleSet());
    if (!set) return Refuse(LW_HERE, hr::OutOfMemory);
    u32 modules = 0;
    h = set->ReadHeader(c, &modules);
    if (Failed(h)) return h;
    // ReadModules needs a manager to create modules, so this one is lent for the call.
    // AttachPreset sets it again for a set that stays.
    set->SetManager(this);
    h = set->ReadModules(c, modules);
    set->SetManager(nullptr);
    if (Failed(h)) return h;
    CPresetModuleSet* live = FindPreset(set->GetId());
    if (!merge) {
      // The old sets are gone by now, so a match means the state holds the same id twice.
      if (live) return Refuse(LW_HERE, kHrSndInvalidData);
      AttachPreset(set.release());
      continue;
    }
    CSndObject* answer = merge(this, kSndMergePreset, live, set.get(), user);
    // The null test matters: with no live set, a null answer would equal live and be followed. An
    // answer that is neither set removes the live one, and the unique_ptr drops the stored one.
    if (answer && answer == live) {
      live->SetKept(true);
    } else if (answer && answer == set.get()) {
      // The live set goes before the stored one is attached, so the id stays unique in the list.
      if (live) DeletePreset(live->GetId());
      CPresetModuleSet* kept = set.release();
      h = AttachPreset(kept);
      if (Failed(h)) {
        delete kept;
        return h;
      }
      kept->SetKept(true);
    } else if (live) {
      DeletePreset(live->GetId());
    }
  }
  if (merge) {
    // Second pass: live sets not marked as kept are offered with no stored partner, and any
    // non-null answer keeps them. A copy is walked because DeletePreset changes presets_.
    for (CPresetModuleSet* p : std::vector<CPresetModuleSet*>(presets_)) {
      if (!p->IsKept() && !merge(this, kSndMergePreset, p, nullptr, user)) DeletePreset(p->GetId());
    }
    for (CPresetModuleSet* p : presets_) p->SetKept(false);
  }
  return hr::Ok;
}

// Follows the same plan as DeserializePresets, but an object that stays also needs a task, and its
// task is left frozen. The caller has to run ReloadAllObjects afterwards to set the objects going,
// as Load does.
HRESULT CSndManager::DeserializeObjects(SndReadCursor& c, SndMergeCallback merge, uintptr_t user) {
  u32 count = 0;
  HRESULT h = GetListHeader(c, kAdvOTag, hr::Fail, &count);
  if (Failed(h)) return h;
  if (merge) {
    for (CSndObject* o : objects_) o->SetKept(false);
  } else {
    DeleteAllObjects();
  }
  // Everything that stays waits frozen for ReloadAllObjects.
  auto keep = [](CSndObject* o) {
    o->SetKept(true);
    TaskSetFrozen(o->GetTask(), true);
  };
  for (u32 i = 0; i < count; ++i) {
    std::unique_ptr<CSndObject> read(new (std::nothrow) CSndObject());
    if (!read) return Refuse(LW_HERE, hr::OutOfMemory);
    u32 modules = 0;
    h = read->ReadHeader(c, &modules);
    if (Failed(h)) return h;
    read->SetManager(this);
    h = read->ReadModules(c, modules);
    if (Failed(h)) return h;
    CSndObject* live = FindObject(read->GetId());
    CSndObject* attach = nullptr;
    if (!merge) {
      if (live) return Refuse(LW_HERE, kHrSndInvalidData);
      attach = read.get();
    } else {
      CSndObject* answer = merge(this, kSndMergeObject, live, read.get(), user);
      if (answer && answer == live) {
        keep(live);
      } else if (answer && answer == read.get()) {
        if (live) DeleteIfOwned(live);
        attach = read.get();
      } else if (live) {
        DeleteIfOwned(live);
      }
    }
    if (!attach) continue;
    // Ownership leaves the unique_ptr before the attach: from here the manager's list or
    // DestroySoundObject deletes the object, and a second owner would delete it twice.
    read.release();
    h = AttachObject(attach);
    if (Failed(h)) {
      DestroySoundObject(attach);
      return h;
    }
    keep(attach);
  }
  if (merge) {
    // Live objects without a stored record get their own question. Those the callback keeps are
    // frozen like the restored ones, so a single ReloadAllObjects thaws both.
    for (CSndObject* o : std::vector<CSndObject*>(objects_)) {
      if (o->IsKept()) continue;
      if (merge(this, kSndMergeObject, o, nullptr, user)) {
        TaskSetFrozen(o->GetTask(), true);
      } else {
        DeleteIfOwned(o);
      }
    }
  }
  for (CSndObject* o : objects_) o->SetKept(false);
  ResetCursor();
  return hr::Ok;
}

// Bytes flow from an unbound manager into a bound one by a restore, and from either kind into an
// unbound one by a plain copy. Two bound managers are refused, and so is a merge callback on an
// unbound target, which has no live items to choose from.
HRESULT CSndManager::CopyStateFrom(CSndManager* other, SndMergeCallback merge, uintptr_t user) {
  if (!other || other == this) return Refuse(LW_HERE, hr::InvalidArg);
  if (IsBound()) {
    if (other->IsBound()) return Refuse(LW_HERE, hr::Fail);
    return Deserialize(&other->stored_, merge, user);
  }
  if (merge) return Refuse(LW_HERE, hr::Fail);
  return other->Serialize(&stored_);
}

// ---- The "AdvM" block ----

HRESULT CSndManager::WriteState(plat::FileHandle file) {
  std::vector<u8> live;
  const std::vector<u8>* state = &stored_;
  if (IsBound()) {
    const HRESULT h = Serialize(&live);
    if (Failed(h)) return h;
    state = &live;
  }
  const u32 length = static_cast<u32>(state->size());
  // The length is stored low byte first: 20 becomes 14 00 00 00 in hex.
  const u8 lengthBytes[4] = {static_cast<u8>(length), static_cast<u8>(length >> 8), static_cast<u8>(length >> 16),
                             static_cast<u8>(length >> 24)};
  u16 crc = 0;
  // The block is tag (4), length (4), CRC (2), state, CRC (2), so the 20-byte empty state takes 32
  // bytes in the file.
  if (!WriteFileCrc16(file, kAdvMTag, 4, &crc) || !WriteFileCrc16(file, lengthBytes, 4, &crc) ||
      !WriteCrc16Trailer(file, crc)) {
    return Refuse(LW_HERE, HResultFromLastError());
  }
  // The second CRC restarts from the tag's CRC and leaves out the length. ReadState has to seed it
  // the same way.
  crc = AdvMSeed();
  if (!WriteFileCrc16(file, state->data(), length, &crc) || !WriteCrc16Trailer(file, crc)) {
    return Refuse(LW_HERE, HResultFromLastError());
  }
  return hr::Ok;
}

HRESULT CSndManager::ReadState(plat::FileHandle file, SndMergeCallback merge, uintptr_t user) {
  // The live items go before the first byte is read, so a broken block leaves the manager empty.
  // Load avoids this by reading into a separate manager.
  DeletePresetObjects();
  DeleteAllObjects();
  if (!IsBound() && merge) return Refuse(LW_HERE, hr::Fail);
  u8 head[8];
  u16 crc = 0;
  if (!ReadFileCrc16(file, head, 8, &crc)) return Refuse(LW_HERE, HResultFromLastError());
  if (std::memcmp(head, kAdvMTag, 4) != 0) return Refuse(LW_HERE, kHrBrokenData);
  HRESULT h = ReadTrailer(file, &crc);
  if (Failed(h)) return h;
  // The top byte is widened before its shift, as a value of 128 or more would not fit a signed int
  // after it.
  const u32 length = head[4] | head[5] << 8 | head[6] << 16 | static_cast<u32>(head[7]) << 24;
  // A length beyond the file is refused before anything is allocated for it.
  i64 position = 0;
  i64 size = 0;
  // The 2 is the closing CRC field, and the sum is done in 64 bits so a huge length cannot wrap.
  // With 22 bytes left, length 20 passes and 21 is refused. If position or size can't be had, the
  // read below has to catch a short file.
  if (plat::SetFilePointer(file, 0, plat::kSeekCurrent, &position) && plat::GetFileSize(file, &size) &&
      static_cast<i64>(length) + 2 > size - position) {
    return Refuse(LW_HERE, kHrBrokenData);
  }
  std::vector<u8> live;
  // An unbound manager reads straight into stored_, so a failure past this point has already
  // overwritten the old bytes.
  std::vector<u8>& target = IsBound() ? live : stored_;
  target.assign(length, 0);
  crc = AdvMSeed();
  if (!ReadFileCrc16(file, target.data(), length, &crc)) return Refuse(LW_HERE, HResultFromLastError());
  h = ReadTrailer(file, &crc);
  if (Failed(h)) return h;
  if (!IsBound()) return hr::Ok;
  return Deserialize(&live, merge, user);
}

// ---- Save and load ----

HRESULT CSndManager::CheckState(const std::vector<u8>& state) {
  // Goes through the records with the same ReadHeader and ReadModules as a restore, then throws
  // them away. Presets are read as plain objects because their records have the same form. Bytes
  // after the last record are not looked at, since a written state can end in spare zeros.
  if (state.size() < kListHeaderBytes) return Refuse(LW_HERE, kHrSndInvalidData);
  CSndManager scratch;  // only lends its module factories
  scratch.RegisterDefaultModuleFactories();
  SndReadCursor c{state.data(), static_cast<u32>(state.size())};
  for (const u8* tag : {kAdPrTag, kAdvOTag}) {
    u32 count = 0;
    HRESULT h = GetListHeader(c, tag, hr::Fail, &count);
    if (Failed(h)) return h;
    // The list of ids starts anew for the second tag: a preset and an object may share an id, two
    // records of one list may not.
    std::vector<u32> ids;
    for (u32 i = 0; i < count; ++i) {
      CSndObject record;
      u32 modules = 0;
      h = record.ReadHeader(c, &modules);
      if (Failed(h)) return h;
      record.SetManager(&scratch);
      h = record.ReadModules(c, modules);
      record.SetManager(nullptr);
      if (Failed(h)) return h;
      if (std::find(ids.begin(), ids.end(), record.GetId()) != ids.end()) return Refuse(LW_HERE, kHrSndInvalidData);
      ids.push_back(record.GetId());
    }
  }
  return hr::Ok;
}

HRESULT CSndManager::Load(plat::FileHandle file) {
  // The staging manager has no controller, so ReadState just fills its stored_ and the live sounds
  // are untouched until CheckState has passed too.
  CSndManager staging;
  HRESULT h = staging.ReadState(file, nullptr, 0);
  if (Succeeded(h)) h = CheckState(staging.stored_);
  if (Failed(h)) return h;
  if (!IsBound()) {
    stored_ = std::move(staging.stored_);
    return hr::Ok;
  }
  DeletePresetObjects();
  DeleteAllObjects();
  h = Deserialize(&staging.stored_, nullptr, 0);
  if (Failed(h)) return h;
  // Deserialize leaves the restored tasks frozen; this starts their modules and looping sounds and
  // thaws them.
  return ReloadAllObjects();
}

}  // namespace AdvSound
