// The field-map definition: every statement in both file forms, the refusals
// with their messages and codes, lookups through aliases, and the loader
// that finds the state's map in "fm.arc".
#include "Game/fieldmap/FieldMapDefData.h"

#include <gtest/gtest.h>

#include <string>

#include "Common/TraceCapture.h"
#include "Game/fieldmap/FieldMapSaveData.h"
#include "Lib/app/CRC.h"
#include "Lib/app/DataRoot.h"
#include "lwfixture/lib/ArcWriter.h"
#include "lwfixture/lib/DefWriter.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/fieldmap/FieldMapFixture.h"
#include "platform/base/Text.h"

namespace {

using lwfix::FieldMapDefSource;
using Statements = std::vector<lwfix::DefStatementSource>;

// Writes the statements in one form and loads them by path.
Result LoadForm(CFieldMapDefData* data, const lwfix::TempDir& dir, const Statements& s, bool binary) {
  const std::u16string path = dir / (binary ? u"map.bin" : u"map.dtax");
  const bool written = binary ? dir.WriteFile(u"map.bin", lwfix::BuildDefBinary(s).Bytes())
                              : dir.WriteFile(u"map.dtax", lwfix::BuildDefText(s));
  EXPECT_TRUE(written);
  return data->LoadFile(path.c_str(), binary);
}

lwfix::FieldMapPlaceSource FieldMapDefDataPlace(std::u16string name) {
  lwfix::FieldMapPlaceSource p;
  p.name = std::move(name);
  p.chip = false;
  p.position = false;
  return p;
}

Statements PlacesNamed(std::u16string prefix, int n) {
  Statements s;
  for (int i = 0; i < n; ++i) {
    const std::string digits = std::to_string(i);
    lwfix::AppendFieldMapPlace(&s, FieldMapDefDataPlace(prefix + std::u16string(digits.begin(), digits.end())));
  }
  return s;
}

TEST(FieldMapDefData, EveryStatementLoadsFieldByFieldInBothForms) {
  lwfix::TempDir dir;
  FieldMapDefSource map = lwfix::DemoFieldMapDef();
  map.scene = u"fmscene";
  map.cameraValues = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  map.places[2].chipName = u"a_chip_name_of_forty_characters_long_xyz";  // cut to 31
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    CFieldMapDefData d;
    ASSERT_EQ(LoadForm(&d, dir, lwfix::FieldMapDefStatements(map), binary), hr::Ok);
    EXPECT_EQ(d.Scene(), u"fmscene");
    EXPECT_EQ(d.Bg(), u"fmbg.wag");
    EXPECT_EQ(d.NameList(), u"fmname");
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(d.CameraPosition()[i], i + 1);
      EXPECT_EQ(d.CameraLook()[i], i + 4);
      EXPECT_EQ(d.CameraUp()[i], i + 7);
    }
    ASSERT_EQ(d.GetPlaceCount(), map.places.size());
    for (u32 i = 0; i < d.GetPlaceCount(); ++i) {
      const FieldMapPlace* p = d.GetPlace(i);
      const lwfix::FieldMapPlaceSource& s = map.places[i];
      EXPECT_EQ(p->index, i);
      EXPECT_EQ(std::u16string(p->name), s.name);
      EXPECT_EQ(p->positionX, s.x);
      EXPECT_EQ(p->positionY, s.y);
      EXPECT_EQ(std::u16string(p->chipName), s.chipName.substr(0, 31));
      EXPECT_EQ(p->chipX, s.chipX);
      EXPECT_EQ(p->chipY, s.chipY);
      EXPECT_EQ(p->chipWidth, s.chipWidth);
      EXPECT_EQ(p->chipHeight, s.chipHeight);
      for (int k = 0; k < 5; ++k) EXPECT_EQ(p->image[k], s.image ? s.imageValues[k] : 0);
    }
    ASSERT_EQ(d.GetAliasCount(), map.aliases.size());
    for (u32 i = 0; i < d.GetAliasCount(); ++i) {
      EXPECT_EQ(d.GetAlias(i)->index, i);
      EXPECT_EQ(std::u16string(d.GetAlias(i)->name), map.aliases[i].name);
      EXPECT_EQ(std::u16string(d.GetAlias(i)->target), map.aliases[i].target);
    }
    EXPECT_EQ(d.GetPlace(d.GetPlaceCount()), nullptr);
    EXPECT_EQ(d.GetAlias(d.GetAliasCount()), nullptr);
    // A second load starts from nothing.
    ASSERT_EQ(LoadForm(&d, dir, PlacesNamed(u"p", 1), binary), hr::Ok);
    EXPECT_EQ(d.GetPlaceCount(), 1u);
    EXPECT_EQ(d.GetAliasCount(), 0u);
    EXPECT_TRUE(d.Bg().empty());
    EXPECT_EQ(d.CameraUp()[2], 0);
  }
}

