// The text-window commands through the adventure's table on the game
// state's text-window state: complaints that let the script go on, the
// record positions of ruby and fonts relative to the next text, the ruby
// owners, the default fonts and the values kept for the next text.
#include "Game/AdvPart/ScriptHandlers/APS_TextWindow.h"

#include "AdvScriptRig.h"
#include "Common/SaveControl/SystemInfGuard.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/TraceCapture.h"
#include "Game/SaveData/SaveTestEnv.h"

namespace {

using namespace AdvPart;

// Runs window and text commands through the script rig and reads what they leave in the current
// text info pack, the scene record or the adventure work. A test passes script lines to RunToIdle,
// which fails unless the script is idle after three ticks, and then compares fields. The pack
// lives on between runs in one test, so a later script works on the records of an earlier one.
// SetUp must bind the save game to the temporary folder before the pack is asked for, and the
// tests then use Pack() without a null check.
class TextWindowScript : public advscript::AdvScript {
 protected:
  void SetUp() override {
    AdvScript::SetUp();
    savetest::BindSaveGame(&game_, dir_.Path());
    ASSERT_NE(Pack(), nullptr);
  }
  // Undoes SetUp from the outside in: the save binding goes while the game_ and dir_ it was given
  // still exist, and the rig goes last.
  void TearDown() override {
    savetest::UnbindSaveGame();
    GetGameLocalSaveData().Release();
    AdvScript::TearDown();
  }
  // Takes several commands separated by newlines. The ASSERT leaves only this helper, so after a
  // failure the calling test still runs its remaining checks.
  void RunToIdle(const std::string& body) {
    Run(body);
    Ticks(3);
    ASSERT_TRUE(Idle()) << body;
  }
  static CAdvTextInfoPack* Pack() { return GetCurrentTextInfoPack(); }

