// Background slots and picture animations, run from assembled scenarios
// through the adventure's command table.
#include "Game/AdvPart/ScriptHandlers/APS_Bg.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "Common/AdvObject/BgAnimationObject.h"
#include "Common/AdvObject/Module.h"
#include "Common/HeadlessBoxes.h"
#include "Common/MainWindow.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Game/AdvPart/ScriptHandlers/AdvRealTable.h"
#include "Game/AdvPart/ScriptHandlers/ObjectScriptFixture.h"
#include "lwfixture/lib/ArcWriter.h"
#include "lwfixture/lib/BrokenForms.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/JobWait.h"
#include "platform/posix/FileSystem.h"
#include "platform/ui/HeadlessHost.h"

namespace objscript {
namespace {

class BgScript : public ObjectScript {
 protected:
  void SetUp() override {
    ObjectScript::SetUp();
    advtest::InstallRealAdvTable(bench.Table(), scntest::Bench::kRows);
    ResetGlobalData();
  }
  void TearDown() override {
    ResetGlobalData();
    ObjectScript::TearDown();
  }
  // Frames until the condition holds; the background worker loads frames.
  // Each frame first waits for the jobs queued before it, so the frames a
  // load takes do not depend on how busy the machine is.
  template <class Done>
  bool TickUntil(Done done, int limit = 200) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      lwtest::AwaitQueuedJobs();
      if (Failed(Tick())) return false;
    }
    return done();
  }
  static bool Loaded(u32 id) { return Obj(id) != nullptr && !Obj(id)->IsLoadPending(); }
  static u32 ObjectCount() { return static_cast<u32>(g_AdvObjectManager.Objects().size()); }
};

TEST_F(BgScript, BgReplacesEverySlotAndWaitsForItsPicture) {
  Run("op 101 i:4 i:0 i:0 i:255\n"
      "op 99 i:9 i:2 i:0\n"   // image 2: index 1 of bg0000.wag, waited for
      "op 200 i:1\n"
      "op 99 i:0 i:0 i:0\n"   // no image: every slot cleared
      "op 200 i:2\n");
  ASSERT_EQ(bench.Frame(), hr::Ok);
  ASSERT_EQ(Log(), (std::vector<std::string>{"0:1", "0:2"}));
  EXPECT_EQ(ObjectCount(), 0u);

  Run("op 101 i:4 i:0 i:0 i:255\nop 99 i:0 i:2 i:0\nop 200 i:1\n");
  ASSERT_EQ(bench.Frame(), hr::Ok);
  ASSERT_NE(Obj(1), nullptr);
  EXPECT_EQ(Obj(4), nullptr) << "the colour slot went with the others";
  EXPECT_EQ(Obj(1)->GetImage(), kBankBackground * kImageBankUnit + 1);
  EXPECT_FALSE(Obj(1)->IsLoadPending()) << "the script goes on with the picture loaded";
  EXPECT_EQ(Obj(1)->GetDisplayFlags() & kBandMask, kBandBackground);
  EXPECT_FALSE(IsCgSeen(0));
  EXPECT_TRUE(IsCgSeen(1));
}

// A picture the set does not hold is the set's broken data, told once as
// any break of the set; a number past every set (-1) is refused the same
// way, with no file to tell the player of.
TEST_F(BgScript, MissingPicturesClearTheSlotsAndGoOn) {
  lwtest::TraceCapture trace;
  Run("op 101 i:3 i:0 i:0 i:255\nop 99 i:0 i:7 i:0\nop 99 i:0 i:-1 i:0\nop 200 i:1\n");
  ASSERT_EQ(bench.Frame(), hr::Ok);
  EXPECT_EQ(Log(), (std::vector<std::string>{"0:1"}));
  EXPECT_EQ(ObjectCount(), 0u);
  EXPECT_EQ(trace.Count(kTraceError, u"指定された画像 7 は存在していません。"), 1u);
  EXPECT_EQ(trace.Count(kTraceError, u"指定された画像 4294967295 は存在していません。"), 1u);
  const std::u16string told =
      u"背景画像ファイルを読み込めませんでした。\n\n" + dir.Path() + u"bg0000.wag\nファイルが壊れています。";
  EXPECT_EQ(trace.Count(kTraceError, told), 1u);
  EXPECT_EQ(trace.Count(u"背景画像ファイルを読み込めませんでした。"), 1u);
}

