/*
 * Checks the error dialogs from the recorded error to the answer, first on a headless host with
 * scripted input, then on an overlay host that paints over a fake surface. A fatal error is
 * recorded first, and ShowExitErrorDialog then shows it through the function given to
 * SetErrorDialogHost and clears the record; ShowErrorDialog takes its text directly. The error
 * record, both host settings, the clipboard and the memory reserve are shared by the whole
 * process, so the tests set them up before use and reset the record and hosts afterwards.
 */
#include "Common/DebugControl/ErrorDialog.h"

#include <gtest/gtest.h>

#include <new>

#include "Common/ExitError.h"
#include "Common/TraceCapture.h"
#include "platform/base/Keyboard.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/DialogGolden.h"
#include "platform/posix/MemoryReserve.h"
#include "platform/ui/FakeSurface.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/OverlayHost.h"
#include "platform/ui/Painter.h"

namespace {

using namespace plat::ui;

class ExitDialogOnHost : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFatalErrorState();
    SetCurrentHost(&host_);
    SetErrorDialogHost(&ShowErrorDialogOnHost);
    // Emptied so that a text copied by an earlier test cannot satisfy a check.
    SetClipboardText(u"");
  }
  void TearDown() override {
    SetErrorDialogHost(nullptr);
    SetCurrentHost(nullptr);
    ResetFatalErrorState();
  }
  lwtest::TraceCapture trace_;
  HeadlessHost host_;
};

TEST_F(ExitDialogOnHost, ShowsTheRecordedErrorOnceAndCopiesItsText) {
  SetFatalError(LW_HERE, exiterr::ModeNotSupported, exitkind::HResult, 0x8876086Au);
  std::u16string shown;
  // The clicks are queued first, because the call below returns only once the dialog has been
  // answered.
  host_.Click(kErrorDialogCopyId, kErrorDialogId).Click(kErrorDialogOkId, kErrorDialogId);
  ShowExitErrorDialog(nullptr);
  ASSERT_EQ(host_.Dialogs().size(), 1u);
  const auto& rec = host_.Dialogs()[0];
  EXPECT_EQ(rec.resourceId, kErrorDialogId);
  EXPECT_EQ(rec.caption, u"ランタンウェイク");
  EXPECT_EQ(rec.result, mb::IdOk);
  EXPECT_FALSE(rec.unattended);
  const std::u16string copied = GetClipboardText();
  EXPECT_NE(copied.find(u"【エラー番号】\r\nhr8876086a\r\n"), std::u16string::npos);
  EXPECT_NE(copied.find(u"3D デバイスは指定されたモードをサポートしていませんでした。\r\n他のモードをお試しください。"),
            std::u16string::npos);
  // The record is cleared: a second call shows nothing.
  ShowExitErrorDialog(nullptr);
  EXPECT_EQ(host_.Dialogs().size(), 1u);
}

TEST_F(ExitDialogOnHost, UnattendedItClosesWithOkAndTheCopyIsCutTo1023) {
  std::u16string longText(3000, u'x');
  EXPECT_EQ(ShowErrorDialog(LW_HERE, nullptr, kErrorDialogWarning, u"%s", longText.c_str()), mb::IdOk);
  ASSERT_EQ(host_.Dialogs().size(), 1u);
  EXPECT_TRUE(host_.Dialogs()[0].unattended);
  EXPECT_EQ(host_.Dialogs()[0].result, mb::IdOk);
  host_.Click(kErrorDialogCopyId).Key(plat::vk::kEscape);
  // Esc ends this dialog with OK as well.
  EXPECT_EQ(ShowErrorDialog(LW_HERE, nullptr, kErrorDialogError, u"%s", longText.c_str()), mb::IdOk);
  EXPECT_EQ(GetClipboardText().size(), 1023u);
}

TEST_F(ExitDialogOnHost, LooksAsTheGoldenImage) {
  SetFatalError(LW_HERE, exiterr::ModeNotSupported, exitkind::HResult, 0x8876086Au);
  bool painted = false;
  host_.SetStepObserver([&](Dialog& d) {
    // The observer can run for several steps; only the first is compared with the image.
    if (painted) return;
    painted = true;
    std::string report;
    EXPECT_TRUE(lwtest::MatchesDialogGolden(d, "exit_dialog", &report)) << report;
  });
  ShowExitErrorDialog(nullptr);
  EXPECT_TRUE(painted);
  // The observer holds a reference to painted, which ends with this test.
  host_.SetStepObserver(nullptr);
}

// When memory has run out, the exit dialog is drawn from the memory held
// back for it: on a window whose painting finds no memory while that is
// held, the dialog still shows over the frame, and OK answers it.
TEST(ExitDialogOutOfMemory, IsDrawnFromTheMemoryHeldBackForIt) {
  // Throws for as long as the reserve is held, so the dialog can be painted only after the reserve
  // has been let go.
  struct NoMemorySurface : lwtest::FakeSurface {
    plat::gfx::Image Background() override {
      // The frame under the dialog is the first thing its painting takes.
      if (plat::MemoryReserveBytes() != 0) throw std::bad_alloc();
      return FakeSurface::Background();
    }
  };
  ResetFatalErrorState();
  ASSERT_TRUE(plat::HoldMemoryReserve(size_t{1} << 20));
  NoMemorySurface surface;
  OverlayHost host(&surface);
  SetCurrentHost(&host);
  SetErrorDialogHost(&ShowErrorDialogOnHost);
  ReportFatalError(LW_HERE, hr::OutOfMemory);
  Rect shown{};
  host.SetStepObserver([&](Dialog& d) {
    // Waits for the first presented frame, then acts once: shown.right stays nonzero after the
    // rectangle is taken.
    if (surface.presents == 0 || shown.right != 0) return;
    shown = Painter::OuterRect(d);
    surface.Key(plat::vk::kReturn);
  });
  ShowExitErrorDialog(nullptr);
  SetErrorDialogHost(nullptr);
  SetCurrentHost(nullptr);
  ResetFatalErrorState();
  // Showing the dialog must have given the whole reserve back.
  EXPECT_EQ(plat::MemoryReserveBytes(), 0u);
  ASSERT_GT(surface.presents, 0);
  ASSERT_GT(shown.Width(), 0);
  EXPECT_TRUE(host.OpenDialogs().empty());
  // The frame around the dialog, and the dialog's own face inside it.
  EXPECT_EQ(surface.last.At(2, 2), 0xFF336699u);
  EXPECT_NE(surface.last.At(static_cast<u32>(shown.left + 10), static_cast<u32>(shown.bottom - 10)), 0xFF336699u);
}

}  // namespace
