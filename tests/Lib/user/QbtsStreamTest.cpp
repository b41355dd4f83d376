#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Lib/app/CRC.h"
#include "Lib/user/QbtsStream.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/text/QbtsWriter.h"
#include "platform/posix/File.h"

namespace {

std::vector<std::string> Lines(const CQbtsStream& s) {
  std::vector<std::string> out;
  for (u32 i = 0; i < s.LineCount(); ++i) {
    const i32 n = s.GetLine(0, i, nullptr, 0);
    std::string line(static_cast<size_t>(n), '\0');
    s.GetLine(0, i, line.data(), static_cast<u32>(line.size()));
    out.push_back(line);
  }
  return out;
}

std::string Joined(const CQbtsStream& s, u32 mode) {
  const i32 size = s.GetJoinedText(mode, nullptr, 0);
  std::string text(static_cast<size_t>(size), '\0');
  const i32 n = s.GetJoinedText(mode, text.data(), static_cast<u32>(size));
  text.resize(static_cast<size_t>(n));
  return text;
}

using V = std::vector<std::string>;

lwfix::QbtsParams NoBuffer(u32 committedCount = 0) {
  lwfix::QbtsParams p;
  p.noBuffer = true;
  p.committedCount = committedCount;
  return p;
}
lwfix::QbtsParams WithLines(V lines, u32 committedCount, u32 committedLength) {
  lwfix::QbtsParams p;
  p.lines = std::move(lines);
  p.committedCount = committedCount;
  p.committedLength = committedLength;
  return p;
}

TEST(QbtsStream, AppendTextSplitsContinuesAndDropsDrafts) {
  CQbtsStream s;
  ASSERT_EQ(s.AppendText("a\nb"), hr::Ok);
  EXPECT_EQ(Lines(s), (V{"a", "b"}));

  // The committed last line "a" is continued by the first character.
  CQbtsStream c;
  c.AppendText("a");
  c.CommitCursor();
  ASSERT_EQ(c.AppendText("x\ny"), hr::Ok);
  EXPECT_EQ(Lines(c), (V{"ax", "y"}));
  // A second text without a commit replaces the first after the cursor.
  ASSERT_EQ(c.AppendText("z"), hr::Ok);
  EXPECT_EQ(Lines(c), (V{"az"}));
  EXPECT_EQ(c.UsedLength(), 4u + 4u + 2u);
  // A trailing newline leaves an empty last line; an empty text only rewinds.
  c.AppendText("q\n");
  EXPECT_EQ(Lines(c), (V{"aq", ""}));
  c.AppendText("");
  EXPECT_EQ(Lines(c), (V{"a"}));
  EXPECT_EQ(Joined(c, 1), "");
  c.AppendText("b\nc");
  EXPECT_EQ(Joined(c, 0), "ab\nc");
  EXPECT_EQ(Joined(c, 1), "b\nc");
  EXPECT_EQ(c.GetLine(1, 0, nullptr, 0), 1);
  char one[2] = {};
  EXPECT_EQ(c.GetLine(1, 1, one, 1), 1);
  EXPECT_EQ(one[0], 'c');
  EXPECT_EQ(c.GetLine(1, 2, one, 2), -1);
  EXPECT_EQ(c.GetLine(0, 0, one, 1), -1);  // too small for "ab"
  EXPECT_EQ(c.GetJoinedText(0, one, 2), -1);

  // Two-byte characters are copied whole, also a second byte of 0x0A.
  CQbtsStream k;
  ASSERT_EQ(k.AppendText("\x82\x0A\n\x88\x9F"), hr::Ok);
  EXPECT_EQ(Lines(k), (V{"\x82\x0A", "\x88\x9F"}));
}

TEST(QbtsStream, TextEndingInLeadByteStopsAtTheTerminator) {
  // A buffer with bytes behind the terminator: none of them may be copied.
  const char text[] = {'a', '\x82', '\0', 'X', 'Y', '\0'};
  CQbtsStream s;
  ASSERT_EQ(s.AppendText(text), hr::Ok);
  ASSERT_EQ(s.LineCount(), 1u);
  EXPECT_EQ(Lines(s)[0], std::string("a")) << "the lone lead byte is no character: dropped";
  EXPECT_EQ(GetTextLineDisplayLength(s.Data() + 4), 1);
  // Alone it makes no line; after a break, the break stays.
  CQbtsStream alone;
  ASSERT_EQ(alone.AppendText("\x82"), hr::Ok);
  EXPECT_EQ(alone.LineCount(), 0u);
  CQbtsStream broken;
  ASSERT_EQ(broken.AppendText("x\n\x9F"), hr::Ok);
  EXPECT_EQ(Lines(broken), (V{"x", ""}));
}

TEST(QbtsStream, RefusedInput) {
  CQbtsStream s;
  EXPECT_EQ(s.AppendText(nullptr), hr::InvalidArg);
  EXPECT_EQ(s.AppendText(std::string(1025, 'a').c_str()), hr::InvalidArg);
  EXPECT_EQ(s.Data(), nullptr);
  EXPECT_EQ(s.AppendText(std::string(1024, 'a').c_str()), hr::Ok);
  // Without a buffer a commit only warns.
  CQbtsStream empty;
  EXPECT_EQ(empty.CommitCursor(), hr::Ok);
  EXPECT_EQ(empty.RewindToCursor(), hr::Ok);
  // A line over the maximum is refused after its bytes went in.
  CQbtsStream small(4);
  EXPECT_EQ(small.AppendText("abcde"), hr::InvalidArg);
  EXPECT_EQ(small.UsedLength(), 4u + 4u + 5u);
  EXPECT_EQ(s.CopyFrom(&s), hr::InvalidArg);
  EXPECT_EQ(s.CopyFrom(nullptr), hr::InvalidArg);
  EXPECT_EQ(s.Reserve(3), hr::InvalidArg);
  EXPECT_EQ(s.Reserve(s.UsedLength() - 1), hr::InvalidArg);
  EXPECT_EQ(s.Reserve(s.UsedLength()), hr::Ok);
  EXPECT_EQ(s.Capacity(), s.UsedLength());
}

TEST(QbtsStream, The256thLineIsRefused) {
  CQbtsStream s;
  for (int i = 0; i < 254; ++i) ASSERT_EQ(s.AppendLineBreak(), hr::Ok);
  ASSERT_EQ(s.LineCount(), 254u);
  s.CommitCursor();  // the next text would drop the breaks otherwise
  ASSERT_EQ(s.AppendText("last\n"), hr::Ok);  // continues line 254, starts line 255
  ASSERT_EQ(s.LineCount(), 255u);
  s.CommitCursor();
  const u32 used = s.UsedLength();
  EXPECT_EQ(s.AppendLineBreak(), hr::InvalidArg);
  EXPECT_EQ(s.AppendText("x\ny"), hr::InvalidArg);
  EXPECT_EQ(s.LineCount(), 255u);  // still readable, nothing wrapped
  // The continuation went in before the refused line.
  EXPECT_EQ(s.UsedLength(), used + 1);
  EXPECT_EQ(Lines(s)[253], "last");
  EXPECT_EQ(Lines(s)[254], "x");
  s.CommitCursor();
  EXPECT_EQ(s.CommittedLineCount(), 255u);
}

TEST(QbtsStream, AppendLinesAndBlocks) {
  const std::vector<u8> block = lwfix::PackLines({"one", "", "three"});
  CQbtsStream s;
  s.AppendText("x");
  s.CommitCursor();
  ASSERT_EQ(s.AppendLineBlock(block.data()), hr::Ok);
  EXPECT_EQ(Lines(s), (V{"xone", "", "three"}));
  ASSERT_EQ(s.AppendLines(1, block.data() + 4), hr::Ok);  // the draft is replaced
  EXPECT_EQ(Lines(s), (V{"xone"}));

  CQbtsStream copy(7);
  copy.AppendText("stale\nlines\nhere");
  ASSERT_EQ(copy.CopyFrom(&s), hr::Ok);
  EXPECT_EQ(Lines(copy), Lines(s));
  EXPECT_EQ(copy.MaxLineLength(), s.MaxLineLength());
  copy.RewindToCursor();
  EXPECT_EQ(Lines(copy), (V{"x"}));
  CQbtsStream none;
  ASSERT_EQ(copy.CopyFrom(&none), hr::Ok);
  EXPECT_EQ(copy.LineCount(), 0u);
  EXPECT_EQ(copy.UsedLength(), 4u);
}

TEST(QbtsStream, ControlCodeLengthsAndWidths) {
  SetControlCode3Widths(5, 7, 9);
  struct Case {
    std::string bytes;
    i32 width;
  };
  const Case cases[] = {
      {"", 0},
      {std::string("\x00", 1), 0},
      {"\x01\x61\x62\x63", 2},  // code 1 with its two payload bytes, then 'c'
      {"\x02\x01\x02\x03", 1},
      {std::string("\x03\x00", 2), 5},
      {"\x03\x01", 7},
      {"\x03\x02", 9},
      {"\x03\x03", 0},  // an unknown width choice counts nothing
      {"\x04\x1F\x0A", 0},
      {"\x82\xA0" "a", 2},
      {"\x01\x61", -1},  // cut control code
      {"\x02\x01\x02", -1},
      {"\x03", -1},
      {"a\x9F", -1},  // lone lead byte
      {"\xE0\x40\xFC\x40\xA0", 3},  // half-width katakana is one byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountDisplayChars(reinterpret_cast<const u8*>(c.bytes.data()), static_cast<u32>(c.bytes.size())),
              c.width)
        << "bytes of length " << c.bytes.size();
  }
  EXPECT_EQ(CountDisplayChars(nullptr, 4), 0);
  EXPECT_EQ(GetTextLineDisplayLength(nullptr), 0);
  const u8 lengths[][2] = {{0x00, 1}, {0x01, 3}, {0x02, 4}, {0x03, 2}, {0x04, 1}, {0x1F, 1},
                           {0x20, 1}, {0x81, 2}, {0x9F, 2}, {0xA0, 1}, {0xE0, 2}, {0xFC, 2}, {0xFD, 1}};
  for (const auto& l : lengths) EXPECT_EQ(GetControlCodeLength(l[0]), l[1]) << int(l[0]);
  SetControlCode3Widths(0, 0, 0);
}

