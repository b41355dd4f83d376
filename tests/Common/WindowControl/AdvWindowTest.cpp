// The message window through its API on a real task controller: the
// reveal's timing, continued and cleared pages, the name plate, styles from
// the skin and the scene, show and hide with their fades, the gates of every
// function, skins, suspend and resume, and the page of a saved game shown
// again; goldens at fixed frames on the demo skin.
#include <bit>
#include <functional>
#include <tuple>

#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/WindowControl/AdvWindowFixture.h"
#include "Common/WindowControl/Face/AdvFaceWindow.h"
#include "Common/WindowControl/Face/AdvFaceWindowSaveData.h"
#include "platform/posix/File.h"

using namespace advwintest;
using namespace AdvFaceWindow;

namespace {

// Adds two helpers to the window fixture. ApplyChangedSkin dresses the window in an edited copy of
// the demo skin, and FramesToComplete drives the reveal to its end while counting frames. Both
// need a window from MakeWindow, and its default skinned form sets the position and size that the
// layout checks start from.
class MessageWindowTest : public AdvWindowTest {
 public:
  // A copy of the demo skin with its message text settings changed, applied to the window.
  void ApplyChangedSkin(CTaskInfo* w, const std::function<void(AdvWindow::SkinTextInfo*)>& edit) {
    // A test calls this once per case, so the copy is emptied and filled from the demo skin again
    // each time. Edits therefore do not pile up: a case that sets only the feed time gets the demo
    // skin's own value for everything else.
    changed_.Reset();
    ASSERT_EQ(changed_.CopyFrom(AdvWindow::FindSkin(u"Normal")), hr::Ok);
    AdvWindow::SkinTextInfo t = changed_.MessageWindow().TextInfo();
    edit(&t);
    ASSERT_EQ(changed_.MessageWindow().SetTextInfo(&t), hr::Ok);
    // The parts are built from the address of changed_, while the pictures come from the image
    // list of the demo skin, found through the set name that the copy took over. Only text
    // settings differ, so no second image set has to be loaded.
    const AdvWindowSkinParts parts =
        MakeAdvWindowSkinParts(&changed_, AdvWindow::GetSkinImageList(changed_.GetImageSetName()));
    ASSERT_EQ(AdvWindowApplySkin(w, 1, &parts), hr::Ok);
  }
  // Frames of `ms` until the text is complete; how many it took (at most 200).
  u32 FramesToComplete(CTaskInfo* w, u32 ms) {
    // The limit keeps a stalled reveal from hanging the run. A return of 200 then fails the
    // caller's equality, since the largest count expected here is 24: the 35 frames of the 60 ms
    // case less the 11 already run.
    u32 n = 0;
    while (!AdvWindowIsTextComplete(w) && n < 200) {
      Frame(ms);
      ++n;
    }
    return n;
  }
  // A member and not a local, because the window goes on using parts made from it after
  // ApplyChangedSkin returns. It outlives the window's task, which the fixture's TearDown releases
  // before the members are destroyed.
  AdvWindow::CSkinInfo changed_;
  // A task's cell for a test's other task: it outlives the task, which the
  // fixture's tear-down releases, clearing the cell.
  CTaskInfo* otherCell_ = nullptr;
};

// Covers which setting decides the reveal's pace. A feed time of -1 leaves it to the player's
// speed, while a feed time of 0 or more wins over that speed. The last two cases pair the feed
// time with a different speed so that a mix-up would change the frame count.
TEST_F(MessageWindowTest, RevealTiming) {
  // A page of 10 characters: two start frames pass first, one step a
  // character, and one more step completes the page.
  const struct {
    const char* what;
    i16 feedTime;
    i32 speed;
    u32 msPerChar;
    u32 frames;  // of 20 ms until complete
  } cases[] = {
      {"the player's speed 20: 20 ms a character", -1, 20, 20, 2 + 11},
      {"the player's speed 40", -1, 40, 40, 2 + 22},
      {"the skin's feed time 60", 60, 20, 60, 2 + 33},
      {"the skin's feed time 0: at once", 0, 40, 0, 0},
  };
  CTaskInfo* w = MakeWindow();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ApplyChangedSkin(w, [&](AdvWindow::SkinTextInfo* t) { t->charFeedTime = c.feedTime; });
    g_SystemInf.SetTextSpeed(c.speed);
    ASSERT_EQ(AdvWindowRequestClear(w), hr::Ok);
    ASSERT_EQ(Say(w, {"ABCDEFGHIJ"}, false), hr::Ok);
    if (c.msPerChar) {
      // Stops after exactly three characters. At 60 ms a character that is 2 + 9 = 11 frames, the
      // two start frames and then 180 ms. The remaining 24 frames are seven more characters and
      // the completing step, 8 * 60 / 20, which gives the 35 of the table. Rates must stay
      // multiples of 20 ms for these divisions to be exact.
      Frames(2 + 3 * c.msPerChar / 20, 20);
      EXPECT_EQ(WorkOf(w)->MessageText().ShownChars(), 3u);
      EXPECT_EQ(FramesToComplete(w, 20) + 2 + 3 * c.msPerChar / 20, c.frames);
    } else {
      // With a feed time of 0 the page is complete as soon as the message is set, before even the
      // start frames have run.
      EXPECT_EQ(FramesToComplete(w, 20), 0u);
    }
    u32 count = 0;
    ASSERT_EQ(AdvWindowGetTextState(w, &count), hr::Ok);
    EXPECT_EQ(count, 10u);
  }
  // Completing at once leaves the text in the window.
  ASSERT_EQ(AdvWindowSetSkin(w, u"Normal"), hr::Ok);
  ASSERT_EQ(AdvWindowRequestClear(w), hr::Ok);
  ASSERT_EQ(Say(w, {"ABCDEFGHIJ"}, false), hr::Ok);
  EXPECT_FALSE(AdvWindowIsTextComplete(w));
  // AdvWindowClearText ends the reveal and keeps the page, whatever its name suggests. Text is
  // dropped by AdvWindowResetText, or replaced by the next message after AdvWindowRequestClear.
  ASSERT_EQ(AdvWindowClearText(w), hr::Ok);
  EXPECT_TRUE(AdvWindowIsTextComplete(w));
  EXPECT_TRUE(AdvWindowHasText(w));
}

