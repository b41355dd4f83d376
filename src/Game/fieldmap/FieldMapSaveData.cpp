/*
 * Keeps one game's field-map state in memory and turns it into a checksummed save chunk and back.
 * Writing lays each record into a fixed-size stack buffer, with the record counts in the first
 * block. Reading takes the same fields in the same order, so a change to one side's layout must be
 * made on the other too. A read fills a separate object and replaces this one only after the last
 * block has passed. Added events and set events are separate lists: the first may hold several
 * events for a place, while the second replaces by place name.
 */
#include "Game/fieldmap/FieldMapSaveData.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <new>

#include "Common/SaveControl/LocalSaveData.h"
#include "Common/SaveControl/SaveDataChunk.h"
#include "Game/SaveData/LocalSavePrivateData.h"
#include "Lib/app/CRC.h"
#include "Lib/app/File.h"
#include "Lib/app/Trace.h"

namespace {

constexpr u32 kTagFMPC = SaveTag("FMPC");
constexpr u8 kTagState[4] = {'F', 'M', 'P', 's'}, kTagEvent[4] = {'F', 'M', 'P', 'e'}, kTagPlace[4] = {'F', 'M', 'P', 'p'};
// These sizes must equal the bytes laid down, tag included and CRC left out. State: 4 + 64 map
// name + 40 for ten numbers + 64 caption + 1 flag + 12 for three counts = 185. Event: 4 + 8 + 36 +
// 64 + 256 + 256 = 624. Place: 4 + 64 + 2 = 70.
constexpr u32 kStateBlock = 185, kEventBlock = 624, kPlaceBlock = 70;

// Appends values low byte first, whatever the machine's byte order, and checks no bounds: the
// caller's buffer must hold everything put into it.
class Out {
 public:
  explicit Out(u8* p) : p_(p) {}
  void Bytes(const void* b, u32 n) {
    std::memcpy(p_, b, n);
    p_ += n;
  }
  void U32(u32 v) {
    for (int i = 0; i < 4; ++i) *p_++ = static_cast<u8>(v >> (8 * i));
  }
  void Units(const char16_t* s, u32 n) {
    for (u32 i = 0; i < n; ++i) *p_++ = static_cast<u8>(s[i]), *p_++ = static_cast<u8>(s[i] >> 8);
  }

 private:
  u8* p_;
};

// The counterpart of Out, equally without bounds checks. It must be asked for the same fields in
// the same order, starting after the four tag bytes that ReadBlock has already compared.
class In {
 public:
  explicit In(const u8* p) : p_(p) {}
  u32 U32() {
    // The top byte is widened to unsigned before its shift, because a value of 0x80 or more would
    // otherwise reach the sign bit of an int.
    const u32 v = p_[0] | p_[1] << 8 | p_[2] << 16 | static_cast<u32>(p_[3]) << 24;
    p_ += 4;
    return v;
  }
  u8 U8() { return *p_++; }
  void Units(char16_t* s, u32 n) {
    for (u32 i = 0; i < n; ++i, p_ += 2) s[i] = static_cast<char16_t>(p_[0] | p_[1] << 8);
  }