class QbtsFile : public ::testing::Test {
 protected:
  plat::FileHandle Open(const std::u16string& name) {
    plat::FileHandle h = plat::kInvalidFile;
    plat::OpenFile(dir_ / name, plat::kAccessReadWrite, plat::kShareNone, plat::FileDisposition::OpenAlways, &h);
    return h;
  }
  std::vector<u8> Write(const CQbtsStream& s) {
    const std::u16string path = dir_ / u"w.bin";
    EXPECT_EQ(s.SaveToPath(path.c_str()), hr::Ok);
    return lwfix::ReadWholeFile(path);
  }
  HRESULT Read(CQbtsStream* s, const lwfix::FixtureImage& image) {
    const std::u16string path = dir_ / u"r.bin";
    image.Save(path);
    return s->LoadFromPath(path.c_str());
  }
  lwfix::TempDir dir_;
};

TEST_F(QbtsFile, EmptyStreamsWriteHeaderOnlyAndReadBackEmpty) {
  CQbtsStream none;
  std::vector<u8> bytes = Write(none);
  EXPECT_EQ(bytes.size(), 18u);
  EXPECT_EQ(bytes, lwfix::QbtsImage(NoBuffer()).Bytes());
  CQbtsStream emptied;
  emptied.AppendText("x");
  emptied.Clear();
  bytes = Write(emptied);
  EXPECT_EQ(bytes.size(), 24u);
  EXPECT_EQ(bytes, lwfix::QbtsImage({}).Bytes());
  for (const lwfix::QbtsParams& p : {NoBuffer(), lwfix::QbtsParams{}}) {
    CQbtsStream back;
    ASSERT_EQ(Read(&back, lwfix::QbtsImage(p)), hr::Ok);
    EXPECT_EQ(back.LineCount(), 0u);
    EXPECT_EQ(Joined(back, 0), "");
  }
}

