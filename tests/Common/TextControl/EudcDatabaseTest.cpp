#include "Common/TextControl/EudcDatabase.h"

#include <gtest/gtest.h>

#include "Common/TraceCapture.h"
#include "Lib/app/CRC.h"
#include "lwfixture/lib/EuddWriter.h"
#include "lwfixture/lib/TempDir.h"
#include "platform/posix/File.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

using lwfix::EuddChar;
using lwfix::EuddFont;
using lwfix::EuddFontKind;
using lwfix::EuddSource;

constexpr HRESULT kBroken = static_cast<HRESULT>(0x8007049Cu);
const std::u16string kMd5 = u"0123456789abcdef0123456789ABCDEF";

struct Loaded {
  HRESULT result;
  lwtest::TraceCapture trace;
};

Result Load(const EuddSource& src, bool binary, lwtest::TraceCapture* trace = nullptr) {
  lwfix::TempDir dir;
  EXPECT_TRUE(lwfix::WriteEudd(dir.Path(), src, binary));
  ClearEudcDatabase();
  if (trace) trace->Clear();
  return LoadEudcDatabase(dir.Path().c_str());
}

class EudcForms : public ::testing::TestWithParam<bool> {};

TEST_P(EudcForms, FontsCharsAndLookups) {
  EuddSource src;
  src.fonts.push_back({EuddFontKind::Single, 3, kMd5});
  src.fonts.push_back({EuddFontKind::Single, 5, kMd5, true, {{u"[a]", 0x8140, 0x41}, {u"α", 0x8141, 0xFF}}});
  src.fonts.push_back({EuddFontKind::Double, 3, kMd5, true, {{u"β", 0x2121, 7}, {u"Q", 256, 0}}});
  ASSERT_EQ(Load(src, GetParam()), hr::Ok);
  CEudcDatabase& db = TheEudcDatabase();
  EXPECT_EQ(db.FontCount(), 3u);
  EXPECT_EQ(db.CharCount(), 4u);
  const EudcFontEntry* f = db.FindFont(eudckind::SingleByte, 3);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->md5[0], 0x01);
  EXPECT_EQ(f->md5[15], 0xEF);
  EXPECT_TRUE(db.FindFont(eudckind::DoubleByte, 3));
  EXPECT_FALSE(db.FindFont(eudckind::DoubleByte, 5));
  const EudcCharEntry* c = db.FindChar(u"[A]");  // letter case does not matter
  ASSERT_TRUE(c);
  EXPECT_EQ(c->textCode, 0x8140);
  EXPECT_EQ(c->charCode, 0x41u);
  EXPECT_EQ(c->number, 5);

  char16_t ch = u'α';
  u32 face = 0;
  EXPECT_TRUE(LookupEudcChar(&ch, &face));
  EXPECT_EQ(ch, 0xFF);
  EXPECT_EQ(face, 0x01000005u);
  ch = u'Q';
  EXPECT_TRUE(LookupEudcChar(&ch, &face));
  EXPECT_EQ(ch, 256);
  EXPECT_EQ(face, 0x02000003u);
  ch = u'z';
  EXPECT_FALSE(LookupEudcChar(&ch, &face));
  EXPECT_EQ(ch, u'z');
  ClearEudcDatabase();
  EXPECT_EQ(db.FontCount(), 0u);
  EXPECT_EQ(db.CharCount(), 0u);
}

struct BadCase {
  const char* what;
  EuddSource source;
  const char16_t* message;
};