TEST(FieldMapDefData, BrokenFilesGiveTheirMessageAndCode) {
  // PlacesNamed adds a digit: 31 and 32 characters.
  const std::u16string long32(31, u'x'), long31(30, u'x');
  auto aliasTo = [](std::u16string name, std::u16string target) {
    Statements s;
    lwfix::AppendFieldMapAlias(&s, {std::move(name), std::move(target)});
    return s;
  };
  auto join = [](Statements a, const Statements& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* what;
    Statements statements;
    HRESULT result;
    std::u16string message;
    u32 places, aliases;  // kept from before the failure
  };
  const Case cases[] = {
      {"129th place", PlacesNamed(u"p", 129), kHrFieldMapDefRefused, u"Place : 場所の最大定義数を超えています。", 128, 0},
      {"place twice", join(PlacesNamed(u"p", 2), PlacesNamed(u"p", 1)), kHrFieldMapDefRefused,
       u"Place : 同名の場所が既に定義されています。", 2, 0},
      {"place named like an alias", join(join(PlacesNamed(u"p", 1), aliasTo(u"q0", u"p0")), PlacesNamed(u"q", 1)),
       kHrFieldMapDefRefused, u"Place : 同名のエイリアスが既に定義されています。", 1, 1},
      {"alias named like a place", join(PlacesNamed(u"p", 1), aliasTo(u"p0", u"p0")), kHrFieldMapDefRefused,
       u"Alias : 同名の場所が既に定義されています。", 1, 0},
      {"alias twice", join(join(PlacesNamed(u"p", 1), aliasTo(u"a", u"p0")), aliasTo(u"a", u"p0")),
       kHrFieldMapDefRefused, u"Alias : 同名のエイリアスが既に定義されています。", 1, 1},
      {"target defined later", join(aliasTo(u"a", u"p0"), PlacesNamed(u"p", 1)), kHrFieldMapDefRefused,
       u"Place : 指定された場所 \"p0\" は定義されていません。", 0, 1},
      {"alias without target", join(PlacesNamed(u"p", 1), aliasTo(u"a", u"")), kHrFieldMapDefRefused,
       u"Alias : エイリアス対象が指定されていません。", 1, 1},
      // The copy's own code is traced; the file answers as broken like the others.
      {"place of 32 characters", join(PlacesNamed(long31, 1), PlacesNamed(long32, 1)), kHrBrokenData, u"", 1, 0},
      {"alias of 32 characters", join(PlacesNamed(u"p", 1), aliasTo(long32 + u"y", u"p0")), kHrBrokenData, u"", 1, 0},
  };
  lwfix::TempDir dir;
  for (const Case& c : cases) {
    for (bool binary : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (binary ? " binary" : " text"));
      lwtest::TraceCapture trace;
      CFieldMapDefData d;
      const Result r = LoadForm(&d, dir, c.statements, binary);
      EXPECT_EQ(r, c.result);
      // The file that was refused, by its path.
      ASSERT_NE(r.Fault(), nullptr);
      EXPECT_EQ(r.Fault()->file, dir / (binary ? u"map.bin" : u"map.dtax"));
      EXPECT_EQ(r.Fault()->kind, DataFaultKind::Broken);
      if (!c.message.empty()) {
        EXPECT_EQ(trace.Count(kTraceError, c.message), 1u);
      }
      EXPECT_EQ(d.GetPlaceCount(), c.places);
      EXPECT_EQ(d.GetAliasCount(), c.aliases);
    }
  }
}