TEST_F(MessageWindowTest, PagesContinueUntilAClearIsRequested) {
  CTaskInfo* w = MakeWindow();
  CTWork_AdvWindow* work = WorkOf(w);
  CAdvText& text = work->MessageText();
  const struct {
    const char* what;
    bool clear, hasName;
    std::vector<std::string> page;
    u16 startLine;
    u32 startByte;
    u32 lines, lastLength;
    bool namePlate;
  } steps[] = {
      {"a first page with a name", true, true, {"Ann", "one two"}, 0, 0, 1, 7, true},
      {"the same line goes on", false, true, {"Ann", "one two three"}, 0, 7, 1, 13, true},
      {"a new line without a name", false, false, {"one two three", "four"}, 0, 13, 2, 4, false},
      {"after a clear only the new part", true, false, {"one two three", "four", "five"}, 2, 0, 1, 4, false},
      {"a named page of two lines", true, true, {"Ann", "one", "two"}, 0, 0, 2, 3, true},
      {"it goes on at its second line", false, true, {"Ann", "one", "two three"}, 1, 3, 2, 9, true},
      {"a name alone", true, true, {"Bob"}, 0, 0, 0, 0, true},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.clear) {
      ASSERT_EQ(AdvWindowRequestClear(w), hr::Ok);
    }
    ASSERT_EQ(Say(w, s.page, s.hasName, s.startLine, s.startByte), hr::Ok);
    // Ends the reveal here, so the line counts and lengths below do not depend on any frames
    // having run.
    ASSERT_EQ(AdvWindowClearText(w), hr::Ok);
    EXPECT_EQ(text.LineCount(), s.lines);
    if (s.lines) {
      EXPECT_EQ(text.LineLength(s.lines - 1), s.lastLength);
    }
    EXPECT_EQ((work->Flags() & advwindowflag::Name) != 0, s.namePlate);
    EXPECT_EQ(work->NameText().HasText(), s.hasName || !s.clear);  // kept until a clear, drawn only with the plate
  }
  // The last step was a cleared page holding only "Bob", so the name has its three characters and
  // the message has no line at all.
  EXPECT_EQ(work->NameText().LineLength(0), 3u);
  EXPECT_EQ(work->MessageText().LineCount(), 0u);
  // Reset empties both texts at once.
  ASSERT_EQ(AdvWindowResetText(w), hr::Ok);
  EXPECT_FALSE(AdvWindowHasText(w));
}

// The scene's percentage scales the skin's size into the drawn style only: 28 at 150 percent is
// 42, and at 33 percent it is 9.24, cut to 9. The base style keeps 28, so a change of the
// percentage starts from the skin's size again and not from an already scaled one.
TEST_F(MessageWindowTest, FontSizeFromTheSceneAndTheSkin) {
  CTaskInfo* w = MakeWindow();
  ApplyChangedSkin(w, [](AdvWindow::SkinTextInfo* t) { t->textFontSize = 28; });
  const struct {
    u32 percent;
    i16 size;
  } cases[] = {{100, 28}, {150, 42}, {33, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.percent);
    ASSERT_EQ(scene_.SetFontSize(c.percent), hr::Ok);
    AdvTextBaseStyle base;
    AdvTextStyle style;
    ASSERT_TRUE(AdvWindowMessageStyleProc(&base, &style, WorkOf(w)));
    EXPECT_EQ(style.size, c.size);
    EXPECT_EQ(base.size, 28);
    // Emptied for each case, since a height left from an earlier one could satisfy the search
    // below. The frame after the message gives the window its chance to ask for glyphs of the new
    // size.
    texttest::FakeRequests().clear();
    ASSERT_EQ(AdvWindowRequestClear(w), hr::Ok);
    ASSERT_EQ(Say(w, {"Size"}, false), hr::Ok);
    Frame(16);
    bool asked = false;
    for (const auto& d : texttest::FakeRequests()) asked = asked || d.height == c.size;
    EXPECT_TRUE(asked);
  }
  // The name keeps the name window's own size, the font override changes the face.
  AdvTextBaseStyle base;
  AdvTextStyle style;
  // The scene is still at 33 percent from the last case, so a name size of 22 also tells that the
  // percentage for message text does not reach the name.
  ASSERT_TRUE(AdvWindowNameStyleProc(&base, &style, WorkOf(w)));
  EXPECT_EQ(style.size, 22);
  EXPECT_EQ(style.colour, 0xFFFFFFu);
  // The pack is the one the window was created with, so its face id takes effect on the next call
  // of the style procedure without the message being set again.
  pack_.faceId = 2;
  ASSERT_TRUE(AdvWindowMessageStyleProc(&base, &style, WorkOf(w)));
  EXPECT_EQ(style.faceId, 2u);
  CharStyle glyph;
  // Switches the effects on by hand, so that the shadow and outline values of the glyph come from
  // the style just filled in. A null glyph is refused below with false.
  style.effectSwitch = 1;
  ASSERT_TRUE(AdvWindowGlyphParamProc(&glyph, &base, &style, nullptr));
  EXPECT_EQ(glyph.flags, charstyle::Shadow | charstyle::Outline);
  EXPECT_EQ(glyph.shadowX, 2);
  EXPECT_EQ(glyph.shadowAlpha, 128);
  EXPECT_EQ(glyph.outlineAlpha, 256);
  EXPECT_FALSE(AdvWindowGlyphParamProc(nullptr, &base, &style, nullptr));
}

