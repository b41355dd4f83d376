// The skin file: every statement into the records, both file forms alike,
// the reader's syntax errors with their line, the handlers' refusals with
// their code and message, and the records' own rules.
#include <gtest/gtest.h>

#include <string>

#include "Common/SaveControl/SystemInf.h"
#include "Common/SaveControl/SystemInfGuard.h"
#include "Common/TraceCapture.h"
#include "Common/WindowControl/AdvWindowSkinDatabase.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/skin/SkinFixture.h"
#include "platform/base/Text.h"
#include "platform/posix/File.h"

using namespace AdvWindow;

namespace {

// Debug-string lines (where the reader's messages go without a callback).
struct DebugCapture {
  // The hook is a plain function pointer, so the object's address travels as the user value and
  // comes back as `self`. The capture must therefore not be moved or copied while it is
  // registered.
  DebugCapture() { SetDebugStringCallback(&Hook, reinterpret_cast<uintptr_t>(this)); }
  // Clears the hook instead of putting an earlier one back, so captures must not be nested: after
  // the inner one ends, the outer one gets no more lines.
  ~DebugCapture() { SetDebugStringCallback(nullptr, 0); }
  static int Hook(u32, const char16_t* text, uintptr_t self) {
    // Pushing into a vector of strings copies the text, so a line stays readable after the
    // caller's buffer is gone.
    reinterpret_cast<DebugCapture*>(self)->lines.push_back(text);
    return 0;
  }
  // Matches a part of a line, so a test can look for the message without knowing what the reader
  // puts around it.
  bool Has(std::u16string_view part) const {
    for (const auto& l : lines)
      if (l.find(part) != std::u16string::npos) return true;
    return false;
  }
  std::vector<std::u16string> lines;
};

// Puts the bytes through a real file, because the database loads from a handle and a byte count.
// The checks are EXPECT since ASSERT needs a void function. `file` is declared after `dir` and so
// is destroyed first, before the directory it lies in.
HRESULT LoadBytes(CSkinDatabase* db, const std::string& bytes, bool binary) {
  lwfix::TempDir dir;
  EXPECT_TRUE(dir.WriteFile(u"skin", bytes));
  plat::File file;
  EXPECT_TRUE(file.Open(dir / u"skin", plat::kAccessRead, plat::kShareRead, plat::FileDisposition::OpenExisting));
  return db->LoadFromHandle(file.Get(), static_cast<u32>(bytes.size()), binary);
}

// Turns UTF-8 skin source into the text file form and loads that; the result is the database's own
// code, so callers can test refusals as well as successes.
HRESULT LoadSource(CSkinDatabase* db, const std::string& utf8) {
  std::string text;
  lwfix::SkinSourceToText(utf8, &text);
  return LoadBytes(db, text, false);
}

// Holds the values both file forms must give. A failed ASSERT leaves just this function, so the
// calling test still runs on to its next step.
void ExpectDemoSkin(const CSkinDatabase& db) {
  ASSERT_EQ(db.GetSkinCount(), 1u);
  const CSkinDatabase::CSkinData* skin = db.GetSkin(0);
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(std::u16string(skin->GetName()), u"Normal");
  EXPECT_EQ(skin->GetOptions(), skinoption::NameExist | skinoption::FaceExist);
  EXPECT_EQ(skin->GetDefaultPosition(), (Point{240, 520}));
  EXPECT_EQ(std::u16string(skin->GetImageSetName()), u"window.wag");
  ASSERT_EQ(db.GetImageSetCount(), 1u);

  const CWindowSkinInfo& msg = skin->MessageWindow();
  Size s;
  msg.GetMinSize(&s);
  EXPECT_EQ(s, (Size{200, 80}));
  msg.GetMaxSize(&s);
  EXPECT_EQ(s, (Size{1280, 400}));
  msg.GetDefaultSize(&s);
  EXPECT_EQ(s, (Size{800, 180}));
  const SkinTextInfo& t = msg.TextInfo();
  // Comparing the fields as one vector shows all the values in a single failure message. The order
  // of the two lists must be kept in step when a field is added.
  EXPECT_EQ((std::vector<i32>{t.marginLeft, t.marginTop, t.marginRight, t.marginBottom, t.fontFace, t.textFontSize,
                              t.textFontWeight, t.rubyFontSize, t.rubyFontWeight, t.lineSpace, t.lineHeight,
                              t.charSpace, t.charAlign, t.charFeedTime, t.pageFeedBaseTime, t.pageFeedCharTime}),
            (std::vector<i32>{24, 20, 24, 16, 2, 26, 700, 12, 400, 6, -1, 1, 56, 30, 500, 20}));

  // An ASSERT, because both layers are dereferenced below and a missing one would crash the test
  // instead of failing it.
  ASSERT_EQ(msg.LayerCount(), 2u);
  const SkinLayerRecord& v = *msg.LayerAt(0);
  EXPECT_EQ(v.kind, skinlayer::Variable);
  EXPECT_EQ(v.marginRight.alignment, skinalign::End);
  EXPECT_EQ((std::vector<i32>{v.maxWidth, v.maxHeight, v.minWidth, v.minHeight, static_cast<i32>(v.opacity),
                              static_cast<i32>(v.blend), v.image, v.stateOffsets[1].y, v.stateOffsets[2].y,
                              v.leftWidth, v.rightWidth, v.topHeight, v.bottomHeight, v.centerWidth, v.centerHeight}),
            (std::vector<i32>{1280, 720, 48, 48, 0, 0, 0, 64, 64, 16, 16, 16, 16, 32, 32}));
  // The top-right corner's picture starts after the left width and the centre width: 16 + 32 = 48.
  EXPECT_EQ(v.parts[1].srcX, 48);  // top-right
  EXPECT_EQ(v.parts[4].mode, 1u);  // top edge: Stretch, Fixed
  // The first sizing word lies in the low four bits and the second in the next four. Stretch is 1
  // and Fixed is 0, so this edge, with 0x10, is Fixed, Stretch; the 0x22 below has the value 2 in
  // both places.
  EXPECT_EQ(v.parts[6].mode, 0x10u);
  EXPECT_EQ(v.parts[8].mode, 0x22u);
  const SkinLayerRecord& f = *msg.LayerAt(1);
  EXPECT_EQ(f.kind, skinlayer::Fixed);
  EXPECT_EQ(f.marginLeft.alignment, skinalign::End);
  // With End the offset counts from the far edge, so a negative one lies inside: by
  // SkinAlignPosition's rule, a span from 0 to 800 gives 800 - 40 = 760.
  EXPECT_EQ(f.marginLeft.offset, -40);
  EXPECT_EQ(f.marginTop.offset, 8);
  EXPECT_EQ(f.opacity, 202u);
  EXPECT_EQ(f.blend, 1u);
  EXPECT_EQ((std::vector<i32>{f.image, f.cellX, f.cellY, f.cellWidth, f.cellHeight}),
            (std::vector<i32>{0, 128, 0, 32, 32}));

  SkinAlignRecord x, y;
  skin->GetNamePosition(&x, &y);
  EXPECT_EQ((std::vector<i32>{static_cast<i32>(x.alignment), x.offset, static_cast<i32>(y.alignment), y.offset}),
            (std::vector<i32>{0, 16, 0, -44}));
  EXPECT_EQ((std::vector<i32>{skin->GetNameLeftMargin(), skin->GetNameRightMargin(), skin->GetNameWidthMin(),
                              skin->GetNameWidthMax(), skin->GetNameHeight()}),
            (std::vector<i32>{12, 12, 120, 400, 40}));
  EXPECT_EQ(skin->NameWindow().TextInfo().textFontSize, 22);
  EXPECT_EQ(skin->NameWindow().TextInfo().textFontWeight, 600);  // a Text block's default
  EXPECT_EQ(skin->NameWindow().LayerAt(0)->opacity, 1u);
  EXPECT_EQ(skin->NameWindow().LayerAt(0)->kind, skinlayer::Fixed);  // a plate the message window's size leaves alone
  skin->GetFacePosition(&x, &y);
  EXPECT_EQ((std::vector<i32>{static_cast<i32>(x.alignment), x.offset, static_cast<i32>(y.alignment), y.offset}),
            (std::vector<i32>{skinalign::End, -200, skinalign::Begin, 10}));
  skin->GetFaceOffset(&x, &y);
  EXPECT_EQ((std::vector<i32>{static_cast<i32>(x.alignment), x.offset, static_cast<i32>(y.alignment), y.offset}),
            (std::vector<i32>{skinalign::Begin, 0, skinalign::Begin, 0}));
  skin->FaceWindow().GetDefaultSize(&s);
  EXPECT_EQ(s, (Size{160, 160}));
  EXPECT_EQ(skin->FaceWindow().LayerAt(0)->image, 0);
  EXPECT_EQ(skin->FaceWindow().LayerAt(0)->cellX, 256);

  WaitIconRecord icon;
  // The first argument picks one of two sets of icons, false being the Hidden ones, and the second
  // is the place in the set: 0 is Push, 1 is Break and 3 is Auto.
  skin->GetWaitIcon(true, 0, &icon);
  EXPECT_EQ(icon.placement, waitplace::TextEnd | waitplace::VBottom);
  EXPECT_EQ(icon.marginX.offset, 4);
  EXPECT_EQ(icon.marginY.alignment, skinalign::End);
  EXPECT_EQ(icon.opacity, 1u);
  EXPECT_EQ((std::vector<i32>{icon.image, icon.cellX, icon.cellY, icon.cellWidth, icon.cellHeight, icon.frameCount,
                              icon.frameTime, icon.nextCellX, icon.nextCellY}),
            (std::vector<i32>{0, 0, 64, 32, 32, 4, 120, 32, 0}));
  skin->GetWaitIcon(true, 2, &icon);
  EXPECT_EQ(icon.placement, waitplace::Window | waitplace::HRight | waitplace::VBottom);
  skin->GetWaitIcon(false, 3, &icon);  // HiddenAuto: no Animation block
  EXPECT_EQ(icon.cellX, 128);
  // An icon defined without an Animation block still counts as one frame, which keeps it apart
  // from an undefined icon, whose count is 0.
  EXPECT_EQ(icon.frameCount, 1);
  EXPECT_EQ(icon.frameTime, 100);
  skin->GetWaitIcon(true, 1, &icon);
  // A count of 0 can stand for "not defined" because SetWaitIcon refuses a record with that count.
  EXPECT_EQ(icon.frameCount, 0);  // Break is not defined
}

}  // namespace