// Without its picture set the scene goes on bare, and the player is told of
// the set once in a run: again in the next run of the same process.
TEST_F(BgScript, AMissingSetIsToldOnceInEachRun) {
  const std::u16string set = dir.Path() + u"bg0000.wag";
  ASSERT_TRUE(plat::DeleteFile(set));
  const std::u16string told = u"背景画像ファイルを読み込めませんでした。\n\n" + set + u"\nファイルが見つかりません。";
  lwtest::TraceCapture trace;
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ForgetDataFaults();  // what a new run of the game starts with
    Run("op 99 i:0 i:1 i:0\nop 99 i:0 i:2 i:0\nop 100 i:3 i:2 i:5 i:1 i:0 i:0\nop 200 i:1\n");
    ASSERT_EQ(bench.Frame(), hr::Ok);
    EXPECT_EQ(Log().back(), "0:1");
    EXPECT_EQ(ObjectCount(), 0u);
    EXPECT_EQ(trace.Count(kTraceError, told), static_cast<size_t>(run));
  }
}

// Every broken form of the set is told once in a run, in one box under the
// game's title that names the set and what ails it, however often the script
// asks for its pictures; the scene goes on without the background. (Cut in
// half, the last picture runs past the file's end.)
TEST_F(BgScript, EveryBrokenFormOfASetIsToldOnceNamingTheFileAndItsFault) {
  const std::u16string set = dir.Path() + u"bg0000.wag";
  const std::vector<u8> whole = lwfix::ReadWholeFile(set);
  ASSERT_GT(whole.size(), 8192u);
  lwfix::TempDir outside;
  ASSERT_TRUE(outside.WriteFile(u"bg0000.wag", whole));
  const std::string native = plat::Utf16ToUtf8(set);
  struct Form {
    std::string name;
    std::function<bool()> make;
    const char16_t* fault;
  };
  std::vector<Form> forms;
  for (const lwfix::BrokenFormInfo& b : lwfix::BrokenForms())
    forms.push_back({b.name,
                     [&, form = b.form] { return lwfix::MakeBrokenForm(set, whole, form, outside.Path() + u"bg0000.wag"); },
                     b.told});
  lwtest::HeadlessBoxes boxes;
  plat::ui::HeadlessHost& host = boxes.host;
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    std::error_code ec;
    std::filesystem::remove_all(native, ec);
    ASSERT_TRUE(dir.WriteFile(u"bg0000.wag", whole));
    ASSERT_TRUE(f.make());
    ForgetDataFaults();  // a new run
    host.ClearRecords();
    // Bg and BgSet ask for picture 2 (the set's last) twice each.
    Run("op 99 i:0 i:2 i:0\nop 100 i:3 i:2 i:5 i:2 i:0 i:0\nop 99 i:0 i:2 i:1\nop 100 i:4 i:2 i:5 i:2 i:0 i:0\n"
        "op 200 i:1\n");
    ASSERT_EQ(bench.Frame(), hr::Ok);
    EXPECT_EQ(Log().back(), "0:1");
    EXPECT_EQ(ObjectCount(), 0u);
    EXPECT_EQ(host.Boxes().size(), 1u);
    if (host.Boxes().empty()) continue;
    EXPECT_EQ(host.Boxes()[0].text, u"背景画像ファイルを読み込めませんでした。\n\n" + set + u"\n" + f.fault +
                                        u"\n\n背景を表示せずにゲームを続けます。");
    EXPECT_EQ(host.Boxes()[0].caption, kMainWindowTitle);
  }
  std::error_code ec;
  std::filesystem::remove_all(native, ec);
  ASSERT_TRUE(dir.WriteFile(u"bg0000.wag", whole));
}

