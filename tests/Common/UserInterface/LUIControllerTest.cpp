/*
 * Drives the CLUICtrl controller with simulated mouse, keys and pad and checks the callbacks,
 * focus, hit rectangles and drawing of its buttons and scroll bars. The fixture builds a small
 * sheet of parts as an archive, loads it into a texture and cuts each look out of it. Callbacks
 * write into a CallLog handed through as the client pointer, and tests compare what Take returns
 * after each input. A test calls Create before it uses the fixture's controller, except the one on
 * root identifiers, which makes its own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/TraceCapture.h"
#include "Common/UserInterface/LocalControlerUtil/LUIController.h"
#include "Common/Utilitys/WagUtility.h"
#include "Common/WindowControl/DialogFixture.h"
#include "lwfixture/lib/choice/ChoiceFixture.h"
#include "lwfixture/lib/wag/WagWriter.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"

namespace {

using namespace dialogtest;
namespace pp = lwfix::padparts;

// What the callbacks saw: "name id argument" per call.
struct CallLog {
  std::vector<std::string> calls;
};

// The client pointer really points to a CallLog and is only carried through as a CTaskBuffer, so
// nothing may use it as one.
CallLog* LogOf(CTaskBuffer* client) { return reinterpret_cast<CallLog*>(client); }

// Each Kind makes a separate function, so one body serves every callback and the log still tells
// which one ran.
template <int Kind>
HRESULT Record(u16 id, ILUIContainer*, uintptr_t argument, CTaskBuffer* client) {
  static const char* const names[] = {"decide", "focus", "press", "release", "leave", "input", "in", "out"};
  // Only decide and focus log their argument, which is 0 for the pointer and 1 for keys or pad.
  const bool flag = Kind == 0 || Kind == 1;
  LogOf(client)->calls.push_back(std::string(names[Kind]) + " " + std::to_string(id) +
                                 (flag ? " " + std::to_string(argument) : std::string()));
  return hr::Ok;
}

class LUI : public DialogTest {
 public:
  void SetUp() override {
    DialogTest::SetUp();
    TaskHide(game_);
    // The controller's items answer on the program's control, as the field map's would.
    std::u16string root = dir_.Path();
    // The separator is added only if missing, since file names are appended directly below.
    if (root.back() != u'/') root += u'/';
    ASSERT_TRUE(plat::CreateDirectoryTree(root + u"wnd"));
    lwfix::WagSet set;
    set.images.push_back(lwfix::CanvasImage(lwfix::PadControlsCanvas()));
    const std::vector<u8> bytes = lwfix::BuildWag(set);
    ASSERT_TRUE(lwfix::WriteFileBytes(plat::Utf16ToUtf8(root + u"wnd/PadParts.wag"), bytes.data(), bytes.size()));
    u32 size[2] = {};
    // Loaded by a relative name that must match the file just written.
    ASSERT_EQ(LoadWagFileToTexture(&system_, size, u"wnd/PadParts.wag", 0, true, 0, 0, 0, nullptr, 0), hr::Ok);
    ASSERT_EQ(TheGraphics().CreateVideoTexture(&video_, system_.Size(), 1, 0, false, u""), hr::Ok);
    ASSERT_EQ(video_->AttachSystemTexture(&system_), hr::Ok);
    ASSERT_EQ(video_->UpdateFromSystemTexture(true), hr::Ok);
    for (u32 look = 0; look < kLUILookCount; ++look) {
      // The looks are stacked in the sheet, so look n starts n button heights down.
      images_[look] = {0, 0, 0, static_cast<i32>(look) * pp::kButtonHeight, pp::kButtonWidth, pp::kButtonHeight, 0};
    }
  }
  // The controller goes first because its containers draw from the video texture, which in turn is
  // attached to the system texture. The null check covers a SetUp that stopped early.
  void TearDown() override {
    ctrl_.Release();
    if (video_) TheGraphics().ReleaseVideoTexture(video_);
    system_.Release();
    DialogTest::TearDown();
  }

  // No focus-in callback is installed here, so tests run with the default one unless they set
  // their own. This is not part of SetUp because the first root identifier must still be free for
  // the test that checks it.
  void Create() {
    ASSERT_EQ(ctrl_.Create("CTaskBuffer : HitArea"), hr::Ok);
    ctrl_.SetTaskBuffer(reinterpret_cast<CTaskBuffer*>(&log_));
    ctrl_.SetDecideCallback(&Record<0>);
    ctrl_.SetCallback(&Record<1>);
    ctrl_.SetPressCallback(&Record<2>);
    ctrl_.SetReleaseCallback(&Record<3>);
    ctrl_.SetLeaveCallback(&Record<4>);
    ctrl_.SetFocusOutCallback(&Record<7>);
  }
  CLUIButton* Button(u16 id, i32 x, i32 y, CVTexture* texture) {
    const Rect r{x, y, x + pp::kButtonWidth, y + pp::kButtonHeight};
    CLUIButton* b = nullptr;
    EXPECT_EQ(ctrl_.AddButton(id, &r, texture, images_, &b), hr::Ok);
    return b;
  }
  // The layouts returned keep a pointer to offsets_, which is why that array is a member: a local
  // one would be gone when the template is used.
  LUIScrollBarTemplate BarTemplate(i32 x, i32 y) {
    LUIScrollBarTemplate t;
    t.x = x, t.y = y, t.width = pp::kArrow, t.height = 160;
    t.texture = video_;
    t.page = 20;
    for (u32 look = 0; look < kLUILookCount; ++look) {
      const i32 ay = static_cast<i32>(look) * pp::kArrow;
      t.nearImages[look] = {0, 0, pp::kNearX, ay, pp::kArrow, pp::kArrow, 0};
      t.farImages[look] = {0, 0, pp::kFarX, ay, pp::kArrow, pp::kArrow, 0};
    }
    for (u32 i = 0; i < 8; ++i) offsets_[i] = {0, static_cast<i32>(i) * pp::kArrow};
    // Track and box share one form and differ only in their column of the sheet. All parts are
    // hidden except the centre, which stretches both ways, and each state takes its picture one
    // arrow height further down.
    for (auto [layout, x0] : {std::pair{&t.trackLayout, pp::kTrackX}, std::pair{&t.boxLayout, pp::kBoxX}}) {
      *layout = PolyWindowLayout{};
      for (PolyWindowPart& p : layout->parts) p = {0, 0, polymode::Hidden};
      layout->centerWidth = pp::kArrow, layout->centerHeight = pp::kArrow;
      layout->parts[polypart::Center] = {x0, 0, polymode::Stretch | polymode::VStretch};
      layout->stateOffsets = offsets_;
      layout->stateCount = 8;
      layout->minWidth = layout->minHeight = 0;
      layout->texture = video_;
    }
    return t;
  }
  Point Centre(CLUIButton* b) {
    const Rect r = b->item->ScreenRect();
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  std::vector<std::string> Take() {
    std::vector<std::string> c = std::move(log_.calls);
    // A vector that was moved from has no guaranteed content, so it is emptied explicitly.
    log_.calls.clear();
    return c;
  }

  CSTexture system_;
  CVTexture* video_ = nullptr;
  LUIImagePart images_[kLUILookCount];
  Point offsets_[8];
  CLUICtrl ctrl_;
  CallLog log_;
};

using Strings = std::vector<std::string>;

// Identifiers start at 10000 and the lowest free one is handed out: after a gives back 10000, c
// gets it although b still holds 10001.
TEST_F(LUI, RootIdentifiersComeFromOneSet) {
  CLUICtrl a, b, c;
  ASSERT_EQ(a.Create("a"), hr::Ok);
  ASSERT_EQ(b.Create("b"), hr::Ok);
  EXPECT_EQ(a.RootId(), 10000);
  EXPECT_EQ(b.RootId(), 10001);
  a.Release();
  EXPECT_FALSE(LUIIsRootIdTaken(10000));
  ASSERT_EQ(c.Create("c"), hr::Ok);
  EXPECT_EQ(c.RootId(), 10000);
  lwtest::TraceCapture trace;
  EXPECT_EQ(LUIGiveBackRootId(10005), kHrLUINotFound);
  // A controller never created refuses what needs its root.
  const Rect r{0, 0, 10, 10};
  // Having released its root, a refuses calls just like a controller that was not yet created.
  EXPECT_EQ(a.AddButton(1, &r, nullptr, images_, nullptr), kHrLUINotCreated);
  EXPECT_EQ(a.Remove(1), kHrLUINotCreated);
  EXPECT_EQ(a.Enable(true), kHrLUINotCreated);
  EXPECT_EQ(a.DrawAll(255), kHrLUINotCreated);
  // This controller has a root, so the refusals now come from the missing rectangle or images. A
  // missing texture is allowed.
  EXPECT_EQ(c.AddButton(1, nullptr, nullptr, images_, nullptr), hr::InvalidArg);
  EXPECT_EQ(c.AddButton(1, &r, nullptr, nullptr, nullptr), hr::InvalidArg);
  EXPECT_EQ(c.AddCustomButton(1, nullptr, nullptr, nullptr), hr::InvalidArg);
  EXPECT_EQ(c.Remove(7), kHrLUINotFound);
}

// A hit area of the field map: no texture, input taken, nothing drawn.
TEST_F(LUI, AButtonWithoutTextureTakesInputButDrawsNothing) {
  Create();
  CLUIButton* b = Button(3, 100, 100, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->item->GetEventProc(), &LUIWrapperProc);
  const Point p = Centre(b);
  driver_.Move(p.x, p.y);
  driver_.Click(p.x, p.y);
  EXPECT_EQ(Take(), (Strings{"focus 3 0", "press 3", "decide 3 0"}));
  EXPECT_EQ(ctrl_.GetFocusId(), 3);  // the default focus-entering callback leaves the cell 0: the focus is recorded
  // Taking the decided id also clears it, so the second call answers -1.
  EXPECT_EQ(ctrl_.TakeDecidedId(), 3);
  EXPECT_EQ(ctrl_.TakeDecidedId(), -1);
  EXPECT_EQ(b->Draw(255), hr::False);
  // The item is the container's again after every message.
  EXPECT_EQ(b->item->GetEventProc(), &LUIWrapperProc);
  // The inner cast matters: the item stores the address of the ILUIContainer base, which can
  // differ from that of the button.
  EXPECT_EQ(b->item->GetUserData(), static_cast<void*>(static_cast<ILUIContainer*>(b)));
}

TEST_F(LUI, HeldAndDisabledLooks) {
  Create();
  CLUIButton* b = Button(1, 100, 100, video_);
  ASSERT_EQ(ctrl_.SetButtonEnableState(1, luistate::Held), hr::Ok);
  const Point p = Centre(b);
  driver_.Move(p.x, p.y);
  // Drops the focus entry caused by the move, so the next check sees the click alone.
  Take();
  driver_.Click(p.x, p.y);
  // A held button still reports press and focus but does not decide.
  EXPECT_EQ(Take(), (Strings{"press 1", "focus 1 0"}));
  EXPECT_EQ(ctrl_.TakeDecidedId(), -1);
  EXPECT_EQ(b->GetLook(), 4u);
  // Look 6: disabled and idle; nothing drawn, no input.
  ASSERT_EQ(ctrl_.SetButtonLook(1, 6), hr::Ok);
  EXPECT_EQ(b->GetEnableState(), luistate::Disabled);
  EXPECT_EQ(b->GetPointerState(), luistate::Idle);
  // A disabled button keeps its idle state; the request is answered with False, not an error.
  EXPECT_EQ(b->SetPointerState(luistate::Pressed), hr::False);
  EXPECT_EQ(b->Draw(255), hr::False);
  EXPECT_EQ(Take(), (Strings{"out 1", "leave 1"}));  // disabling takes the focus away
  driver_.Click(p.x, p.y);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(ctrl_.SetButtonLook(1, 7), hr::InvalidArg);
  // The look maps both ways.
  for (u32 look = 0; look < 7; ++look) {
    // Both helpers return signed values so that -1 can mark a look out of range, hence the casts.
    EXPECT_EQ(LUILookOf(static_cast<u32>(LUIEnableOfLook(look)), static_cast<u32>(LUIPointerOfLook(look))), look);
  }
  EXPECT_EQ(LUIEnableOfLook(7), -1);
}

TEST_F(LUI, ScaledHitRectangles) {
  Create();
  const Rect r{100, 100, 300, 200};
  CLUIButton* b = nullptr;
  ASSERT_EQ(ctrl_.AddButton(1, &r, nullptr, images_, &b), hr::Ok);
  // Only the magnitude of a scale counts for the hit area, so -0.5 halves the width just as 0.5
  // halves the height. The rectangle shrinks about its centre 200, 150 from 200 x 100 to 100 x 50.
  ASSERT_EQ(ctrl_.SetButtonScale(1, -0.5f, 0.5f), hr::Ok);
  EXPECT_EQ(b->item->ScreenRect(), (Rect{150, 125, 250, 175}));
  CLUIScrollBar* s = nullptr;
  LUIScrollBarTemplate t = BarTemplate(400, 100);
  t.width = 20, t.height = 200;
  ASSERT_EQ(ctrl_.AddScrollBar(2, &t, &s), hr::Ok);
  ASSERT_EQ(s->SetScale(0.5f, 0.5f), hr::Ok);
  // The origin moves in by half of what the scale takes away, 5 and 50 pixels, while the rectangle
  // keeps its full 20 x 200.
  EXPECT_EQ(s->item->ScreenRect(), (Rect{405, 150, 425, 350}));
  float sx = 0, sy = 0;
  EXPECT_EQ(s->GetScale(&sx, &sy), hr::Ok);
  EXPECT_EQ(sx, 0.5f);
}

TEST_F(LUI, KeysAndPadWalkTheButtonsAndDecide) {
  Create();
  // Set here so that "in" entries appear in the log as well.
  ctrl_.SetFocusInCallback(&Record<6>);
  Button(1, 100, 100, video_);
  Button(2, 100, 140, video_);
  Button(3, 100, 180, video_);
  // Nothing has the focus yet, so this key only brings it to the first button; the steps start
  // from there.
  driver_.Key(vk::kDown);
  Take();
  // Keys and pad move the same focus, and it wraps at both ends: down from 3 goes to 1, up from 1
  // goes to 3. The input is ignored in key steps and the key in pad steps.
  const struct {
    bool pad;
    PadInput input;
    u32 key;
    i32 focus;
  } steps[] = {{false, PadInput::Down, vk::kDown, 2}, {true, PadInput::Down, 0, 3}, {false, PadInput::Down, vk::kDown, 1},
               {true, PadInput::Up, 0, 3}, {false, PadInput::Up, vk::kUp, 2}};
  for (const auto& s : steps) {
    if (s.pad) {
      driver_.Pad(s.input);
    } else {
      driver_.Key(s.key);
    }
    EXPECT_EQ(ctrl_.GetFocusId(), s.focus);
  }
  Take();
  driver_.Key(vk::kReturn);
  EXPECT_EQ(Take(), (Strings{"decide 2 1"}));
  driver_.Pad(PadInput::Decide);
  EXPECT_EQ(Take(), (Strings{"decide 2 1"}));
  EXPECT_EQ(ctrl_.TakeDecidedId(), 2);
  // Focus by keys reports flag 1 and records the focused container.
  driver_.Key(vk::kDown);
  // The old button is told completely, out and then leave, before the new one hears in and focus.
  EXPECT_EQ(Take(), (Strings{"out 2", "leave 2", "in 3", "focus 3 1"}));
  EXPECT_TRUE(ctrl_.HasFocus());
  EXPECT_EQ(ctrl_.FocusButton(1), hr::Ok);
  EXPECT_EQ(ctrl_.GetFocusId(), 1);
  EXPECT_EQ(ctrl_.ClearFocus(), hr::Ok);
  EXPECT_FALSE(ctrl_.HasFocus());
}

TEST_F(LUI, ContainersByKind) {
  Create();
  Button(5, 0, 0, video_);
  Button(1, 0, 40, video_);
  LUIScrollBarTemplate t = BarTemplate(300, 0);
  CLUIScrollBar* s = nullptr;
  ASSERT_EQ(ctrl_.AddScrollBar(3, &t, &s), hr::Ok);
  std::vector<u16> ids;
  // The controller itself keeps the position of this walk, so two walks cannot be nested.
  for (CLUIButton* b = ctrl_.FirstButton(); b; b = ctrl_.NextButton()) ids.push_back(b->GetId());
  // Ascending by id, not in the order added, with bar 3 left out.
  EXPECT_EQ(ids, (std::vector<u16>{1, 5}));
  EXPECT_EQ(ctrl_.FindButton(3), nullptr);
  EXPECT_EQ(ctrl_.FindScrollBar(3), s);
  lwtest::TraceCapture trace;
  // An id in use by the other kind gives a different code from an unknown id such as 9, and the
  // container stays.
  EXPECT_EQ(ctrl_.RemoveButton(3), kHrLUIWrongKind);
  EXPECT_EQ(ctrl_.RemoveScrollBar(1), kHrLUIWrongKind);
  EXPECT_EQ(ctrl_.SetButtonLook(3, 0), kHrLUIWrongKind);
  EXPECT_EQ(ctrl_.SetButtonLook(9, 0), kHrLUINotFound);
  // The pixel scale and the form.
  EXPECT_EQ(s->SetRange(10, 5), hr::InvalidArg);
  EXPECT_EQ(s->SetRange(0, 200), hr::Ok);
  i32 low = -1, high = -1;
  // Either output may be null when only one end of the range is wanted.
  EXPECT_EQ(s->GetRange(&low, nullptr), hr::Ok);
  EXPECT_EQ(s->GetRange(nullptr, &high), hr::Ok);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 200);
  EXPECT_EQ(s->SetValue(40), hr::Ok);
  EXPECT_EQ(s->GetValue(), 40);
  EXPECT_EQ(s->GetPage(), 20);
  EXPECT_EQ(s->CheckArgument(nullptr), hr::InvalidArg);
  EXPECT_EQ(s->CheckLayout(nullptr), hr::InvalidArg);
  EXPECT_EQ(ctrl_.UpdateAll(0), hr::Ok);
  EXPECT_EQ(ctrl_.RemoveAllButtons(), hr::Ok);
  // The bar is still there after all buttons were removed.
  EXPECT_EQ(ctrl_.ContainerCount(), 1u);
  EXPECT_EQ(ctrl_.RemoveAll(), hr::Ok);
  EXPECT_EQ(ctrl_.ContainerCount(), 0u);
  EXPECT_EQ(ctrl_.RootItem()->ChildCount(), 0u);
}

TEST_F(LUI, ScrollBarNoticesReachTheirCallbacks) {
  Create();
  LUIScrollBarTemplate t = BarTemplate(300, 100);
  CLUIScrollBar* s = nullptr;
  ASSERT_EQ(ctrl_.AddScrollBar(4, &t, &s), hr::Ok);
  // The far button scrolls: the part is recorded, a sound is asked for, the value moves.
  driver_.Move(308, 100 + 160 - 8);
  // Done after the move and before the click, so the sound checked below belongs to the click.
  PlayPendingSystemSe();
  driver_.Click(308, 100 + 160 - 8);
  EXPECT_GT(s->GetValue(), 0);
  EXPECT_EQ(PendingSystemSe(), 0);
  PlayPendingSystemSe();
  // Pressing records the far button as the active part; leaving it forgets it.
  driver_.Hold(vk::kLButton);
  // The held button is noticed only when a frame runs.
  driver_.Frame();
  EXPECT_EQ(s->GetActivePart(), GsUIF::sbpart::Up);
  driver_.Hold(vk::kLButton, false);
  // The pointer has to leave the bar after the release for the part to be forgotten.
  driver_.Move(600, 600);
  EXPECT_EQ(s->GetActivePart(), -1);
}

// Draws one button per look, 40 pixels apart, with ids 1 to 7; the bar's id 20 stays clear of
// them.
TEST_F(LUI, ButtonsAndABarInTheirLooks) {
  Create();
  for (u16 look = 0; look < 7; ++look) {
    CLUIButton* b = Button(static_cast<u16>(look + 1), 100, 100 + 40 * look, video_);
    ASSERT_EQ(ctrl_.SetButtonLook(b->GetId(), look), hr::Ok);
  }
  // Id 2 is the button in look 1, so one scaled button is part of the picture.
  ctrl_.FindButton(2)->SetScale(1.25f, 1.25f);
  LUIScrollBarTemplate t = BarTemplate(300, 100);
  CLUIScrollBar* s = nullptr;
  ASSERT_EQ(ctrl_.AddScrollBar(20, &t, &s), hr::Ok);
  ASSERT_EQ(s->SetValue(30), hr::Ok);
  s->SetActivePart(GsUIF::sbpart::Up);
  // The bar's states are set directly instead of by mouse, so the picture does not depend on the
  // pointer.
  s->g.pointer = luistate::Pointed;
  CGraphics& g = TheGraphics();
  ASSERT_EQ(g.BeginScene(), hr::Ok);
  // Default states, the full viewport and a cleared target keep earlier drawing out of the
  // compared picture.
  g.RestoreDefaultStates();
  g.SetFullViewport();
  g.Clear();
  EXPECT_EQ(ctrl_.DrawAll(255), hr::Ok);
  g.EndScene();
  std::string report;
  // Here g:: still means the namespace, because a name before :: is not looked up among variables.
  // The report is shown only on a mismatch.
  EXPECT_TRUE(g::MatchesGolden(Screen(), "ui/lui_looks.png", &report)) << report;
}

}  // namespace
