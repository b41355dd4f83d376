// The movie command run by the script on a file no decoder opens: the
// player is told in the error box, the movie is skipped, and the script goes
// on with the command after it, in every mode of the command.
#include "AdvRunRig.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/Tasks/Movie2Task.h"
#include "Common/Utilitys/DsmvUtil.h"
#include "Lib/app/DataFault.h"
#include "platform/movie/MovieDecoder.h"

namespace {

using namespace advrun;

class AdvMovieRun : public AdvRun {
 protected:
  void SetUp() override {
    AdvRun::SetUp();
    ASSERT_NO_FATAL_FAILURE(PrepareMovies());
    ResetAutoSkipModes();
    SetSkipFlag(false);
  }
  void TearDown() override {
    ResetAutoSkipModes();
    SetSkipFlag(false);
    AdvRun::TearDown();
  }
};

// The script waits at a click wait, which the auto mode switched on by the
// test ends; the movie command follows with the key-skip flag and the
// skip mode on as well, and then the command that marks g1 = 2.
TEST_F(AdvMovieRun, AMovieNoDecoderOpensIsAnnouncedSkippedAndThePlayGoesOn) {
  // What any decoder (or none, where the build has no decoder) refuses.
  ASSERT_TRUE(data_.WriteFile(u"mv\\mv0003.dat", std::string_view("this is no movie, only words")));
  ASSERT_EQ(LoadMovieLibrary(data_.Path().c_str()), hr::Ok);
  struct Row {
    u32 mode;
    bool waits;       // the script waits for the movie's end
    bool modesReset;  // the key-skip flag, auto and skip are switched off
  } rows[] = {
      {0, true, true},    // wait
      {1, true, true},    // skippable, wait
      {2, false, false},  // looping in the background
      {3, true, false},   // any other: waits like 0, the modes as they were
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    const std::string file = "movie" + std::to_string(r.mode);
    bench.Add(file, "@A start\nop 32 v:g1 i:1\nop ClickWait i:0\nop 200 i:3 i:" + std::to_string(r.mode) +
                        "\nop 32 v:g1 i:2\n@A idle\nop 105\nop 14 s:\"idle\" i:0\n");
    ASSERT_EQ(State().SceneParams().SetScriptName(plat::Utf8ToUtf16(file).c_str()), hr::Ok);
    ASSERT_EQ(State().SceneParams().SetLabel(u"start"), hr::Ok);
    Record().restoreMode = 3;
    bench.Global(1) = 0;
    advrun::Boxes().clear();
    ForgetDataFaults();  // each row is a run of its own, told of the movie once
    CTWork_Adventure* w = Start();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(FramesUntil(1, 1));
    Frames(2);
    ASSERT_EQ(bench.Global(1), 1) << "at the click wait";
    ASSERT_TRUE(advrun::Boxes().empty());

    SetScenarioAutoMode(true);
    SetScenarioSkipMode(true);
    SetSkipFlag(true);
    for (int i = 0; i < 10 && advrun::Boxes().empty(); ++i) Frame();
    ASSERT_EQ(advrun::Boxes().size(), 1u) << "the command ran and its movie did not open";
    // Bytes no library plays; a build without a decoder plays no movie at all.
    const std::u16string cause =
        plat::movie::HaveMovieDecoder() ? u"ファイルが壊れています。" : u"この環境ではムービーを再生できません。";
    EXPECT_EQ(advrun::Boxes()[0].text, u"ムービーファイルを開くことができませんでした。スキップします。\n\n" +
                                           data_.Path() + u"mv/mv0003.dat\n" + cause);
    EXPECT_EQ(advrun::Boxes()[0].caption, u"ランタンウェイク");
    EXPECT_EQ(advrun::Boxes()[0].type & 0xF0u, plat::ui::box::IconError);
    EXPECT_EQ(w->movieFlag, r.waits ? 1 : 0);
    EXPECT_EQ(GetScenarioAutoMode(), !r.modesReset);
    EXPECT_EQ(GetScenarioSkipMode(), !r.modesReset);
    EXPECT_EQ(GetSkipFlag(), !r.modesReset);
    if (r.waits) {
      EXPECT_EQ(bench.Global(1), 1) << "waiting for the movie's end";
    }
    ResetAutoSkipModes();
    SetSkipFlag(false);

    int more = 0;
    for (; more < 10 && bench.Global(1) != 2 && !FatalErrorOccurred(); ++more) Frame();
    EXPECT_EQ(bench.Global(1), 2) << "the next command ran";
    // The looping mode goes on in the next frame; the others once the
    // skipped movie's task has ended in its first move of its own.
    EXPECT_EQ(more, r.waits ? 2 : 1);
    if (r.waits) {
      EXPECT_FALSE(IsTaskActive(w->movieTask)) << "the wait lasted until the movie's end";
    }
    Frames(2);
    EXPECT_FALSE(IsTaskActive(w->movieTask)) << "the movie task ended";
    EXPECT_EQ(w->movieFlag, 0);
    EXPECT_EQ(State().GetMovieNumber(), 0u) << "no movie plays in the game state";
    EXPECT_EQ(State().GetMovieMode(), 0u);
    EXPECT_EQ(advrun::Boxes().size(), 1u) << "told once";
    EXPECT_FALSE(FatalErrorOccurred());
    End();
  }
}

}  // namespace
