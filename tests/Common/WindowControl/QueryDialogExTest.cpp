// The extended query dialog: its size from slots, margins and the minimum
// width; what it refuses; every way of answering through its front ends,
// driven by scripted keys, pad and mouse; the cancel held back by the quit
// question; goldens of its states over the interrupt background.
#include "Common/WindowControl/QueryDialogEx.h"

#include "Common/TraceCapture.h"
#include "Common/WindowControl/DialogFixture.h"

namespace dialogtest {

namespace {

// The top four bits of the flags hold the number of buttons less one, so three buttons are
// 0x20000000.
constexpr u32 kOneButton = 0x00000000, kTwoButtons = 0x10000000, kFourButtons = 0x30000000;

// Searches depth first, testing the task itself before its children, and returns the first work
// object of type W. A null start gives null, so it can be called before a dialog exists. With
// CQueryDialogBase as W it finds the plain dialog as well.
template <class W = CTWork_QueryDialogEx>
W* FindEx(CTaskInfo* from) {
  if (!from) return nullptr;
  if (auto* w = dynamic_cast<W*>(from->Work())) return w;
  for (CTaskInfo* t = from->FirstChild(); t; t = from->NextChild(t)) {
    if (W* w = FindEx<W>(t)) return w;
  }
  return nullptr;
}

// A picture cut from the dialog image: the check box rows (17 high) make
// three looks that differ by their rim colour.
QueryDialogSlot CheckRowsSlot() {
  QueryDialogSlot s;
  s.kind = queryslot::Image;
  InitQueryDialogImageSlotColours(&s);
  for (i32 v = 0; v < 3; ++v) {
    s.images[v].texture = *GetDialogTexture();
    // The rows lie at 0, 17 and 34 in the image, one for each look: normal, focused and pressed.
    s.images[v].srcX = 288, s.images[v].srcY = 17 * v, s.images[v].width = 206, s.images[v].height = 17;
    s.images[v].y = 4;
  }
  s.width = 206;
  return s;
}

// The message as a picture: a strip of the button image, 270 by 60.
QueryDialogSlot PictureMessage(i32 height = 60) {
  QueryDialogSlot s;
  s.kind = queryslot::Image;
  InitQueryDialogImageSlotColours(&s);
  // A message needs only its first picture. A button slot needs all three, as the refusal of a
  // picture without texture shows.
  s.images[0].texture = *GetDialogTexture();
  s.images[0].x = 505, s.images[0].srcY = 288, s.images[0].width = 270, s.images[0].height = height;
  s.width = 300;
  return s;
}

}  // namespace

// Opens extended dialogs and looks them up again on each call. The helpers are public because the
// answer cases reach them through a QueryDialogEx pointer, which protected access would not allow
// from a test class derived from this one.
class QueryDialogEx : public DialogTest {
 public:
  CTWork_QueryDialogEx* Dialog() { return FindEx(cell_); }
  // Frames until a dialog below `from` (null: the current scene root) waits
  // for an answer.
  bool Waiting(CTaskInfo* const* from = nullptr) {
    // The start is read anew on each frame: the cell through its address, or the scene root, which
    // is another one once the interrupting form has put up its scene. State 4 is the one that
    // waits for an answer.
    return RunUntil([&] {
      auto* d = FindEx<CQueryDialogBase>(from ? *from : TaskGetRoot());
      return d && d->State() == 4;
    });
  }
  bool Gone() {
    return RunUntil([this] { return !IsTaskActive(cell_); });
  }
  static Point Centre(const CTWork_QueryDialogEx* d, u32 i) {
    const Rect r = d->Button(i).item->ScreenRect();
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  void ClickOn(Point p) {
    driver_.Move(p.x, p.y);
    driver_.Click(p.x, p.y);
  }
  // No dialog answers -7, so finding it afterwards proves that nothing was written.
  i32 result_ = -7;
  u8 pointer_ = 0;
};

TEST_F(QueryDialogEx, SizesFollowSlotsMarginsAndTheMinimumWidth) {
  // Without the opening animation the sizes do not depend on how many frames have run.
  g_SystemInf.SetWindowMotion(false);
  QueryDialogSlot text0, text1;
  InitQueryDialogTextSlot(&text0, u"はい", nullptr);
  InitQueryDialogTextSlot(&text1, u"いいえ", nullptr);
  const QueryDialogSlot picture = CheckRowsSlot();
  const QueryDialogSlot textButtons[4] = {text0, text1, text0, text1};
  const QueryDialogSlot pictureButtons[4] = {picture, picture, picture, picture};
  const Rect wide{100, 20, 100, 20};
  const struct {
    const char* name;
    i32 minWidth;
    const Rect* margins;
    u32 flags;
    bool check;
    const QueryDialogSlot* buttons;
    u32 glyphs;
    i32 width, height, buttonHeight;
  } cases[] = {
      // 60 + 110 + 8 + 8; buttons 8 + 22 + 8 high.
      {"default margins", 1280, &QueryButtonMargins, kTwoButtons, false, textButtons, 256, 1280, 186, 38},
      {"with the check box", 1280, &QueryButtonMargins, kTwoButtons, true, textButtons, 256, 1280, 186 + 15 + 4, 38},
      {"minimum width", 1600, &QueryButtonMargins, kTwoButtons, false, textButtons, 256, 1600, 186, 38},
      // Pictures only need no glyph texture: 4 x (206 + 200) + 20 + 80.
      {"wide margins, four pictures", 1280, &wide, kFourButtons, false, pictureButtons, 0, 1724, 60 + 110 + 40,
       62},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QueryDialogSlot message = PictureMessage();
    // Starts at a value the dialog would not leave: with a check box it must be cleared to 0,
    // without one the variable is not passed and stays 5.
    u32 tick = 5;
    QueryDialogExParams p;
    ASSERT_EQ(InitQueryDialogExParams(&p), hr::Ok);
    p.minWidth = c.minWidth;
    p.buttonMargins = c.margins;
    p.ownGlyphSize = c.glyphs;
    p.anchor = 1;
    p.message = &message;
    p.buttons = c.buttons;
    p.result = &result_;
    p.flags = c.flags | queryflag::NoSound;
    p.checkState = c.check ? &tick : nullptr;
    ASSERT_EQ(ShowQueryDialogEx(&cell_, nullptr, &p), hr::Ok);
    // The dialog is there as soon as the call returns; no frame has to run first.
    CTWork_QueryDialogEx* d = Dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Width(), c.width);
    EXPECT_EQ(d->Height(), c.height);
    EXPECT_EQ(d->ButtonHeight(), c.buttonHeight);
    EXPECT_EQ(d->HasOwnGlyphs(), c.glyphs != 0);
    EXPECT_EQ(tick, c.check ? 0u : 5u);
    const Rect root = d->RootItem()->ScreenRect();
    // Centred on a 1280-wide screen, so a band wider than that starts off the left side: 640 -
    // 1600 / 2 = -160.
    EXPECT_EQ(root.left, 640 - c.width / 2);
    for (u32 i = 0; i < d->ButtonCount(); ++i) {
      const Rect b = d->Button(i).item->ScreenRect();
      // The button item stays 270 wide in every case. Margins change its height, and for the wide
      // pictures the band's width.
      EXPECT_EQ(b.Width(), 270);
      EXPECT_EQ(b.Height(), c.buttonHeight);
      // The buttons end 28 above the lower edge of the dialog: with a height of 186 and buttons of
      // 38 they start at 120.
      EXPECT_EQ(b.top - root.top, c.height - c.buttonHeight - 28);
    }
    TaskKill(cell_);
    driver_.Frame();
    EXPECT_EQ(GsUIF::g_UIFControl.GetLockCount(false), 0);
  }