 private:
  const u8* p_;
};

// The buffer must have two bytes beyond n, since the CRC is stored there and sent in the same
// write. The CRC goes high byte first, unlike the numbers in the block.
HRESULT WriteBlock(IRWFile* file, u8* block, u32 n) {
  u16 crc = 0;
  Crc16(block, n, &crc);
  block[n] = static_cast<u8>(crc >> 8), block[n + 1] = static_cast<u8>(crc);
  const HRESULT h = file->Write(block, n + 2);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

// Reads the block with its two CRC bytes and runs the checksum over all n + 2 of them, so block
// needs that much room. A wrong tag and a wrong checksum give the same error.
HRESULT ReadBlock(IRFile* file, u8* block, u32 n, const u8 (&tag)[4]) {
  u16 crc = 0;
  HRESULT h = file->ReadCrc16(block, n + 2, &crc);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  if (std::memcmp(block, tag, 4) != 0 || !Crc16Checks(crc)) return TraceLogHr(kHrSaveChunkBroken, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

// Copies a text into a field of n units; 0x8007007A when it does not fit with its terminator.
HRESULT CopyField(char16_t* field, u32 n, const char16_t* text) {
  // The search stops after n units, so a text without a terminator is not read beyond the field's
  // size. With n = 32, 31 characters fit and 32 are refused. The field is untouched on refusal,
  // and text must not point into it, because it is zeroed before the copy.
  const size_t len = std::find(text, text + n, u'\0') - text;
  if (len >= n) return TraceLogHr(static_cast<HRESULT>(0x8007007Au), LW_HERE, kTraceError, u"error");
  std::fill(field, field + n, u'\0');
  std::copy(text, text + len, field);
  return hr::Ok;
}

// Used for replacing set events, so "Harbour" and "harbour" share one entry there. The comparison
// ends at the first shared terminator or after 32 units.
bool SamePlaceIgnoringCase(const char16_t* a, const char16_t* b) {
  for (u32 i = 0; i < kFieldMapNameUnits; ++i) {
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
    if (!a[i]) return true;
  }
  return true;
}

// The exact comparison, used for counting and removing added events; names that differ only in
// case are different places here.
bool SamePlace(const char16_t* a, const char16_t* b) {
  for (u32 i = 0; i < kFieldMapNameUnits; ++i) {
    if (a[i] != b[i]) return false;
    if (!a[i]) return true;
  }
  return true;
}

void PutEvent(Out& o, const FieldMapEvent& e) {
  o.U32(static_cast<u32>(e.id));
  o.U32(static_cast<u32>(e.face));
  o.Units(e.heading, kFieldMapHeadingUnits);
  o.Units(e.place, kFieldMapNameUnits);
  o.Units(e.file, kFieldMapFileUnits);
  o.Units(e.label, kFieldMapFileUnits);
}

void TakeEvent(In& in, FieldMapEvent* e) {
  e->id = static_cast<i32>(in.U32());
  e->face = static_cast<i32>(in.U32());
  in.Units(e->heading, kFieldMapHeadingUnits);
  in.Units(e->place, kFieldMapNameUnits);
  in.Units(e->file, kFieldMapFileUnits);
  in.Units(e->label, kFieldMapFileUnits);
}

template <size_t N>
bool Terminated(const char16_t (&field)[N]) {
  return std::find(field, field + N, u'\0') != field + N;
}

}  // namespace

// Drops the map, its events, its place entries and the four effect indices, but leaves the date
// mode, spare values, counter, caption and scene flag. Reset calls this first and then restores
// those as well.
HRESULT CFieldMapSaveData::Clear() {
  std::fill(std::begin(mapName_), std::end(mapName_), u'\0');
  events_.clear();
  setEvents_.clear();
  // A place without an entry counts as visible and auto-saving, so emptying the map turns both on
  // for every place.
  places_.clear();
  camera = light = fog = bloom = -1;
  return hr::Ok;
}

HRESULT CFieldMapSaveData::Reset() {
  Clear();
  dateMode = 1;
  valueA = 1;
  valueB = 0;
  counterStart = counterTarget = 0;
  mapValue = -1;
  std::fill(std::begin(caption), std::end(caption), u'\0');
  sceneFlag = 0;
  return hr::Ok;
}

HRESULT CFieldMapSaveData::CopyFrom(const CFieldMapSaveData* other) {
  if (!other) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (other == this) return hr::Ok;
  try {
    *this = *other;
  } catch (const std::bad_alloc&) {
    return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"bad allocation");
  }
  return hr::Ok;
}

HRESULT CFieldMapSaveData::SetMapName(const char16_t* name) {
  if (!name) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  return CopyField(mapName_, kFieldMapNameUnits, name);
}

// Appends without looking for duplicates, so the same event given twice is kept twice. An event
// without a place is refused.
HRESULT CFieldMapSaveData::AddEvent(const FieldMapEvent* event) {
  if (!event || !event->place[0]) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  try {
    events_.push_back(*event);
  } catch (const std::bad_alloc&) {
    return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"bad allocation");
  }
  return hr::Ok;
}

// A null event is logged but still answered with success. A match is overwritten where it stands,
// so the order of the list does not change; an event for a new place goes to the end.
HRESULT CFieldMapSaveData::SetEvent(const FieldMapEvent* event) {
  if (!event) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Ok;
  }
  for (FieldMapEvent& e : setEvents_) {
    if (SamePlaceIgnoringCase(e.place, event->place)) {
      e = *event;
      return hr::Ok;
    }
  }
  try {
    setEvents_.push_back(*event);
  } catch (const std::bad_alloc&) {
    return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"bad allocation");
  }
  return hr::Ok;
}

// Looks through the added events only; set events are neither counted here nor touched by the two
// removal methods below.
u32 CFieldMapSaveData::CountEventsAtPlace(const char16_t* name) const {
  if (!name) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return 0;
  }
  return static_cast<u32>(std::count_if(events_.begin(), events_.end(), [&](const FieldMapEvent& e) { return SamePlace(e.place, name); }));
}