// A picture of a readable set that does not decode (a byte of its data
// flipped) is told once in a run like a broken set, whether the script
// waits for it or not, and the slot goes on without a picture.
TEST_F(BgScript, APictureThatDoesNotDecodeIsToldOnceAndTheSceneGoesOn) {
  lwfix::WagSet pictures = PictureSet({{320, 180}}, 3);
  lwfix::PngParams p;
  p.width = 240, p.height = 200, p.colorType = 2, p.smooth = true, p.seed = 4;
  std::vector<u8> png = lwfix::MakeTestPng(p);
  const auto idat = std::search(png.begin(), png.end(), std::begin("IDAT"), std::end("IDAT") - 1);
  ASSERT_LT(idat + 40, png.end());
  idat[20] ^= 0x5A;
  lwfix::WagImage broken;
  broken.chunks.push_back(lwfix::WagColourChunk(png, 0, nullptr));
  pictures.images.push_back(broken);
  ASSERT_TRUE(dir.WriteFile(u"bg0000.wag", lwfix::BuildWag(pictures)));
  const std::u16string set = dir.Path() + u"bg0000.wag";
  lwtest::HeadlessBoxes boxes;
  ForgetDataFaults();
  // Image 2 (the broken picture) waited for in slot 1, then loaded on in slot 3.
  Run("op 99 i:0 i:2 i:0\nop 200 i:1\nop 100 i:3 i:2 i:5 i:2 i:0 i:1\nop 200 i:2\n");
  ASSERT_EQ(bench.Frame(), hr::Ok);
  ASSERT_TRUE(TickUntil([] { return Loaded(3); }));
  EXPECT_EQ(Log(), (std::vector<std::string>{"0:1", "0:2"}));
  for (u32 slot : {1u, 3u}) {
    ASSERT_NE(Obj(slot), nullptr);
    EXPECT_EQ(Obj(slot)->GetImage(), kNoImage) << slot;
    EXPECT_FALSE(Obj(slot)->HasBaseTexture()) << slot;
  }
  ASSERT_EQ(boxes.host.Boxes().size(), 1u);
  EXPECT_EQ(boxes.host.Boxes()[0].text, u"背景画像ファイルを読み込めませんでした。\n\n" + set +
                                            u"\nファイルが壊れています。\n\n背景を表示せずにゲームを続けます。");
  // The good picture still shows.
  Run("op 99 i:0 i:1 i:0\nop 200 i:3\n");
  ASSERT_EQ(bench.Frame(), hr::Ok);
  ASSERT_NE(Obj(1), nullptr);
  EXPECT_TRUE(Obj(1)->HasBaseTexture());
}

TEST_F(BgScript, OnlyCgIndexesBelowTheBoundAreMarkedSeen) {
  // bg0001.wag holds indexes 512 to 679: images 678 and 679 are its
  // pictures 165 and 166.
  lwfix::WagSet set;
  for (int i = 0; i < 168; ++i) set.images.push_back(PictureSet({{4, 4}}, 40 + i).images[0]);
  ASSERT_TRUE(dir.WriteFile(u"bg0001.wag", lwfix::BuildWag(set)));
  struct Case {
    const char* line;
    u32 index;
    bool seen;
  } cases[] = {
      {"op 99 i:0 i:678 i:1", 677, true},
      {"op 99 i:0 i:679 i:1", 678, false},
      {"op 100 i:2 i:1 i:0 i:678 i:1 i:1", 677, true},
      {"op 100 i:2 i:1 i:0 i:678 i:0 i:1", 677, false},  // not asked to
      {"op 100 i:2 i:1 i:0 i:679 i:1 i:1", 678, false},
  };
  for (const Case& c : cases) {
    ResetGlobalData();
    Run(std::string(c.line) + "\n");
    ASSERT_EQ(bench.Frame(), hr::Ok) << c.line;
    EXPECT_EQ(IsCgSeen(c.index), c.seen) << c.line;
    EXPECT_FALSE(IsCgSeen(c.index + 1)) << c.line;
    EXPECT_FALSE(IsCgSeen(c.index - 1)) << c.line;
  }
}

