/*
 * Checks how face rows become usable fonts: registration validates each row, lookups find it by id
 * or by kind and number, and CreateFaceFont makes a sized font from it. An external face also
 * needs an entry in the external-character database, whose digest its file must match, so that
 * database is loaded before the rows are registered. Table, database and private font set are
 * shared by the whole process and outlive a test unless released. Some tests run on FakeFonts,
 * others on the real font layer.
 */
#include "Common/TextControl/FontTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Common/TextControl/EudcDatabase.h"
#include "Common/TextControl/TextCharaImage.h"
#include "Common/TraceCapture.h"
#include "Common/TextControl/TextTestUtil.h"
#include "Lib/app/MD5.h"
#include "lwfixture/lib/EuddWriter.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/base/Text.h"
#include "platform/font/PrivateFontSet.h"

namespace {

using namespace texttest;
// Rows that cannot be used (unknown kind, no database entry, face name not in the file) answer
// this code; a file that fails its digest answers the one below.
constexpr HRESULT kRefused = static_cast<HRESULT>(0x80040202u);
constexpr HRESULT kFontTableBroken = static_cast<HRESULT>(0x8007049Cu);

// The copies bring no terminator, so the rest of each array must already be zero from FaceRecord's
// own initialisation, and both names must be shorter than their arrays.
FaceRecord Row(u32 id, const char16_t* face, const char16_t* file = u"") {
  FaceRecord r;
  r.faceId = id;
  std::u16string_view f(face), p(file);
  std::copy(f.begin(), f.end(), r.faceName);
  std::copy(p.begin(), p.end(), r.fileName);
  r.charset = 128;
  r.pitchAndFamily = 1;
  return r;
}

// The stand-in fonts of the font layer read back under their own names: the
// standard faces are kept as substitutes, with the two notes.
TEST(FontTable, BuiltInFacesRegisterWithSubstituteNotes) {
  lwtest::TraceCapture trace;
  ASSERT_EQ(RegisterFontTable(u""), hr::Ok);
  EXPECT_EQ(TheFontTable().Count(), 4u);
  EXPECT_EQ(trace.Count(kTraceInfo, u"異なるフォントが選択されました"), 4u);
  EXPECT_EQ(trace.Count(kTraceWarning, u"標準フォントは代替フォントを使用します。"), 4u);
  ASSERT_TRUE(GetFaceRecord(2));
  EXPECT_EQ(std::u16string(GetFaceRecord(2)->faceName), u"ＭＳ 明朝");
  auto f = CreateFaceFont(0, 24, false, 0);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Metrics().height, 24);
  ReleaseFontTable();
  EXPECT_EQ(TheFontTable().Count(), 0u);
}

TEST(FontTable, FaceLookupsAndRefusals) {
  FakeFonts fonts;
  lwtest::TraceCapture trace;
  // FakeFonts has already registered face 1, so a second row with that id is refused even though
  // its content is valid.
  const FaceRecord again = Row(1, u"ＭＳ Ｐゴシック");
  EXPECT_EQ(TheFontTable().RegisterFace(&again, nullptr), kHrFaceAlreadyRegistered);
  // The top byte of a face id is its kind and the rest its number: 0x01000004 is kind 1, number 4.
  // Kind 3 does not exist.
  const FaceRecord kind3 = Row(0x03000000, u"x");
  EXPECT_EQ(TheFontTable().RegisterFace(&kind3, nullptr), hr::InvalidArg);
  EXPECT_EQ(TheFontTable().RegisterFace(nullptr, nullptr), hr::InvalidArg);
  EXPECT_TRUE(TheFontTable().FindFaceByKind(0, 3));
  // Drops the traces of the refusals above, so that "error" can only come from the failed lookup.
  trace.Clear();
  EXPECT_FALSE(TheFontTable().FindFaceByKind(3, 0));
  EXPECT_TRUE(trace.Has(u"error"));
  EXPECT_FALSE(CreateFaceFont(7, 24, false, 0));
  EXPECT_TRUE(trace.Has(u"not found : face=0x00000007"));
}

