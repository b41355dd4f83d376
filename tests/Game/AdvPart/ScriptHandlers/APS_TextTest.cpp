// The text command's reading of its compiled form: its lines, the name flag, the text number and voice from the pool pair, ruby
// made relative and 0-based, and each field out of range with its code;
// the choice commands' layout, their cut texts and hidden usages.
#include "Game/AdvPart/ScriptHandlers/APS_Text.h"

#include "AdvScriptRig.h"
#include "Common/ScenarioControl/ScenarioHarness.h"
#include "Common/TraceCapture.h"
#include "Common/UserInterface/UIFControl.h"
#include "Game/AdvPart/ScriptHandlers/APS_Choice.h"
#include "platform/base/Text.h"

namespace {

using namespace AdvPart;

std::string Cp(const char16_t* text) { return plat::Utf16ToCp932(text); }

// The text command of `source`, read into `out` with the root thread on it.
class TextRead : public ::testing::Test {
 protected:
  HRESULT Read(const std::string& source, CQelWork_Text* out) {
    // Each source in a file of its own: the engine keeps files it opened.
    const std::string name = "t" + std::to_string(++files_);
    bench.Add(name, source);
    if (Result h = bench.Start(plat::Utf8ToUtf16(name).c_str()); Failed(h)) return h.Code();
    return ApsTextReadParams(&bench.Work().Root()->Access(), out);
  }
  scntest::Bench bench;
  int files_ = 0;
};

TEST_F(TextRead, LinesNameNumberVoiceAndRelativeRuby) {
  CQelWork_Text work;
  ASSERT_EQ(Read("text op=60 name number=7 voice=100002 \"アリス\" \"やあ\" \"また\" ruby:1:2:1:1:\"か\" "
                 "ruby:2:1:3:9:\"くも\"",
                 &work),
            hr::Ok);
  EXPECT_EQ(work.cellCount, 6u);
  EXPECT_EQ(work.flags, textflag::Name | textflag::CharacterByName | textflag::CharacterByVoice);
  EXPECT_EQ(work.textNumber, 7u);
  EXPECT_EQ(work.voiceId, 100002u);
  ASSERT_EQ(work.lines.LineCount(), 3u);
  char line[64] = {};
  i32 n = work.lines.GetLine(0, 0, line, sizeof line);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(line, static_cast<size_t>(n)), Cp(u"アリス"));
  n = work.lines.GetLine(0, 2, line, sizeof line);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(line, static_cast<size_t>(n)), Cp(u"また"));
  const auto& ruby = work.ruby.Records();
  ASSERT_EQ(ruby.size(), 2u);
  EXPECT_EQ(ruby.front().line, 0);
  EXPECT_EQ(ruby.front().column, 1);
  EXPECT_EQ(ruby.front().baseCount, 1);
  EXPECT_EQ(ruby.front().type, 1);
  EXPECT_EQ(ruby.front().text, Cp(u"か"));
  EXPECT_EQ(ruby.back().line, 1);
  EXPECT_EQ(ruby.back().column, 0);
  EXPECT_EQ(ruby.back().type, 3) << "an unknown placement is stored as 3";
  // Without the name the flag stays clear; the others are always set.
  CQelWork_Text plain;
  ASSERT_EQ(Read("text \"a\"", &plain), hr::Ok);
  EXPECT_EQ(plain.flags, textflag::CharacterByName | textflag::CharacterByVoice);
  EXPECT_EQ(plain.voiceId, 0u);
}