// Measures where the line lands for each alignment value through the window's text rectangle,
// which is already valid once the message is set, without a frame. The text field is 1280 wide
// from the margin, so its middle lies at originX + 640 and its end at originX + 1280.
TEST_F(MessageWindowTest, LineAlignmentsFromTheSkin) {
  CTaskInfo* w = MakeWindow();
  Point at;
  Size size;
  ASSERT_EQ(AdvWindowGetPositionAndSize(w, &at, &size), hr::Ok);
  const i32 originX = at.x + 24;  // the demo skin's text margin
  const struct {
    i16 align;
    const char* what;
  } cases[] = {{56, "start"}, {57, "centre"}, {58, "end"}};
  i32 lefts[3] = {};
  for (u32 i = 0; i < 3; ++i) {
    SCOPED_TRACE(cases[i].what);
    ApplyChangedSkin(w, [&](AdvWindow::SkinTextInfo* t) { t->charAlign = cases[i].align; });
    ASSERT_EQ(AdvWindowRequestClear(w), hr::Ok);
    ASSERT_EQ(Say(w, {"Line"}, false), hr::Ok);
    Rect r;
    ASSERT_EQ(AdvWindowGetTextRect(w, &r), hr::Ok);
    lefts[i] = r.left;
    // Within the glyphs' bearings of the field's start, middle and end.
    if (i == 0) {
      EXPECT_NEAR(r.left, originX, 2);
    } else if (i == 1) {
      EXPECT_NEAR((r.left + r.right) / 2, originX + 640, 2);
    } else {
      EXPECT_NEAR(r.right, originX + 1280, 2);
    }
  }
  EXPECT_LT(lefts[0], lefts[1]);
  EXPECT_LT(lefts[1], lefts[2]);
}

// Follows one window through the fade states in order, each part starting from the state the
// previous one left. A fade lasts 200 ms after a first frame that does not count: 100 ms in, the
// opacity is 256 * 100 / 200 = 128.
TEST_F(MessageWindowTest, ShowAndHideWithFades) {
  CTaskInfo* w = MakeWindow();
  CTWork_AdvWindow* work = WorkOf(w);
  ASSERT_EQ(Say(w, {"Ann", "Fading"}, true), hr::Ok);
  ASSERT_EQ(AdvWindowShow(w, true), hr::Ok);
  EXPECT_TRUE(AdvWindowIsVisible(w));  // at once, from opacity 0
  EXPECT_EQ(work->StateIndex(), 3u);
  // The cast is unchecked. It holds because the fixture turns window motions on and the show above
  // has just started a fade, which state 3 confirms.
  auto* fade = static_cast<CAdvWindowMotion_Fade*>(work->Motion());
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->Opacity(), 0);
  Frame(50);  // the first step only moves the state on
  EXPECT_EQ(fade->Opacity(), 0);
  EXPECT_EQ(work->StateIndex(), 5u);
  Frames(2, 50);
  EXPECT_EQ(fade->Opacity(), 128);
  EXPECT_EQ(work->MessageText().Alpha(), 128u);
  EXPECT_TRUE(AdvWindowIsMotionRunning(w));
  EXPECT_EQ(AdvWindowShow(w, true), hr::Ok);  // visible already: no new motion
  // The same motion object as before means that the running fade was neither replaced nor started
  // over by the second show.
  EXPECT_EQ(work->Motion(), fade);
  Frames(2, 50);
  // The fade has ended here, so the checks from this point on go through the work and no longer
  // read the fade pointer.
  EXPECT_FALSE(AdvWindowIsMotionRunning(w));
  EXPECT_EQ(work->StateIndex(), 1u);
  EXPECT_EQ(work->MessageText().Alpha(), 256u);

  // A fade out counts as hidden at once; a show during it finishes it first.
  ASSERT_EQ(AdvWindowHide(w, true), hr::Ok);
  EXPECT_FALSE(AdvWindowIsVisible(w));
  EXPECT_TRUE(AdvWindowIsMotionRunning(w));
  // One start frame and 50 ms leave the fade out partway, so the alpha of 0 below can only come
  // from finishing it first and not from its own progress.
  Frames(2, 50);
  ASSERT_EQ(AdvWindowShow(w, true), hr::Ok);
  EXPECT_EQ(work->MessageText().Alpha(), 0u);  // the fade in starts from 0
  AdvWindowFinishMotion(w);
  EXPECT_EQ(work->MessageText().Alpha(), 256u);
  EXPECT_TRUE(AdvWindowIsVisible(w));

  // Without window motions both are at once.
  g_SystemInf.SetWindowMotion(false);
  ASSERT_EQ(AdvWindowHide(w, true), hr::Ok);
  EXPECT_FALSE(AdvWindowIsMotionRunning(w));
  EXPECT_EQ(work->MessageText().Alpha(), 0u);
  ASSERT_EQ(AdvWindowShow(w, true), hr::Ok);
  // A show without motion leaves the alpha at 255, while a finished fade leaves 256. Both values
  // are checked exactly, so code that tests for a fully opaque window has to accept either.
  EXPECT_EQ(work->MessageText().Alpha(), 255u);
  EXPECT_TRUE(AdvWindowIsTaskShown(w));

  // Kinds 1 and 3 set the state, then answer that they are not built.
  EXPECT_EQ(AdvWindowStartMotion(w, 3, nullptr), hr::NotImpl);
  EXPECT_FALSE(AdvWindowIsVisible(w));
  EXPECT_EQ(work->StateIndex(), 4u);
  EXPECT_EQ(AdvWindowStartMotion(w, 1, nullptr), hr::NotImpl);
  EXPECT_TRUE(AdvWindowIsVisible(w));
  // Kinds 0 and 4 lie just outside the accepted range of 1 to 3 and are refused before any state
  // is set. State indexes have their own limit: 5 occurs during the fade in above, and 6 is
  // refused.
  EXPECT_EQ(AdvWindowStartMotion(w, 0, nullptr), hr::InvalidArg);
  EXPECT_EQ(AdvWindowStartMotion(w, 4, nullptr), hr::InvalidArg);
  EXPECT_EQ(work->SetStateIndex(6), hr::InvalidArg);
}