// Scene, Bg and NameList must be shorter than 260 characters. The reader
// never hands over a longer token (text files refuse it, binary ones cut
// it), so the limit is shown on the handler with a token filled to the brim.
TEST(FieldMapDefData, TextOf260CharactersIsRefused) {
  const DefFileStatement* top = CFieldMapDefData::Statements();
  for (const char16_t* name : {u"Scene", u"Bg", u"NameList"}) {
    SCOPED_TRACE(plat::Utf16ToUtf8(name));
    const DefFileStatement* s = top;
    while (s->name && std::u16string_view(s->name) != name) ++s;
    ASSERT_NE(s->name, nullptr);
    CFieldMapDefData d;
    DefFileTokenList tokens(2);
    std::fill(std::begin(tokens[1].text), std::end(tokens[1].text), u'b');
    EXPECT_EQ(s->handler(tokens, kDefStatement, &d), hr::InvalidArg);
    tokens[1].text[259] = 0;
    EXPECT_EQ(s->handler(tokens, kDefStatement, &d), hr::Ok);
  }
  CFieldMapDefData d;
  lwfix::TempDir dir;
  FieldMapDefSource map;
  map.bg = std::u16string(259, u'b');
  ASSERT_EQ(LoadForm(&d, dir, lwfix::FieldMapDefStatements(map), false), hr::Ok);
  EXPECT_EQ(d.Bg().size(), 259u);
}

TEST(FieldMapDefData, LookupsFollowAliasesAndKeepCase) {
  FieldMapDefSource map;
  map.places = {FieldMapDefDataPlace(u"Pier"), FieldMapDefDataPlace(u"pier"), FieldMapDefDataPlace(std::u16string(31, u'L'))};
  map.aliases = {{u"Docks", u"pier"}};
  lwfix::TempDir dir;
  CFieldMapDefData d;
  ASSERT_EQ(LoadForm(&d, dir, lwfix::FieldMapDefStatements(map), true), hr::Ok);
  EXPECT_EQ(d.FindPlace(u"Pier", false), d.GetPlace(0));
  EXPECT_EQ(d.FindPlace(u"pier", false), d.GetPlace(1));
  EXPECT_EQ(d.FindPlace(u"PIER", true), nullptr);
  EXPECT_EQ(d.FindPlace(u"Docks", false), nullptr);
  EXPECT_EQ(d.FindPlace(u"Docks", true), d.GetPlace(1));
  EXPECT_EQ(d.FindPlace(u"docks", true), nullptr);
  EXPECT_EQ(d.FindAlias(u"Docks"), d.GetAlias(0));
  EXPECT_EQ(d.FindAlias(u"pier"), nullptr);
  // Longer names are looked up on their first 31 characters.
  EXPECT_EQ(d.FindPlace(std::u16string(40, u'L').c_str(), false), d.GetPlace(2));
  EXPECT_EQ(d.FindPlace(nullptr, true), nullptr);
  // The uncalled helpers.
  DefFileTokenList t(4);
  std::u16string_view texts[] = {u"Up", u"7", u"0x10", u"-2"};
  for (int i = 0; i < 4; ++i) std::copy(texts[i].begin(), texts[i].end(), t[i].text);
  i32 xyz[3] = {};
  ReadFieldMapTriple(t, 1, xyz);
  EXPECT_EQ(xyz[0], 7);
  EXPECT_EQ(xyz[1], 16);
  for (u32 i = 0; i < 4; ++i) EXPECT_NE(GetFieldMapCharacterName(i), nullptr);
  EXPECT_EQ(GetFieldMapCharacterName(4), nullptr);
}

