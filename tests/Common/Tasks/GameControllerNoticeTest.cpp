// The controller notice on the dialog bench: its message for each pad
// family, how long it stays up, closing it early, its picture over a running
// scene, and the refusals and failures of making one.
#include <algorithm>
#include <cstdio>

#include "Common/SoundControl/StaticSe.h"
#include "Common/Tasks/GameControllerNotice.h"
#include "Common/TextControl/TextFieldChar.h"
#include "Common/WindowControl/DialogFixture.h"
#include "lwfixture/lib/skin/SkinFixture.h"
#include "platform/base/Text.h"

namespace dialogtest {

namespace {

class ControllerNotice : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(dir_.WriteFile(u"wnd/GameControllerNotice.wag", lwfix::BuildControllerNoticeWag()));
  }
  Result Open(u32 kind, const char16_t* name, u32 ms = 0) {
    return CreateGameControllerNoticeTask(&cell_, nullptr, kind, name, 30, 0xFFFFFF00u, ms);
  }
  CTWork_GameControllerNotice* Work() {
    return cell_ ? dynamic_cast<CTWork_GameControllerNotice*>(cell_->Work()) : nullptr;
  }
  // The notice's text as its characters carry it.
  std::u16string Text() {
    std::u16string s;
    for (u32 i = 0; i < Work()->text.CharCount(); ++i) s += static_cast<char16_t>(Work()->text.CharAt(i)->Code());
    return s;
  }
  // Frames until the notice has gone; the state seen after each frame.
  std::vector<u32> RunToEnd(u32 limit = 400) {
    std::vector<u32> states;
    for (u32 i = 0; i < limit && IsTaskActive(cell_); ++i) {
      driver_.Frame();
      if (Work()) states.push_back(Work()->state);
    }
    return states;
  }
};

size_t Count(const std::vector<u32>& states, u32 state) { return std::count(states.begin(), states.end(), state); }

TEST_F(ControllerNotice, NamesThePadAndStaysUpForItsTime) {
  const struct {
    u32 kind;
    const char16_t* name;
    u32 ms;
    const char16_t* text;
    size_t waitingFrames;  // 16 ms frames in the waiting state: the time rounded up
  } cases[] = {
      {kNoticePadXInput, u"Pad A", 0, u"XInput game controller was detected.\n\"Pad A\"", 188},
      {kNoticePadDirectInput, u"ジョイスティック", 100, u"DirectInput game controller was detected.\n\"ジョイスティック\"", 7},
      {kNoticePadXInput, u"", 16, u"XInput game controller was detected.\n\"\"", 1},
  };
  TaskHide(game_);  // quicker frames
  for (const auto& c : cases) {
    SCOPED_TRACE(plat::Utf16ToUtf8(c.text));
    PlayPendingSystemSe();
    ASSERT_EQ(Open(c.kind, c.name, c.ms), hr::Ok);
    ASSERT_NE(Work(), nullptr);
    EXPECT_EQ(Text(), c.text);
    const CTextField::CChar* first = Work()->text.CharAt(0);
    EXPECT_EQ(first->faceId, 2u);
    EXPECT_EQ(first->size, 14u);
    EXPECT_EQ(first->charFlags, 0x39u);
    EXPECT_EQ(Work()->state, 1u);
    EXPECT_TRUE(cell_->IsVisible());
    EXPECT_EQ(PendingSystemSe(), 3);
    EXPECT_EQ(Work()->displayTime, c.ms ? c.ms : 3000u);
    const std::vector<u32> states = RunToEnd();
    EXPECT_FALSE(IsTaskActive(cell_));
    EXPECT_EQ(Count(states, 2), 1u);
    EXPECT_EQ(Count(states, 3), 1u);
    EXPECT_EQ(Count(states, 4), c.waitingFrames);
    EXPECT_EQ(Count(states, 5), 1u);
    EXPECT_EQ(Count(states, 6), 1u);
    driver_.Frame();
    EXPECT_EQ(cell_, nullptr);
  }
}

TEST_F(ControllerNotice, DrawsOverTheSceneAndClosesEarly) {
  ASSERT_EQ(Open(kNoticePadXInput, u"Wireless Controller"), hr::Ok);
  driver_.Frames(4);
  ASSERT_EQ(Work()->state, 4u);
  std::string report;
  EXPECT_TRUE(g::MatchesGolden(Screen(), "notice/controller_notice.png", &report)) << report;

  EXPECT_EQ(CloseGameControllerNotice(cell_), hr::Ok);
  EXPECT_EQ(Work()->state, 5u);
  const std::vector<u32> states = RunToEnd();
  EXPECT_EQ(states, (std::vector<u32>{6}));
  EXPECT_FALSE(IsTaskActive(cell_));
  EXPECT_EQ(CloseGameControllerNotice(cell_), hr::False);
  EXPECT_EQ(CloseGameControllerNotice(nullptr), hr::False);
  EXPECT_EQ(CloseGameControllerNotice(game_), hr::BadCast);  // a live task that is no notice
}

TEST_F(ControllerNotice, RefusalsAndFailuresLeaveNoTask) {
  EXPECT_EQ(Open(2, u"Pad"), hr::InvalidArg);
  EXPECT_EQ(Open(kNoticePadXInput, nullptr), hr::InvalidArg);
  EXPECT_EQ(cell_, nullptr);

  // Without its picture the notice is not made; the error comes back with
  // the file it read and what ails it.
  const std::vector<u8> whole = lwfix::BuildControllerNoticeWag();
  const struct {
    const char* name;
    std::vector<u8> bytes;
    DataFaultKind kind;
  } broken[] = {
      {"cut in half", std::vector<u8>(whole.begin(), whole.begin() + whole.size() / 2), DataFaultKind::Broken},
      {"empty", {}, DataFaultKind::Empty},
  };
  for (const auto& b : broken) {
    SCOPED_TRACE(b.name);
    ASSERT_TRUE(dir_.WriteFile(u"wnd/GameControllerNotice.wag", b.bytes));
    const Result r = Open(kNoticePadXInput, u"Pad");
    EXPECT_TRUE(Failed(r));
    ASSERT_NE(r.Fault(), nullptr);
    EXPECT_EQ(r.Fault()->file, dir_.Path() + u"wnd/GameControllerNotice.wag");
    EXPECT_EQ(r.Fault()->kind, b.kind);
    EXPECT_EQ(cell_, nullptr);
  }
  std::remove(plat::Utf16ToUtf8(dir_ / u"wnd/GameControllerNotice.wag").c_str());
  EXPECT_TRUE(Failed(Open(kNoticePadXInput, u"Pad")));
  EXPECT_EQ(cell_, nullptr);
  driver_.Frame();
  EXPECT_FALSE(HasFatalError());

  // The states are bounded; a notice that is not running cannot be shown.
  CTWork_GameControllerNotice loose;
  EXPECT_EQ(loose.SetState(7), hr::InvalidArg);
  EXPECT_EQ(loose.SetState(6), hr::Ok);
  EXPECT_TRUE(Failed(loose.Show()));
}

}  // namespace

}  // namespace dialogtest