// Compares whole frames with stored pictures, and with each other where the same picture must come
// back. Screen reads the back buffer, so every change to the window needs a Frame before it can be
// seen there.
TEST_F(MessageWindowTest, Goldens) {
  // The set has to be in the data folder before a face is asked for. Face pictures count from 1,
  // so picture 1 is the set's only image, and 0 means no face.
  PutFaces({0xE08040});
  CTaskInfo* w = MakeWindow();
  ASSERT_EQ(AdvWindowSetSingleFace(w, 1, true), hr::Ok);
  ASSERT_EQ(Say(w, {"Ann", "The lantern wakes.", "Second line"}, true), hr::Ok);
  ASSERT_EQ(AdvWindowShow(w, false), hr::Ok);
  Frames(2, 30);  // the start frames
  Frames(5, 30);  // 30 ms a character
  // Asserted before the picture is compared, so that a change in timing is reported as a wrong
  // character count and not as a picture that differs.
  ASSERT_EQ(WorkOf(w)->MessageText().ShownChars(), 5u);
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(Screen(), "msgwin/message_5_chars.png", &report)) << report;
  ASSERT_EQ(AdvWindowClearText(w), hr::Ok);
  Frame(30);
  const g::Image complete = Screen();
  EXPECT_TRUE(g::MatchesGolden(complete, "msgwin/message_complete.png", &report)) << report;

  // Suspended and resumed, the window draws the same.
  ASSERT_EQ(AdvWindowSuspend(w), hr::Ok);
  ASSERT_EQ(AdvWindowResume(w), hr::Ok);
  Frame(30);
  // Compared pixel for pixel with the frame before the suspend, which is stricter than another
  // look at the stored picture and needs no file of its own.
  EXPECT_EQ(Screen(), complete);

  ASSERT_EQ(AdvWindowHide(w, false), hr::Ok);
  Frame(30);
  const g::Image hidden = Screen();
  EXPECT_TRUE(g::MatchesGolden(hidden, "msgwin/hidden.png", &report)) << report;
  ASSERT_EQ(AdvWindowShow(w, true), hr::Ok);
  // The first frame only starts the fade, so three frames of 50 ms show it at 100 of its 200 ms.
  // The two after them complete it, and the fade out below runs on the same count.
  Frames(3, 50);
  EXPECT_TRUE(g::MatchesGolden(Screen(), "msgwin/fade_in_100.png", &report)) << report;
  Frames(2, 50);
  EXPECT_FALSE(AdvWindowIsMotionRunning(w));
  ASSERT_EQ(AdvWindowHide(w, true), hr::Ok);
  Frames(3, 50);
  EXPECT_TRUE(g::MatchesGolden(Screen(), "msgwin/fade_out_100.png", &report)) << report;
  Frames(2, 50);
  EXPECT_EQ(Screen(), hidden);
}

