#pragma once
// The field map's definition: scene and background pictures, a name list, a
// camera, up to 128 places (panel position, chip picture) and aliases that
// give a place a second name. Read from "fm.arc" by the definition-file
// reader, in either form:
//
//   Bg "fm_bg";
//   Place "Harbour" { Position 100 200; ChipName "harbour"; ChipPos 10 20; ChipSize 64 48; }
//   Alias "Docks" { Place "Harbour"; }
//
// Places and aliases share one name space; names are compared exactly (case
// kept) and hold at most 31 characters. An alias must name a place defined
// before it. One instance serves the whole program.
#include <array>
#include <map>
#include <string>

#include "Lib/app/File.h"
#include "Lib/app/Result.h"
#include "Lib/user/DefFileFormA.h"
#include "platform/base/Types.h"

constexpr u32 kFieldMapPlaceMax = 128;
constexpr u32 kFieldMapDefNameUnits = 32;   // with the terminator
constexpr u32 kFieldMapDefTextLimit = 260;  // Scene, Bg and NameList must be shorter
// Too many places or aliases, a name clash, an unknown or missing alias target.
constexpr HRESULT kHrFieldMapDefRefused = static_cast<HRESULT>(0x8007049Cu);
// No map named in the field-map state.
constexpr HRESULT kHrFieldMapNoName = static_cast<HRESULT>(0x80070103u);

struct FieldMapPlace {
  u32 index = 0;
  char16_t name[kFieldMapDefNameUnits] = {};
  i32 positionX = 0, positionY = 0;  // the panel's place
  i32 image[5] = {};                 // kept, read by nothing
  char16_t chipName[kFieldMapDefNameUnits] = {};  // picture inside the Bg container
  i32 chipX = 0, chipY = 0;
  i32 chipWidth = 0, chipHeight = 0;  // drawn from (0, 0, width, height)
};

struct FieldMapAlias {
  u32 index = 0;
  char16_t name[kFieldMapDefNameUnits] = {};
  char16_t target[kFieldMapDefNameUnits] = {};
};

class CFieldMapDefData {
 public:
  CFieldMapDefData() { Clear(); }

  // Reads `size` bytes at the file's position after clearing; stops at the
  // first refused statement, keeping what was read before it. A definition
  // that cannot be read whole (cut short, overwritten, a refused statement)
  // or holds nothing is the file's failure, by the name it is shown by, as
  // broken data; a want of memory says so.
  Result Load(IRFile& file, u32 size, bool binary);
  // The same from a file on disk, named by its path.
  Result LoadFile(const char16_t* path, bool binary);
  void Clear();

  // By name (cut to 31 characters); an alias leads to its target when asked.
  const FieldMapPlace* FindPlace(const char16_t* name, bool followAlias) const;
  const FieldMapAlias* FindAlias(const char16_t* name) const;
  const FieldMapPlace* GetPlace(u32 i) const { return i < placeCount_ ? &places_[i] : nullptr; }
  const FieldMapAlias* GetAlias(u32 i) const { return i < aliasCount_ ? &aliases_[i] : nullptr; }
  u32 GetPlaceCount() const { return placeCount_; }
  u32 GetAliasCount() const { return aliasCount_; }

  const std::u16string& Scene() const { return scene_; }
  const std::u16string& Bg() const { return bg_; }
  const std::u16string& NameList() const { return nameList_; }
  // Camera values (kept, read by nothing): position, look and up.
  const i32 (&CameraPosition() const)[3] { return cameraPosition_; }
  const i32 (&CameraLook() const)[3] { return cameraLook_; }
  const i32 (&CameraUp() const)[3] { return cameraUp_; }

  // The statements the loader accepts, for tests that call a handler with
  // tokens no file can hold.
  static const DefFileStatement* Statements();

 private:
  struct Handlers;

  template <class Record>
  HRESULT AddRecord(const char16_t* what, std::array<Record, kFieldMapPlaceMax>& records, u32& count,
                    std::map<std::u16string, u32>& index, const char16_t* name);
  HRESULT AddPlace(const char16_t* name);
  HRESULT AddAlias(const char16_t* name);
  HRESULT SetAliasTarget(const char16_t* name);
  HRESULT RefuseTakenName(const char16_t* what, u32 count, const char16_t* name) const;

  std::array<FieldMapPlace, kFieldMapPlaceMax> places_;
  u32 placeCount_ = 0;
  std::array<FieldMapAlias, kFieldMapPlaceMax> aliases_;
  u32 aliasCount_ = 0;
  std::map<std::u16string, u32> placeIndex_;
  std::map<std::u16string, u32> aliasIndex_;
  std::u16string scene_, bg_, nameList_;
  i32 cameraPosition_[3] = {}, cameraLook_[3] = {}, cameraUp_[3] = {};
};

// The program's one definition.
CFieldMapDefData& TheFieldMapDefData();

// Loads the definition of the map named in the field-map state from
// "fm.arc": the text form "<name>.dtax" when present, else "<name>.bin".
// E_INVALIDARG for null data, 0x80070103 without a map name; when neither
// form exists, the text form's entry is named missing (or the archive, when
// it is the archive that fails), and a definition that cannot be read is
// named broken or empty. After a failure the definition is empty.
Result LoadFieldMapDefinition(CFieldMapDefData* data);
// The same for the map named in a given state (no state: no name).
class CFieldMapSaveData;
Result LoadFieldMapDefinitionOf(CFieldMapDefData* data, const CFieldMapSaveData* state);

// Reads three number tokens from tokens[first] on into out.
void ReadFieldMapTriple(const DefFileTokenList& tokens, size_t first, i32 (&out)[3]);

// One of four character names by index 0..3 (null outside); nothing shown
// uses it yet.
const char16_t* GetFieldMapCharacterName(u32 index);
