/*
 * Checks CTextRecord, a bounded history of shown text lines, through adding, cutting, evicting,
 * committing, saving, loading and copying. A Text goes through Add into a record, Commit lets
 * Saved write it, and LoadFrom feeds such bytes to a record again. The expected bytes are built
 * from TextHistoryParams by the lwfixture image builders, not taken from the record. Line counts
 * in the tests include the separator that Add puts in front of a text.
 */
#include "Common/BackLogControl/TextHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Common/AllocationWatch.h"
#include "Common/TraceCapture.h"
#include "Lib/app/CRC.h"
#include "Lib/app/MemoryRWFile.h"
#include "lwfixture/lib/save/TextHistoryImage.h"
#include "lwfixture/lib/text/QbtsWriter.h"

namespace {

using lwfix::TextHistoryParams;
using lwfix::BlankHistoryLine;
using lwfix::HistoryLine;

// The arguments of Add, with defaults so that a test names only what it cares about. The default
// fonts 3 and 5 come back in the expected text and name lines. The ruby buffer is only pointed to
// and must outlive the Text.
struct Text {
  std::vector<std::string> lines = {};
  u8 nameFirst = 0;
  std::vector<u32> voices = {};
  i32 textFont = 3, nameFont = 5;
  const CTextRubyInfoBuffer* ruby = nullptr;
  u16 lineBase = 0, columnBase = 0;
};

// Adds a text as the adventure part does: a blank line, then the text.
HRESULT Add(CTextRecord& r, const Text& t) {
  const std::vector<u8> packed = lwfix::PackLines(t.lines);
  // AddLines(0) gives one blank line whatever the length of the last text. An empty record keeps
  // none, so n one-line texts take 2n - 1 lines.
  HRESULT h = r.AddLines(0);
  if (Failed(h)) return h;
  return r.AddText(packed.data() + 4, static_cast<u32>(t.lines.size()), static_cast<u32>(t.voices.size()),
                   t.voices.data(), 0, t.textFont, t.nameFont, t.nameFirst, t.ruby, t.lineBase, t.columnBase);
}

std::vector<u8> Saved(const CTextRecord& r) {
  CRWFile f;
  EXPECT_EQ(OpenMemoryFile(&f), hr::Ok);
  EXPECT_EQ(r.Save(f.GetHandle()), hr::Ok);
  std::vector<u8> b;
  ReadWholeFileObject(&f, &b);
  return b;
}

// Loads and tells how many bytes the reader consumed.
HRESULT LoadFrom(CTextRecord& r, const std::vector<u8>& bytes, u64* consumed = nullptr) {
  CRWFile f;
  EXPECT_EQ(OpenMemoryFile(&f, bytes), hr::Ok);
  const HRESULT h = r.Load(f.GetHandle());
  i64 pos = 0;
  // Moving by 0 from the current position only reports it. This also runs after a failed load, so
  // consumed is set either way.
  plat::SetFilePointer(f.GetHandle(), 0, plat::kSeekCurrent, &pos);
  if (consumed) *consumed = static_cast<u64>(pos);
  return h;
}

// Builds the block the ruby buffer's Add takes: a 32-bit length, lowest byte first, then the text
// without a closing zero. "na" becomes 02 00 00 00 6E 61.
std::vector<u8> RubyBlock(const std::string& text) {
  const u32 n = static_cast<u32>(text.size());
  std::vector<u8> b(4 + text.size());
  for (int k = 0; k < 4; ++k) b[k] = static_cast<u8>(n >> (8 * k));
  std::copy(text.begin(), text.end(), b.begin() + 4);
  return b;
}

// Gives a record the game's two limits. Records that are compared with each other need the same
// limits, since a copy into a smaller one loses lines.
CTextRecord& GameRecord(CTextRecord& r) {
  r.SetMaxRecords(kGameTextHistoryRecords);
  r.SetDisplayParam(kGameTextHistoryLineBytes);
  return r;
}

TEST(TextHistory, TextsBecomeNameTextAndSeparatorLines) {
  CTextRecord r;
  GameRecord(r);
  ASSERT_EQ(Add(r, {.lines = {"Mio", "line one", "line two"}, .nameFirst = 1, .voices = {100001, 200002}}), hr::Ok);
  ASSERT_EQ(r.GetLineCount(), 3u) << "the separator before the first text is dropped";
  // A name line has kind 1 and the name font, the text lines after it have kind 0 and the text
  // font. All three share serial 2: a serial counts texts, not lines, and a new record starts at
  // 1.
  struct Want {
    const char* text;
    u16 kind, serial;
    u32 font;
  } first[] = {{"Mio", 1, 2, 5}, {"line one", 0, 2, 3}, {"line two", 0, 2, 3}};
  for (u32 i = 0; i < 3; ++i) {
    const CTextLine* l = r.GetLine(i);
    EXPECT_EQ(l->GetText(), first[i].text);
    EXPECT_EQ(l->Kind(), first[i].kind) << i;
    EXPECT_EQ(l->Serial(), first[i].serial) << i;
    EXPECT_EQ(l->FontId(), first[i].font) << i;
    EXPECT_EQ(l->VoiceCount(), 2u);
    EXPECT_EQ(l->Voice(1), 200002u);
    EXPECT_EQ(l->Reserved(), -1);
  }
  EXPECT_EQ(r.LastLineCount(), 3u);
  EXPECT_EQ(r.UncommittedCount(), 3u);

  // The next text follows a blank line, with the next serial; fonts of -1 are 0.
  ASSERT_EQ(Add(r, {.lines = {"next"}, .textFont = -1}), hr::Ok);
  ASSERT_EQ(r.GetLineCount(), 5u);
  EXPECT_EQ(r.GetLine(3)->Kind(), textline::Blank);
  EXPECT_EQ(r.GetLine(3)->Serial(), 0u);
  EXPECT_EQ(r.GetLine(3)->GetText(), "");
  EXPECT_EQ(r.GetLine(4)->Kind(), textline::First);
  EXPECT_EQ(r.GetLine(4)->Serial(), 3u);
  EXPECT_EQ(r.GetLine(4)->FontId(), 0u);
  EXPECT_EQ(r.GetLine(5), nullptr);
  EXPECT_EQ(r.UncommittedCount(), 5u);

  // Blank lines up to a line count: n minus the lines of the last text.
  ASSERT_EQ(r.AddLines(3), hr::Ok);
  // The last text has one line, so AddLines(3) adds 3 - 1 = 2 lines to the 5. AddLines(1) then
  // comes to 1 - 1 = 0 and adds nothing.
  EXPECT_EQ(r.GetLineCount(), 7u);
  ASSERT_EQ(r.AddLines(1), hr::Ok);
  EXPECT_EQ(r.GetLineCount(), 7u);

  // Seven voices: traced, the first six kept.
  lwtest::TraceCapture trace;
  ASSERT_EQ(Add(r, {.lines = {"many"}, .voices = {1, 2, 3, 4, 5, 6, 7}}), hr::Ok);
  EXPECT_EQ(r.GetLine(r.GetLineCount() - 1)->VoiceCount(), 6u);
  EXPECT_TRUE(trace.Has(u"error"));

  r.Clear();
  EXPECT_EQ(r.GetLineCount(), 0u);
  // The serial is raised before a text takes it, so after this reset to 1 the first text gets 2.
  EXPECT_EQ(r.Serial(), 1u);
  EXPECT_EQ(r.GetMaxRecords(), kGameTextHistoryRecords) << "the limits stay";
  ASSERT_EQ(Add(r, {.lines = {"again"}}), hr::Ok);
  EXPECT_EQ(r.GetLine(0)->Serial(), 2u);
}

TEST(TextHistory, SourceLinesAreCutIntoDisplayLinesOnCharacterBoundaries) {
  const std::string a70(70, 'a'), a71(71, 'a'), a72(72, 'a');
  // max is the byte limit of a display line, pieces the expected sizes. A cut falls after the last
  // whole unit that fits: 71 bytes and a double-byte character would end at 73, so the pieces are
  // 71 and 2 + 27 = 29. A control code and its three payload bytes are one unit, 70 + 4 = 74,
  // hence 70 and 8. Looking only at the byte before the limit is not enough, because 0x9F can be a
  // first or a second byte in Shift-JIS.
  struct Case {
    const char* what;
    std::string line;
    i32 max;
    std::vector<u32> pieces;
  } cases[] = {
      {"100 bytes", std::string(100, 'a'), 72, {72, 28}},
      {"exactly the limit", a72, 72, {72}},
      {"one byte over", a72 + "b", 72, {72, 1}},
      {"a double-byte character across the limit", a71 + "\x82\xa0" + std::string(27, 'b'), 72, {71, 29}},
      {"a character ending on the limit whose second byte looks like a first byte",
       a70 + "\x88\x9f" + std::string(28, 'b'), 72, {72, 28}},
      {"a control code with its payload across the limit", a70 + "\x02xyz" + "tail", 72, {70, 8}},
      {"an empty line", "", 72, {0}},
      {"no cut", std::string(300, 'a'), -1, {300}},
      {"a limit below one character still moves on", "\x82\xa0\x82\xa2z", 1, {2, 2, 1}},
  };
  for (const Case& c : cases) {
    CTextRecord r;
    r.SetDisplayParam(c.max);
    ASSERT_EQ(Add(r, {.lines = {c.line}}), hr::Ok) << c.what;
    ASSERT_EQ(r.GetLineCount(), c.pieces.size()) << c.what;
    std::string joined;
    for (u32 i = 0; i < r.GetLineCount(); ++i) {
      EXPECT_EQ(r.GetLine(i)->GetText().size(), c.pieces[i]) << c.what << " piece " << i;
      EXPECT_EQ(r.GetLine(i)->Kind(), i == 0 ? textline::First : textline::Continued) << c.what;
      joined += r.GetLine(i)->GetText();
    }
    EXPECT_EQ(joined, c.line) << c.what;
  }
  // The text of a line ends at its first zero byte.
  CTextRecord r;
  // The length 5 is needed: a string made from the bare literal would itself end at the zero, and
  // the record would never see "cd".
  ASSERT_EQ(Add(r, {.lines = {std::string("ab\0cd", 5)}}), hr::Ok);
  EXPECT_EQ(r.GetLine(0)->GetText(), "ab");
}

TEST(TextHistory, RubyFollowsItsSourceLineRelativeToTheBases) {
  CTextRubyInfoBuffer ruby;
  // Source lines are counted from line 5; the text's first line starts at column 3.
  const std::vector<u8> a = RubyBlock("na"), b = RubyBlock("ka"), c = RubyBlock("zz");
  // The arguments are owner key, line, column, base count, type and the length-prefixed text, as
  // the checks below read them back.
  ASSERT_EQ(ruby.Add(7, 5, 4, 2, 1, a.data()), hr::Ok);   // first text line, column 4 -> 1
  ASSERT_EQ(ruby.Add(0, 6, 9, 1, 2, b.data()), hr::Ok);   // second text line, column kept
  ASSERT_EQ(ruby.Add(0, 4, 0, 1, 0, c.data()), hr::Ok);   // the line before: the name line
  CTextRecord r;
  r.SetMaxRecords(kGameTextHistoryRecords);
  r.SetDisplayParam(4);
  ASSERT_EQ(Add(r, {.lines = {"Name", "abcdef", "gh"}, .nameFirst = 1, .ruby = &ruby, .lineBase = 5, .columnBase = 3}),
            hr::Ok);
  // Display lines: "Name" | "abcd" "ef" | "gh".
  ASSERT_EQ(r.GetLineCount(), 4u);
  auto records = [&](u32 i) { return std::vector<TextRubyInfo>(r.GetLine(i)->Ruby().Records().begin(),
                                                               r.GetLine(i)->Ruby().Records().end()); };
  ASSERT_EQ(records(0).size(), 1u);
  EXPECT_EQ(records(0)[0].text, "zz");
  // The column stays relative to the source line: "ef" begins at byte 4 of "abcdef" but carries
  // column 1, just as "abcd" does.
  for (u32 i : {1u, 2u}) {
    ASSERT_EQ(records(i).size(), 1u) << "every piece of a source line gets its records";
    EXPECT_EQ(records(i)[0].line, 0u);
    EXPECT_EQ(records(i)[0].column, 1u);
    EXPECT_EQ(records(i)[0].ownerKey, 7u);
    EXPECT_EQ(records(i)[0].baseCount, 2u);
    EXPECT_EQ(records(i)[0].text, "na");
  }
  ASSERT_EQ(records(3).size(), 1u);
  EXPECT_EQ(records(3)[0].column, 9u);
  EXPECT_EQ(records(3)[0].type, 2u);
}

TEST(TextHistory, LimitsEvictTheOldestAndKeepATextStartInFront) {
  CTextRecord r;
  GameRecord(r);
  for (int i = 0; i < 600; ++i) ASSERT_EQ(Add(r, {.lines = {"text " + std::to_string(i)}}), hr::Ok);
  // An append that reaches the limit drops the oldest line: 499 held.
  ASSERT_EQ(r.GetLineCount(), 499u);
  // 250 texts fill 499 lines. The next separator makes 500, so the oldest text goes, and so does
  // the separator that would then stand in front, leaving 498; the new text makes 499 again. The
  // newest 250 texts stay, and the first of them is 600 - 250 = 350.
  EXPECT_EQ(r.GetLine(0)->Kind(), textline::First);
  EXPECT_EQ(r.GetLine(0)->GetText(), "text 350");
  EXPECT_EQ(r.GetLine(498)->GetText(), "text 599");
  EXPECT_EQ(r.UncommittedCount(), 499u);

  // Trimmed to exactly the limit, appends hold it there; the limit is never below 4.
  ASSERT_EQ(r.SetMaxRecords(100), hr::Ok);
  // Text and blank lines alternate, so the newest 100 of 499 begin with a blank one: this trim
  // goes by count alone. The next append makes 101 lines and drops that blank one.
  EXPECT_EQ(r.GetLineCount(), 100u);
  ASSERT_EQ(r.AddLines(0), hr::Ok);
  EXPECT_EQ(r.GetLineCount(), 100u);
  ASSERT_EQ(r.SetMaxRecords(2), hr::Ok);
  EXPECT_EQ(r.GetMaxRecords(), 4u);
  lwtest::TraceCapture trace;
  EXPECT_EQ(r.SetDisplayParam(0), hr::InvalidArg);
  EXPECT_EQ(r.GetDisplayParam(), kGameTextHistoryLineBytes);
}

// The fixture's picture of a history whose lines are one-line texts.
TextHistoryParams OneLineTexts(u16 serial, u32 lastLineCount, u16 firstSerial, const std::vector<std::string>& texts) {
  TextHistoryParams p;
  p.serial = serial;
  p.lastLineCount = lastLineCount;
  for (size_t i = 0; i < texts.size(); ++i) {
    // Separators stand between texts and take no serial, so 250 texts give 499 lines but only 250
    // serials.
    if (i) p.lines.push_back(BlankHistoryLine());
    p.lines.push_back(HistoryLine(textline::First, static_cast<u16>(firstSerial + i), 3, texts[i]));
  }
  return p;
}

TEST(TextHistory, SavedBlocksMatchTheFixtureAndReadBackByteForByte) {
  // The cases below keep a pointer to this buffer, so it has to live until the loop has added
  // their texts.
  CTextRubyInfoBuffer ruby;
  const std::vector<u8> block = RubyBlock("\x82\xa9\x82\xc8");
  // On the second text line of the first case: line index 1 (the name line is -1).
  ASSERT_EQ(ruby.Add(0, 1, 2, 2, 3, block.data()), hr::Ok);

  struct Case {
    const char* what;
    std::vector<Text> texts;
    TextHistoryParams want;
  };
  std::vector<Case> cases;
  cases.push_back({"cleared", {}, {}});
  {
    Case c{"a name, ruby and voices", {}, {}};
    // The literal is split after \xa0 because a hex escape takes in every hex digit that follows,
    // and "a" is one.
    c.texts.push_back({.lines = {"Mio", "\x82\xa0" "a", std::string(72, 'x') + "yz"},
                       .nameFirst = 1,
                       .voices = {100001, 4200007},
                       .ruby = &ruby});
    c.texts.push_back({.lines = {"second"}, .textFont = 9});
    // Two texts raise the serial from 1 to 3, and the last one has one line. The 74-byte source
    // line is cut into 72 + 2 bytes, and both pieces carry the ruby record. Its line was added as
    // 1 but is stored as 0, counted from its own source line.
    c.want.serial = 3;
    c.want.lastLineCount = 1;
    const std::vector<u32> v = {100001, 4200007};
    lwfix::RubyRecordParams rp{.line = 0, .column = 2, .baseCount = 2, .type = 3, .ownerKey = 0, .text = "\x82\xa9\x82\xc8"};
    c.want.lines = {
        HistoryLine(1, 2, 5, "Mio", v),
        HistoryLine(0, 2, 3, "\x82\xa0" "a", v),
        HistoryLine(0, 2, 3, std::string(72, 'x'), v, {rp}),
        HistoryLine(0, 2, 3, "yz", v, {rp}),
        BlankHistoryLine(),
        HistoryLine(1, 3, 9, "second"),
    };
    cases.push_back(c);
  }
  {
    Case c{"full", {}, {}};
    std::vector<std::string> kept;
    for (int i = 0; i < 600; ++i) {
      c.texts.push_back({.lines = {"t" + std::to_string(i)}});
      if (i >= 350) kept.push_back("t" + std::to_string(i));
    }
    // 600 texts raise the serial from 1 to 601. Text i has serial i + 2, so the first one kept,
    // 350, has 352.
    c.want = OneLineTexts(601, 1, 352, kept);
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    CTextRecord r;
    GameRecord(r);
    for (const Text& t : c.texts) ASSERT_EQ(Add(r, t), hr::Ok) << c.what;
    ASSERT_EQ(r.Commit(), hr::Ok);
    const std::vector<u8> bytes = Saved(r);
    EXPECT_EQ(bytes, lwfix::TextHistoryImage(c.want).Bytes()) << c.what;
    CTextRecord back;
    GameRecord(back);
    u64 consumed = 0;
    ASSERT_EQ(LoadFrom(back, bytes, &consumed), hr::Ok) << c.what;
    EXPECT_EQ(consumed, bytes.size()) << c.what;
    EXPECT_EQ(back.GetLineCount(), r.GetLineCount()) << c.what;
    EXPECT_EQ(Saved(back), bytes) << c.what;
    CTextRecord copy;
    GameRecord(copy);
    ASSERT_EQ(copy.CopyFrom(&r), hr::Ok);
    EXPECT_EQ(Saved(copy), bytes) << c.what << ": a copy saves as its source";
  }
}

TEST(TextHistory, OnlyCommittedLinesAreSavedAndLoadingCommits) {
  CTextRecord r;
  GameRecord(r);
  ASSERT_EQ(Add(r, {.lines = {"one"}}), hr::Ok);
  ASSERT_EQ(r.Commit(), hr::Ok);
  const std::vector<u8> committed = Saved(r);
  ASSERT_EQ(Add(r, {.lines = {"two", "lines"}}), hr::Ok);
  EXPECT_EQ(r.GetLineCount(), 4u);
  // The head keeps the committed state as well: the record has moved on to serial 3 and a last
  // text of two lines, while the bytes still say 2 and 1.
  EXPECT_EQ(Saved(r), committed) << "neither the new text nor the blank line before it";
  EXPECT_EQ(committed, lwfix::TextHistoryImage(OneLineTexts(2, 1, 2, {"one"})).Bytes());

  // A loaded history is committed, and its serial goes on from the saved one,
  // wrapping from 65535 to 1.
  CTextRecord back;
  GameRecord(back);
  ASSERT_EQ(LoadFrom(back, lwfix::TextHistoryImage(OneLineTexts(65535, 1, 65535, {"last"})).Bytes()), hr::Ok);
  EXPECT_EQ(back.UncommittedCount(), 0u);
  EXPECT_EQ(back.Serial(), 65535u);
  ASSERT_EQ(Add(back, {.lines = {"wrapped"}}), hr::Ok);
  EXPECT_EQ(back.GetLine(2)->Serial(), 1u);

  // Lines that do not begin a text are dropped from the front when read.
  TextHistoryParams p = OneLineTexts(3, 1, 2, {"a", "b"});
  // Kind 0 continues a text whose start is not in the block. Of the four lines the read keeps
  // three: a, blank, b.
  p.lines.insert(p.lines.begin(), HistoryLine(0, 1, 0, "tail of an older text"));
  CTextRecord trimmed;
  GameRecord(trimmed);
  ASSERT_EQ(LoadFrom(trimmed, lwfix::TextHistoryImage(p).Bytes()), hr::Ok);
  ASSERT_EQ(trimmed.GetLineCount(), 3u);
  EXPECT_EQ(trimmed.GetLine(0)->GetText(), "a");
}

TEST(TextHistory, OneTextLineLimitWhenSettingAndReading) {
  lwtest::TraceCapture trace;
  // The limit is exclusive: 1023 bytes fit, 1024 do not. Add, CTextLine::Set and Load have to
  // agree, or a record could save a line that it cannot read back. Too long a line is InvalidArg
  // from a caller and broken data in a block.
  for (u32 length : {1023u, 1024u}) {
    const bool fits = length < kTextLineTextLimit;
    CTextRecord r;  // no cut: the source line is one display line
    EXPECT_EQ(Add(r, {.lines = {std::string(length, 'q')}}), fits ? hr::Ok : hr::InvalidArg) << length;
    CTextLine line;
    const std::string text(length, 'q');
    EXPECT_EQ(line.Set(reinterpret_cast<const u8*>(text.data()), length, 0, nullptr, 0, 2, 0, 1, nullptr, 0, 0, 0),
              fits ? hr::Ok : hr::InvalidArg)
        << length;
    CTextRecord back;
    const std::vector<u8> bytes = lwfix::TextHistoryImage(OneLineTexts(2, 1, 2, {text})).Bytes();
    EXPECT_EQ(LoadFrom(back, bytes), fits ? hr::Ok : kHrBrokenData) << length;
    if (fits) {
      ASSERT_EQ(r.Commit(), hr::Ok);
      EXPECT_EQ(Saved(r), bytes);
    }
  }
}

TEST(TextHistory, DamagedBlocksAreRefusedAndChangeNothing) {
  // A small history: a name line with ruby and voices, a text line, a separator and a second text.
  TextHistoryParams p;
  p.serial = 3;
  p.lastLineCount = 1;
  p.lines = {HistoryLine(1, 2, 5, "Mio", {100001}), HistoryLine(0, 2, 3, "\x82\xa0", {100001}, {{0, 0, 1, 1, 0, "a", -1}}),
             BlankHistoryLine(), HistoryLine(1, 3, 3, "b")};
  const std::vector<u8> good = lwfix::TextHistoryImage(p).Bytes();
  CTextRecord live;
  GameRecord(live);
  ASSERT_EQ(Add(live, {.lines = {"kept"}}), hr::Ok);
  ASSERT_EQ(live.Commit(), hr::Ok);
  // This is the state that every refused load must leave behind. Loading good first shows that the
  // undamaged block is accepted, so later refusals come from the damage; then the old content is
  // put back.
  const std::vector<u8> before = Saved(live);
  ASSERT_EQ(LoadFrom(live, good), hr::Ok);
  ASSERT_EQ(Saved(live), good);
  ASSERT_EQ(LoadFrom(live, before), hr::Ok);

  // Nothing the reader allocates is sized by a count or length from the
  // block: besides the bytes it was given it needs a fixed amount (the line
  // queue's first block, a trace line's 4 KiB buffer).
  constexpr size_t kFixed = 4096;
  // A thread's first trace opens its text converters once: not the reader's doing.
  EXPECT_TRUE(Failed(LoadFrom(live, {})));
  // Expects the load to fail and live to keep its content, and returns the error for closer
  // checks. The file is opened before the watch starts and the checks run after it ends, so the
  // largest allocation measured is Load's. If the watch does not record, the size is not checked.
  auto refused = [&](const std::vector<u8>& bytes, const std::string& what) {
    CRWFile f;
    EXPECT_EQ(OpenMemoryFile(&f, bytes), hr::Ok);
    HRESULT h;
    size_t largest = 0;
    bool recording = false;
    {
      lwtest::AllocationWatch watch;
      h = live.Load(f.GetHandle());
      recording = watch.Recording();
      largest = watch.Largest();
    }
    EXPECT_TRUE(Failed(h)) << what;
    if (recording) {
      EXPECT_LE(largest, bytes.size() + kFixed) << what;
    }
    EXPECT_EQ(Saved(live), before) << what << ": the record is unchanged";
    return h;
  };
  for (size_t i = 0; i < good.size(); ++i) {
    // Each turn changes one bit in a fresh copy of the good block. In the first 16 bytes the error
    // must be kHrBrokenData; after that any failure will do.
    std::vector<u8> b = good;
    b[i] ^= 0x01;
    const HRESULT h = refused(b, "byte " + std::to_string(i) + " flipped");
    if (i < 16) {
      EXPECT_EQ(h, kHrBrokenData) << "the head, byte " << i;
    }
  }
  for (size_t n = 0; n < good.size(); ++n) refused(std::vector<u8>(good.begin(), good.begin() + n), "cut at " + std::to_string(n));

  // Counts and lengths with valid checks: bounded or refused before anything is made for them.
  struct Knob {
    const char* what;
    void (*apply)(TextHistoryParams&);
    HRESULT expect;
  } knobs[] = {
      {"4 billion lines", [](TextHistoryParams& q) { q.lineCountField = 0xFFFFFFFF; }, hr::HandleEof},
      {"seven voices", [](TextHistoryParams& q) { q.lines[0].voiceCountField = 7; }, kHrBrokenData},
      {"a text length of 1024", [](TextHistoryParams& q) { q.lines[0].lengthField = 1024; }, kHrBrokenData},
      {"a huge text length", [](TextHistoryParams& q) { q.lines[0].lengthField = 0x7FFFFFFF; }, kHrBrokenData},
      {"a huge ruby text", [](TextHistoryParams& q) { q.lines[1].ruby[0].lengthField = 0x7FFFFFFF; }, kHrBrokenData},
  };
  for (const Knob& k : knobs) {
    TextHistoryParams q = p;
    k.apply(q);
    EXPECT_EQ(refused(lwfix::TextHistoryImage(q).Bytes(), k.what), k.expect) << k.what;
  }
  lwfix::FixtureImage wrongTag = lwfix::TextHistoryImage(p);
  wrongTag.Bytes()[24] = 'X';  // "XLIN" with a valid check
  // The check is renewed under the old tag's name, so the load has to fail on the tag and not on
  // the checksum.
  wrongTag.RecomputeCrc("TLIN0");
  EXPECT_EQ(refused(wrongTag.Bytes(), "TLIN tag"), kHrBrokenData);
}

TEST(TextHistory, CopiesAndNullArguments) {
  lwtest::TraceCapture trace;
  CTextRecord r;
  EXPECT_EQ(r.CopyFrom(nullptr), hr::InvalidArg);
  CTextLine line;
  EXPECT_EQ(line.CopyFrom(nullptr), hr::InvalidArg);
  EXPECT_EQ(line.CopyFrom(&line), hr::InvalidArg);
  // A copy into a smaller record keeps its own limit.
  CTextRecord big, small;
  GameRecord(big);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(Add(big, {.lines = {"x"}}), hr::Ok);
  // big holds 19 lines, and no limit was set on small. What stays is x, blank, x, so a text start
  // is in front again.
  ASSERT_EQ(small.CopyFrom(&big), hr::Ok);
  EXPECT_EQ(small.GetLineCount(), 3u);
  EXPECT_EQ(small.GetLine(0)->GetText(), "x");
  EXPECT_EQ(small.GetLine(1)->Kind(), textline::Blank);
}

}  // namespace