// A skin that cannot be set must leave the window looking as it did, and the skin queries must
// tell a bad argument (InvalidArg) from a window without a skin (NotReady or Fail, depending on
// the function).
TEST_F(MessageWindowTest, SkinsAndWaitIconRecords) {
  CTaskInfo* w = MakeWindow();
  CTWork_AdvWindow* work = WorkOf(w);
  ASSERT_EQ(Say(w, {"Skin"}, false), hr::Ok);
  ASSERT_EQ(AdvWindowShow(w, false), hr::Ok);
  Frame(16);
  const g::Image before = Screen();
  const AdvWindowSkinParts* parts = AdvWindowGetSkinRecord(w);
  ASSERT_NE(parts, nullptr);
  EXPECT_EQ(AdvWindowSetSkin(w, u"Missing"), hr::Fail);
  EXPECT_EQ(AdvWindowSetSkin(w, nullptr), hr::InvalidArg);
  EXPECT_EQ(work->SkinParts().message, parts->message);
  Frame(16);
  EXPECT_EQ(Screen(), before);

  AdvWindow::WaitIconRecord r;
  AdvWindow::CSkinVTextureList* textures = nullptr;
  ASSERT_EQ(AdvWindowGetWaitIconSkin(w, &r, &textures, true, 2), hr::Ok);  // PageEnd
  EXPECT_EQ(r.cellY, 96);
  // The list is the window's own and not a copy, so the caller borrows it and must not delete it.
  EXPECT_EQ(textures, &work->SkinTextures());
  ASSERT_EQ(AdvWindowGetWaitIconSkin(w, &r, &textures, false, 3), hr::Ok);  // HiddenAuto
  EXPECT_EQ(r.cellX, 128);
  EXPECT_EQ(AdvWindowGetWaitIconSkin(w, &r, &textures, true, 7), hr::InvalidArg);
  EXPECT_EQ(AdvWindowGetWaitIconSkin(w, nullptr, &textures, true, 0), hr::InvalidArg);
  // Starts at a value of its own, so that a call that answers Ok without writing the font is
  // noticed.
  i32 font = -5;
  ASSERT_EQ(AdvWindowGetMessageFont(w, &font), hr::Ok);
  EXPECT_EQ(font, parts->message->TextInfo().fontFace);
  ASSERT_EQ(AdvWindowGetNameFont(w, &font), hr::Ok);
  EXPECT_EQ(font, parts->name->NameWindow().TextInfo().fontFace);

  // Without a skin.
  work->ReleaseSkin();
  EXPECT_EQ(AdvWindowGetWaitIconSkin(w, &r, &textures, true, 0), hr::NotReady);
  EXPECT_EQ(AdvWindowGetMessageFont(w, &font), hr::Fail);
  // A width of -1 asks for the skin's default, as MakeWindow does for both edges. With no skin
  // there is none to take, so the call fails although the height is given outright.
  const Size keep{-1, 0};
  EXPECT_EQ(AdvWindowSetPositionAndSize(w, nullptr, &keep), hr::Fail);
}