TEST_F(BgScript, BgSetRefusesBadArgumentsWithoutChangingAnything) {
  struct Case {
    const char* line;
    const char16_t* message;
  } cases[] = {
      {"op 100 i:0 i:1 i:0 i:1 i:0 i:0", u" bg 番号が不正です。 "},
      {"op 100 i:11 i:1 i:0 i:1 i:0 i:0", u" bg 番号が不正です。 "},
      {"op 100 i:3 i:255 i:0 i:1 i:0 i:0", u"レイヤー番号が不正です。 "},
      {"op 100 i:3 i:1 i:16777215 i:1 i:0 i:0", u"描画優先度が不正です。 "},
      {"op 100 i:3 i:1 i:0 i:9 i:0 i:0", u"指定された画像 9 が存在しません。"},
  };
  for (const Case& c : cases) {
    lwtest::TraceCapture trace;
    scntest::gLog.clear();
    Run("op 100 i:3 i:2 i:5 i:1 i:0 i:0\n" + std::string(c.line) + "\nop 200 i:7\n");
    ASSERT_EQ(bench.Frame(), hr::Ok) << c.line;
    EXPECT_EQ(trace.Count(kTraceError, c.message), 1u) << c.line;
    ASSERT_NE(Obj(3), nullptr) << c.line;
    EXPECT_EQ(Obj(3)->GetImage(), kBankBackground * kImageBankUnit + 0) << c.line;
    EXPECT_EQ(Obj(3)->GetTask()->DrawPriority() & 0xFFFFFF, 5u) << c.line;
    EXPECT_EQ(Log().back(), "0:7") << c.line;
  }
  // Image 0 removes the slot's background, and only that one.
  Run("op 100 i:3 i:2 i:5 i:1 i:0 i:1\nop 100 i:4 i:2 i:5 i:1 i:0 i:1\nop 100 i:3 i:2 i:5 i:0 i:0 i:0\n");
  ASSERT_EQ(bench.Frame(), hr::Ok);
  EXPECT_EQ(Obj(3), nullptr);
  EXPECT_NE(Obj(4), nullptr);
}

TEST_F(BgScript, BgSetPlacesThePictureInItsLayerAndOrder) {
  Run("op 100 i:10 i:3 i:77 i:2 i:0 i:0\nop 200 i:1\n");
  ASSERT_EQ(bench.Frame(), hr::Ok);
  ASSERT_NE(Obj(10), nullptr);
  EXPECT_EQ(Obj(10)->GetName(), u"bg-10");
  EXPECT_EQ(Obj(10)->GetDisplayFlags() & kBandMask, kBandFront);
  EXPECT_EQ(Obj(10)->GetTask()->DrawPriority() & 0xFFFFFF, 77u);
  EXPECT_FALSE(Obj(10)->IsLoadPending());
  // Keep loading: the script does not wait for the picture.
  Run("op 100 i:9 i:0 i:0 i:1 i:0 i:1\nop 200 i:2\n");
  ASSERT_EQ(bench.Frame(), hr::Ok);
  EXPECT_EQ(Log().back(), "0:2");
  EXPECT_TRUE(TickUntil([] { return Loaded(9); }));
}

TEST_F(BgScript, BgColorFillsASlotOrClearsThemAll) {
  Run("op 101 i:2 i:1 i:3 i:0x00FF8040\nop 100 i:5 i:1 i:0 i:1 i:0 i:0\nop 200 i:1\n");
  ASSERT_EQ(bench.Frame(), hr::Ok);
  ASSERT_NE(Obj(2), nullptr);
  EXPECT_NE(Obj(2)->FindModule(0), nullptr) << "the colour fill";
  EXPECT_EQ(Obj(2)->GetOpacity(), 255);
  EXPECT_EQ(Obj(2)->GetBlendMode(), 0u);
  ExpectGolden("advcmds/bg_color.png");
  Run("op 101 i:0 i:0 i:0 i:0\nop 200 i:2\n");
  ASSERT_EQ(bench.Frame(), hr::Ok);
  EXPECT_EQ(ObjectCount(), 0u);
  EXPECT_EQ(Log().back(), "0:2");

  // The range complaints let the command go on; slot 11 is then refused by
  // the creation, which ends the run.
  lwtest::TraceCapture trace;
  Run("op 101 i:1 i:300 i:16777215 i:0\nop 200 i:3\nop 101 i:11 i:0 i:0 i:0\nop 200 i:4\n");
  EXPECT_EQ(bench.Frame(), hr::InvalidArg);
  EXPECT_EQ(Log().back(), "0:3");
  EXPECT_NE(Obj(1), nullptr);
  EXPECT_EQ(trace.Count(kTraceError, u"レイヤー番号が不正です。 "), 1u);
  EXPECT_EQ(trace.Count(kTraceError, u"描画優先度が不正です。 "), 1u);
  EXPECT_EQ(trace.Count(kTraceError, u" bg 番号が不正です。 "), 1u);
}

