#pragma once
// The field map's data for tests and the demo data: map definitions in both
// file forms, written from one description, and "fm.arc" holding them with
// the map's pictures.
//
//   FieldMapDefSource map = DemoFieldMapDef();
//   std::string dtax = BuildFieldMapDefText(map);          // code page 932
//   std::vector<u8> bin = BuildFieldMapDefBinary(map).Bytes();
//
// Statements come out in the order scene, Bg, name list, camera, places,
// aliases; tests that need another order append single blocks themselves.
#include <array>
#include <string>
#include <vector>

#include "lwfixture/lib/ArcWriter.h"
#include "lwfixture/lib/DefWriter.h"

namespace lwfix {

struct FieldMapPlaceSource {
  std::u16string name;
  bool position = true;  // write Position
  i32 x = 0, y = 0;
  bool chip = true;  // write ChipName, ChipPos and ChipSize
  std::u16string chipName;
  i32 chipX = 0, chipY = 0, chipWidth = 0, chipHeight = 0;
  bool image = false;  // write Image
  std::array<i32, 5> imageValues{};
};

struct FieldMapAliasSource {
  std::u16string name;
  std::u16string target;  // empty: the block names no place
};

struct FieldMapDefSource {
  std::u16string scene, bg, nameList;  // empty: not written
  bool camera = false;
  std::array<i32, 9> cameraValues{};  // position, look, up
  std::vector<FieldMapPlaceSource> places;
  std::vector<FieldMapAliasSource> aliases;
};

void AppendFieldMapPlace(std::vector<DefStatementSource>* out, const FieldMapPlaceSource& place);
void AppendFieldMapAlias(std::vector<DefStatementSource>* out, const FieldMapAliasSource& alias);
std::vector<DefStatementSource> FieldMapDefStatements(const FieldMapDefSource& map);
std::string BuildFieldMapDefText(const FieldMapDefSource& map);
FixtureImage BuildFieldMapDefBinary(const FieldMapDefSource& map);

// The demo map: four places around a harbour, one of them without a chip,
// and two aliases. Written as "harbour.dtax" (text) and "island.bin" (the
// same map in the binary form).
FieldMapDefSource DemoFieldMapDef();
inline constexpr char16_t kDemoFieldMapText[] = u"harbour";
inline constexpr char16_t kDemoFieldMapBinary[] = u"island";

// The demo map's definitions alone, for tests that read no pictures.
std::vector<ArcEntry> BuildFieldMapDefEntries();
// The entries of "fm.arc": both definitions, and the pictures of
// FieldMapPictures.h ("image.wag" with room for kDemoFieldMapFaces faces,
// "face.wag" and the map's Bg container).
std::vector<ArcEntry> BuildFieldMapEntries();
// Writes "<data root>fm.arc"; false with *error when it cannot.
bool WriteFieldMapData(const std::u16string& dataRoot, std::string* error);

}  // namespace lwfix