TEST_F(TextRead, FieldsOutOfRangeFailTheCommandWithTheirCodes) {
  // Each refusal says what about the command it refuses.
  struct Case {
    const char* source;
    HRESULT code;
    const char16_t* told;
  };
  const Case cases[] = {
      {"text \"a\" ruby:0:1:1:0:\"x\"", kHrTextRubyOutOfRange, u"ruby at line 0, column 1 over 1 characters"},
      {"text \"a\" ruby:1:0:1:0:\"x\"", kHrTextRubyOutOfRange, u"ruby at line 1, column 0 over 1 characters"},
      {"text \"a\" ruby:1:1:0:0:\"x\"", kHrTextRubyOutOfRange, u"ruby at line 1, column 1 over 0 characters"},
      {"text \"a\" ruby:1:1:1:0:0:\"x\"", kHrTextRubyOutOfRange, u"over 1 characters with 0 bytes of text"},
      {"text \"a\" ruby:1:1:1:0:1025:\"x\"", kHrTextRubyOutOfRange, u"with 1025 bytes of text"},
      {"text \"a\" ruby:-1", hr::Fail, u"a ruby cell has no pool offset"},
      // More lines than the page counts: refused rather than shown wrong.
      {"text lines=256 count=257 \"a\"", hr::InvalidArg, u"256 lines where a page holds 255"},
      // Counts that claim more cells than the command has.
      {"text lines=2 \"a\"", hr::Fail, u"2 cells where its header, 2 lines and 0 ruby take 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    lwtest::TraceCapture trace;
    CQelWork_Text work;
    EXPECT_EQ(Read(c.source, &work), c.code);
    EXPECT_EQ(trace.Count(kTraceError, u"ApsTextShow : "), 1u);
    EXPECT_EQ(trace.Count(kTraceError, c.told), 1u);
  }
  // 255 lines are one page.
  std::string lines = "text";
  for (int i = 0; i < 255; ++i) lines += " \"l\"";
  CQelWork_Text full;
  EXPECT_EQ(Read(lines, &full), hr::Ok);
  EXPECT_EQ(full.lines.LineCount(), 255u);
  lwtest::TraceCapture trace;
  CQelWork_Text over;
  EXPECT_EQ(Read(lines + " \"l\"", &over), hr::InvalidArg);
  EXPECT_TRUE(trace.Has(u"テキストの行数が多すぎます。"));
}

TEST(RubyType, KnownPlacementsStayOthersAreThree) {
  for (u16 code : {0, 1, 2}) EXPECT_EQ(RubyTypeFromCode(code), code);
  for (u16 code : {3, 4, 0xFFFF}) EXPECT_EQ(RubyTypeFromCode(code), 3);
}

TEST(TextCharacter, ByNameThenVoiceBankThenNone) {
  CQelWork_Text work;
  work.flags = textflag::CharacterByName | textflag::CharacterByVoice;
  ASSERT_EQ(work.lines.AppendText("nobody-by-that-name"), hr::Ok);
  EXPECT_EQ(ApsTextFindCharacter(&work), -1);
  work.voiceId = 300017;
  EXPECT_EQ(ApsTextFindCharacter(&work), 3);
  work.flags = 0;
  EXPECT_EQ(ApsTextFindCharacter(&work), -1);
}

// ---- choices ----

class ChoiceScript : public advscript::AdvScript {
 protected:
  void SetUp() override {
    AdvScript::SetUp();
    ASSERT_TRUE(GsUIF::g_UIFControl.Initialize());
  }
  void TearDown() override {
    AdvScript::TearDown();
    GsUIF::g_UIFControl.Release();
  }
  // The choice command's wait object after its first frame (null when the
  // run ended).
  CQelWork_Dest* ChoiceWork() {
    CTWork_Scenario* sw = nullptr;
    if (Failed(GetScenarioWork(adv->scenarioTask, &sw)) || !sw->Root()) return nullptr;
    return dynamic_cast<CQelWork_Dest*>(sw->Root()->GetWork());
  }
};

TEST_F(ChoiceScript, LayoutErrorsEndTheRun) {
  for (const char* line : {"op Choice count=3 s:\"a\" s:\"b\"", "op ChoiceCond value=2 s:\"a\" i:0 s:\"b\"",
                           "op Choice value=11 s:\"a\" s:\"a\" s:\"a\" s:\"a\" s:\"a\" s:\"a\" s:\"a\" s:\"a\" "
                           "s:\"a\" s:\"a\" s:\"a\""}) {
    SCOPED_TRACE(line);
    Run(line);
    Ticks(1);
    EXPECT_FALSE(Tick());
    ResetFatalErrorState();
  }
}

TEST_F(ChoiceScript, LongTextsAreCutAndUnknownUsagesHideTheirChoice) {
  std::string sixty(60, 'x'), sixtyOne(61, 'y');
  lwtest::TraceCapture trace;
  Run("op ChoiceCond value=3 s:\"" + sixty + "\" i:0 s:\"" + sixtyOne + "\" i:1 s:\"z\" i:3");
  Ticks(2);
  CQelWork_Dest* dest = ChoiceWork();
  ASSERT_NE(dest, nullptr);
  EXPECT_EQ(dest->choiceCount, 3u);
  EXPECT_EQ(dest->cellCount, 6u);
  EXPECT_EQ(std::u16string(dest->entries[0].text), std::u16string(60, u'x'));
  EXPECT_EQ(std::u16string(dest->entries[1].text), std::u16string(60, u'y'));
  EXPECT_EQ(dest->entries[1].kind, 1);
  EXPECT_EQ(dest->entries[2].kind, 2);
  EXPECT_EQ(trace.Count(u"選択肢のテキストが不正です。"), 1u);
  EXPECT_EQ(trace.Count(u"条件の値が不正です。 usage=3"), 1u);
}

}  // namespace