TEST_F(BgScript, LoadedAnimationsWaitForTheirFramesAndStayStill) {
  WriteFrames("an", 1, 3);
  Run("op 163 i:5 i:0 i:7 s:\"an\" i:1 i:3 i:100 i:0\nop 200 i:1\n");
  ASSERT_EQ(bench.Frame(), hr::Ok);
  EXPECT_TRUE(Log().empty()) << "the first test comes in the next frame";
  ASSERT_NE(Obj(5), nullptr);
  EXPECT_EQ(Obj(5)->GetName(), u"animation-5");
  EXPECT_EQ(Obj(5)->GetDisplayFlags() & kBandMask, kBandFront) << "kind 0 is the front band";
  CModule* module = Obj(5)->FindModule(kAnimationSlot);
  ASSERT_NE(module, nullptr);
  EXPECT_FALSE(module->IsRunning());
  EXPECT_TRUE(TickUntil([] { return !Log().empty(); }));
  EXPECT_FALSE(IsAnimationObjectLoading(&g_AdvObjectManager, 5));
  EXPECT_FALSE(module->IsRunning());
  // Play and pause reach the module; a number without an animation is left alone.
  Run("op 167 i:5\nop 200 i:2\nop 167 i:0\nop 168 i:99\nop 200 i:3\n");
  ASSERT_EQ(bench.Frame(), hr::Ok);
  EXPECT_TRUE(module->IsRunning());
  Run("op 168 i:5\nop 200 i:4\n");
  ASSERT_EQ(bench.Frame(), hr::Ok);
  EXPECT_FALSE(module->IsRunning());
  Run("op 166 i:5\nop 200 i:5\n");
  ASSERT_EQ(bench.Frame(), hr::Ok);
  EXPECT_EQ(Obj(5), nullptr);
  EXPECT_EQ(Log().back(), "0:5");
}

