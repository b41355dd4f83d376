#pragma once
// The field-map state of the current game: the map definition loaded, the
// events scripts placed (an added list and a set list, at most one set event
// per place), per-place visibility and auto-save flags, four effect indices,
// the date mode, a counter, spare values and a caption. Saved as the chunk
// "FMPC" inside the game state:
//   "FMPs" state block (185 bytes + CRC), one "FMPe" block per event then per
//   set event (624 + CRC), one "FMPp" block per place entry in name order (70 + CRC).
#include <map>
#include <string>
#include <vector>

#include "platform/base/Types.h"

class IRFile;
class IRWFile;

constexpr u32 kFieldMapNameUnits = 32;
constexpr u32 kFieldMapHeadingUnits = 18;
constexpr u32 kFieldMapFileUnits = 128;
constexpr i32 kFieldMapDateModeMax = 3;

struct FieldMapEvent {
  i32 id = -1;
  i32 face = -1;
  char16_t heading[kFieldMapHeadingUnits] = {};
  char16_t place[kFieldMapNameUnits] = {};
  char16_t file[kFieldMapFileUnits] = {};
  char16_t label[kFieldMapFileUnits] = {};
};
static_assert(sizeof(FieldMapEvent) == 620);

struct FieldMapPlaceFlags {
  char16_t name[kFieldMapNameUnits] = {};
  u8 visible = 1;
  u8 autoSave = 1;
};

class CFieldMapSaveData {
 public:
  CFieldMapSaveData() { Reset(); }
  virtual ~CFieldMapSaveData() = default;

  HRESULT Initialize() { return Reset(); }
  void Release() {}
  HRESULT Clear();
  HRESULT Reset();
  HRESULT CopyFrom(const CFieldMapSaveData* other);
  HRESULT SetMapName(const char16_t* name);
  const char16_t* GetMapName() const { return mapName_; }
  HRESULT AddEvent(const FieldMapEvent* event);
  HRESULT SetEvent(const FieldMapEvent* event);
  u32 GetEventCount() const { return static_cast<u32>(events_.size()); }
  u32 CountEventsAtPlace(const char16_t* name) const;
  u32 CountEventsById(i32 id) const;
  void RemoveEventsAtPlace(const char16_t* name);
  void RemoveEventsById(i32 id);
  void ClearEvents() { events_.clear(); }
  void ClearSetEvents() { setEvents_.clear(); }
  const FieldMapEvent* GetEvent(u32 i) const { return i < events_.size() ? &events_[i] : nullptr; }
  const FieldMapEvent* GetSetEvent(u32 i) const { return i < setEvents_.size() ? &setEvents_[i] : nullptr; }
  u32 GetSetEventCount() const { return static_cast<u32>(setEvents_.size()); }
  HRESULT SetPlaceVisible(const char16_t* name, bool on);
  HRESULT SetPlaceAutoSave(const char16_t* name, bool on);
  bool IsPlaceVisible(const char16_t* name) const;
  bool IsPlaceAutoSave(const char16_t* name) const;
  HRESULT Read(IRFile* file);
  HRESULT Write(IRWFile* file) const;

  i32 camera = -1, light = -1, fog = -1, bloom = -1;
  i32 dateMode = 1;
  i32 valueA = 1, valueB = 0;
  i32 counterStart = 0, counterTarget = 0;
  i32 mapValue = -1;
  char16_t caption[kFieldMapNameUnits] = {};
  u8 sceneFlag = 0;

 private:
  HRESULT SetPlaceFlag(const char16_t* name, bool visible, bool on);
  const FieldMapPlaceFlags* FindPlace(const char16_t* name) const;

  char16_t mapName_[kFieldMapNameUnits] = {};
  std::vector<FieldMapEvent> events_;
  std::vector<FieldMapEvent> setEvents_;
  std::map<std::u16string, FieldMapPlaceFlags> places_;
};

// The field-map state of the current game state (null without one).
CFieldMapSaveData* GetFieldMapSaveData();