u32 CFieldMapSaveData::CountEventsById(i32 id) const {
  return static_cast<u32>(std::count_if(events_.begin(), events_.end(), [&](const FieldMapEvent& e) { return e.id == id; }));
}

void CFieldMapSaveData::RemoveEventsAtPlace(const char16_t* name) {
  if (!name) return;
  std::erase_if(events_, [&](const FieldMapEvent& e) { return SamePlace(e.place, name); });
}

void CFieldMapSaveData::RemoveEventsById(i32 id) {
  std::erase_if(events_, [&](const FieldMapEvent& e) { return e.id == id; });
}

// Changes one flag and keeps the other. A new entry starts with both at 1, so hiding an unknown
// place stores visible 0 and auto-save 1.
HRESULT CFieldMapSaveData::SetPlaceFlag(const char16_t* name, bool visible, bool on) {
  if (!name) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  FieldMapPlaceFlags entry;
  HRESULT h = CopyField(entry.name, kFieldMapNameUnits, name);
  if (Failed(h)) return h;
  if (!entry.name[0]) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  const std::u16string key(entry.name);
  // The stored entry is taken over before the flag changes, so the flag not being set keeps its
  // earlier value.
  if (auto it = places_.find(key); it != places_.end()) entry = it->second;
  (visible ? entry.visible : entry.autoSave) = on ? 1 : 0;
  try {
    places_[key] = entry;
  } catch (const std::bad_alloc&) {
    return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"bad allocation");
  }
  return hr::Ok;
}

HRESULT CFieldMapSaveData::SetPlaceVisible(const char16_t* name, bool on) { return SetPlaceFlag(name, true, on); }
HRESULT CFieldMapSaveData::SetPlaceAutoSave(const char16_t* name, bool on) { return SetPlaceFlag(name, false, on); }

// A name without a terminator in its first 32 units is answered like an unknown place, with null,
// and so is a null name.
const FieldMapPlaceFlags* CFieldMapSaveData::FindPlace(const char16_t* name) const {
  if (!name) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  const size_t len = std::find(name, name + kFieldMapNameUnits, u'\0') - name;
  if (len >= kFieldMapNameUnits) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return nullptr;
  }
  auto it = places_.find(std::u16string(name, len));
  return it == places_.end() ? nullptr : &it->second;
}

// Only an entry with the flag at 0 hides a place; an unknown, null or overlong name counts as
// visible. IsPlaceAutoSave follows the same rule.
bool CFieldMapSaveData::IsPlaceVisible(const char16_t* name) const {
  const FieldMapPlaceFlags* p = FindPlace(name);
  return !p || p->visible;
}

bool CFieldMapSaveData::IsPlaceAutoSave(const char16_t* name) const {
  const FieldMapPlaceFlags* p = FindPlace(name);
  return !p || p->autoSave;
}

// A failed block ends the write at once, before the chunk's End, so the caller must treat the
// output as incomplete.
HRESULT CFieldMapSaveData::Write(IRWFile* file) const {
  if (!file) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CSaveDataChunk chunk;
  HRESULT h = chunk.Begin(file, kTagFMPC, 0);
  if (Failed(h)) return h;
  u8 state[kStateBlock + 2];
  Out o(state);
  o.Bytes(kTagState, 4);
  o.Units(mapName_, kFieldMapNameUnits);
  for (i32 v : {camera, light, fog, bloom, dateMode, valueA, valueB, counterStart, counterTarget, mapValue})
    o.U32(static_cast<u32>(v));
  o.Units(caption, kFieldMapNameUnits);
  o.Bytes(&sceneFlag, 1);
  // The counts stand in the state block because Read needs them to know how many blocks of each
  // kind follow.
  o.U32(static_cast<u32>(events_.size()));
  o.U32(static_cast<u32>(setEvents_.size()));
  o.U32(static_cast<u32>(places_.size()));
  if (Failed(h = WriteBlock(file, state, kStateBlock))) return h;
  for (const auto* list : {&events_, &setEvents_})
    for (const FieldMapEvent& e : *list) {
      u8 block[kEventBlock + 2];
      Out eo(block);
      eo.Bytes(kTagEvent, 4);
      PutEvent(eo, e);
      if (Failed(h = WriteBlock(file, block, kEventBlock))) return h;
    }
  for (const auto& [name, p] : places_) {
    u8 block[kPlaceBlock + 2];
    Out po(block);
    po.Bytes(kTagPlace, 4);
    po.Units(p.name, kFieldMapNameUnits);
    po.Bytes(&p.visible, 1);
    po.Bytes(&p.autoSave, 1);
    if (Failed(h = WriteBlock(file, block, kPlaceBlock))) return h;
  }
  return chunk.End();
}