  // Declared before game_ so that the folder is destroyed after it.
  lwfix::TempDir dir_;
  savetest::TestGame game_;
  lwtest::SystemInfGuard settings_;
};

TEST_F(TextWindowScript, ComplaintsAreLoggedAndTheScriptGoesOn) {
  struct Case {
    const char* line;
    const char16_t* message;
  };
  const Case cases[] = {
      {"op TextRuby i:0 i:1 i:1 i:0 s:\"r\" i:0", u"開始行の範囲は 1 ～ 30000 の間にしてください。"},
      {"op TextRuby i:1 i:30001 i:1 i:0 s:\"r\" i:0", u"開始列の範囲は 1 ～ 30000 の間にしてください。"},
      {"op TextRuby i:1 i:1 i:0 i:0 s:\"r\" i:0", u"ベース文字数は 1 ～ 30000 の間にしてください。"},
      {"op TextFontFace i:2", u"フォントフェイスＩＤが不正です。"},
      {"op TextSelectWindow i:0", u"出力先指定が不正です。"},
      {"op TextSelectWindow i:2", u"出力先指定が不正です。"},
      {"op TextMode i:3", u"モード指定が不正です。"},
      {"op TextMode i:0x13", u"モード指定が不正です。"},
      {"op TextMode i:1", u"現在のウインドウがありません。"},
      {"op TextAdvanceMode i:2", u"2 は無効なテキスト送りモード番号です。"},
      {"op WindowSkin s:\"Nope\"", u"スキン \"Nope\" は未定義のスキンです。\nスキン設定を確認してください。"},
      {"op TextDefaultFont i:9 i:0 i:0", u"サイズの指定が不正です。"},
      {"op TextDefaultFont i:-1 i:0x1000000 i:0", u"フォントカラーの指定が不正です。"},
      {"op TextDefaultFont i:-1 i:0 i:0x1000000", u"フォントサブカラーの指定が不正です。"},
      {"op WindowSetVisible i:1 i:1 i:0", u"現状では個別に操作することはできません。\n強制的に全てのウインドウを対象とします。"},
      {"op WindowFinishAnim i:2", u"現状では個別に操作することはできません。\n強制的に全てのウインドウを対象とします。"},
      {"op TextLineBreak", u"自動改行が有効になっているので何もせず通過します。"},
      // Window numbers past the one window and character effects the window
      // cannot take are refused where the script gives them.
      {"op TextClear i:-2147483648", u"ApsTextClear : ウインドウ番号が不正です。: val=-2147483648 (0 ～ 1)"},
      {"op TextClear i:2", u"ApsTextClear : ウインドウ番号が不正です。: val=2 (0 ～ 1)"},
      {"op TextCharEffect i:7", u"ApsTextCharEffect : 文字効果の値が不正です。: val=7 (0 ～ 6)"},
      {"op TextCharEffect i:-1", u"ApsTextCharEffect : 文字効果の値が不正です。: val=-1 (0 ～ 6)"},
      // Font codes the text could not resolve when it draws.
      {"op TextFont i:0 i:0 i:1 i:0 i:0 i:0", u"ApsTextFont : サイズの指定が不正です。: val=0"},
      {"op TextFont i:0 i:0 i:1 i:0 i:65535 i:0", u"ApsTextFont : サイズの指定が不正です。: val=65535"},
      {"op TextFont i:0 i:0 i:1 i:0 i:1 i:-1", u"ApsTextFont : フォントカラーの指定が不正です。: val=0xffffffff"},
      // Positions before the page or past what a record holds, with codes
      // that are good.
      {"op TextFont i:-2147483648 i:1 i:1 i:0 i:1 i:0",
       u"ApsTextFont : 開始位置の指定が不正です。: line=-2147483648, column=1"},
      {"op TextFont i:2147483647 i:1 i:1 i:0 i:1 i:0",
       u"ApsTextFont : 開始位置の指定が不正です。: line=2147483647, column=1"},
      {"op TextFont i:1 i:-2147483648 i:1 i:0 i:1 i:0",
       u"ApsTextFont : 開始位置の指定が不正です。: line=1, column=-2147483648"},
      {"op TextFont i:2 i:2147483647 i:1 i:0 i:1 i:0",
       u"ApsTextFont : 開始位置の指定が不正です。: line=2, column=2147483647"},
      {"op TextFont i:0 i:1 i:1 i:0 i:1 i:0", u"ApsTextFont : 開始位置の指定が不正です。: line=0, column=1"},
      {"op WindowPosition i:-2147483648 i:0",
       u"ApsWindowPosition : 位置が不正です。: x=-2147483648, y=0 (-32767 ～ 32767)"},
      {"op WindowPosition i:0 i:32768", u"ApsWindowPosition : 位置が不正です。: x=0, y=32768 (-32767 ～ 32767)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A new capture for each case keeps the complaints of earlier lines out of the count.
    lwtest::TraceCapture trace;
    RunToIdle(c.line);
    EXPECT_EQ(trace.Count(c.message), 1u);
    // Nothing in the loop empties the pack, so a record let in by an earlier case would fail here
    // too.
    EXPECT_TRUE(Pack()->rubyA.Records().empty());
    EXPECT_TRUE(Pack()->fontA.Records().empty()) << "a refused font record is not kept for the next text";
  }
  // Voices: a key of 0 or below adds nothing; the seventh is refused by name.
  RunToIdle("op TextAddVoice value=-1\nop TextAddVoice value=0");
  EXPECT_EQ(Pack()->VoiceCount(), 0u);
  // Starts after the keys -1 and 0 have run, so the single complaint counted below can only come
  // from the seven positive keys.
  lwtest::TraceCapture trace;
  RunToIdle("op TextAddVoice value=1\nop TextAddVoice value=2\nop TextAddVoice value=3\nop TextAddVoice value=4\n"
            "op TextAddVoice value=5\nop TextAddVoice value=6\nop TextAddVoice value=7");
  EXPECT_EQ(Pack()->VoiceCount(), 6u);
  EXPECT_EQ(trace.Count(u"これ以上音声を追加することはできません。"), 1u);
  // Looks back at the TextCharEffect cases 7 and -1: an accepted effect is stored in this field,
  // as 5 is in the test of values for the next text.
  EXPECT_EQ(Pack()->windowValue, 0u) << "a refused effect is not kept for the next text";
}

TEST_F(TextWindowScript, RubyAndFontsArePlacedAfterTheTextBeforeThem) {
  // The page ends on line 1 after two characters: the next text begins there.
  ASSERT_EQ(Pack()->text.AppendText("ab\ncd"), hr::Ok);
  ASSERT_EQ(Pack()->text.CommitCursor(), hr::Ok);
  ASSERT_EQ(Pack()->CacheLastLineInfo(), hr::Ok);
  ASSERT_EQ(Pack()->lastLineIndex, 1);
  ASSERT_EQ(Pack()->lastLineWidth, 2);
  RunToIdle("op TextRuby i:1 i:2 i:1 i:9 s:\"r\" i:5\nop TextRuby i:2 i:1 i:3 i:1 s:\"s\" i:6\n"
            "op TextFont i:0 i:3 i:4 i:0 i:2 i:0xFF0000");
  // Held by reference across the later runs, so the checks after each removal see the list as it
  // is then.
  const auto& ruby = Pack()->rubyA.Records();
  ASSERT_EQ(ruby.size(), 2u);
  EXPECT_EQ(ruby.front().line, 1);
  EXPECT_EQ(ruby.front().column, 3) << "the next text's column plus one";
  // Placement 9 is unknown and is stored as 3.
  EXPECT_EQ(ruby.front().type, 3);
  EXPECT_EQ(ruby.front().ownerKey, 5u);
  EXPECT_TRUE(ruby.front().committed);
  EXPECT_EQ(ruby.back().line, 2);
  EXPECT_EQ(ruby.back().column, 0) << "later lines count from their start";
  const auto& fonts = Pack()->fontA.Records();
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_EQ(fonts.front().line, 0) << "72 takes start line 0 as it comes";
  // 3 - 1 + 2 = 4: the width is added although the start line given is 0, not 1.
  EXPECT_EQ(fonts.front().column, 4);
  EXPECT_EQ(fonts.front().count, 4);
  EXPECT_EQ(fonts.front().sizeCode, 2);
  EXPECT_EQ(fonts.front().colourCode, 0xFF0000u);
  // Removing an owner leaves the others and a removal record of its own.
  RunToIdle("op TextRubyRemove i:5");
  // Still two: the ruby of owner 5 is gone, and a record with base count 0 has been added behind
  // that of owner 6.
  ASSERT_EQ(ruby.size(), 2u);
  EXPECT_EQ(ruby.front().ownerKey, 6u);
  EXPECT_EQ(ruby.back().ownerKey, 5u);
  EXPECT_EQ(ruby.back().baseCount, 0);
  RunToIdle("op TextRubyRemove i:0");
  // Owner 0 stands for all of them: the ruby of owner 6 and the earlier removal record both go,
  // leaving one removal record with key 0.
  ASSERT_EQ(ruby.size(), 1u);
  EXPECT_EQ(ruby.front().baseCount, 0);
  EXPECT_EQ(ruby.front().ownerKey, 0u);
}

TEST_F(TextWindowScript, ValuesForTheNextTextAndTheSceneRecord) {
  RunToIdle("op TextCharacter i:4\nop TextCharEffect i:5\nop TextFontFace i:0\nop WindowPosition i:12 i:34\n"
            "op TextAdvanceMode i:1\nop TextFlag85 i:9\nop TextIgnore2 i:1 i:2\nop TextIgnore1 i:1\nop TextNop");
  EXPECT_EQ(Pack()->defaultColourValue, 4);
  EXPECT_EQ(Pack()->windowValue, 5u);
  EXPECT_EQ(Pack()->faceId, 0);
  EXPECT_EQ(Pack()->windowX, 12);
  EXPECT_EQ(Pack()->windowY, 34);
  EXPECT_EQ(adv->GetTextAdvanceMode(), 1u);
  EXPECT_EQ(GetTextFlag85(), 9u);
  RunToIdle("op TextCharacter i:-7");
  EXPECT_EQ(Pack()->defaultColourValue, -1) << "any negative character is none";
  RunToIdle("op TextDefaultFont i:6 i:0x123456 i:0xFF000002");
  CLocalSceneParam* record = bench.List().Main();
  // The size is stored resolved, code 6 becoming 200.
  EXPECT_EQ(record->GetFontSize(), 200u);
  EXPECT_EQ(record->GetFontColor(), 0x123456u);
  // 0xFF000002 is resolved to a colour before it is stored, while the plain 0x123456 above is kept
  // unchanged.
  EXPECT_EQ(record->GetFontSubColor(), 0x202020u);
  // The tray switch leaves auto and skip mode.
  SetScenarioAutoMode(true);
  SetScenarioSkipMode(true);
  // Both modes were switched on first, so finding them off shows that the command cleared them.
  RunToIdle("op SystemTrayEnable i:0");
  EXPECT_FALSE(GetScenarioAutoMode());
  EXPECT_FALSE(GetScenarioSkipMode());
  EXPECT_FALSE(adv->IsTrayAllowed());
  RunToIdle("op SystemTrayEnable i:1");
  EXPECT_TRUE(adv->IsTrayAllowed());
}

TEST(TextWindowHelpers, NamesAndTheChoiceQuery) {
  // One element more than the longest copied name, for the terminator.
  char16_t out[kCopiedNameChars + 1] = {};
  CopyNameOrDefault(out, nullptr, 0);
  EXPECT_EQ(std::u16string(out), u"???");
  CopyNameOrDefault(out, u"アリス", 3);
  EXPECT_EQ(std::u16string(out), u"アリス");
  const std::u16string longName(150, u'x');
  CopyNameOrDefault(out, longName.c_str(), 150);
  // 150 characters exceed the limit, so the copy is cut; measuring up to the terminator also shows
  // that the cut name is still terminated.
  EXPECT_EQ(std::u16string(out).size(), kCopiedNameChars);
  EXPECT_FALSE(TextSkipStopsAtChoice());
}

}  // namespace
