// General game functions through the adventure's command table: settings
// and the kind of run into "rv", the difficulty into a variable, the value
// kept in the position record, and the messages for numbers out of range.
#include "Game/AdvPart/ScriptHandlers/GenericCommands.h"

#include "AdvScriptRig.h"
#include "Common/SaveControl/SystemInfGuard.h"
#include "Common/TraceCapture.h"

namespace {

using namespace advscript;
using namespace AdvPart;

class GenericScript : public AdvScript {
 protected:
  void RunToIdle(const std::string& body) {
    Run(body);
    TaskHide(adv->task);
    Ticks(3);
    ASSERT_TRUE(Idle()) << body;
  }
  i32& Rv() { return bench.Global(0); }

  lwtest::SystemInfGuard settings;  // the confirmation switched here
};

TEST_F(GenericScript, ResultsIntoRvAndVariables) {
  struct Case {
    const char* line;
    bool effectsOn, confirm16;
    i32 rv;
    const char16_t* message;
  };
  const Case cases[] = {
      {"op GetSetting i:0", true, false, 1, nullptr},
      {"op GetSetting i:0", false, true, 0, nullptr},
      {"op GetSetting i:1", true, true, 1, nullptr},
      {"op GetSetting i:1", true, false, 0, nullptr},
      {"op GetSetting i:2", true, true, 0, u"設定番号が不正です。: val=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    g_SystemInf.SetTransitionFlags(c.effectsOn ? 1 : 0);
    g_SystemInf.SetConfirmEnabled(16, c.confirm16);
    Rv() = 77;
    lwtest::TraceCapture trace;
    RunToIdle(c.line);
    EXPECT_EQ(Rv(), c.rv);
    if (c.message) {
      EXPECT_TRUE(trace.Has(c.message));
    }
  }
  g_SystemInf.SetTransitionFlags(1);
  for (u8 kind : {kAdvKindNormal, kAdvKindChild, kAdvKindSceneReplay, kAdvKindNested}) {
    adv->kind = kind;
    RunToIdle("op IsSubAdventure");
    EXPECT_EQ(Rv(), kind == kAdvKindNormal ? 0 : 1) << int(kind);
  }
  RunToIdle("op SetScenePosValue i:0x12345678");
  EXPECT_EQ(bench.List().Main()->GetUserWord(), 0x12345678u);
}

TEST_F(GenericScript, NumbersOutOfRangeAreNamedAndGoOn) {
  lwtest::TraceCapture trace;
  RunToIdle("op UnlockReplay i:30\nop UnlockMusic i:0\nop UnlockMusic i:-4\nop SetCgSeen i:678");
  EXPECT_EQ(trace.Count(u"シーン番号が不正です。"), 1u);
  EXPECT_EQ(trace.Count(u"０以下の値は指定できません。"), 2u);
  // A difficulty read into something that is no variable breaks the run.
  Run("op GetDifficulty i:3");
  Ticks(1);
  EXPECT_FALSE(Tick());
  ResetFatalErrorState();
}

}  // namespace