TEST_F(QbtsFile, RoundTripKeepsTheCommittedPartOnly) {
  CQbtsStream s;
  s.AppendText("\x01\x10\x20" "line\n\x82\xA0\x03\x01");
  s.CommitCursor();
  s.AppendText("tail\nmore");
  const std::vector<u8> bytes = Write(s);
  // Byte-exact against the fixture writer: the draft is stored with the data.
  EXPECT_EQ(bytes, lwfix::QbtsImage(WithLines({"\x01\x10\x20" "line", "\x82\xA0\x03\x01tail", "more"}, 2, 4))
                       .Bytes());
  CQbtsStream back(1024);
  lwfix::FixtureImage image;
  image.Bytes() = bytes;
  ASSERT_EQ(Read(&back, image), hr::Ok);
  EXPECT_EQ(Lines(back), (V{"\x01\x10\x20" "line", "\x82\xA0\x03\x01"}));
  EXPECT_EQ(back.CommittedLineCount(), 2u);
  EXPECT_EQ(back.CommittedLineLength(), 4u);
  back.AppendText("!");
  EXPECT_EQ(Lines(back)[1], "\x82\xA0\x03\x01!");
  // Written again after a fresh commit, it reads back the same.
  back.CommitCursor();
  CQbtsStream again;
  image.Bytes() = Write(back);
  ASSERT_EQ(Read(&again, image), hr::Ok);
  EXPECT_EQ(Lines(again), Lines(back));
}

