// The text-window state pack and the range-attribute blocks it holds,
// against the fixture writer: byte-exact round trips and the broken variants.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/TextControl/TextField.h"
#include "Lib/app/CRC.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/text/TextPackWriter.h"
#include "platform/posix/File.h"

namespace {

// Saves text-window packs and range-attribute buffers to real files in a temporary directory and
// compares the bytes with images built by the fixture writer. The fixture's Read turns an image
// into a file and hands the open handle to a load callback; Write does the reverse and returns the
// bytes a save callback produced. One fully populated pack feeds both the round trip and the table
// of damaged variants, each spoiled before or after its image is built. Later tests work in memory
// on modes, names, voices, merging, shifting and code conversion.
class PackFile : public ::testing::Test {
 protected:
  // With `create` the file is made anew or emptied, otherwise it must already exist, so Read has
  // to save its image first.
  plat::FileHandle Open(const std::u16string& name, bool create) {
    plat::FileHandle h = plat::kInvalidFile;
    plat::OpenFile(dir_ / name, plat::kAccessReadWrite, plat::kShareNone,
                   create ? plat::FileDisposition::CreateAlways : plat::FileDisposition::OpenExisting, &h);
    return h;
  }
  template <class Fn>
  std::vector<u8> Write(Fn write) {
    // The handle is closed before the bytes are read back because Open asks for an unshared file.
    // A failed save is reported without stopping, so the caller's byte comparison still runs.
    plat::FileHandle h = Open(u"w.bin", true);
    EXPECT_EQ(write(h), hr::Ok);
    plat::CloseFile(h);
    return lwfix::ReadWholeFile(dir_ / u"w.bin");
  }
  // Reads the image and answers the result and where the file stood.
  template <class Fn>
  HRESULT Read(const lwfix::FixtureImage& image, Fn read, i64* position = nullptr) {
    image.Save(dir_ / u"r.bin");
    plat::FileHandle h = Open(u"r.bin", false);
    const HRESULT r = read(h);
    // The position has to be asked for before the close. A seek of 0 from the current place moves
    // nothing and reports how far the callback read.
    if (position) plat::SetFilePointer(h, 0, plat::kSeekCurrent, position);
    plat::CloseFile(h);
    return r;
  }
  lwfix::TempDir dir_;
};

// Every block that can vary is given something distinctive: a two-byte speaker name, a ruby
// removal (base count 0), an empty link list, negative and special font codes.
// BrokenPacksAreRefused indexes rubyB[0] and linkA[0] and looks up blocks such as FontB0 and
// Colour0, so those lists must keep at least one record.
lwfix::TextPackParams FullPack() {
  lwfix::TextPackParams p;
  p.pageFlags = 1;
  p.textNumber = 4711;
  p.speaker = u"語り手";
  // The low value 2 is the mode; 0x20 turns on automatic page feed and 0x40 the speaker name,
  // which the round trip reads back through the getters. The extended flag, 0x10, stays clear.
  p.modeWord = 2 | 0x20 | 0x40;
  p.displayMode = 1;
  p.defaultColourValue = 3;
  p.faceId = 0x0200000A;
  p.windowX = 12;
  p.windowY = 400;
  p.pairA = 5;
  p.pairB = 6;
  p.skin = u"default";
  p.reserved = 0;
  p.windowValue = 9;
  p.voices = {100001, 100002, 200003};
  p.text.lines = {"\x01\x41\x42\x82\xA0", "line two"};
  p.text.committedCount = 2;
  // Agrees with the lines above: two lines, the last of them, "line two", 8 bytes long.
  p.text.committedLength = 8;
  p.rubyA = {{0, 0, 0, 1, 7, "", -1}};
  p.rubyB = {{0, 3, 1, 2, 0, "\x82\xA0\x82\xA2", -1}, {1, 0, 2, 3, 0, "yo", -1}};
  p.linkA = {{1, 1, 0, 4, 2, 3, {'a', 'b'}, -1}};
  p.linkB = {};
  p.fontA = {{0x0100000B, 0, 1, 2, 6, 0x0000FF, 0xFF000002}};
  p.fontB = {{0xFFFFFFFFu, 1, 0, 3, -3, 0xFF000000u, 0xFF000001u}};
  p.indent = {{0, 4, 0}};
  p.colours = {{1, 2, 7}};
  p.face = {{3, 1, 500, 0x41480000u, 0x3F800000u, 0}, {0, 1, 1, 2, 0, 0}};
  return p;
}

// Loads the full pack, checks a sample of fields through the getters, then saves it and expects
// the identical bytes, so a field that is read but not written back shows up even without a check
// of its own.
TEST_F(PackFile, RoundTripIsByteExact) {
  const lwfix::FixtureImage image = lwfix::TextPackImage(FullPack());
  CAdvTextInfoPack pack;
  i64 at = 0;
  ASSERT_EQ(Read(image, [&](plat::FileHandle h) { return pack.Load(h); }, &at), hr::Ok);
  // Load must stop exactly at the end of the image, neither leaving bytes over nor reading past
  // it.
  EXPECT_EQ(at, static_cast<i64>(image.Size()));
  EXPECT_EQ(std::u16string(pack.SpeakerName()), u"語り手");
  EXPECT_EQ(std::u16string(pack.SkinName()), u"default");
  EXPECT_EQ(pack.VoiceCount(), 3u);
  EXPECT_EQ(pack.GetVoice(2), 200003u);
  // Index 3 is one past the three voices and answers 0 instead of failing.
  EXPECT_EQ(pack.GetVoice(3), 0u);
  EXPECT_EQ(pack.GetMode(), 2u);
  EXPECT_TRUE(pack.IsAutoPageFeed());
  EXPECT_TRUE(pack.CanShowName());
  EXPECT_FALSE(pack.GetExtendedFlag());
  EXPECT_EQ(pack.GetDisplayMode(), 1);
  EXPECT_EQ(pack.text.LineCount(), 2u);
  EXPECT_EQ(pack.rubyB.Records().size(), 2u);
  EXPECT_EQ(pack.rubyB.Records().front().text, "\x82\xA0\x82\xA2");
  EXPECT_EQ(pack.rubyA.Records().front().baseCount, 0u);
  EXPECT_EQ(pack.face.Count(), 2u);
  EXPECT_EQ(pack.face.Commands()[0].a2, 0x41480000u);  // 12.5 as single-precision bits
  // The last-line values are not part of what Load restores; they stay 0 until CacheLastLineInfo
  // is called.
  EXPECT_EQ(pack.lastLineLength, 0u);
  const std::vector<u8> again = Write([&](plat::FileHandle h) { return pack.Save(h); });
  EXPECT_EQ(again, image.Bytes());

  // A copy writes the same bytes.
  CAdvTextInfoPack copy;
  ASSERT_EQ(copy.CopyFrom(&pack), hr::Ok);
  EXPECT_EQ(Write([&](plat::FileHandle h) { return copy.Save(h); }), image.Bytes());
  // Copying a pack onto itself is refused.
  EXPECT_EQ(copy.CopyFrom(&copy), hr::InvalidArg);
}

TEST_F(PackFile, NewPackWritesItsDefaults) {
  CAdvTextInfoPack pack;
  const std::vector<u8> bytes = Write([&](plat::FileHandle h) { return pack.Save(h); });
  lwfix::TextPackParams defaults;
  // The text of a new pack has no line buffer yet, and the writer must be told so to produce the
  // same image.
  defaults.text.noBuffer = true;
  EXPECT_EQ(bytes, lwfix::TextPackImage(defaults).Bytes());
  // Three voices: 441 + 12 + 2 bytes of body before the lines.
  pack.AddVoice(1);
  // Of the five calls only 1, 2 and 3 are stored: the repeated 2 and the 0 add nothing. Three keys
  // of 4 bytes give the 12 in the sum above, and the lines' tag then starts at 8 + 455 = 463.
  pack.AddVoice(2);
  pack.AddVoice(2);
  pack.AddVoice(0);
  pack.AddVoice(3);
  const std::vector<u8> three = Write([&](plat::FileHandle h) { return pack.Save(h); });
  EXPECT_EQ(three[8 + 455], 'Q');
  EXPECT_EQ(three[8 + 455 + 3], 'S');
}

// Each row spoils one thing in an otherwise valid pack and names the exact result: kHrBrokenData
// for content that fails a check, hr::HandleEof for a file that ends too soon.
TEST_F(PackFile, BrokenPacksAreRefused) {
  struct Case {
    const char* what;
    void (*change)(lwfix::TextPackParams*);
    void (*patch)(lwfix::FixtureImage*);
    HRESULT expected;
  };
  // `change` edits the parameters before the image is built, `patch` edits the finished bytes.
  // Either may be null.
  const Case cases[] = {
      {"chunk marker", nullptr, [](lwfix::FixtureImage* i) { i->SetU8(0, 0); }, kHrBrokenData},
      {"chunk CRC", nullptr, [](lwfix::FixtureImage* i) { i->FlipByte(3); }, kHrBrokenData},
      {"tag", nullptr,
       [](lwfix::FixtureImage* i) {
         i->SetU8(8, 'X');
         // With the CRC made right again, the wrong tag alone is left to cause the refusal;
         // without this the CRC check could hide a missing tag check.
         i->RecomputeCrc("ATxI");
       },
       kHrBrokenData},
      {"header CRC", nullptr, [](lwfix::FixtureImage* i) { i->FlipByte(8 + 20); }, kHrBrokenData},
      // Seven voices claimed: refused before a key is read (the file has none).
      {"seven voices", [](lwfix::TextPackParams* p) { p->voices.clear(); p->voiceCountField = 7; }, nullptr,
       kHrBrokenData},
      {"lines", nullptr,
       [](lwfix::FixtureImage* i) { i->FlipByte(i->Block("QBTSData")->offset + 6); }, kHrBrokenData},
      {"ruby text too long",
       [](lwfix::TextPackParams* p) { p->rubyB[0].lengthField = 1025; }, nullptr, kHrBrokenData},
      {"link payload too long",
       [](lwfix::TextPackParams* p) { p->linkA[0].lengthField = 2000; }, nullptr, kHrBrokenData},
      {"font record CRC", nullptr,
       [](lwfix::FixtureImage* i) { i->FlipByte(i->Block("FontB0")->offset); }, kHrBrokenData},
      {"indent tag", nullptr,
       [](lwfix::FixtureImage* i) {
         i->SetU8(i->Block("IndentHead")->offset, 'X');
         i->RecomputeCrc("IndentHead");
       },
       kHrBrokenData},
      {"colour record CRC", nullptr,
       [](lwfix::FixtureImage* i) { i->FlipByte(i->Block("Colour0")->offset + 4); }, kHrBrokenData},
      {"face command", nullptr,
       [](lwfix::FixtureImage* i) { i->FlipByte(i->Block("FAMsData")->offset + 5); }, kHrBrokenData},
      {"cut in the face block", nullptr, [](lwfix::FixtureImage* i) { i->Cut(i->Size() - 10); }, hr::HandleEof},
      {"cut in the header", nullptr, [](lwfix::FixtureImage* i) { i->Cut(100); }, hr::HandleEof},
  };
  for (const Case& c : cases) {
    // Parameters, image and pack are made afresh for each row, so damage from one case cannot
    // reach the next and a half-loaded pack is not reused.
    lwfix::TextPackParams p = FullPack();
    if (c.change) c.change(&p);
    lwfix::FixtureImage image = lwfix::TextPackImage(p);
    if (c.patch) c.patch(&image);
    CAdvTextInfoPack pack;
    EXPECT_EQ(Read(image, [&](plat::FileHandle h) { return pack.Load(h); }), c.expected) << c.what;
  }
  // The pack reads in place: a pack that holds longer lines than the file's refuses.
  CAdvTextInfoPack full;
  full.text.AppendText(std::string(200, 'x').c_str());
  EXPECT_EQ(Read(lwfix::TextPackImage(FullPack()), [&](plat::FileHandle h) { return full.Load(h); }),
            hr::InvalidArg);
}

// Walks one pack through its setters in order. The later expectations depend on the earlier calls,
// for example the mode 2 that is still set after Reset.
TEST(AdvTextInfoPack, ModesNamesVoicesAndReset) {
  CAdvTextInfoPack pack;
  EXPECT_TRUE(pack.IsAutoPageFeed());
  EXPECT_TRUE(pack.CanShowName());
  EXPECT_EQ(pack.windowY, 465);
  // Mode 0 shows the name and feeds pages with no bits set, so the setter refuses and the mode
  // word stays 0.
  EXPECT_FALSE(pack.SetShowName(true));
  EXPECT_EQ(pack.GetModeWord(), 0u);
  EXPECT_TRUE(pack.SetMode(1));
  // Mode 1 has both features off. In mode 2 they follow the bits 0x20 and 0x40 of the mode word.
  EXPECT_FALSE(pack.IsAutoPageFeed());
  EXPECT_FALSE(pack.CanShowName());
  EXPECT_TRUE(pack.SetMode(2));
  EXPECT_TRUE(pack.SetShowName(true));
  EXPECT_TRUE(pack.SetExtendedFlag(true));
  // Mode 2 with the name bit 0x40 and the extended bit 0x10. Bit 0x20 is absent, hence no
  // automatic page feed below.
  EXPECT_EQ(pack.GetModeWord(), 2u | 0x40u | 0x10u);
  EXPECT_TRUE(pack.CanShowName());
  EXPECT_FALSE(pack.IsAutoPageFeed());
  // Modes above 2 are refused, and the mode in force stays: GetMode still answers 2 at the end.
  EXPECT_FALSE(pack.SetMode(3));
  EXPECT_FALSE(pack.SetDisplayMode(3));
  EXPECT_TRUE(pack.SetDisplayMode(2));
  EXPECT_EQ(std::u16string(TextModeName(1)), u"novel");
  EXPECT_EQ(DisplayModeName(2), nullptr);
  EXPECT_EQ(std::u16string(TextModeName(9)), u"unknown");

  for (u32 k = 1; k <= 6; ++k) EXPECT_EQ(pack.AddVoice(k), hr::Ok);
  // Six voices are the limit. With the list full, a key already in it fails like a new one, and
  // the count stays at 6.
  EXPECT_EQ(pack.AddVoice(7), hr::Fail);
  EXPECT_EQ(pack.AddVoice(3), hr::Fail);
  EXPECT_EQ(pack.VoiceCount(), 6u);

  // An overlong speaker name is cut to 128 characters and stored along with its text number,
  // although the result is an error. An overlong skin name, in contrast, gets hr::InvalidArg.
  EXPECT_EQ(pack.SetSpeakerName(5, std::u16string(130, u'n').c_str()), kHrNameTooLong);
  EXPECT_EQ(std::u16string(pack.SpeakerName()).size(), 128u);
  EXPECT_EQ(pack.textNumber, 5u);
  EXPECT_EQ(pack.SetSpeakerName(6, u"名前"), hr::Ok);
  EXPECT_EQ(pack.SetSpeakerName(6, nullptr), hr::InvalidArg);
  EXPECT_EQ(pack.SetSkinName(std::u16string(65, u's').c_str()), hr::InvalidArg);
  EXPECT_EQ(pack.SetSkinName(u"skin"), hr::Ok);

  pack.text.AppendText("ab\x82\xA0\ncd\x01\x10\x20");
  ASSERT_EQ(pack.Commit(), hr::Ok);
  pack.CacheLastLineInfo();
  // Line index 1 is "cd" plus a three-byte control sequence: 5 bytes in length, but width 3, since
  // c and d count one each and the sequence counts one as a whole.
  EXPECT_EQ(pack.lastLineIndex, 1u);
  EXPECT_EQ(pack.lastLineWidth, 3u);
  EXPECT_EQ(pack.lastLineLength, 5u);
  // Reset clears the voices and the last-line values but keeps the speaker name, the skin name and
  // the mode.
  ASSERT_EQ(pack.Reset(), hr::Ok);
  EXPECT_EQ(pack.VoiceCount(), 0u);
  EXPECT_EQ(pack.lastLineLength, 0u);
  EXPECT_EQ(std::u16string(pack.SpeakerName()), u"名前");
  EXPECT_EQ(std::u16string(pack.SkinName()), u"skin");
  EXPECT_EQ(pack.GetMode(), 2u);
}

// ---- the attribute blocks on their own ----

TEST_F(PackFile, AttributeBlocksRoundTripAndCommitRules) {
  // Font: every record written, committed or not.
  lwfix::FixtureImage fonts;
  lwfix::AppendFonts(&fonts, {{0, 1, 2, 3, 4, 0x123456, 0xFF000001u}, {0xFFFFFFFFu, 0, 0, 1, -2, 0, 0}}, "F");
  CTextFontInfoBuffer font;
  ASSERT_EQ(Read(fonts, [&](plat::FileHandle h) {
              u32 n = 0;
              const HRESULT r = font.Load(h, &n);
              // The count Load hands back covers the whole block, head and CRCs included, because
              // the image holds nothing else.
              EXPECT_EQ(n, fonts.Size());
              return r;
            }),
            hr::Ok);
  EXPECT_EQ(Write([&](plat::FileHandle h) {
              u32 n = 0;
              const HRESULT r = font.Save(h, &n);
              EXPECT_EQ(n, fonts.Size());
              return r;
            }),
            fonts.Bytes());

  // Indent: uncommitted records are not written (a 10-byte block).
  CTextIndentInfoBuffer indent;
  const u16 at[2] = {1, 2};
  // Added but not yet committed, so the first save below yields the empty block and the save after
  // Commit yields the record.
  indent.Add(at);
  lwfix::FixtureImage none;
  lwfix::AppendPositions(&none, {}, false, "I");
  EXPECT_EQ(Write([&](plat::FileHandle h) { return indent.Save(h, nullptr); }), none.Bytes());
  EXPECT_EQ(none.Size(), 10u);
  indent.Commit();
  lwfix::FixtureImage one;
  lwfix::AppendPositions(&one, {{1, 2, 0}}, false, "I");
  EXPECT_EQ(Write([&](plat::FileHandle h) { return indent.Save(h, nullptr); }), one.Bytes());

  // Ruby: a committed removal record is 16 bytes and its CRC.
  CTextRubyInfoBuffer ruby;
  // Base count 0 makes this a removal record, which is why it may come without text.
  ruby.Add(5, 0, 0, 0, 1, nullptr);
  ruby.CommitAll();
  const std::vector<u8> bytes = Write([&](plat::FileHandle h) { return ruby.Save(h, nullptr); });
  EXPECT_EQ(bytes.size(), 10u + 16u + 2u);
  CTextRubyInfoBuffer back;
  lwfix::FixtureImage image;
  // The saved bytes become the image directly, so the buffer is read back from its own output and
  // not from the fixture writer's.
  image.Bytes() = bytes;
  ASSERT_EQ(Read(image, [&](plat::FileHandle h) { return back.Load(h, nullptr); }), hr::Ok);
  ASSERT_EQ(back.Records().size(), 1u);
  EXPECT_EQ(back.Records().front().baseCount, 0u);
  EXPECT_TRUE(back.Records().front().text.empty());
  // Records that come from a file count as committed, so saving them again would write them.
  EXPECT_EQ(back.CountCommitted(), 1u);

  // A failed read keeps the records read so far.
  lwfix::FixtureImage broken;
  lwfix::AppendPositions(&broken, {{1, 1, 1}, {2, 2, 2}}, true, "C");
  // Damages the second of two records: C0 is read and kept, C1 fails and is not added.
  broken.FlipByte(broken.Block("C1")->offset);
  CTextCharDefColorInfoBuffer colours;
  EXPECT_EQ(Read(broken, [&](plat::FileHandle h) { return colours.Load(h, nullptr); }), kHrBrokenData);
  EXPECT_EQ(colours.Records().size(), 1u);
}

// Pure in-memory checks of the rules the attribute buffers share: how size and colour codes
// resolve, how one buffer merges into another, and how positions move when text is placed further
// down a page.
TEST(TextRangeAttributes, CodesMergesAndShifts) {
  i32 v = 0;
  struct SizeCase {
    i32 code, def, sys, out;
    bool ok;
  };
  // Code 4 is the default size unchanged, 1 a quarter and 5 one and a half times it, rounded down:
  // 25 gives 37, and 3 at a quarter gives 0. Codes -2 and -3 pick the default and the system size.
  // The refused code 8 still writes 0 over the 30 left by the row before.
  for (const SizeCase c : {SizeCase{4, 24, 30, 24, true}, SizeCase{1, 24, 30, 6, true}, SizeCase{5, 25, 30, 37, true},
                           SizeCase{1, 3, 30, 0, true}, SizeCase{-1, 24, 30, 0, true}, SizeCase{-2, 24, 30, 24, true},
                           SizeCase{-3, 24, 30, 30, true}, SizeCase{8, 24, 30, 0, false}}) {
    EXPECT_EQ(FontSizeFromIndex(&v, c.def, c.sys, c.code), c.ok) << c.code;
    EXPECT_EQ(v, c.out) << c.code;
  }
  // Outside the range of codes the scale stops at its ends: 0 gives a quarter, as code 1 does, and
  // 9 gives three times the size.
  EXPECT_EQ(ScaleFontSize(24, 0), 6);
  EXPECT_EQ(ScaleFontSize(24, 9), 72);
  EXPECT_EQ(std::u16string(FontSizeCodeName(-3)), u"system");
  // A code with a clear top byte is the colour itself. 0xFF000000 gives -1, and the two codes
  // after it select the first and second colour argument, here 1 and 2. Another top byte, such as
  // 0x01, is refused.
  EXPECT_TRUE(FontColorFromCode(&v, 1, 2, 0x00ABCDEF));
  EXPECT_EQ(v, 0xABCDEF);
  EXPECT_TRUE(FontColorFromCode(&v, 1, 2, 0xFF000000u));
  EXPECT_EQ(v, -1);
  EXPECT_TRUE(FontColorFromCode(&v, 1, 2, 0xFF000001u));
  EXPECT_EQ(v, 1);
  EXPECT_TRUE(FontColorFromCode(&v, 1, 2, 0xFF000002u));
  EXPECT_EQ(v, 2);
  EXPECT_FALSE(FontColorFromCode(&v, 1, 2, 0x01000000u));

  // Merge: a removal of key K drops the receiver's K records, not J's.
  const std::vector<u8> t = {1, 0, 0, 0, 'r'};
  CTextRubyInfoBuffer receiver, source;
  receiver.Add(7, 0, 0, 1, 1, t.data());
  receiver.Add(7, 1, 0, 1, 1, t.data());
  receiver.Add(8, 2, 0, 1, 1, t.data());
  source.Add(7, 0, 0, 0, 0, nullptr);
  source.Add(7, 0, 2, 1, 9, t.data());
  ASSERT_EQ(receiver.AppendFrom(&source, 3, 4), hr::Ok);
  ASSERT_EQ(receiver.Records().size(), 3u);
  auto it = receiver.Records().begin();
  EXPECT_EQ(it->ownerKey, 8u);
  ++it;
  EXPECT_EQ(it->baseCount, 0u);
  ++it;
  EXPECT_EQ(it->line, 3u);
  EXPECT_EQ(it->column, 6u);
  EXPECT_EQ(it->type, 3u);  // unknown placements are stored as Distribute
  // A removal with key 0 empties the receiver first.
  CTextRubyInfoBuffer wipe;
  wipe.Add(0, 0, 0, 0, 0, nullptr);
  ASSERT_EQ(receiver.AppendFrom(&wipe, 0, 0), hr::Ok);
  // The one record left is the removal itself, which is appended after the emptying.
  EXPECT_EQ(receiver.Records().size(), 1u);
  EXPECT_EQ(receiver.AppendFrom(&receiver, 0, 0), hr::InvalidArg);

  CTextRubyInfoBuffer shift;
  shift.Add(1, 0, 3, 1, 0, t.data());
  shift.Add(1, 1, 3, 1, 0, t.data());
  shift.Add(1, 0, 3, 0, 0, nullptr);
  shift.ShiftLines(2, 5);
  auto s = shift.Records().begin();
  EXPECT_EQ(s->line, 2u);
  EXPECT_EQ(s->column, 8u);
  ++s;
  EXPECT_EQ(s->line, 3u);
  EXPECT_EQ(s->column, 3u);
  ++s;
  EXPECT_EQ(s->line, 0u);
  EXPECT_EQ(s->column, 3u);
  // A record that covers a character needs text; null is accepted for removals.
  EXPECT_EQ(shift.Add(1, 0, 0, 1, 0, nullptr), hr::InvalidArg);

  // Ruby text of 1024 bytes is refused when applied; 1023 converts.
  CTextField field;
  // The first four bytes are the length, low byte first: 4 * 256 = 1024. The text follows them.
  std::vector<u8> longText = {0, 4, 0, 0};
  longText.resize(4 + 1024, 'a');
  CTextRubyInfoBuffer big;
  big.Add(0, 0, 0, 1, 0, longText.data());
  EXPECT_EQ(ApplyRubyToField(&big, &field, 0, 0, 0, 8, 600, nullptr), hr::Fail);
  EXPECT_EQ(ApplyRubyToField(&big, nullptr, 0, 0, 0, 8, 600, nullptr), hr::InvalidArg);

  // Room for 64 characters and the terminator.
  char16_t target[65];
  ASSERT_TRUE(ParseLinkTarget(target, u"file?chapter2", true));
  EXPECT_EQ(std::u16string(target), u"chapter2");
  ASSERT_TRUE(ParseLinkTarget(target, u"plain", false));
  EXPECT_EQ(std::u16string(target), u"plain");
  EXPECT_FALSE(ParseLinkTarget(nullptr, u"x", true));

  u16 positions[4] = {1, 2, 3, 4};
  CTextIndentInfoBuffer fill;
  u32 size = 0;
  ASSERT_TRUE(FillIndentBuffer(positions, 2, &fill, &size));
  // Two positions of two u16 values each, so 8 bytes.
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(fill.Records().back().column, 4u);
  fill.ShiftLines(1, 10);
  EXPECT_EQ(fill.Records().front().line, 2u);
  EXPECT_EQ(fill.Records().front().column, 2u);
  u16 copy[2];
  EXPECT_TRUE(CopyDefColorPosition(positions + 2, copy, &size));
  EXPECT_EQ(copy[1], 4u);
  EXPECT_FALSE(CopyIndentPosition(nullptr, copy, &size));
}

}  // namespace