TEST_F(BgScript, AnimationWaitEndsAsTheTableSays) {
  WriteFrames("lp", 1, 2);
  struct Case {
    const char* name;
    bool loop;        // a looping animation never ends by itself
    int skippable;
    bool effects;
    bool skipMode;
    bool keySkip;     // the key-skip flag set before the wait
    u32 input;        // held during the wait
    int frames;       // frames until the wait ends; -1: still waiting after 5
    bool keySkipAfter;
  } cases[] = {
      {"effects off: same frame", true, 0, false, false, false, 0, 0, false},
      {"skip mode, skippable: same frame", true, 1, true, true, false, 0, 0, false},
      {"skip mode, not skippable: waits", true, 0, true, true, false, 0, -1, false},
      {"key-skip flag cuts any wait", true, 0, true, false, true, 0, 0, true},
      {"a looping animation waits", true, 1, true, false, false, 0, -1, false},
      {"a click ends a skippable wait and sets the flag", true, 1, true, false, false, skipinput::LeftClick, 1,
       true},
      {"a click does not end a fixed wait", true, 0, true, false, false, skipinput::LeftClick, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetEffects(c.effects);
    scntest::gLog.clear();
    const std::string loop = c.loop ? "1" : "0";
    Run("op 164 i:8 i:0 i:0 s:\"lp\" i:1 i:2 i:50 i:" + loop + "\nop 200 i:1\n");
    ASSERT_EQ(bench.Frame(), hr::Ok);
    SetScenarioSkipMode(c.skipMode);
    SetSkipFlag(c.keySkip);
    // The input comes after the command's own frame: there, the handler's
    // skip update would turn it into the key-skip flag.
    static u32 held;
    held = c.input;
    const size_t before = Log().size();
    Run("op 165 i:8 i:" + std::to_string(c.skippable) + "\nop 200 i:2\n");
    int ended = -1;
    for (int f = 0; f <= 5 && ended < 0; ++f) {
      if (f == 1) SetScenarioFrameInputSource([](ScenarioFrameInput* in) { in->held = in->pressed = held; });
      ASSERT_EQ(Tick(), hr::Ok);
      if (Log().size() > before) ended = f;
    }
    EXPECT_EQ(ended, c.frames);
    if (ended >= 0) {
      EXPECT_EQ(Obj(8), nullptr) << "the animation is deleted";
      EXPECT_EQ(GetSkipFlag(), c.keySkipAfter);
    } else {
      EXPECT_NE(Obj(8), nullptr);
    }
    SetScenarioFrameInputSource(nullptr);
    SetScenarioSkipMode(false);
    SetSkipFlag(false);
    g_AdvObjectManager.DeleteObject(8);
  }
}

TEST_F(BgScript, AWaitOnAMissingOrStillAnimationEndsInItsFirstTest) {
  WriteFrames("st", 1, 2);
  // No object: on at once.
  Run("op 165 i:40 i:0\nop 200 i:1\n");
  ASSERT_EQ(bench.Frame(), hr::Ok);
  EXPECT_EQ(Log(), (std::vector<std::string>{"0:1"}));
  // Loaded but not running: the first test ends it and deletes the object.
  Run("op 163 i:6 i:0 i:0 s:\"st\" i:1 i:2 i:50 i:0\nop 165 i:6 i:0\nop 200 i:2\n");
  EXPECT_TRUE(TickUntil([] { return Log().size() == 2; }));
  EXPECT_EQ(Obj(6), nullptr);
}

TEST_F(BgScript, AOneShotAnimationEndsTheWaitOnItsLastFrame) {
  WriteFrames("os", 1, 3);
  Run("op 164 i:6 i:0 i:0 s:\"os\" i:1 i:3 i:50 i:0\nop 165 i:6 i:0\nop 200 i:1\n");
  ASSERT_EQ(Tick(50), hr::Ok);
  EXPECT_TRUE(Log().empty());
  EXPECT_TRUE(TickUntil([] { return !Log().empty(); }));
  EXPECT_EQ(Obj(6), nullptr);
}

// A picture of the frame archive cut or overwritten before the archive was
// packed: the script's load, play and fixed wait go on to their end by
// themselves, without the frame and with nobody clicking (auto mode).
TEST_F(BgScript, AnAnimationWithABrokenPictureEndsItsWaitByItself) {
  std::vector<std::vector<u8>> pictures;
  for (u32 i = 1; i <= 4; ++i) {
    lwfix::JpegParams p;
    p.width = 64, p.height = 32, p.seed = i;
    pictures.push_back(lwfix::MakeTestJpeg(p));
  }
  lwtest::HeadlessBoxes boxes;
  plat::ui::HeadlessHost& host = boxes.host;
  u32 id = 20;
  for (bool cut : {true, false}) {
    SCOPED_TRACE(cut ? "the second picture cut to half its length" : "its first 64 bytes zeroed");
    std::vector<lwfix::ArcEntry> entries;
    for (u32 i = 0; i < 4; ++i) {
      std::vector<u8> bytes = pictures[i];
      if (i == 1 && cut) bytes.resize(bytes.size() / 2);
      if (i == 1 && !cut) std::fill_n(bytes.begin(), 64, u8{0});
      entries.push_back({plat::FormatString(u"bk%03u.jpg", i + 1), bytes});
    }
    ASSERT_TRUE(lwfix::WriteSingleArchive(dir.Path() + u"ef.arc", entries));
    ForgetDataFaults();  // a new run
    host.ClearRecords();
    scntest::gLog.clear();
    ++id;
    Run("op 163 i:" + std::to_string(id) + " i:0 i:0 s:\"bk\" i:1 i:4 i:100 i:0\nop 167 i:" + std::to_string(id) +
        "\nop 165 i:" + std::to_string(id) + " i:0\nop 200 i:1\n");
    int frames = 0;
    for (; frames < 300 && Log().empty(); ++frames) {
      lwtest::AwaitQueuedJobs();
      ASSERT_EQ(Tick(), hr::Ok);
    }
    ASSERT_FALSE(Log().empty()) << "the wait did not end by itself";
    // Three shown frames of 100 ms: well under a second of 16 ms frames.
    EXPECT_LE(frames, 40);
    EXPECT_EQ(Obj(id), nullptr) << "the ended animation is deleted";
    EXPECT_EQ(host.Boxes().size(), 1u) << "the player is told once";
  }
}

TEST_F(BgScript, AnimationsWithoutANumberEndTheRun) {
  WriteFrames("zz", 1, 1);
  for (const char* line : {"op 163 i:0 i:0 i:0 s:\"zz\" i:1 i:1 i:50 i:0", "op 164 i:0 i:0 i:0 s:\"zz\" i:1 i:1 i:50 i:0"}) {
    Run(std::string(line) + "\nop 200 i:1\n");
    EXPECT_EQ(bench.Frame(), hr::InvalidArg) << line;
    EXPECT_TRUE(Log().empty());
  }
}

}  // namespace
}  // namespace objscript
