#pragma once
// The field map's test data, for every rig that opens a map (the map's own
// fixture and the adventure's): the test map, pictures drawn by code in flat
// colours that a test can tell apart (the sheet with the bar parts at its
// top sized for n faces, one face picture per index in its own colour, a Bg
// container with the background and two named chips), and "fm.arc" written
// from them.
//
//   WriteFieldMapArc(dataRoot, TestMap());            // the map as "test"
//   WriteFieldMapArc(dataRoot, map, {.faces = 30, .facePictures = 31});
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "lwfixture/lib/ArcWriter.h"
#include "lwfixture/lib/demo/DemoPainter.h"
#include "lwfixture/lib/fieldmap/FieldMapFixture.h"
#include "lwfixture/lib/wag/WagWriter.h"

namespace fmtest {

struct Rgb {
  u8 r, g, b;
};
// The colour of face picture i.
inline Rgb FaceColour(u32 i) {
  return {static_cast<u8>(40 + (i * 53) % 200), static_cast<u8>((i * 97 + 30) % 256), static_cast<u8>(250 - i * 7)};
}
constexpr Rgb kSheetColour{20, 24, 40};
constexpr Rgb kBarColour{200, 180, 90};
constexpr Rgb kBgColour{30, 70, 60};

// A flat picture with a square `mark` of markSize pixels at its top left.
inline std::vector<u8> SolidPng(u32 w, u32 h, Rgb c, Rgb mark = {255, 255, 255}, u32 markSize = 0) {
  lwfix::Canvas canvas(w, h, {c.r, c.g, c.b, 255});
  for (u32 y = 0; y < std::min(markSize, h); ++y) {
    for (u32 x = 0; x < std::min(markSize, w); ++x) canvas.Set(x, y, {mark.r, mark.g, mark.b, 255});
  }
  return lwfix::CanvasPng(canvas);
}

// Image 0: 1253 wide, high enough for `faces` faces (at least one row), the
// bar parts (x 1..46, y 1..45) in their own colour. Drawn once per size.
inline const std::vector<u8>& SheetWag(u32 faces) {
  static std::map<u32, std::vector<u8>> made;
  const u32 rows = std::max<u32>(1, (faces + 1) / 2);
  std::vector<u8>& bytes = made[rows];
  if (bytes.empty()) {
    lwfix::WagSet set;
    set.images.push_back(lwfix::WagSimpleImage(SolidPng(1253, 64 + rows * 326, kSheetColour, kBarColour, 46)));
    bytes = lwfix::BuildWag(set);
  }
  return bytes;
}

// Face pictures 0..count-1, 626 x 326, each in its colour with a white mark.
inline const std::vector<u8>& FaceWag(u32 count) {
  static std::map<u32, std::vector<u8>> made;
  std::vector<u8>& bytes = made[count];
  if (bytes.empty()) {
    lwfix::WagSet set;
    for (u32 i = 0; i < count; ++i) {
      set.images.push_back(lwfix::WagSimpleImage(SolidPng(626, 326, FaceColour(i), {255, 255, 255}, 12)));
    }
    bytes = lwfix::BuildWag(set);
  }
  return bytes;
}

// The background (image 0) and the chips "inn.png" and "port.png" named by
// their source names.
inline const std::vector<u8>& BgWag() {
  static std::vector<u8> bytes;
  if (bytes.empty()) {
    lwfix::WagSet set;
    set.images.push_back(lwfix::WagSimpleImage(SolidPng(1280, 720, kBgColour, {90, 90, 90}, 200)));
    const std::pair<std::string, Rgb> chips[] = {{"inn.png", {220, 60, 60}}, {"port.png", {60, 60, 220}}};
    for (const auto& [name, colour] : chips) {
      lwfix::WagImage img = lwfix::WagSimpleImage(SolidPng(200, 120, colour, {0, 0, 0}, 20));
      img.chunks.push_back(lwfix::WagNameChunk(name));
      set.images.push_back(img);
    }
    bytes = lwfix::BuildWag(set);
  }
  return bytes;
}

// A place at (x, y) without a chip.
inline lwfix::FieldMapPlaceSource Place(const std::u16string& name, i32 x, i32 y) {
  lwfix::FieldMapPlaceSource p;
  p.name = name;
  p.x = x;
  p.y = y;
  p.chip = false;
  return p;
}
// "P00", "P01", ...
inline std::u16string PlaceName(u32 i) {
  return u"P" + std::u16string(1, static_cast<char16_t>(u'0' + i / 10)) +
         std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
}

// The test map: Inn and Port with chips, Tower without one, Docks an alias of Port.
inline lwfix::FieldMapDefSource TestMap(bool withBg = true) {
  lwfix::FieldMapDefSource m;
  if (withBg) m.bg = u"bg.wag";
  m.places.push_back({u"Inn", true, 20, 40, true, u"inn.png", 500, 300, 200, 120});
  m.places.push_back({u"Port", true, 20, 380, true, u"port.png", 800, 200, 200, 120});
  m.places.push_back(Place(u"Tower", 660, 40));
  m.aliases.push_back({u"Docks", u"Port"});
  return m;
}

inline std::vector<u8> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// What goes into "fm.arc" beside the map's definition.
struct FieldMapArcContent {
  u32 faces = 4;          // the sheet's face slots
  u32 facePictures = 10;  // pictures in "face.wag"
  bool sheet = true, faceSet = true, bgSet = true;
  std::vector<lwfix::ArcEntry> extra;  // written after the others
};

// Writes "<dataRoot>/fm.arc" with `map` as "<mapName>.dtax".
inline bool WriteFieldMapArc(const std::u16string& dataRoot, const lwfix::FieldMapDefSource& map,
                             const FieldMapArcContent& content = {}, const std::u16string& mapName = u"test") {
  std::vector<lwfix::ArcEntry> entries;
  entries.push_back({mapName + u".dtax", Bytes(lwfix::BuildFieldMapDefText(map))});
  if (content.sheet) entries.push_back({u"image.wag", SheetWag(content.faces)});
  if (content.faceSet) entries.push_back({u"face.wag", FaceWag(content.facePictures)});
  if (content.bgSet) entries.push_back({u"bg.wag", BgWag()});
  entries.insert(entries.end(), content.extra.begin(), content.extra.end());
  return lwfix::WriteSingleArchive(dataRoot + u"/fm.arc", entries);
}

}  // namespace fmtest