// The state's map name finds its definition in "fm.arc", the text form
// before the binary one; a name that climbs out of the data root opens nothing.
class FieldMapDefLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    oldRoot_ = GetDataRoot();
    ASSERT_TRUE(outside_.WriteFile(u"x.dtax", lwfix::BuildDefText(PlacesNamed(u"outside", 1))));
    ASSERT_TRUE(outside_.WriteFile(u"root/placeholder", std::string("-")));
    root_ = outside_ / u"root/";
    SetDataRoot(root_.c_str());
    std::string error;
    ASSERT_TRUE(lwfix::WriteFieldMapData(root_, &error)) << error;
  }
  void TearDown() override { SetDataRoot(oldRoot_.c_str()); }
  Result LoadMap(const char16_t* name) {
    EXPECT_EQ(state_.SetMapName(name), hr::Ok);
    return LoadFieldMapDefinitionOf(&data_, &state_);
  }

  lwfix::TempDir outside_;
  std::u16string root_, oldRoot_;
  CFieldMapSaveData state_;
  CFieldMapDefData data_;
};

TEST_F(FieldMapDefLoad, FindsTheStatesMapInEitherForm) {
  EXPECT_EQ(LoadFieldMapDefinition(nullptr), hr::InvalidArg);
  EXPECT_EQ(LoadFieldMapDefinitionOf(&data_, nullptr), kHrFieldMapNoName);
  EXPECT_EQ(LoadMap(u""), kHrFieldMapNoName);
  for (const char16_t* name : {lwfix::kDemoFieldMapText, lwfix::kDemoFieldMapBinary}) {
    data_.Clear();
    ASSERT_EQ(LoadMap(name), hr::Ok);
    EXPECT_EQ(data_.GetPlaceCount(), lwfix::DemoFieldMapDef().places.size());
    EXPECT_EQ(data_.FindPlace(u"船着き場", true), data_.FindPlace(u"港", false));
  }
  EXPECT_EQ(LoadMap(u"nowhere"), hr::FileNotFound);
}

// An archive whose index cannot say whether it holds the text form (its
// slot's check sum fails) fails the load naming the archive: the binary
// form, found in another slot, is not loaded in its place.
TEST_F(FieldMapDefLoad, AnIndexThatCannotTellTheTextFormFailsNamingTheArchive) {
  const std::string text = lwfix::BuildDefText(PlacesNamed(u"text", 2));
  // Sorted so that the search for the binary form never reads the text form's slot.
  const std::vector<lwfix::ArcEntry> entries = {
      {u"a1.bin", lwfix::Bytes("-")},
      {u"a2.bin", lwfix::Bytes("-")},
      {u"m.bin", lwfix::BuildDefBinary(PlacesNamed(u"binary", 1)).Bytes()},
      {u"m.dtax", std::vector<u8>(text.begin(), text.end())},
      {u"z.bin", lwfix::Bytes("-")}};
  lwfix::ArcImages images;
  ASSERT_TRUE(lwfix::BuildSingleArchive(entries, &images, nullptr));
  images.index.FlipByte(images.index.Block("record[3].body")->offset);  // the check sum left stale
  ASSERT_TRUE(images.Save(root_ + u"fm.arc"));
  lwtest::TraceCapture trace;
  const Result r = LoadMap(u"m");
  EXPECT_EQ(r.Code(), kHrBrokenData) << testing::PrintToString(r);
  ASSERT_NE(r.Fault(), nullptr);
  EXPECT_EQ(r.Fault()->file, root_ + u"fm.arc");
  EXPECT_EQ(r.Fault()->kind, DataFaultKind::Broken);
  EXPECT_EQ(data_.GetPlaceCount(), 0u);
}

TEST_F(FieldMapDefLoad, NamesClimbingOutOfTheDataRootOpenNothing) {
  for (const char16_t* name : {u"../x", u"..\\x", u"/x"}) {
    data_.Clear();
    EXPECT_TRUE(Failed(LoadMap(name))) << plat::Utf16ToUtf8(name);
    EXPECT_EQ(data_.GetPlaceCount(), 0u);
  }
}

}  // namespace