TEST_P(EudcForms, RefusedDefinitions) {
  auto one = [](EuddFont f) {
    EuddSource s;
    s.fonts.push_back(std::move(f));
    return s;
  };
  auto two = [](EuddFont a, EuddFont b) {
    EuddSource s;
    s.fonts.push_back(std::move(a));
    s.fonts.push_back(std::move(b));
    return s;
  };
  const std::u16string longName(65, u'x');
  const BadCase cases[] = {
      {"number 256", one({EuddFontKind::Single, 256, kMd5}), u"フォントＩＤは 0 ～ 255 の範囲で指定してください。"},
      {"31-digit MD5", one({EuddFontKind::Single, 1, kMd5.substr(1)}), u"ExternalSingleByteFont : MD5 の指定が不正です。"},
      {"33-digit MD5", one({EuddFontKind::Double, 1, kMd5 + u"0"}), u"ExternalDoubleByteFont : MD5 の指定が不正です。"},
      {"MD5 letter g", one({EuddFontKind::Single, 1, u"g" + kMd5.substr(1)}), u"MD5 の指定が不正です。"},
      {"font twice", two({EuddFontKind::Single, 1, kMd5}, {EuddFontKind::Single, 1, kMd5}),
       u"既に同じフォントが定義されています。"},
      {"empty placeholder", one({EuddFontKind::Single, 1, kMd5, true, {{u"", 1, 1}}}), u"空の文字列は指定できません。"},
      {"text code", one({EuddFontKind::Single, 1, kMd5, true, {{u"a", 0x10000, 1}}}), u"２バイトの範囲を超えています。"},
      {"single code 256", one({EuddFontKind::Single, 1, kMd5, true, {{u"a", 1, 256}}}),
       u"文字コードが１バイトの範囲を超えています。"},
      {"double code", one({EuddFontKind::Double, 1, kMd5, true, {{u"a", 0x10000, 0}}}),
       u"文字コードが２バイトの範囲を超えています。"},
      {"placeholder in two fonts, other case",
       two({EuddFontKind::Single, 1, kMd5, true, {{u"[ab]", 1, 1}}}, {EuddFontKind::Double, 1, kMd5, true, {{u"[AB]", 1, 1}}}),
       u"char : プレースホルダが重複しています。"},
      {"placeholder too long", one({EuddFontKind::Single, 1, kMd5, true, {{longName, 1, 1}}}), u"長すぎます"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    lwtest::TraceCapture trace;
    EXPECT_EQ(Load(c.source, GetParam(), &trace), kBroken);
    EXPECT_TRUE(trace.Has(c.message));
  }
  ClearEudcDatabase();
}

INSTANTIATE_TEST_SUITE_P(TextAndBinary, EudcForms, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Binary" : "Text"; });

TEST(EudcDatabase, MissingOrEmptyFileFails) {
  lwfix::TempDir dir;
  EXPECT_TRUE(Failed(LoadEudcDatabase(dir.Path().c_str())));
  ASSERT_TRUE(dir.WriteFile(u"eudd.dtax", std::string_view()));
  EXPECT_TRUE(Failed(LoadEudcDatabase(dir.Path().c_str())));
  EXPECT_EQ(LoadEudcDatabase(nullptr), hr::InvalidArg);
}

// A database that cannot be read fails with its fault: the file as the
// player is shown it, what ails it, and a code that says so. A statement the
// reader does not know (which it answers with a general failure) makes the
// file broken data like every other refusal.
TEST(EudcDatabase, AFileThatCannotBeReadFailsNamingIt) {
  const struct {
    const char* what;
    const char* text;  // null: no file
    HRESULT code;
    DataFaultKind kind;
  } cases[] = {
      {"missing", nullptr, hr::FileNotFound, DataFaultKind::Missing},
      {"empty", "", hr::HandleEof, DataFaultKind::Empty},
      {"an unknown statement", "Unknown;\n", kHrBrokenData, DataFaultKind::Broken},
      {"cut in its comment", "# external", kHrBrokenData, DataFaultKind::Broken},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    lwfix::TempDir dir;
    if (c.text) {
      ASSERT_TRUE(dir.WriteFile(u"eudd.dtax", std::string_view(c.text)));
    }
    ClearEudcDatabase();
    const Result r = LoadEudcDatabase(dir.Path().c_str());
    EXPECT_EQ(r.Code(), c.code) << testing::PrintToString(r);
    ASSERT_NE(r.Fault(), nullptr);
    EXPECT_EQ(r.Fault()->file, dir.Path() + u"eudd.dtax");
    EXPECT_EQ(r.Fault()->kind, c.kind);
  }
  ClearEudcDatabase();
}

// The text form cut at any length: refused at start-up, unless the cut falls
// where a statement or a line ends (the reader's own checks and the last
// line's end). The demo's file cut to 10 bytes ends inside its comment.
TEST(EudcDatabase, ATextFileCutAnywhereIsRefusedUnlessALineOrStatementEndsThere) {
  EuddSource src;
  src.comment = "external characters of the demo";
  src.fonts.push_back({EuddFontKind::Single, 0, kMd5, true, {{u"[灯]", 0x41, 0x41}}});
  src.fonts.push_back({EuddFontKind::Double, 2, kMd5});
  const std::string whole = lwfix::BuildEuddText(src);
  ASSERT_EQ(whole.back(), '\n');
  lwfix::TempDir dir;
  u32 accepted = 0;
  for (size_t n = 1; n <= whole.size(); ++n) {
    SCOPED_TRACE(whole.substr(0, n));
    ASSERT_TRUE(dir.WriteFile(u"eudd.dtax", std::string_view(whole).substr(0, n)));
    ClearEudcDatabase();
    const Result h = LoadEudcDatabase(dir.Path().c_str());
    const char last = whole[n - 1];
    if (last == '\n' || last == ';' || last == '}') {
      // A whole line or statement: read, or refused by the reader (an open block).
      if (Succeeded(h)) ++accepted;
      continue;
    }
    EXPECT_EQ(h, kBroken);
    EXPECT_EQ(TheEudcDatabase().FontCount(), 0u) << "nothing read";
  }
  EXPECT_GE(accepted, 2u);  // the comment line alone, and the whole file
  ASSERT_TRUE(dir.WriteFile(u"eudd.dtax", std::string_view(whole).substr(0, 10)));
  lwtest::TraceCapture trace;
  EXPECT_EQ(LoadEudcDatabase(dir.Path().c_str()), kBroken);
  EXPECT_TRUE(trace.Has(u"the last line is cut (10 bytes)"));
  // A last statement without its line end is whole.
  ASSERT_TRUE(dir.WriteFile(u"eudd.dtax", whole.substr(0, whole.size() - 1) + "  "));
  ClearEudcDatabase();
  EXPECT_EQ(LoadEudcDatabase(dir.Path().c_str()), hr::Ok);
  EXPECT_EQ(TheEudcDatabase().FontCount(), 2u);
  ClearEudcDatabase();
}

// The file is read only where it lies inside the data folder: a link to one
// outside, or a FIFO in its place, is refused at once.
TEST(EudcDatabase, ReadOnlyInsideTheDataFolder) {
  EuddSource src;
  src.fonts.push_back({EuddFontKind::Single, 3, kMd5});
  for (bool binary : {false, true}) {
    for (const char* planted : {"link", "fifo"}) {
      SCOPED_TRACE(std::string(planted) + (binary ? " bin" : " dtax"));
      lwfix::TempDir dir;
      ASSERT_TRUE(lwfix::WriteEudd(dir.Path(), src, binary));  // a good file outside the data folder
      const std::string name = binary ? "eudd.bin" : "eudd.dtax";
      const std::string native = plat::NativePath(dir.Path());
      ASSERT_EQ(::mkdir((native + "data").c_str(), 0755), 0);
      if (planted[0] == 'l') {
        ASSERT_EQ(::symlink(("../" + name).c_str(), (native + "data/" + name).c_str()), 0);
      } else {
        ASSERT_EQ(::mkfifo((native + "data/" + name).c_str(), 0600), 0);
      }
      ClearEudcDatabase();
      // A link out is refused as a file it may not read; a pipe is no file
      // at all: broken installed data.
      EXPECT_EQ(LoadEudcDatabase((dir / u"data/").c_str()), planted[0] == 'l' ? hr::AccessDenied : kHrBrokenData);
      EXPECT_EQ(LoadEudcDatabase(dir.Path().c_str()), hr::Ok);  // the same file, read in its own folder
    }
  }
  ClearEudcDatabase();
}

TEST(EudcDatabase, DirectCalls) {
  CEudcDatabase db;
  EudcFontEntry f{eudckind::SingleByte, 9, {}};
  EXPECT_TRUE(db.AddFont(&f));
  EXPECT_FALSE(db.AddFont(&f));
  EXPECT_FALSE(db.AddFont(nullptr));
  EudcCharEntry c;
  EXPECT_FALSE(db.AddChar(&c));  // empty placeholder
  c.placeholder = u"Ａb";
  EXPECT_TRUE(db.AddChar(&c));
  c.placeholder = u"ａB";  // full-width letters fold too
  EXPECT_FALSE(db.AddChar(&c));
  EXPECT_FALSE(db.FindChar(nullptr));
}

}  // namespace