TEST(FontTable, VerticalFontAsksForTheAtForm) {
  FakeFonts fonts;
  // The request list is shared, so it is emptied first; the single entry expected below is then
  // the one made by CreateFaceFont.
  FakeRequests().clear();
  auto f = CreateFaceFont(1, 24, true, 600);
  ASSERT_TRUE(f);
  ASSERT_EQ(FakeRequests().size(), 1u);
  EXPECT_EQ(FakeRequests()[0].faceName, u"@ＭＳ Ｐゴシック");
  EXPECT_EQ(FakeRequests()[0].height, 24);
  EXPECT_EQ(FakeRequests()[0].weight, 600);
  EXPECT_EQ(FakeRequests()[0].charset, 128);
  EXPECT_EQ(FakeRequests()[0].pitchAndFamily, 2);
}

TEST(FontTable, KindNames) {
  EXPECT_EQ(std::u16string(FaceKindName(0)), u"Standard");
  EXPECT_EQ(std::u16string(FaceKindName(1)), u"xternalSingle");
  EXPECT_EQ(std::u16string(FaceKindName(2)), u"ExternalDouble");
  EXPECT_EQ(std::u16string(FaceKindName(3)), u"unknown");
}

// A table that cannot be built answers an error, not success with the later
// rows left out.
TEST(FontTable, BrokenTablesAnswerAnError) {
  FakeFonts fonts;
  ClearEudcDatabase();
  // The bad row stands between two good ones. Face 1 was registered by FakeFonts and is listed
  // again after the bad row, yet it must be gone after the refusal: no half-built table stays in
  // use.
  const FaceRecord unknownKind[] = {Row(0, u"ＭＳ ゴシック"), Row(0x05000000, u"x"), Row(1, u"ＭＳ Ｐゴシック"),
                                    Row(kFaceIdEnd, u"")};
  EXPECT_EQ(RegisterFontTableRows(u"", unknownKind), kRefused);
  EXPECT_FALSE(GetFaceRecord(1));
  // The kind is valid here, but the database was cleared, so there is no digest for single-byte
  // font 4.
  const FaceRecord noEntry[] = {Row(0x01000004, u"Ext", u"ext.ttf"), Row(kFaceIdEnd, u"")};
  EXPECT_EQ(RegisterFontTableRows(u"", noEntry), kRefused);
}

// External faces: the file named by the table, checked against the digest of
// the external-character database, loaded privately and found by its name.
TEST(FontTable, ExternalFaceIsCheckedLoadedAndRemoved) {
  // The probe finds a real font file to use as the external face. It is copied into the temporary
  // folder because the test later changes it.
  std::unique_ptr<plat::font::Font> probe;
  plat::font::FontSource src;
  if (plat::font::CreateFont({u"ＭＳ ゴシック", 24}, &probe) != hr::Ok || !plat::font::GetFontSource(probe.get(), &src) ||
      src.face.origin != plat::font::FaceOrigin::StandIn)
    GTEST_SKIP() << "no stand-in font file";
  lwfix::TempDir dir;
  const std::u16string ext = dir / u"ext.ttf";
  std::filesystem::copy_file(src.face.path, plat::Utf16ToUtf8(ext));
  ClearEudcDatabase();
  lwfix::EuddSource eudd;
  // Kind Single with number 4 is what face id 0x01000004 looks up; the digest is taken from the
  // unchanged copy.
  eudd.fonts.push_back({lwfix::EuddFontKind::Single, 4, lwfix::Md5HexOfFile(ext)});
  ASSERT_TRUE(lwfix::WriteEudd(dir.Path(), eudd, false));
  ASSERT_EQ(LoadEudcDatabase(dir.Path().c_str()), hr::Ok);
  // Other tests in this process may have loaded private files, so only the difference to this
  // count is checked.
  const size_t before = plat::font::PrivateFontSet::Instance().FileCount();
  const FaceRecord rows[] = {Row(0x01000004, src.face.faceName.c_str(), u"ext.ttf"), Row(kFaceIdEnd, u"")};
  ASSERT_EQ(RegisterFontTableRows(dir.Path().c_str(), rows), hr::Ok);
  // The row gives a bare file name; the registered record holds the full path, built from the
  // folder passed in.
  EXPECT_EQ(std::u16string(GetFaceRecord(0x01000004)->fileName), ext);
  EXPECT_EQ(plat::font::PrivateFontSet::Instance().FileCount(), before + 1);
  ReleaseFontTable();
  EXPECT_EQ(plat::font::PrivateFontSet::Instance().FileCount(), before);

  // A face name the file does not have: loaded, refused, removed again.
  const FaceRecord wrongName[] = {Row(0x01000004, u"NoSuchFamily", u"ext.ttf"), Row(kFaceIdEnd, u"")};
  EXPECT_EQ(RegisterFontTableRows(dir.Path().c_str(), wrongName), kRefused);
  EXPECT_EQ(plat::font::PrivateFontSet::Instance().FileCount(), before);

  // One byte more than the digest was made from.
  std::ofstream(plat::Utf16ToUtf8(ext), std::ios::app | std::ios::binary) << 'x';
  // These rows registered well before, so only the digest can fail now, and the code differs from
  // that of the wrong name.
  EXPECT_EQ(RegisterFontTableRows(dir.Path().c_str(), rows), kFontTableBroken);
  EXPECT_FALSE(GetFaceRecord(0x01000004));
  ClearEudcDatabase();
}