  // The two button shapes: the highlighted one moves to the lit strip for
  // focused and pressed buttons, the plain one never does.
  PolyWindowLayout layouts[2];
  Rect margins;
  // The two shapes also swap which of their two layouts carries the minimum width of 0 and which
  // has -1. Both share the same margins.
  for (const u32 kind : {querybuttons::Highlighted, querybuttons::Plain}) {
    ASSERT_EQ(GetQueryButtonLayout(layouts, &margins, kind), hr::Ok);
    EXPECT_EQ(margins, (Rect{40, 8, 40, 8}));
    EXPECT_EQ(layouts[1].stateOffsets[1].y, kind == querybuttons::Plain ? 0 : 72);
    EXPECT_EQ(layouts[1].minWidth, kind == querybuttons::Plain ? -1 : 0);
    EXPECT_EQ(layouts[0].minWidth, kind == querybuttons::Plain ? 0 : -1);
  }
  EXPECT_EQ(GetQueryButtonLayout(nullptr, &margins, 0), hr::InvalidArg);
  EXPECT_EQ(GetQueryButtonLayout(layouts, nullptr, 1), hr::InvalidArg);
}

TEST_F(QueryDialogEx, RefusalsLeaveNoTaskAndNoLock) {
  QueryDialogSlot button;
  InitQueryDialogTextSlot(&button, u"はい", nullptr);
  QueryDialogSlot buttons[4] = {button, button, button, button};
  // The address of a local array serves as a key that g_UIFControl never handed out.
  GsUIF::LockKey stranger = reinterpret_cast<GsUIF::LockKey>(&buttons);
  const struct {
    const char* name;
    std::function<void(QueryDialogExParams*, QueryDialogSlot*)> spoil;
    HRESULT code;
  } cases[] = {
      {"no result", [](QueryDialogExParams* p, QueryDialogSlot*) { p->result = nullptr; }, hr::InvalidArg},
      {"no message", [](QueryDialogExParams* p, QueryDialogSlot*) { p->message = nullptr; }, hr::InvalidArg},
      {"no button slots", [](QueryDialogExParams* p, QueryDialogSlot*) { p->buttons = nullptr; }, hr::InvalidArg},
      {"no button layouts", [](QueryDialogExParams* p, QueryDialogSlot*) { p->buttonLayouts = nullptr; },
       hr::InvalidArg},
      {"no margins", [](QueryDialogExParams* p, QueryDialogSlot*) { p->buttonMargins = nullptr; }, hr::InvalidArg},
      {"no band layouts", [](QueryDialogExParams* p, QueryDialogSlot*) { p->dialogLayouts = nullptr; },
       hr::NotReady},
      {"a slot of kind 2", [](QueryDialogExParams*, QueryDialogSlot* b) { b[1].kind = 2; }, hr::InvalidArg},
      {"a text slot without text", [](QueryDialogExParams*, QueryDialogSlot* b) { b[0].text = nullptr; },
       hr::InvalidArg},
      {"a picture without texture",
       [](QueryDialogExParams*, QueryDialogSlot* b) {
         // The first two looks stay valid, so the refusal shows that the last of the three is
         // checked too.
         b[1] = CheckRowsSlot();
         b[1].images[2].texture = nullptr;
       },
       hr::InvalidArg},
      {"a text slot and no glyph texture", [](QueryDialogExParams* p, QueryDialogSlot*) { p->ownGlyphSize = 0; },
       hr::NotReady},
      {"a lock key the control does not hold",
       [stranger](QueryDialogExParams* p, QueryDialogSlot*) { p->lockKey = stranger; }, hr::Fail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QueryDialogSlot message = PictureMessage();
    // Copied for each case, because spoil may write to the slots and the next case needs them
    // intact.
    QueryDialogSlot slots[4] = {button, button, button, button};
    QueryDialogExParams p;
    InitQueryDialogExParams(&p);
    // The text slots need a glyph texture; with 0 here the result is NotReady, which would hide
    // the code a case is after.
    p.ownGlyphSize = 256;
    p.message = &message;
    p.buttons = slots;
    p.result = &result_;
    p.flags = kTwoButtons | queryflag::NoSound;
    c.spoil(&p, slots);
    EXPECT_EQ(ShowQueryDialogEx(&cell_, nullptr, &p), c.code);
    driver_.Frame();
    EXPECT_FALSE(IsTaskActive(cell_));
    EXPECT_EQ(GsUIF::g_UIFControl.GetLockCount(false), 0);
  }
  EXPECT_EQ(ShowQueryDialogEx(&cell_, nullptr, nullptr), hr::InvalidArg);

  // A picture whose texture is given up for now is reported, and the dialog
  // is still shown.
  {
    lwtest::TraceCapture traces;
    CVTexture* spare = nullptr;
    ASSERT_EQ(TheGraphics().CreateVideoTexture(&spare, 64, 1, kFormatBackBuffer, false, u"spare"), hr::Ok);
    // Gives up the texture while the pointer stays valid, which sets this case apart from the null
    // texture refused above.
    ASSERT_EQ(spare->RequestEvict(), hr::Ok);
    QueryDialogSlot message = PictureMessage();
    message.images[0].texture = spare;
    QueryDialogExParams p;
    InitQueryDialogExParams(&p);
    p.ownGlyphSize = 256;
    p.message = &message;
    p.buttons = buttons;
    p.result = &result_;
    EXPECT_EQ(ShowQueryDialogEx(&cell_, nullptr, &p), hr::Ok);
    EXPECT_EQ(traces.Count(kTraceError, u"SQDTextImage に設定されたテクスチャは一時開放されているか"), 1u);
    // The dialog is killed and a frame run before the texture its message uses is released.
    TaskKill(cell_);
    driver_.Frame();
    TheGraphics().ReleaseVideoTexture(spare);
  }

  // The front ends refuse before anything is made, and a switched-off
  // confirmation answers 1 and writes nothing.
  QueryDialogSlot odd = button;
  odd.kind = 7;
  const struct {
    const char* name;
    std::function<HRESULT()> call;
    HRESULT code;
  } fronts[] = {
      {"over the scene without result",
       [&] {
         return ShowQueryDialogExs(&cell_, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, 0, nullptr, kConfirmAlwaysAsked, 1, nullptr, nullptr, nullptr);
       },
       hr::InvalidArg},
      {"over the scene with a slot of another kind",
       [&] {
         return ShowQueryDialogExs(&cell_, nullptr, 0, 0, &result_, nullptr, nullptr, &button, &odd, nullptr,
                                   nullptr, kTwoButtons, nullptr, kConfirmAlwaysAsked, 1, nullptr, nullptr, nullptr);
       },
       hr::InvalidArg},
      {"interrupting without message",
       [&] {
         return ShowQueryDialogExInter(nullptr, &result_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                       kConfirmAlwaysAsked, nullptr, nullptr);
       },
       hr::InvalidArg},
      {"interrupting without result",
       [&] {
         return ShowQueryDialogExInter(nullptr, nullptr, nullptr, &button, nullptr, nullptr, nullptr, nullptr, 0,
                                       kConfirmAlwaysAsked, nullptr, nullptr);
       },
       hr::InvalidArg},
      {"over the scene, switched off",
       [&] {
         return ShowQueryDialogExs(&cell_, nullptr, 0, 0, &result_, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, 0, nullptr, 4, 1, nullptr, nullptr, nullptr);
       },
       hr::False},
      {"interrupting, switched off",
       [&] {
         return ShowQueryDialogExInter(nullptr, &result_, nullptr, &button, nullptr, nullptr, nullptr, nullptr, 0, 4,
                                       nullptr, nullptr);
       },
       hr::False},
  };
  // Only the two rows that pass confirmation 4 are affected; the others pass kConfirmAlwaysAsked
  // and so reach the argument checks.
  g_SystemInf.SetConfirmEnabled(4, false);
  for (const auto& c : fronts) {
    SCOPED_TRACE(c.name);
    result_ = -7;
    EXPECT_EQ(c.call(), c.code);
    EXPECT_EQ(result_, -7);
    EXPECT_FALSE(IsTaskActive(cell_));
    // The interrupting form works by putting up a scene, so a refusal must also leave no scene
    // change waiting.
    EXPECT_FALSE(TaskIsScenePending());
  }
}

// The answer is the button's number counted from 1, or 0 for a cancel, and the pointer flag is 1
// only when the mouse gave it. Flag 0x1 allows cancelling; 0x10 and 0x20 make the first or second
// button the default.
TEST_F(QueryDialogEx, EachAnswerReachesTheCaller) {
  g_SystemInf.SetWindowMotion(false);
  TaskHide(game_);
  const QueryDialogSlot picture = CheckRowsSlot();
  const struct {
    const char* name;
    u32 flags;
    std::function<void(QueryDialogEx*)> act;
    i32 result;
    u8 pointer;
  } cases[] = {
      {"cancel key", kTwoButtons | 0x1, [](QueryDialogEx* t) { t->driver_.Key(vk::kEscape); }, 0, 0},
      {"right click", kTwoButtons | 0x1, [](QueryDialogEx* t) { t->driver_.Click(50, 50, vk::kRButton); }, 0, 1},
      {"pad cancel", kTwoButtons | 0x1, [](QueryDialogEx* t) { t->driver_.Pad(PadInput::Cancel); }, 0, 0},
      {"click the picture button", kTwoButtons, [](QueryDialogEx* t) { t->ClickOn(Centre(t->Dialog(), 1)); }, 2,
       1},
      {"decide on the default", kTwoButtons | 0x20, [](QueryDialogEx* t) { t->driver_.Key(vk::kReturn); }, 2, 0},
      {"pad to the other and decide", kTwoButtons | 0x20,
       [](QueryDialogEx* t) {
         // The default is button 2, so one step left reaches button 1.
         t->driver_.Pad(PadInput::Left);
         t->driver_.Pad(PadInput::Decide);
       },
       1, 0},
      {"no cancel without its flag; keys round four buttons", kFourButtons | 0x10,
       [](QueryDialogEx* t) {
         // Without flag 0x1 both ways of cancelling must leave the dialog waiting in state 4.
         t->driver_.Key(vk::kEscape);
         t->driver_.Click(50, 50, vk::kRButton);
         ASSERT_EQ(t->Dialog()->State(), 4u);
         // From button 1 the focus wraps to button 4, and the second press moves it to 3, the
         // expected answer.
         t->driver_.Key(vk::kLeft);  // from the first to the last
         t->driver_.Key(vk::kLeft);
         t->driver_.Key(vk::kReturn);
       },
       3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    result_ = -7;
    pointer_ = 0;
    // The picture goes in as the second button. The message and the other button slots are null,
    // which this front end accepts, while ShowQueryDialogEx and the interrupting form refuse a
    // null message.
    ASSERT_EQ(ShowQueryDialogExs(&cell_, nullptr, 20, 100, &result_, &pointer_, nullptr, nullptr, &picture, nullptr,
                                 nullptr, c.flags, nullptr, kConfirmAlwaysAsked, 120, nullptr, nullptr, nullptr),
              hr::Ok);
    ASSERT_TRUE(Waiting(&cell_));
    EXPECT_TRUE(Dialog()->HasOwnGlyphs());
    EXPECT_FALSE(Dialog()->HasCheckBox());
    driver_.Frame();
    c.act(this);
    ASSERT_TRUE(Gone());
    EXPECT_EQ(result_, c.result);
    EXPECT_EQ(pointer_, c.pointer);
    EXPECT_EQ(GsUIF::g_UIFControl.GetLockCount(false), 0);
  }
}

namespace {
// The quit hook is a plain function without a context argument, so the task it makes is kept here
// for the test to kill.
CTaskInfo* g_modal = nullptr;
// Stands in for the quit question with a task that only keeps running, attached without a parent.
HRESULT OpenModal(CTaskInfo** cell, u32*) {
  CTaskInfo* t = CreateTask(cell, u"modal");
  t->SetMainProc(&TaskProcContinue, nullptr);
  TaskAttach(nullptr, t);
  g_modal = t;
  return hr::Ok;
}
}  // namespace

// While the quit question is up, the plain dialog lets a cancel through when
// it holds a lock key; the extended one never does.
TEST_F(QueryDialogEx, CancelWaitsForTheQuitQuestionEvenWithALockKey) {
  g_SystemInf.SetWindowMotion(false);
  GsUIF::LockKey key = nullptr;
  ASSERT_EQ(GsUIF::g_UIFControl.CreateLockKey(&key), hr::Ok);
  controller_.SetQuitHook(&OpenModal);
  controller_.RequestQuit();
  driver_.Frame();
  // The question must be up before either dialog opens, or the cancel key would close both and the
  // comparison would mean nothing.
  ASSERT_TRUE(TaskIsModalActive());
  for (const bool extended : {false, true}) {
    SCOPED_TRACE(extended ? "extended" : "plain");
    result_ = -7;
    if (extended) {
      ASSERT_EQ(ShowQueryDialogExs(&cell_, nullptr, 20, 100, &result_, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, kTwoButtons | 0x1, nullptr, kConfirmAlwaysAsked, 120, key, nullptr,
                                   nullptr),
                hr::Ok);
    } else {
      ASSERT_EQ(ShowQueryDialogOx(&cell_, nullptr, 20, 100, &result_, nullptr, u"?", nullptr, nullptr, nullptr,
                                  nullptr, kTwoButtons | 0x1, nullptr, kConfirmAlwaysAsked, 120, key),
                hr::Ok);
    }
    ASSERT_TRUE(Waiting(&cell_));
    driver_.Key(vk::kEscape);
    driver_.Frames(3);
    // The plain dialog has closed with the answer 0; the extended one is still open and has not
    // written its result.
    EXPECT_EQ(IsTaskActive(cell_), extended);
    EXPECT_EQ(result_, extended ? -7 : 0);
    TaskKill(cell_);
    driver_.Frame();
  }
  // The modal task and the hook are removed by hand, since killing the dialogs does not touch
  // them.
  TaskKill(g_modal);
  driver_.Frame();
  controller_.SetQuitHook(nullptr);
}

TEST_F(QueryDialogEx, GoldensOfItsStatesOverTheInterruptBackground) {
  // Confirmation 3 is passed below; a numbered confirmation that is switched on gives the dialog
  // its check box.
  g_SystemInf.SetConfirmEnabled(3, true);
  QueryDialogSlot message, yes;
  InitQueryDialogTextSlot(&message, u"この画像で保存しますか？", nullptr);
  InitQueryDialogTextSlot(&yes, u"保存する", nullptr);
  // The style index is the button's visual state as checked below: 0 normal, 1 focused, 2 pressed.
  yes.styles[1].colour = 0x40E0FF;  // focused: yellow
  yes.styles[2].colour = 0x4040FF;  // pressed: red
  yes.styles[2].shadowColour = 0xFFFFFF;
  const QueryDialogSlot picture = CheckRowsSlot();
  // Both are written when the dialog closes, many frames after the call that takes their
  // addresses, so they must live until then.
  i32 result = -1;
  u8 pointer = 0;
  ASSERT_EQ(ShowQueryDialogExInter(nullptr, &result, &pointer, &message, &yes, &picture, nullptr, nullptr,
                                   kTwoButtons | 0x11, 3, nullptr, nullptr),
            hr::Ok);
  // A second interrupting dialog is refused while the first is pending, even before a frame has
  // run.
  EXPECT_EQ(ShowQueryDialogExInter(nullptr, &result, nullptr, &message, nullptr, nullptr, nullptr, nullptr, 0,
                                   kConfirmAlwaysAsked, nullptr, nullptr),
            hr::Busy);
  ASSERT_TRUE(Waiting());
  driver_.Frame();
  // Taken once the dialog waits, so any later rise means that the game has moved.
  const u32 parked = GameMoves();
  CTWork_QueryDialogEx* d = FindEx(TaskGetRoot());
  ASSERT_TRUE(d->HasCheckBox());
  EXPECT_EQ(d->Button(0).visual, 1u);  // the default has the key focus
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(Screen(), "dialog/query_ex_default.png", &report)) << report;

  // The picture button pressed and held: its third picture, the text back
  // to its normal look.
  const Point p = Centre(d, 1);
  driver_.Move(p.x, p.y);
  driver_.Hold(vk::kLButton);
  driver_.Frame();
  EXPECT_EQ(d->Button(1).visual, 2u);
  EXPECT_EQ(d->Button(0).visual, 0u);
  EXPECT_TRUE(g::MatchesGolden(Screen(), "dialog/query_ex_pressed.png", &report)) << report;
  // The answer comes with the release, not the press. From here d may no longer be used, as the
  // dialog goes away.
  driver_.Release(vk::kLButton);
  ASSERT_TRUE(RunUntil([&] { return !FindEx(TaskGetRoot()); }));
  driver_.Frames(3);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(pointer, 1);
  // The answer has arrived while the game still stands; it moves only in the two frames that
  // follow. The frame counts around this line matter.
  EXPECT_EQ(GameMoves(), parked);
  driver_.Frames(2);
  EXPECT_GT(GameMoves(), parked);  // the game runs again
  EXPECT_EQ(GsUIF::g_UIFControl.GetLockCount(false), 0);
  EXPECT_TRUE(g_SystemInf.IsConfirmEnabled(3));  // not ticked: still asked
}

// Called directly with the plain button shape, wide margins, a band wider
// than the screen and a check box picture of six looks.
TEST_F(QueryDialogEx, GoldenOfAWidePlainDialogWithItsBoxTicked) {
  g_SystemInf.SetWindowMotion(false);
  QueryDialogSlot message, buttons[3];
  InitQueryDialogTextSlot(&message, u"三つのうちどれにしますか？", nullptr);
  for (u32 i = 0; i < 3; ++i) InitQueryDialogTextSlot(&buttons[i], GetDefaultButtonLabel(i), nullptr);
  // Replaces the default label the loop has just set, so text and picture buttons stand side by
  // side.
  buttons[2] = CheckRowsSlot();
  PolyWindowLayout layouts[2];
  Rect margins;
  ASSERT_EQ(GetQueryButtonLayout(layouts, &margins, querybuttons::Plain), hr::Ok);
  // Overrides the margins filled in by the call above, so this must come after it. The button
  // height becomes 16 + 22 + 16 = 54.
  margins = {60, 16, 60, 16};
  // Unticked looks in rows 0 to 2, ticked ones in rows 4 to 6.
  const Point sources[8] = {{288, 0}, {288, 17}, {288, 34}, {288, 68}, {288, 85}, {288, 102}, {288, 0}, {288, 0}};
  u32 tick = 0;
  QueryDialogExParams p;
  InitQueryDialogExParams(&p);
  p.minWidth = 1600;
  p.buttonLayouts = layouts;
  p.buttonMargins = &margins;
  p.ownGlyphSize = 256;
  p.anchor = 1;
  p.message = &message;
  p.buttons = buttons;
  p.movePriority = 10, p.drawPriority = 100;
  p.result = &result_;
  p.flags = 0x20000000 | 0x30 | queryflag::NoSound;
  // A non-null address is what gives the dialog its check box here; ShowQueryDialogEx takes no
  // confirmation number.
  p.checkState = &tick;
  p.checkHeight = 17;
  p.checkSources = sources;
  ASSERT_EQ(ShowQueryDialogEx(&cell_, nullptr, &p), hr::Ok);
  ASSERT_TRUE(Waiting(&cell_));
  CTWork_QueryDialogEx* d = Dialog();
  EXPECT_EQ(d->Width(), 1600);
  EXPECT_EQ(d->ButtonHeight(), 54);
  const Rect box = d->Check().item->ScreenRect();
  driver_.Move(box.left + 4, box.top + 4);
  driver_.Click(box.left + 4, box.top + 4);
  // The caller's variable changes with the click itself, while the dialog is still open.
  EXPECT_EQ(tick, 1u);
  // Takes the pointer off the box before the picture is compared, and the frame redraws the box in
  // its ticked, unfocused look.
  driver_.Move(5, 5);
  driver_.Frame();
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(Screen(), "dialog/query_ex_plain_ticked.png", &report)) << report;
  ClickOn(Centre(d, 2));
  ASSERT_TRUE(Gone());
  // The button with index 2 answers 3, and ticking the box before did not count as an answer.
  EXPECT_EQ(result_, 3);
}

}  // namespace dialogtest
