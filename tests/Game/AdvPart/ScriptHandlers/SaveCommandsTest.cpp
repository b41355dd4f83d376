// The save commands through the adventure's command table: the save title
// and its stack (overflow and underflow go on), restore and return labels
// with the too-long messages, the commands that only read their strings,
// and a variable copy the snapshot cannot serve.
#include "Game/AdvPart/ScriptHandlers/SaveCommands.h"

#include "AdvScriptRig.h"
#include "Common/TraceCapture.h"

namespace {

using namespace advscript;
using namespace AdvPart;

class SaveScript : public AdvScript {
 protected:
  void RunToIdle(const std::string& body) {
    Run(body);
    TaskHide(adv->task);
    Ticks(3);
    ASSERT_TRUE(Idle()) << body;
  }
  CLocalSceneParam& Record() { return *bench.List().Main(); }
};

TEST_F(SaveScript, TitlesAndTheirStackGoOnAtBothEnds) {
  lwtest::TraceCapture trace;
  std::string script = "op SetSaveTitle s:\"序章\"\nop PopSaveTitle\n";
  for (int i = 0; i < 11; ++i) script += "op PushSaveTitle\n";
  script += "op SetSaveTitle s:\"第一章 ランタンの灯る部屋で\"\nop PopSaveTitle\n";
  RunToIdle(script);
  EXPECT_EQ(std::u16string(Record().SaveTitle()), u"序章") << "popped back";
  EXPECT_EQ(Record().GetSaveTitleStackDepth(), 9u) << "ten stored, one popped";
  RunToIdle("op ClearSaveTitles\nop PopSaveTitle\nop SaveCommand234 s:\"x\"");
  EXPECT_EQ(Record().GetSaveTitleStackDepth(), 0u);
  EXPECT_EQ(std::u16string(Record().SaveTitle()), u"序章");
  // A title cell without a string changes nothing and goes on.
  RunToIdle("op SetSaveTitle i:5");
  EXPECT_EQ(std::u16string(Record().SaveTitle()), u"序章");
  EXPECT_TRUE(trace.Has(u"no string"));
}

TEST_F(SaveScript, LabelsTooLongAreNamed) {
  struct Case {
    std::string label;
    const char16_t* message;  // null: none
    bool set;
  };
  const Case cases[] = {
      {"root.ch1", nullptr, true},
      {std::string(64, 'a'), nullptr, true},
      {std::string(65, 'b'), u"名前が長すぎます。64 文字（半角換算）以内にしてください。", false},
      {std::string(128, 'c'), u"名前が長すぎます。128 文字（半角換算）以内にしてください。", false},
  };
  for (const char* op : {"SetRestorePoint", "SetReturnPoint"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(op) + " " + std::to_string(c.label.size()));
      ASSERT_EQ(Record().SetLabel(u"before"), hr::Ok);
      lwtest::TraceCapture trace;
      RunToIdle(std::string("op ") + op + " s:\"" + c.label + "\"");
      EXPECT_EQ(plat::Utf16ToUtf8(Record().GetLabel()), c.set ? c.label : "before");
      if (c.message) {
        EXPECT_TRUE(trace.Has(c.message));
      } else {
        EXPECT_FALSE(trace.Has(u"名前が長すぎます"));
      }
    }
  }
}

TEST_F(SaveScript, CommandsThatAreNotPartOfTheGameGoOn) {
  lwtest::TraceCapture trace;
  RunToIdle("op SaveCommand232\nop SaveCommand233 s:\"a\" s:\"b\"\nop SaveCommand234 s:\"c\"");
  EXPECT_EQ(trace.Count(kTraceError, u"error"), 2u);
}

TEST_F(SaveScript, AVariableCopyTheSnapshotCannotServeGoesOn) {
  lwtest::TraceCapture trace;
  RunToIdle("op CopySnapshotVariable s:\"nosuch\"");
  EXPECT_TRUE(trace.Has(u"ローカルシナリオ変数 \"nosuch\" は存在していません。"));
}

}  // namespace