TEST(FontTable, VerifyFontFileMd5) {
  lwfix::TempDir dir;
  ASSERT_TRUE(dir.WriteFile(u"f.bin", std::string_view("font bytes")));
  u8 md5[16];
  ASSERT_EQ(Md5FromHex(md5, lwfix::Md5HexOfFile(dir / u"f.bin").c_str()), hr::Ok);
  EXPECT_EQ(VerifyFontFileMd5((dir / u"f.bin").c_str(), md5), hr::Ok);
  // One flipped bit in the last byte shows that the comparison covers the digest to its end.
  md5[15] ^= 1;
  EXPECT_EQ(VerifyFontFileMd5((dir / u"f.bin").c_str(), md5), kFontTableBroken);
  EXPECT_EQ(VerifyFontFileMd5(nullptr, md5), hr::InvalidArg);
  EXPECT_TRUE(Failed(VerifyFontFileMd5((dir / u"missing.bin").c_str(), md5)));
}

}  // namespace

namespace {

// Runs in a process of its own whose font configuration knows only Latin
// fonts: the font table still builds (every standard face is a substitute)
// and Japanese codes become empty glyphs with an advance.
[[noreturn]] void RunWithoutJapaneseFonts(const std::string& latinFolder) {
  lwfix::TempDir dir;
  const std::string conf = plat::Utf16ToUtf8(dir / u"fonts.conf");
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // fontconfig reads it. The cache folder is private to this run.
  std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig><dir>"
                      << latinFolder << "</dir><cachedir>" << plat::Utf16ToUtf8(dir / u"cache")
                      << "</cachedir></fontconfig>\n";
  // Fontconfig takes this variable when it loads its configuration, so it must be set before the
  // first font call of the process.
  setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  // The parent sees only the exit code, so failed checks are counted here and 0 means that all
  // held.
  int failures = 0;
  failures += RegisterFontTable(u"") != hr::Ok;
  failures += TheFontTable().Count() != 4;
  auto font = CreateFaceFont(0, 24, false, 0);
  failures += !font;
  if (font) {
    CharStyle s;
    CTextCharaImage img;
    failures += !img.Create(u'あ', font.get(), nullptr, &s);
    failures += img.Glyph().Width() != 0 || img.Advance() <= 0;
    failures += !img.Create(u'A', font.get(), nullptr, &s) || img.Glyph().Width() == 0;
  }
  std::exit(failures);
}

TEST(FontTableDeathTest, BuildsWithoutJapaneseFonts) {
  const std::string latin = "/usr/share/fonts/truetype/dejavu";
  if (!std::filesystem::exists(latin)) GTEST_SKIP() << "no Latin-only font folder";
  // This style runs the test program anew for the child instead of only forking, so the child does
  // not inherit a font configuration that is already loaded.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunWithoutJapaneseFonts(latin), ::testing::ExitedWithCode(0), "");
}

}  // namespace