// Every function of the API on a null task, an ended task and a task whose
// work is of another class: its row's answer, and nothing changed.
TEST_F(MessageWindowTest, GatesOfEveryFunction) {
  CTaskInfo* w = MakeWindow();
  CTWork_AdvWindow* work = WorkOf(w);
  // Gives the window text to lose. If AdvWindowResetText acted on the ended task, the line count
  // in the snapshot would drop and the comparison would catch it.
  ASSERT_EQ(Say(w, {"Gate"}, false), hr::Ok);
  CTaskInfo* other = CreateTask(&otherCell_, u"other");
  lwtest::TestWork* foreign = nullptr;
  {
    // The task gets a work of a class unrelated to the message window, so a function that reaches
    // the cast is refused there with BadCast.
    CTaskWorkAlloc<lwtest::TestWork> alloc;
    foreign = static_cast<lwtest::TestWork*>(TaskAllocWork(other, &TaskReleaseWorkProc, alloc));
  }
  ASSERT_NE(foreign, nullptr);
  other->SetMainProc(&TaskProcContinue, nullptr);
  other->SetDrawProc(&TaskProcContinue, nullptr);
  // Attached and shown, so that the other task passes checks on the task's state and can only be
  // refused for its class. It is also why IsTaskShown, which looks at the task alone, answers true
  // for it.
  TaskAttach(nullptr, other);
  TaskShow(other);

  Point p{1, 2};
  Size s{3, 4};
  Rect rect;
  u32 count = 0;
  i32 font = 0;
  AdvWindow::WaitIconRecord record;
  AdvWindow::CSkinVTextureList* textures = nullptr;
  const std::vector<u8> lines = Lines({"x"});
  const u32 ms = 100;
  const AdvWindowSkinParts parts = work->SkinParts();
  // Left empty, so that the replay has nothing to do should a call get through.
  CFaceSaveData commands;
  // Answers for: a null task, an ended task, another class. kCast stands for
  // the cast's own code (E_INVALIDARG, then the code of the task).
  constexpr HRESULT kCast = 0x7FFF0001, kTrue = 0x7FFF0002, kFalse = 0x7FFF0003, kNull = 0x7FFF0004,
                    kNone = 0x7FFF0005;
  struct Row {
    const char* name;
    std::function<HRESULT(CTaskInfo*)> call;
    HRESULT null, ended, foreign;
  };
  // These two turn truth values and pointers into marker codes, so that functions of every return
  // type fit the one HRESULT column of the table.
  const auto b = [](bool v) { return v ? kTrue : kFalse; };
  const auto ptr = [](const void* v) { return v ? kTrue : kNull; };
  const Row rows[] = {
      {"SetSkin", [&](CTaskInfo* t) { return AdvWindowSetSkin(t, u"Normal").Code(); }, hr::InvalidArg, kNone, kCast},
      {"ApplySkin", [&](CTaskInfo* t) { return AdvWindowApplySkin(t, 0, &parts).Code(); }, hr::InvalidArg, kNone, kCast},
      {"GetSkinRecord", [&](CTaskInfo* t) { return ptr(AdvWindowGetSkinRecord(t)); }, kNull, kNone, kNull},
      {"SetPositionAndSize", [&](CTaskInfo* t) { return AdvWindowSetPositionAndSize(t, &p, &s); }, hr::InvalidArg,
       kNone, kCast},
      {"SetPosition", [&](CTaskInfo* t) { return AdvWindowSetPosition(t, &p, &s); }, kCast, kNone, kCast},
      {"GetPositionAndSize", [&](CTaskInfo* t) { return AdvWindowGetPositionAndSize(t, &p, &s); }, kCast, kNone,
       kCast},
      {"GetTextRect", [&](CTaskInfo* t) { return AdvWindowGetTextRect(t, &rect); }, kCast, kNone, kCast},
      {"GetWaitIconSkin", [&](CTaskInfo* t) { return AdvWindowGetWaitIconSkin(t, &record, &textures, true, 0); },
       kCast, kNone, kCast},
      {"Show", [&](CTaskInfo* t) { return AdvWindowShow(t, true); }, hr::InvalidArg, kNone, kCast},
      {"Hide", [&](CTaskInfo* t) { return AdvWindowHide(t, true); }, hr::False, kNone, kCast},
      {"StartMotion", [&](CTaskInfo* t) { return AdvWindowStartMotion(t, 0, &ms); }, hr::InvalidArg, kNone, kCast},
      {"IsVisible", [&](CTaskInfo* t) { return b(AdvWindowIsVisible(t)); }, kFalse, kNone, kFalse},
      {"IsMotionRunning", [&](CTaskInfo* t) { return b(AdvWindowIsMotionRunning(t)); }, kFalse, kNone, kFalse},
      {"FinishMotion", [&](CTaskInfo* t) { return AdvWindowFinishMotion(t), kNone; }, kNone, kNone, kNone},
      {"IsTaskShown", [&](CTaskInfo* t) { return b(AdvWindowIsTaskShown(t)); }, kFalse, kFalse, kTrue},
      {"SetMessage",
       [&](CTaskInfo* t) {
         return AdvWindowSetMessage(t, 1, 0, 0, false, 1, lines.data(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                    0);
       },
       kCast, kNone, kCast},
      {"RefreshMessage", [&](CTaskInfo* t) { return AdvWindowRefreshMessage(t); }, hr::Ok, hr::Ok, hr::Fail},
      {"RequestClear", [&](CTaskInfo* t) { return AdvWindowRequestClear(t); }, kCast, kNone, kCast},
      {"ResetText", [&](CTaskInfo* t) { return AdvWindowResetText(t); }, hr::Ok, hr::Ok, kCast},
      {"ClearText", [&](CTaskInfo* t) { return AdvWindowClearText(t); }, kCast, kNone, kCast},
      {"CompleteText", [&](CTaskInfo* t) { return AdvWindowCompleteText(t); }, kCast, kNone, kCast},
      {"IsTextComplete", [&](CTaskInfo* t) { return b(AdvWindowIsTextComplete(t)); }, kFalse, kNone, kFalse},
      {"HasText", [&](CTaskInfo* t) { return b(AdvWindowHasText(t)); }, kFalse, kNone, kFalse},
      {"GetTextState", [&](CTaskInfo* t) { return AdvWindowGetTextState(t, &count); }, kCast, kNone, kCast},
      {"GetTextInfoPack", [&](CTaskInfo* t) { return ptr(AdvWindowGetTextInfoPack(t)); }, kNull, kNone, kNull},
      {"SetTextMode", [&](CTaskInfo* t) { return AdvWindowSetTextMode(t, true); }, kCast, kNone, kCast},
      {"SetCharEffect", [&](CTaskInfo* t) { return AdvWindowSetCharEffect(t, 2); }, kCast, kNone, kCast},
      {"SetMode", [&](CTaskInfo* t) { return AdvWindowSetMode(t, 1); }, kCast, kNone, kCast},
      {"GetMessageFont", [&](CTaskInfo* t) { return AdvWindowGetMessageFont(t, &font); }, hr::Ok, hr::Ok, hr::Ok},
      {"GetNameFont", [&](CTaskInfo* t) { return AdvWindowGetNameFont(t, &font); }, hr::Ok, hr::Ok, hr::Ok},
      {"StopVoices", [&](CTaskInfo* t) { return AdvWindowStopVoices(t); }, hr::Ok, hr::Ok, kCast},
      {"Suspend", [&](CTaskInfo* t) { return AdvWindowSuspend(t); }, kCast, kNone, kCast},
      {"Resume", [&](CTaskInfo* t) { return AdvWindowResume(t); }, kCast, kNone, kCast},
      {"CreateFace", [&](CTaskInfo* t) { return AdvWindowCreateFace(t, 1, 0, 0, false).Code(); }, kCast, kNone, kCast},
      {"DeleteFaces", [&](CTaskInfo* t) { return AdvWindowDeleteFaces(t); }, hr::Ok, hr::Ok, kCast},
      {"SetSingleFace", [&](CTaskInfo* t) { return AdvWindowSetSingleFace(t, 0, false).Code(); }, kCast, kNone, kCast},
      {"AddFaceMotion",
       [&](CTaskInfo* t) {
         // Made anew for every call, since a row is called up to three times and a motion that was
         // refused is deleted below.
         IFaceObjectMotion* m = nullptr;
         CreateFaceMotion(facemotion::Wait, &m);
         const HRESULT h = AdvWindowAddFaceMotion(t, 0, m);
         if (h != hr::Ok) delete m;  // a failure leaves it with the caller
         return h;
       },
       hr::Ok, hr::Ok, kCast},
      {"AddFaceWait", [&](CTaskInfo* t) { return AdvWindowAddFaceWait(t, 0, 100); }, hr::Ok, hr::Ok, hr::Ok},
      {"AddFaceVibration", [&](CTaskInfo* t) { return AdvWindowAddFaceVibration(t, 0, 100, 1, 2, 3); }, hr::Ok,
       hr::Ok, hr::Ok},
      {"StartFaceMotions", [&](CTaskInfo* t) { return AdvWindowStartFaceMotions(t); }, hr::Ok, hr::Ok, kCast},
      {"FinishFaceMotions", [&](CTaskInfo* t) { return AdvWindowFinishFaceMotions(t); }, hr::Ok, hr::Ok, kCast},
      {"ApplyFaceCommands", [&](CTaskInfo* t) { return AdvWindowApplyFaceCommands(t, &commands).Code(); }, hr::Ok,
       hr::Ok, kCast},
  };
  // What "nothing changed" looks at.
  const auto snapshot = [&] {
    Point at;
    Size size;
    work->GetPosition(&at);
    work->GetSize(&size);
    return std::make_tuple(work->Flags(), work->StateIndex(), work->SkinNumber(), at.x, at.y, size.cx, size.cy,
                           work->MessageText().LineCount(), work->MessageText().Alpha(), work->Motion() != nullptr,
                           work->Faces().FaceCount(), foreign->moves);
  };

  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto before = snapshot();
    // The kCast marker is translated per task: a null task gives InvalidArg, a foreign one
    // BadCast. Other entries are compared as they stand.
    EXPECT_EQ(r.call(nullptr), r.null == kCast ? hr::InvalidArg : r.null);
    EXPECT_EQ(r.call(other), r.foreign == kCast ? hr::BadCast : r.foreign);
    EXPECT_EQ(snapshot(), before);
    if (r.ended == kNone) continue;  // no gate on the task's state: it acts on the window
    // The window's own task with its active flag off.
    const u32 flags = w->Flags();
    w->SetFlags(flags & ~(TASK_FLAG_ACTIVE | TASK_FLAG_VISIBLE));
    const HRESULT h = r.call(w);
    w->SetFlags(flags);
    EXPECT_EQ(h, r.ended);
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(MessageWindowTest, FaceCommandsReplayAndSkipWhatTheyCannotDo) {
  PutFaces({0xE08040, 0x4080E0});
  CTaskInfo* w = MakeWindow();
  CTWork_AdvWindow* work = WorkOf(w);
  // Commands carry plain 32-bit values, so a float travels as its bit pattern. A numeric
  // conversion would turn 25.0 into the integer 25, which is not the same bits.
  const auto f = [](float v) { return std::bit_cast<u32>(v); };
  const FaceCommand list[] = {
      {0, 1, kFacePicture, 1, 0, 0},        // create face 1
      {3, 1, 0, f(25.0f), f(-5.0f), 0},     // position at once
      {9, 1, 0, 0, 0, 0},                   // unknown: skipped
      {1, 4, 300, 0, 0, 0},                 // a wait for a face that is not there: dropped
      {6, 1, 1000, 0x10080, 0, 0},          // opacity to 0x80 (low 16 bits)
      {7, 1, 200, 300, 4, 4},               // vibration
      {0, 2, kFacePicture, 2, 0, 0},        // create face 2
  };
  for (const FaceCommand& c : list) ASSERT_EQ(pack_.face.Add(&c), hr::Ok);
  // With no list given, the replay takes the commands from the pack the window was created with,
  // which is where the loop above put them.
  ASSERT_EQ(AdvWindowApplyFaceCommands(w, nullptr), hr::Ok);
  ASSERT_EQ(work->Faces().FaceCount(), 2u);
  CFaceObject* one = work->FindFace(1);
  ASSERT_NE(one, nullptr);
  // Position, opacity and vibration. The unknown command and the wait for face 4 add nothing and
  // do not stop the replay, since face 2, the last entry, exists.
  EXPECT_EQ(one->MotionCount(), 3u);
  EXPECT_NE(one->VideoTexture(), nullptr);
  EXPECT_NE(work->FindFace(2)->VideoTexture(), nullptr);
  // The position is set by the start itself, with no frame in between. The opacity would take 1000
  // ms, and finishing the motions takes it straight to its end value.
  ASSERT_EQ(AdvWindowStartFaceMotions(w), hr::Ok);
  EXPECT_EQ(one->PositionX(), 25.0f);
  EXPECT_TRUE(work->Flags() & advwindowflag::Faces);
  ASSERT_EQ(AdvWindowFinishFaceMotions(w), hr::Ok);
  EXPECT_EQ(one->Opacity(), 0x80);

  // A create that fails stops the replay there.
  CFaceSaveData broken;
  // Picture 9 does not exist in a set of two, so the first create fails. The second names a valid
  // picture, so the absence of face 4 can only mean that the replay stopped.
  const FaceCommand missing{0, 3, kFacePicture, 9, 0, 0}, after{0, 4, kFacePicture, 1, 0, 0};
  broken.Add(&missing);
  broken.Add(&after);
  EXPECT_TRUE(Failed(AdvWindowApplyFaceCommands(w, &broken)));
  EXPECT_EQ(work->FindFace(4), nullptr);
  // A single face replaces all faces.
  ASSERT_EQ(AdvWindowSetSingleFace(w, 2, true), hr::Ok);
  EXPECT_EQ(work->Faces().FaceCount(), 1u);
  ASSERT_EQ(AdvWindowSetSingleFace(w, 0, true), hr::Ok);
  EXPECT_EQ(work->Faces().FaceCount(), 0u);
  EXPECT_FALSE(work->Flags() & advwindowflag::Faces);
  // A motion for a missing face: answered 0, nothing added.
  ASSERT_EQ(AdvWindowAddFaceWait(w, 42, 100), hr::Ok);
  IFaceObjectMotion* m = nullptr;
  ASSERT_EQ(CreateFaceMotion(facemotion::Wait, &m), hr::Ok);
  EXPECT_EQ(AdvWindowAddFaceMotion(w, 42, m), hr::Fail);
  EXPECT_EQ(AdvWindowAddFaceMotion(w, 42, nullptr), hr::InvalidArg);
  delete m;
}

// Shows a page from the pack, sends the pack through a file, and expects the same pixels from the
// loaded copy. The reveal is completed before each picture, so timing plays no part in the
// comparison.
TEST_F(MessageWindowTest, ASavedPageIsShownAgainAfterALoad) {
  CTaskInfo* w = MakeWindow();
  // The page as the text command leaves it in the pack.
  ASSERT_EQ(pack_.text.AppendText(plat::Utf16ToCp932(u"Ann\nThe saved page\ngoes on here").c_str()), hr::Ok);
  ASSERT_EQ(pack_.text.CommitCursor(), hr::Ok);
  // Marks the first line of the text as the name, so that of the three lines "Ann" goes to the
  // name plate and two remain as the message.
  pack_.pageFlags = 1;
  pack_.textNumber = 12;
  ASSERT_EQ(AdvWindowRequestClear(w), hr::Ok);
  ASSERT_EQ(AdvWindowRefreshMessage(w), hr::Ok);
  ASSERT_EQ(AdvWindowClearText(w), hr::Ok);
  ASSERT_EQ(AdvWindowShow(w, false), hr::Ok);
  Frame(16);
  const g::Image shown = Screen();
  EXPECT_EQ(WorkOf(w)->MessageText().LineCount(), 2u);

  // Saved and loaded into another game state's pack.
  const std::u16string path = Path(u"pack.bin");
  {
    plat::File file;
    ASSERT_TRUE(file.Open(path, plat::kAccessReadWrite, plat::kShareNone, plat::FileDisposition::CreateAlways));
    ASSERT_EQ(pack_.Save(file.Get()), hr::Ok);
  }
  CAdvTextInfoPack loaded;
  {
    plat::File file;
    ASSERT_TRUE(file.Open(path, plat::kAccessReadWrite, plat::kShareNone, plat::FileDisposition::OpenExisting));
    ASSERT_EQ(loaded.Load(file.Get()), hr::Ok);
  }
  ASSERT_EQ(AdvWindowRequestClear(w), hr::Ok);
  // Puts another page in the window first. Without it, a refresh that did nothing would still
  // leave the old picture and pass.
  ASSERT_EQ(Say(w, {"Something else"}, false), hr::Ok);
  // The loaded state is copied into pack_ because the window holds the address of that pack.
  // Loading into a separate one first keeps the page still in pack_ from standing in for data the
  // file did not carry.
  ASSERT_EQ(pack_.CopyFrom(&loaded), hr::Ok);
  ASSERT_EQ(AdvWindowRequestClear(w), hr::Ok);
  ASSERT_EQ(AdvWindowRefreshMessage(w), hr::Ok);
  ASSERT_EQ(AdvWindowClearText(w), hr::Ok);
  Frame(16);
  EXPECT_EQ(Screen(), shown);
}

TEST_F(MessageWindowTest, RefreshOfAHiddenTaskKeepsItHidden) {
  CTaskInfo* w = MakeWindow();
  ASSERT_EQ(pack_.text.AppendText("Quiet"), hr::Ok);
  // Hides the task itself, not the window through AdvWindowHide. A refresh must leave this flag as
  // it found it, or setting the page would bring a hidden window onto the screen.
  TaskHide(w);
  ASSERT_EQ(AdvWindowRefreshMessage(w), hr::Ok);
  EXPECT_FALSE(w->IsVisible());
  EXPECT_FALSE(AdvWindowIsTaskShown(w));
}

// Creation refuses at two points. Bad arguments are turned away first, and a work that cannot be
// set up is refused once the task exists. After the second kind the cell still holds a task, but
// an ended one, so callers must go by the result and not by a filled cell.
TEST_F(MessageWindowTest, CreationRefusals) {
  AdvWindowCreateInfo info;
  EXPECT_EQ(CreateAdvWindowTask(&cell_, nullptr, nullptr), hr::InvalidArg);
  EXPECT_EQ(CreateAdvWindowTask(&cell_, nullptr, &info), hr::InvalidArg);
  // Everything but the scene parameters is filled in from here, so that they alone are the reason
  // for the refusal below.
  info.skinTextureCount = 1;
  info.skinTextureEdges = &kEdge;
  info.textInfo = &pack_;
  info.lineCapacity = 4;
  // Without scene parameters the work refuses and the task ends.
  EXPECT_EQ(CreateAdvWindowTask(&cell_, nullptr, &info), hr::InvalidArg);
  ASSERT_NE(cell_, nullptr);
  EXPECT_FALSE(cell_->IsActive());
}

// ---- the text-window pack of the current game state ----

TEST(SceneTextInfoPackTest, NoGameStateNoPack) {
  // A scene that was only reset has no game state behind it, so the lookup gives null just as it
  // does for a null scene. Callers have to check the pack before using it.
  CLocalSceneParam scene;
  scene.Reset();
  EXPECT_EQ(GetSceneTextInfoPack(&scene), nullptr);
  EXPECT_EQ(GetSceneTextInfoPack(nullptr), nullptr);
  ResetTextInfoPack(0);  // nothing loaded: nothing happens
  ResetTextInfoPack(5);
}

}  // namespace