HRESULT CFieldMapSaveData::Read(IRFile* file) {
  if (!file) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  HRESULT h = ReadExpectedSaveChunk(file, kTagFMPC, 0, nullptr);
  if (Failed(h)) return h;
  // Into a fresh state, taken whole: a broken chunk leaves this one as it was.
  CFieldMapSaveData read;
  u8 state[kStateBlock + 2];
  if (Failed(h = ReadBlock(file, state, kStateBlock, kTagState))) return h;
  In in(state + 4);
  in.Units(read.mapName_, kFieldMapNameUnits);
  // A name that fills all 32 units is cut to 31 here, while an event or place name without a
  // terminator makes Read fail.
  read.mapName_[kFieldMapNameUnits - 1] = u'\0';
  for (i32* v : {&read.camera, &read.light, &read.fog, &read.bloom, &read.dateMode, &read.valueA, &read.valueB,
                 &read.counterStart, &read.counterTarget, &read.mapValue})
    *v = static_cast<i32>(in.U32());
  in.Units(read.caption, kFieldMapNameUnits);
  read.caption[kFieldMapNameUnits - 1] = u'\0';
  read.sceneFlag = in.U8();
  // -1 and 4 are both refused: the date mode runs from 0 to kFieldMapDateModeMax, which is 3.
  if (read.dateMode < 0 || read.dateMode > kFieldMapDateModeMax)
    return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  // The braces guarantee evaluation from left to right, so the three reads give added events, set
  // events and places in the order Write stored them.
  const u32 counts[3] = {in.U32(), in.U32(), in.U32()};
  // Counts must fit the bytes left before anything is kept for them.
  u64 size = 0, pos = 0;
  if (Failed(h = file->GetSize64(&size)) || Failed(h = file->GetPosition64(&pos))) return h;
  // Worked out in 64 bits so that huge counts cannot wrap to a small sum. Two added events, one
  // set event and three places need 3 * 626 + 3 * 72 = 2094 bytes.
  const u64 need = (static_cast<u64>(counts[0]) + counts[1]) * (kEventBlock + 2) + static_cast<u64>(counts[2]) * (kPlaceBlock + 2);
  if (need > size - pos) return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
  for (u32 list = 0; list < 2; ++list)
    for (u32 i = 0; i < counts[list]; ++i) {
      u8 block[kEventBlock + 2];
      if (Failed(h = ReadBlock(file, block, kEventBlock, kTagEvent))) return h;
      In ei(block + 4);
      FieldMapEvent e;
      TakeEvent(ei, &e);
      // The map shows these texts and opens the file at the label: each ends
      // within its field, and the place is never empty.
      if (!e.place[0] || !Terminated(e.heading) || !Terminated(e.place) || !Terminated(e.file) || !Terminated(e.label))
        return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
      // Passing through SetEvent keeps the rule of one set event per place, even when the file
      // holds two for the same name: the later one wins.
      if (Failed(h = list == 0 ? read.AddEvent(&e) : read.SetEvent(&e))) return h;
    }
  for (u32 i = 0; i < counts[2]; ++i) {
    u8 block[kPlaceBlock + 2];
    if (Failed(h = ReadBlock(file, block, kPlaceBlock, kTagPlace))) return h;
    FieldMapPlaceFlags p;
    In pi(block + 4);
    pi.Units(p.name, kFieldMapNameUnits);
    p.visible = pi.U8();
    p.autoSave = pi.U8();
    // The key is the text before the terminator, the same form SetPlaceFlag uses, so later lookups
    // find the entry. Flags other than 0 and 1 are refused.
    const size_t len = std::find(p.name, p.name + kFieldMapNameUnits, u'\0') - p.name;
    if (len == 0 || len >= kFieldMapNameUnits || p.visible > 1 || p.autoSave > 1)
      return TraceLogHr(kHrSaveDataBroken, LW_HERE, kTraceError, u"error");
    read.places_[std::u16string(p.name, len)] = p;
  }
  *this = std::move(read);
  return hr::Ok;
}

// Gives null when there is no current state, when it is of another type or when its slot is empty.
// The last cast is unchecked and relies on the FieldMap slot holding this class.
CFieldMapSaveData* GetFieldMapSaveData() {
  ILocalSavePrivateData* state = GetCurrentLocalSaveState();
  auto* data = dynamic_cast<CLocalSavePrivateData*>(state);
  ISaveStateMember* m = data ? data->Member(SaveStateSlot::FieldMap) : nullptr;
  return m ? static_cast<CFieldMapSaveData*>(m->Object()) : nullptr;
}
