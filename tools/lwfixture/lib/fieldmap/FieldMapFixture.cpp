/*
 * Describes a field map once and writes it in two file forms. A FieldMapDefSource is flattened by
 * FieldMapDefStatements into one list of statements, which BuildDefText and BuildDefBinary then
 * encode, so both forms hold the same content. The entry builders add pictures made for the demo
 * map, and WriteFieldMapData packs everything into one archive for the command at the end.
 */
#include "lwfixture/lib/fieldmap/FieldMapFixture.h"

#include <cstdio>
#include <string>

#include "lwfixture/lib/Commands.h"
#include "lwfixture/lib/fieldmap/FieldMapPictures.h"
#include "lwfixture/lib/wag/WagWriter.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"

namespace lwfix {
namespace {

// Number tokens carry their value as text, sign included: -144 becomes "-144". The digits are
// ASCII, so widening them char by char is enough.
DefToken Number(i32 n) {
  const std::string text = std::to_string(n);
  return Num(std::u16string(text.begin(), text.end()));
}

// The name is the first token and the arguments follow it. Pass kDefBlockStart for a statement
// that opens a block, and push a BlockEnd after its contents.
DefStatementSource Statement(std::u16string_view name, std::vector<DefToken> args, u32 kind = kDefStatement) {
  DefStatementSource s;
  s.kind = kind;
  s.tokens.push_back(Id(name));
  s.tokens.insert(s.tokens.end(), args.begin(), args.end());
  return s;
}

DefStatementSource BlockEnd() {
  DefStatementSource s;
  s.kind = kDefBlockEnd;
  return s;
}

std::vector<u8> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

void AppendFieldMapPlace(std::vector<DefStatementSource>* out, const FieldMapPlaceSource& p) {
  out->push_back(Statement(u"Place", {Str(p.name)}, kDefBlockStart));
  // The three flags work separately, and a part that is switched off leaves no statement at all.
  // With all of them off the block holds nothing but its name.
  if (p.image) {
    std::vector<DefToken> values;
    for (i32 v : p.imageValues) values.push_back(Number(v));
    out->push_back(Statement(u"Image", values));
  }
  if (p.position) out->push_back(Statement(u"Position", {Number(p.x), Number(p.y)}));
  if (p.chip) {
    out->push_back(Statement(u"ChipName", {Str(p.chipName)}));
    out->push_back(Statement(u"ChipPos", {Number(p.chipX), Number(p.chipY)}));
    out->push_back(Statement(u"ChipSize", {Number(p.chipWidth), Number(p.chipHeight)}));
  }
  out->push_back(BlockEnd());
}

void AppendFieldMapAlias(std::vector<DefStatementSource>* out, const FieldMapAliasSource& a) {
  out->push_back(Statement(u"Alias", {Str(a.name)}, kDefBlockStart));
  // An empty target still writes the block, opened and closed with nothing inside.
  if (!a.target.empty()) out->push_back(Statement(u"Place", {Str(a.target)}));
  out->push_back(BlockEnd());
}

std::vector<DefStatementSource> FieldMapDefStatements(const FieldMapDefSource& map) {
  std::vector<DefStatementSource> out;
  if (!map.scene.empty()) out.push_back(Statement(u"Scene", {Str(map.scene)}));
  if (!map.bg.empty()) out.push_back(Statement(u"Bg", {Str(map.bg)}));
  if (!map.nameList.empty()) out.push_back(Statement(u"NameList", {Str(map.nameList)}));
  if (map.camera) {
    out.push_back(Statement(u"Camera", {}, kDefBlockStart));
    const char16_t* names[3] = {u"Position", u"Look", u"Up"};
    for (int i = 0; i < 3; ++i) {
      // Row i takes values 3i to 3i + 2: the demo's nine values give Position 0, 400, 900, then
      // Look 0, 0, 0 and Up 0, 1, 0.
      const i32* v = &map.cameraValues[3 * i];
      out.push_back(Statement(names[i], {Number(v[0]), Number(v[1]), Number(v[2])}));
    }
    out.push_back(BlockEnd());
  }
  for (const FieldMapPlaceSource& p : map.places) AppendFieldMapPlace(&out, p);
  for (const FieldMapAliasSource& a : map.aliases) AppendFieldMapAlias(&out, a);
  return out;
}

std::string BuildFieldMapDefText(const FieldMapDefSource& map) { return BuildDefText(FieldMapDefStatements(map)); }

FixtureImage BuildFieldMapDefBinary(const FieldMapDefSource& map) {
  return BuildDefBinary(FieldMapDefStatements(map));
}

FieldMapDefSource DemoFieldMapDef() {
  FieldMapDefSource map;
  map.bg = u"fmbg.wag";
  map.nameList = u"fmname";
  map.camera = true;
  map.cameraValues = {0, 400, 900, 0, 0, 0, 0, 1, 0};
  // The braces follow the member order of FieldMapPlaceSource, with each flag before the values it
  // switches on. The first row thus writes Position 532, -144, a chip at 980, 90 of size 96 by
  // 160, and Image 1 to 5.
  map.places = {
      // A place's Position is the top-left of its faces' cells, whose cards
      // stand in the cells' bottom right corners (kFieldMapCard): beside the
      // lighthouse, left of the pier, and for the market, which shows its
      // event without a face, the place card (kFieldMapPlaceCard, at the
      // cell's top right) above the stalls. No card lies inside another
      // place's cells, nor under a chip.
      {u"灯台", true, 532, -144, true, u"lighthouse", 980, 90, 96, 160, true, {1, 2, 3, 4, 5}},
      {u"港", true, 128, 342, true, u"pier", 760, 520, 128, 72, false, {}},
      {u"市場", true, -270, 268, true, u"market", 260, 360, 120, 96, false, {}},
      {u"丘", true, -408, -132, false, u"", 0, 0, 0, 0, false, {}},  // no chip: the panel alone
  };
  // Each target repeats a place name from the list above and has to change with it.
  map.aliases = {{u"船着き場", u"港"}, {u"Lighthouse", u"灯台"}};
  return map;
}

std::vector<ArcEntry> BuildFieldMapDefEntries() {
  const FieldMapDefSource map = DemoFieldMapDef();
  std::vector<ArcEntry> entries;
  entries.push_back({std::u16string(kDemoFieldMapText) + u".dtax", Bytes(BuildFieldMapDefText(map))});
  entries.push_back({std::u16string(kDemoFieldMapBinary) + u".bin", BuildFieldMapDefBinary(map).Bytes()});
  return entries;
}

std::vector<ArcEntry> BuildFieldMapEntries() {
  const FieldMapDefSource map = DemoFieldMapDef();
  std::vector<ArcEntry> entries = BuildFieldMapDefEntries();
  entries.push_back({u"image.wag", BuildWag(BuildFieldMapSheetSet(kDemoFieldMapFaces))});
  entries.push_back({u"face.wag", BuildWag(BuildFieldMapFaceSet(kDemoFieldMapFaceCards))});
  // Named from the map itself, so the entry always matches the Bg statement.
  entries.push_back({map.bg, BuildWag(BuildFieldMapBgSet(map))});
  return entries;
}

bool WriteFieldMapData(const std::u16string& dataRoot, std::string* error) {
  if (!dataRoot.empty()) plat::CreateDirectoryTree(dataRoot);
  // The root is joined as it is and must end in a slash: "data/" gives "data/fm.arc", but "data"
  // would give "datafm.arc". The folder's creation is not checked above; if it fails, the archive
  // cannot be written and that is reported.
  if (WriteSingleArchive(dataRoot + u"fm.arc", BuildFieldMapEntries())) return true;
  if (error) *error = "cannot write fm.arc";
  return false;
}

int RunFieldMapCommand(const CommandArgs& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: fieldmap DATA_ROOT\n");
    return 2;
  }
  std::u16string root = plat::Utf8ToUtf16(args[0]);
  // Supplies the slash WriteFieldMapData relies on, and leaves an empty root alone.
  if (!root.empty() && root.back() != u'/') root += u'/';
  std::string error;
  if (!WriteFieldMapData(root, &error)) {
    std::fprintf(stderr, "fieldmap: %s in %s\n", error.c_str(), args[0].c_str());
    return 1;
  }
  return 0;
}

}  // namespace lwfix