TEST(SkinDatabase, EveryStatementLandsInTheRecordsInBothFileForms) {
  CSkinDatabase text, binary;
  ASSERT_EQ(LoadBytes(&text, lwfix::DemoSkinText(), false), hr::Ok);
  ExpectDemoSkin(text);
  const std::vector<u8> bin = lwfix::DemoSkinBinary();
  ASSERT_FALSE(bin.empty());
  // The string is built from the iterator range, so zero bytes in the binary form are kept and the
  // size passed on is the true one.
  ASSERT_EQ(LoadBytes(&binary, std::string(bin.begin(), bin.end()), true), hr::Ok);
  ExpectDemoSkin(binary);
  SkinLoadContext* ctx = nullptr;
  EXPECT_EQ(text.GetSkinLoadContext(&ctx), hr::NotReady);  // discarded after a load
}

TEST(SkinDatabase, SyntaxErrorsAreTheReadersWithTheirLine) {
  const struct {
    const char* source;
    const char16_t* message;
  } cases[] = {
      {"Skin \"A\" {\n  DefaultPosition 1 2 {\n  }\n}\n", u"2 行目 : 無効なブロック開始 '{' です。"},
      {"Skin \"A\" {\n  Unknown 1;\n}\n", u"2 行目 : Unknown は無効な識別子です。"},
      {"Skin \"A\" {\n  DefaultPosition 1;\n}\n", u"2 行目 : DefaultPosition の引数が足りません。"},
      {"Skin \"A\" {\n  ImageSet \"a.wag\";\n", u"ブロック終端がありません"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    // A new capture for each case, so a message from an earlier source can't satisfy this one. It
    // is made before the load, or the message would be missed.
    DebugCapture debug;
    CSkinDatabase db;
    EXPECT_TRUE(Failed(LoadSource(&db, c.source)));
    EXPECT_TRUE(debug.Has(c.message));
  }
}

// Each body is wrapped in a skin block, so a refusal deep inside, such as in Parts within Variable
// within MessageWindow, must still end the whole load with its code. These messages are looked for
// in the trace, not in the debug strings the syntax errors use.
TEST(SkinDatabase, HandlerRefusalsGiveTheirCodeAndMessage) {
  const char* head = "Skin \"A\" {\n";
  const struct {
    std::string body;
    // DefaultSize -1 50 is the case with another code: it gives InvalidArg, as
    // CWindowSkinInfo::SetDefaultSize does for the same size, where the other cases give
    // kHrSkinBroken.
    HRESULT code;
    const char16_t* message;
  } cases[] = {
      {"ImageSet \"a\"; ImageSet \"b\";", kHrSkinBroken, u"ImageSet : 既に定義されています。"},
      {"Option NameExist Bogus;", kHrSkinBroken, u"Option : Bogus は無効なフラグです。"},
      {"MessageWindow { } MessageWindow { }", kHrSkinBroken, u"MessageWindow : 既に定義されています。"},
      {"NameWindow { Position Middle 0 Begin 0; }", kHrSkinBroken, u"Position : \"Middle\" は無効な原点指定です。"},
      {"MessageWindow { Text { FontFace Arial; } }", kHrSkinBroken, u"FontFace : \"Arial\" は無効なフォントフェイスです。"},
      {"MessageWindow { Text { TextFontWeight Fat; } }", kHrSkinBroken, u"\"Fat\" は無効なフォントウェイトです。"},
      {"MessageWindow { Text { CharAline Left; } }", kHrSkinBroken, u"\"Left\" は無効な文字揃え指定です。"},
      {"MessageWindow { Text { TextFontSize 0; } }", kHrSkinBroken, u"サイズは 1 ～ 32767 の範囲で指定してください。"},
      {"MessageWindow { Text { LineHeight 40000; } }", kHrSkinBroken, u"0 ～ 32767 の範囲内で指定してください。"},
      {"MessageWindow { Text { LineHeight Auto; } }", kHrSkinBroken, u"LineHeight : \"Auto\" は無効な指定です。"},
      {"MessageWindow { Text { } Text { } }", kHrSkinBroken, u"Text : 既に定義されています。"},
      {"MessageWindow { Variable { Opacity 256; } }", kHrSkinBroken, u"\"256\" は無効な不透明度です。"},
      {"MessageWindow { Variable { Opacity +5; } }", kHrSkinBroken, u"\"+5\" は無効な不透明属性です。"},
      {"MessageWindow { Variable { Blend Screen; } }", kHrSkinBroken, u"\"Screen\" は無効な合成方法です。"},
      {"MessageWindow { Variable { Image -1; } }", kHrSkinBroken, u"Image : 不の値は指定できません。"},
      {"MessageWindow { Fixed { Image 0 0 0 -1 4; } }", kHrSkinBroken, u"Image : 不の値は指定できません。"},
      {"MessageWindow { Variable { Frame { Left -1; } } }", kHrSkinBroken, u"Left : 不の値は指定できません。"},
      {"MessageWindow { Variable { AreaMargin { Left Middle 0; } } }", kHrSkinBroken, u"\"Middle\" は無効な指定です。"},
      {"MessageWindow { Variable { Parts { Top -1 0 Fixed Fixed; } } }", kHrSkinBroken,
       u"サイズに不の値は指定できません。"},
      {"MessageWindow { Variable { Parts { Top 0 0 Fixed Tile; } } }", kHrSkinBroken,
       u"\"Tile\" は無効なサイジング指定です。"},
      {"MessageWindow { DefaultSize -1 50; }", hr::InvalidArg, nullptr},
      {"WaitIcon Blink { }", kHrSkinBroken, u"WaitIcon : Blink は無効な名前です。"},
      {"WaitIcon Push { Option Middle; }", kHrSkinBroken, u"Option : \"Middle\" は無効な指定です。"},
      {"WaitIcon Push { Animation { Frame 0; } }", kHrSkinBroken, u"フレーム数は 1 ～ 32767 の範囲内で指定してください。"},
      {"WaitIcon Push { Animation { Interval 40000; } }", kHrSkinBroken,
       u"表示時間は数は 1 ～ 32767 の範囲内で指定してください。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    lwtest::TraceCapture trace;
    CSkinDatabase db;
    // `body` is a std::string, which makes this a string concatenation; with two plain character
    // pointers the first + would not compile.
    EXPECT_EQ(LoadSource(&db, head + c.body + "\n}\n"), c.code);
    // A null message means that the code alone is checked.
    if (c.message) {
      EXPECT_TRUE(trace.Has(c.message));
    }
  }
}

TEST(SkinDatabase, DuplicatesAndCarriedValues) {
  {  // a skin name twice: the message, then E_FAIL
    lwtest::TraceCapture trace;
    CSkinDatabase db;
    // This is the database's own code; the skin load job reports the same source as kHrBrokenData
    // with the file's name.
    EXPECT_EQ(LoadSource(&db, "Skin \"A\" { }\nSkin \"A\" { }\n"), hr::Fail);
    EXPECT_TRUE(trace.Has(u"Skin : 既に定義されています。"));
    EXPECT_EQ(db.GetSkinCount(), 1u);  // what was read stays
  }
  {  // a wait icon twice is reported and the block edits the first
    lwtest::TraceCapture trace;
    CSkinDatabase db;
    // The second block has no Image and no Frame, so what it leaves standing and what it resets
    // can be told apart.
    ASSERT_EQ(LoadSource(&db, "Skin \"A\" { WaitIcon Push { Image 0 1 2 3 4; Animation { Frame 5; } }\n"
                              "WaitIcon Push { Animation { Interval 7; } } }\n"),
              hr::Ok);
    EXPECT_TRUE(trace.Has(u"WaitIcon : Push は既に定義されています。"));
    WaitIconRecord icon;
    db.GetSkin(0)->GetWaitIcon(true, 0, &icon);
    // Image's arguments are the image, the cell's x and y, then its width and height, so the 1 is
    // the x from the first block. The second block kept it.
    EXPECT_EQ(icon.cellX, 1);
    EXPECT_EQ(icon.frameCount, 1);  // reset at the block's start
    EXPECT_EQ(icon.frameTime, 7);
  }
  {  // name-plate sizes carry into the next skin; image sets are kept once regardless of case
    CSkinDatabase db;
    ASSERT_EQ(LoadSource(&db, "Skin \"A\" { ImageSet \"Win.wag\"; NameWindow { Size { Height 33; WidthMax 9; } } }\n"
                              "Skin \"B\" { ImageSet \"win.WAG\"; NameWindow { } }\n"),
              hr::Ok);
    // Skin B's NameWindow is empty, so the 33 and the 9 can come just from skin A. The order of
    // skins in a file therefore matters for plates without a Size of their own.
    EXPECT_EQ(db.GetSkin(1)->GetNameHeight(), 33);
    EXPECT_EQ(db.GetSkin(1)->GetNameWidthMax(), 9);
    EXPECT_EQ(db.GetImageSetCount(), 1u);
    EXPECT_EQ(db.FindImageSet(u"WIN.wag"), 0);
    EXPECT_EQ(db.FindSkinIndex(u"b", nullptr), -1);  // skin names are case-sensitive
    EXPECT_EQ(db.FindSkinIndex(u"B", nullptr), 1);
  }
  {  // values: Gothic is 0, a base prefix reads as 0, an empty Variable block
    CSkinDatabase db;
    ASSERT_EQ(LoadSource(&db, "Skin \"A\" { DefaultPosition 0x10 -3; MessageWindow { Text { FontFace Gothic; "
                              "LineHeight 24; } Variable { } } }\n"),
              hr::Ok);
    // The number is read as decimal and stops at the x, so 0x10 gives 0 and not 16; a minus sign
    // is accepted.
    EXPECT_EQ(db.GetSkin(0)->GetDefaultPosition(), (Point{0, -3}));
    EXPECT_EQ(db.GetSkin(0)->MessageWindow().TextInfo().fontFace, 0);
    EXPECT_EQ(db.GetSkin(0)->MessageWindow().TextInfo().lineHeight, 24);
    const SkinLayerRecord& v = *db.GetSkin(0)->MessageWindow().LayerAt(0);
    // Without statements the frame and centre sizes are 0, while the size limits are -1.
    EXPECT_EQ((std::vector<i32>{v.leftWidth, v.centerHeight, v.maxWidth, v.minHeight}),
              (std::vector<i32>{0, 0, -1, -1}));
  }
}

TEST(SkinRecords, AlignmentAutoWaitAndRecordChecks) {
  // The first two arguments are the begin and the end of a span, not an origin and a length.
  // Center is begin plus half the span, cut toward zero: 10 + 11 / 2 = 15.
  EXPECT_EQ(SkinAlignPosition(10, 21, {skinalign::Center, 0}), 15);
  // An end before the begin gives a negative span: 10 + (-5 / 2) = 10 - 2 = 8. Halving the sum 15
  // would give 7, so the two formulas are not interchangeable.
  EXPECT_EQ(SkinAlignPosition(10, 5, {skinalign::Center, 0}), 8);
  EXPECT_EQ(SkinAlignPosition(0, 100, {skinalign::End, -20}), 80);
  // An unknown alignment, here 5, acts as Begin: 7 + 3 = 10. The setters are stricter and refuse
  // one, as SetNamePosition does below.
  EXPECT_EQ(SkinAlignPosition(7, 100, {5, 3}), 10);

  CWindowSkinInfo w;
  SkinTextInfo t;
  // g_SystemInf is shared by the whole test program, so the guard is made before the settings are
  // changed.
  lwtest::SystemInfGuard settings;
  g_SystemInf.SetAutoWaitBase(1000);
  g_SystemInf.SetAutoWaitPerChar(50);
  w.SetTextInfo(&t);
  // The page feed times are still at their defaults, so the system settings count: 1000 + 10 * 50
  // = 1500.
  EXPECT_EQ(w.GetAutoWaitTime(10), 1500);
  t.pageFeedBaseTime = 500;
  t.pageFeedCharTime = 20;
  w.SetTextInfo(&t);
  // The skin's own times now take the place of the settings: 500 + 10 * 20 = 700.
  EXPECT_EQ(w.GetAutoWaitTime(10), 700);

  const Size good{300, 50}, bad{-1, 50};
  ASSERT_EQ(w.SetDefaultSize(&good), hr::Ok);
  EXPECT_EQ(w.SetDefaultSize(&bad), hr::InvalidArg);
  Size s;
  w.GetDefaultSize(&s);
  // A refused size leaves the last good one in place.
  EXPECT_EQ(s, good);
  SkinLayerRecord odd;
  odd.kind = 2;
  EXPECT_EQ(w.AddLayer(&odd), hr::InvalidArg);

  CSkinInfo skin;
  WaitIconRecord icon;
  // The frame time is set first, so that the frame count of 0 is what the next call refuses. The
  // following calls likewise spoil one value at a time.
  icon.frameTime = 100;
  EXPECT_EQ(skin.SetWaitIcon(true, 0, &icon), hr::InvalidArg);  // frame count 0
  icon.frameCount = 1;
  // Places run from 0 to 6, so 7 is the first one past the end; 6 is accepted below.
  EXPECT_EQ(skin.SetWaitIcon(true, 7, &icon), hr::InvalidArg);
  icon.opacity = 258;
  EXPECT_EQ(skin.SetWaitIcon(true, 0, &icon), hr::InvalidArg);
  // 257 is the highest opacity a record takes, above the 255 that an Opacity statement allows.
  icon.opacity = 257;
  EXPECT_EQ(skin.SetWaitIcon(false, 6, &icon), hr::Ok);
  const SkinAlignRecord wrong{3, 0};
  EXPECT_EQ(skin.SetNamePosition(&wrong, nullptr), hr::InvalidArg);
  // At least one axis must be given; two nulls are refused rather than taken as nothing to do.
  EXPECT_EQ(skin.SetNamePosition(nullptr, nullptr), hr::InvalidArg);

  // A copy's windows are its own.
  SkinLayerRecord layer;
  skin.MessageWindow().AddLayer(&layer);
  CSkinInfo copy;
  ASSERT_EQ(copy.CopyFrom(&skin), hr::Ok);
  EXPECT_EQ(copy.MessageWindow().LayerCount(), 1u);
  // Different addresses show that the layers were duplicated. With shared layers, clearing the
  // source below would empty the copy too.
  EXPECT_NE(copy.MessageWindow().LayerAt(0), skin.MessageWindow().LayerAt(0));
  skin.MessageWindow().ClearLayers();
  EXPECT_EQ(copy.MessageWindow().LayerCount(), 1u);
  WaitIconRecord back;
  // The wait icon stored before the copy, in the last place of the Hidden set, must have come
  // along with the windows.
  copy.GetWaitIcon(false, 6, &back);
  EXPECT_EQ(back.opacity, 257u);
}