TEST_F(QbtsFile, BrokenBlocksAreRefused) {
  const lwfix::QbtsParams good = WithLines({"ab", "cde"}, 2, 3);
  struct Case {
    const char* what;
    lwfix::QbtsParams params;
    void (*patch)(lwfix::FixtureImage*);
    HRESULT expected;
  };
  auto same = [](lwfix::QbtsParams p) { return p; };
  lwfix::QbtsParams countTooHigh = same(good);
  countTooHigh.committedCount = 3;
  lwfix::QbtsParams lengthTooHigh = same(good);
  lengthTooHigh.committedLength = 4;
  lwfix::QbtsParams lengthWithoutCount = same(good);
  lengthWithoutCount.committedCount = 0;
  lwfix::QbtsParams noBufferWithCursor = NoBuffer(1);
  lwfix::QbtsParams linesBeyondData = same(good);
  linesBeyondData.lineCountField = 3;
  lwfix::QbtsParams tinyData = same(good);
  tinyData.dataLengthField = 2;
  lwfix::QbtsParams hugeData = same(good);
  hugeData.dataLengthField = 0xFFFFFF00;  // refused before a buffer of that size is asked for
  const Case cases[] = {
      {"magic", good, [](lwfix::FixtureImage* i) { i->SetU8(0, 'X'); }, kHrBrokenData},
      {"header CRC", good, [](lwfix::FixtureImage* i) { i->FlipByte(8); }, kHrBrokenData},
      {"data CRC", good, [](lwfix::FixtureImage* i) { i->FlipByte(20); }, kHrBrokenData},
      {"cursor past the lines", countTooHigh, nullptr, kHrBrokenData},
      {"cursor past its line", lengthTooHigh, nullptr, kHrBrokenData},
      {"length without a count", lengthWithoutCount, nullptr, kHrBrokenData},
      {"cursor without data", noBufferWithCursor, nullptr, kHrBrokenData},
      {"lines beyond the data", linesBeyondData, nullptr, kHrBrokenData},
      {"data length below 4", tinyData, nullptr, hr::InvalidArg},
      {"data length beyond the file", hugeData, nullptr, hr::HandleEof},
      {"cut header", good, [](lwfix::FixtureImage* i) { i->Cut(10); }, hr::HandleEof},
      {"cut data", good, [](lwfix::FixtureImage* i) { i->Cut(24); }, hr::HandleEof},
  };
  for (const Case& c : cases) {
    lwfix::FixtureImage image = lwfix::QbtsImage(c.params);
    if (c.patch) c.patch(&image);
    CQbtsStream s;
    EXPECT_EQ(Read(&s, image), c.expected) << c.what;
    EXPECT_LE(s.Capacity(), image.Size()) << c.what << ": no buffer beyond what the file holds";
  }
  // Reading happens in place: a stream holding more than the block refuses.
  CQbtsStream full;
  full.AppendText(std::string(100, 'x').c_str());
  EXPECT_EQ(Read(&full, lwfix::QbtsImage(good)), hr::InvalidArg);
  CQbtsStream fresh;
  EXPECT_EQ(Read(&fresh, lwfix::QbtsImage(good)), hr::Ok);
}

}  // namespace
