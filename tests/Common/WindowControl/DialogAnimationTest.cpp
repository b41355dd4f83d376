// The grow-and-fade of the message and query dialogs, frame by frame: a few
// frames part-way through the opening and the closing, each compared with
// its golden over the running scene, and the message dialog's alpha against
// its curve.
#include "Common/WindowControl/DialogFixture.h"

namespace dialogtest {

namespace {

// The first child of the front end's task whose work is a W, or null.
template <class W>
W* ChildWork(CTaskInfo* frontEnd) {
  if (!frontEnd) return nullptr;
  for (CTaskInfo* t = frontEnd->FirstChild(); t; t = frontEnd->NextChild(t)) {
    if (auto* w = dynamic_cast<W*>(t->Work())) return w;
  }
  return nullptr;
}

constexpr u32 kFrame = uitest::UiDriver::kFrameMs;

}  // namespace

class DialogAnimation : public DialogTest {
 protected:
  // From the frame the animation starts in (elapsed 0), the frames `at`
  // into it are compared with "dialog/<prefix>_<open|close>_<ms>.png";
  // `check` sees the dialog at each of them.
  void ExpectFrames(const std::function<u32()>& state, const std::string& prefix, std::initializer_list<u32> at,
                    const std::function<void(bool opening, u32 ms)>& check) {
    for (const bool opening : {true, false}) {
      SCOPED_TRACE(opening ? "opening" : "closing");
      if (!opening) {
        ASSERT_TRUE(RunUntil([&] { return state() == 4; }));
        driver_.Key(vk::kReturn);
      }
      ASSERT_TRUE(RunUntil([&] { return state() == (opening ? 2u : 6u); }));
      u32 frames = 0;
      for (const u32 n : at) {
        driver_.Frames(n - frames);
        frames = n;
        ASSERT_EQ(state(), opening ? 2u : 6u) << "the animation ended before " << n << " frames";
        check(opening, n * kFrame);
        std::string report;
        const std::string name =
            "dialog/" + prefix + (opening ? "_open_" : "_close_") + std::to_string(n * kFrame) + ".png";
        EXPECT_TRUE(g::MatchesGolden(Screen(), name, &report)) << report;
      }
    }
    ASSERT_TRUE(RunUntil([this] { return !IsTaskActive(cell_); }));
  }
};

TEST_F(DialogAnimation, TheMessageDialogGrowsInAndShrinksAway) {
  u8 clicked = 0;
  ASSERT_EQ(ShowMessageDialogOx(&cell_, nullptr, 20, 100, &clicked, u"セーブしました。", kConfirmAlwaysAsked, 0, 0),
            hr::Ok);
  const auto dialog = [this] { return ChildWork<CTWork_MessageDialog>(cell_); };
  ExpectFrames([&] { return dialog() ? dialog()->State() : 0u; }, "message", {3, 7},
               [&](bool opening, u32 ms) {
                 const u32 rising = ms * 255 / 150;
                 EXPECT_EQ(dialog()->Alpha(), opening ? rising : 255 - rising);
               });
}

TEST_F(DialogAnimation, TheQueryDialogGrowsInAndShrinksAway) {
  i32 result = -1;
  ASSERT_EQ(ShowQueryDialogOx(&cell_, nullptr, 20, 100, &result, nullptr, u"上書きしますか？", u"はい", u"キャンセル",
                              nullptr, nullptr, 0x10000021, nullptr, kConfirmAlwaysAsked, 120, nullptr),
            hr::Ok);
  const auto dialog = [this] { return ChildWork<CTWork_QueryDialog>(cell_); };
  ExpectFrames([&] { return dialog() ? dialog()->State() : 0u; }, "query", {2, 5}, [](bool, u32) {});
  EXPECT_EQ(result, 2);  // the default button, "キャンセル"
}

}  // namespace dialogtest
