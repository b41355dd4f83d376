/*
 * Runs short scripts of numbered object commands and checks the objects, the traced messages and
 * whether the script got past the command. A test joins op lines into one source, Run starts it,
 * and Tick or Ticks plays the frames in which the commands act. Obj and Pos then look objects up
 * by global id, which is the local id in bank 1, 10 plus it in bank 2 and 110 plus it in bank 3.
 * An op 200 line leaves an entry in the log, so a log without it means the script stopped earlier.
 * Objects and log outlive a Run, so tests that loop over cases reset what would carry over.
 */
#include "Game/AdvPart/ScriptHandlers/ObjectScriptFixture.h"

namespace objscript {
namespace {

// op 140: bank, local id, layer, order, x, y, w, h, blend, opacity, colour, visible
std::string AdvObjectCommandsCreate(u32 bank, u32 local, i32 x = 0, i32 y = 0, u32 layer = 0) {
  // The order is fixed at 0, the size at 16 by 16, the blend at 0, the opacity at 255 and the
  // colour at 16777215 (0xFFFFFF), with the object visible. The closing newline lets calls be
  // joined directly with further op lines.
  return "op 140 i:" + std::to_string(bank) + " i:" + std::to_string(local) + " i:" + std::to_string(layer) +
         " i:0 i:" + std::to_string(x) + " i:" + std::to_string(y) + " i:16 i:16 i:0 i:255 i:16777215 i:1\n";
}

TEST_F(ObjectScript, CreateNamesPlacesAndTakesOverObjects) {
  // Bank 2, local id 3 is created twice. The second op 140 must reuse object 13 with its new place
  // and layer, which is why the manager ends with two objects and not three.
  Run(AdvObjectCommandsCreate(2, 3, 40, -7) + AdvObjectCommandsCreate(1, 2, 0, 0, 4) +
      "op 144 i:2 i:3 i:1 i:0 i:0\n"   // nothing but a mark
      "op 200 i:1\n" +
      AdvObjectCommandsCreate(2, 3, 1, 1, 3) + "op 200 i:2\n");
  ASSERT_EQ(Tick(), hr::Ok);
  CObject* bust = Obj(13);
  ASSERT_NE(bust, nullptr);
  EXPECT_EQ(bust->GetName(), u"bustup-3");
  EXPECT_EQ(bust->GetDisplayFlags() & kBandMask, kBandFront) << "taken over into the new band";
  EXPECT_EQ(Pos(13).x, 1);
  EXPECT_EQ(Obj(2)->GetDisplayFlags() & kBandMask, kBandTopmost);
  EXPECT_EQ(g_AdvObjectManager.Objects().size(), 2u);
  EXPECT_EQ(Log(), (std::vector<std::string>{"0:1", "0:2"}));
}

TEST_F(ObjectScript, BankWideCommandsReachOnlyTheirBank) {
  // Local id 0 addresses a whole bank, and bank 0 with id 0 addresses every object. The relative
  // move by (10, -5) takes object 11 from (5, 5) to (15, 0) and object 17 from x 6 to 16.
  Run(AdvObjectCommandsCreate(1, 1) + AdvObjectCommandsCreate(2, 1, 5, 5) + AdvObjectCommandsCreate(2, 7, 6, 6) + AdvObjectCommandsCreate(3, 1) +
      "op 145 i:2 i:0 i:1 i:10 i:-5\n"     // every bust-up, relative
      "op 147 i:0 i:0 i:0 i:-4000\n"       // every object, absolute rotation
      "op 147 i:2 i:1 i:1 i:2000\n"
      "op 147 i:2 i:1 i:1 i:3000\n"
      "op 149 i:3 i:0 i:255\n"
      "op 143 i:1 i:1 i:1 i:2\n");
  ASSERT_EQ(Tick(), hr::Ok);
  EXPECT_EQ(Pos(11).x, 15);
  EXPECT_EQ(Pos(11).y, 0);
  EXPECT_EQ(Pos(17).x, 16);
  EXPECT_EQ(Pos(1).x, 0) << "no background moved";
  // This is a wrap, not a division by ten: a full turn is 3600, so -4000 leaves -400 and the sign
  // is kept. Object 11 starts its two relative turns from the same -400.
  EXPECT_EQ(Obj(1)->GetRotation(), -400.0f);
  EXPECT_EQ(Obj(11)->GetRotation(), 1000.0f);  // -400 + 2000 + 3000 = 4600 -> 1000
  EXPECT_EQ(Obj(111)->GetColor(), 255u);
  EXPECT_EQ(Obj(11)->GetColor(), 0xFFFFFFu);
  EXPECT_EQ(Obj(1)->GetAlign(), kAlignCenterH | kAlignBottom);
}

TEST_F(ObjectScript, OpacityModesAndRanges) {
  // Mode 0 sets the value and mode 1 adds to it. Both clamp to 0..255, but the out-of-range mode 0
  // cases must also be reported: 300 becomes 255 with a message, while 200 + 100 becomes 255 with
  // no message required. Mode 2 is refused and leaves the 77 as it was.
  struct Case {
    const char* line;
    i16 start, expected;
    const char16_t* message;
  } cases[] = {
      {"op 148 i:2 i:1 i:0 i:300", 10, 255, u"不透明度の指定が不正です。"},
      {"op 148 i:2 i:1 i:0 i:-1", 10, 0, u"不透明度の指定が不正です。"},
      {"op 148 i:2 i:1 i:1 i:-100", 50, 0, nullptr},
      {"op 148 i:2 i:1 i:1 i:100", 200, 255, nullptr},
      {"op 148 i:2 i:1 i:2 i:100", 77, 77, u"値の指定方法が不正です。"},
      {"op 148 i:2 i:1 i:0 i:128", 0, 128, nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    scntest::gLog.clear();
    // The object survives from case to case and is taken over by op 140, so the start value is
    // written by an absolute op 148 before the line under test.
    Run(AdvObjectCommandsCreate(2, 1) + "op 148 i:2 i:1 i:0 i:" + std::to_string(c.start) + "\n" + c.line + "\nop 200 i:" +
        std::to_string(++n) + "\n");
    lwtest::TraceCapture trace;
    ASSERT_EQ(Tick(), hr::Ok);
    EXPECT_EQ(Obj(11)->GetOpacity(), c.expected);
    if (c.message) {
      EXPECT_TRUE(trace.Has(c.message));
    }
    EXPECT_EQ(Log().size(), 1u) << "the script goes on";
  }
}

TEST_F(ObjectScript, ImagesCountFromOneInThePictureBanks) {
  // An image number is the picture bank times 10000000 plus the script's index less one, so bank
  // 2, index 2 gives 20000001. The refused line must change nothing: the option stays 0 and does
  // not become 9.
  Run(AdvObjectCommandsCreate(1, 1) + AdvObjectCommandsCreate(2, 1) +
      "op 151 i:1 i:1 i:1 i:1 i:5\n"
      "op 151 i:2 i:1 i:2 i:2 i:0\n"
      "op 151 i:2 i:1 i:1 i:0 i:9\n"   // refused: index 0 of a picture bank
      "op 153 i:0 i:0 i:1\n"
      "op 200 i:1\n");
  lwtest::TraceCapture trace;
  ASSERT_EQ(Tick(), hr::Ok);
  EXPECT_EQ(Obj(1)->GetImage(), 10000000u);
  EXPECT_EQ(Obj(1)->GetImageOption(), 5u);
  EXPECT_EQ(Obj(11)->GetImage(), 20000001u);
  EXPECT_EQ(Obj(11)->GetImageOption(), 0u);
  EXPECT_TRUE(trace.Has(u"画像インデックスに 0 を指定することはできません"));
  Point size;
  Obj(11)->GetSize(&size);
  EXPECT_EQ(size.x, 80) << "the blocking wait finished the load";
  EXPECT_EQ(Log().size(), 1u);
}

TEST_F(ObjectScript, ShowWaitsForTheImageThenHides) {
  // No op 153 stands between the image command and op 142, yet the load must be over after one
  // frame, even though the 0 asks for hiding.
  Run(AdvObjectCommandsCreate(2, 1) + "op 151 i:2 i:1 i:2 i:1 i:0\nop 142 i:2 i:1 i:0\nop 200 i:1\n");
  ASSERT_EQ(Tick(), hr::Ok);
  EXPECT_FALSE(Obj(11)->IsVisible());
  EXPECT_FALSE(Obj(11)->GetTask()->IsVisible());
  EXPECT_FALSE(Obj(11)->IsLoadPending());
}

TEST_F(ObjectScript, DeleteSaysNothingAboutMissingObjects) {
  // Local id 9 was never created, and deleting it must neither trace nor stop the script. The
  // later id 0 empties bank 2 and leaves the bank 1 object alone.
  Run(AdvObjectCommandsCreate(2, 1) + AdvObjectCommandsCreate(2, 2) + AdvObjectCommandsCreate(1, 1) +
      "op 141 i:2 i:9\n"
      "op 141 i:2 i:1\n"
      "op 200 i:1\n"
      "op 141 i:2 i:0\n"
      "op 200 i:2\n");
  lwtest::TraceCapture trace;
  ASSERT_EQ(Tick(), hr::Ok);
  EXPECT_FALSE(trace.Has(u"は存在していません"));
  EXPECT_EQ(g_AdvObjectManager.Objects().size(), 1u);
  EXPECT_NE(Obj(1), nullptr);
  EXPECT_EQ(Log().size(), 2u);
}

// A picture whose set cannot be read as the image command starts its load
// fails the command with the set and what ails it: the script stops and
// the failure names the file.
TEST_F(ObjectScript, AnImageWhoseSetCannotBeReadFailsTheCommandNamingTheSet) {
  // Index 514 less one is 513, or 1 * 512 + 1: set 1 and picture 1, both counted from zero, hence
  // bu0001.wag.
  const std::u16string set = dir.Path() + u"bu0001.wag";
  const std::vector<u8> whole = lwfix::BuildWag(PictureSet({{60, 120}, {80, 90}}, 11));
  // The missing pass has to come first, because the 40-byte file written for the cut pass stays in
  // the directory.
  for (bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut" : "missing");
    if (cut) {
      ASSERT_TRUE(dir.WriteFile(u"bu0001.wag", std::vector<u8>(whole.begin(), whole.begin() + 40)));
    }
    g_AdvObjectManager.DeleteAllObjects();
    scntest::gLog.clear();
    // Script index 514: the second picture of the second set.
    Run(AdvObjectCommandsCreate(2, 1) + "op 151 i:2 i:1 i:2 i:514 i:0\nop 200 i:1\n");
    const Result r = Tick();
    EXPECT_TRUE(Failed(r));
    ASSERT_NE(r.Fault(), nullptr);
    EXPECT_EQ(r.Fault()->file, set);
    EXPECT_EQ(r.Fault()->kind, cut ? DataFaultKind::Broken : DataFaultKind::Missing);
    EXPECT_TRUE(Log().empty());
  }
}

// A bad argument per command: what is said, and whether the script goes on.
TEST_F(ObjectScript, BadArgumentsTable) {
  // Bank 2, local id 1 exists in each case, so lines naming it fail on another argument. An
  // unknown bank with id 0 stops the script in ops 141, 144 and 147, whereas op 145 with bank 9
  // and id 4 only reports it and goes on.
  struct Case {
    const char* line;
    const char16_t* message;  // traced text (null: only "error")
    bool goesOn;
  } cases[] = {
      {"op 140 i:2 i:0 i:0 i:0 i:0 i:0 i:1 i:1 i:0 i:255 i:0 i:1", u"id=0 を指定してオブジェクトを作成することはできません", false},
      {"op 141 i:7 i:0", u"error", false},
      {"op 142 i:2 i:55 i:1", u"AdvObject 65 ( type=bustup, id=55 ) は存在していません。", true},
      {"op 143 i:2 i:1 i:3 i:0", u"ObjectAlign : horizontal index 3, vertical index 0: each must be 0, 1 or 2", false},
      {"op 143 i:2 i:1 i:0 i:9", u"ObjectAlign : horizontal index 0, vertical index 9: each must be 0, 1 or 2", false},
      {"op 144 i:9 i:0 i:0 i:1 i:1", u"error", false},
      {"op 145 i:9 i:4 i:0 i:1 i:1", u"type=unknown", true},
      {"op 146 i:2 i:77 i:0 i:1 i:1", u"は存在していません", true},
      {"op 147 i:6 i:0 i:0 i:1", u"error", false},
      {"op 148 i:2 i:1 i:5 i:1", u"値の指定方法が不正です。", true},
      {"op 149 i:2 i:99 i:1", u"は存在していません", true},
      {"op 150 i:2 i:1 i:21", u"error", false},
      {"op 151 i:1 i:1 i:2 i:0 i:0", u"画像インデックスに 0", true},
      {"op 153 i:2 i:44 i:1", u"は存在していません", true},
      {"op 155 i:2 i:1 i:0 i:100 i:0 i:1 i:1 i:0 i:0", u"MotionID の指定が不正です。", true},
      {"op 155 i:2 i:1 i:10 i:100 i:0 i:1 i:1 i:0 i:0", u"MotionID の指定が不正です。", true},
      {"op 156 i:2 i:0 i:1 i:100 i:0 i:10", u"ID の指定が不正です。", true},
      {"op 157 i:5 i:1 i:1 i:100 i:0 i:1 i:1 i:0 i:0", u"Type の指定が不正です。", true},
      {"op 158 i:2 i:50 i:1 i:100 i:0 i:900 i:0 i:0", u"スクリプトを無視します", true},
      {"op 155 i:2 i:1 i:1 i:1 i:0 i:1 i:1 i:10 i:10", u"モーション追加/停止失敗。", false},
      {"op 155 i:2 i:1 i:1 i:2 i:0 i:1 i:1 i:0 i:50", u"モーション追加/停止失敗。", false},
      {"op 159 i:2 i:1 i:10 i:1", u"MotionID の指定が不正です。", true},
      {"op 159 i:9 i:1 i:1 i:0", u"Type の指定が不正です。", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Starting from no objects keeps a motion or setting of one case from reaching the next.
    g_AdvObjectManager.DeleteAllObjects();
    scntest::gLog.clear();
    Run(AdvObjectCommandsCreate(2, 1) + c.line + "\nop 200 i:1\n");
    lwtest::TraceCapture trace;
    const HRESULT h = Ticks(3).Code();
    // A negative code means the command failed the run. The op 200 behind it is then never
    // reached, so the result and the log size must agree.
    EXPECT_EQ(h >= 0, c.goesOn);
    EXPECT_EQ(Log().size(), c.goesOn ? 1u : 0u);
    EXPECT_TRUE(trace.Has(c.message));
    // A failed motion leaves no dead module behind.
    if (Obj(11) != nullptr) {
      EXPECT_EQ(Obj(11)->FindModule(11), nullptr);
    }
  }
}

}  // namespace
}  // namespace objscript
