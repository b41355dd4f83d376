// The key-assignment page in a window of its own on a private X server,
// driven by real key presses through the server's test extension: F10,
// Shift and a letter are captured as the keys the game's input state gets
// for them.
#include <gtest/gtest.h>

#if defined(LW_HAVE_SDL2) && defined(LW_HAVE_XTEST)

#include <SDL2/SDL.h>

#include <chrono>
#include <functional>

#include "Common/GameRes/GameRes.h"
#include "Common/SaveControl/SystemFile.h"
#include "Common/SaveControl/SystemInfGuard.h"
#include "Common/SystemOption/SettingListPropProc/KeyEditBox.h"
#include "Common/SystemOption/SettingListPropProc/PageTemplates.h"
#include "Common/SystemOption/SettingListPropProc/SettingPageTable.h"
#include "Common/SystemOption/SettingListPropProc/SettingPages.h"
#include "Common/SystemOption/SettingListPropProc/SettingWork.h"
#include "platform/base/Keyboard.h"
#include "platform/base/Text.h"
#include "platform/sdl/XvfbDialogWindow.h"

namespace {

using namespace plat::ui;

constexpr int kList = 1117, kBox = 1153, kAssign = 1120, kBoundTo = 1157;

class SdlKeyPage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(window_.Open("key page"));
    ResetAllSystemSettings();
    BindSettingsPages();
    RegisterSettingsDialogTemplates();
    LoadSettingGroups(&work_.values, &g_SystemInf, kSettingGroupAll, true);
    ASSERT_TRUE(SplitKeyAssign(work_.keyMaps, &g_KeyAssignInfo));
    row_.parameter = 0;  // the keyboard
    page_ = window_.Host().OpenModeless(
        *FindTemplate(kKeyAssignPageTemplateId),
        [this](Dialog& d, const Msg& m) -> intptr_t {
          if (m.kind == MsgKind::Init) d.SetPageData(reinterpret_cast<intptr_t>(&work_));
          return KeyAssignPageProc(d, m);
        },
        reinterpret_cast<intptr_t>(&row_));
    ASSERT_NE(page_, nullptr);
    ASSERT_TRUE(page_->SelectItem(kList, 0));
    ASSERT_TRUE(page_->SetFocus(kBox));
    // The pointer in the window, which then has the keyboard too.
    window_.PointerTo(window_.Host().ClientToSurface(
        *page_, {page_->Item(kBox).Bounds().left + 4, page_->Item(kBox).Bounds().top + 4}));
    ASSERT_TRUE(PumpUntil([&] { return SDL_GetMouseFocus() == window_.Window(); })) << "the window never got the pointer";
  }
  void TearDown() override {
    if (page_ && window_.Host().IsOpen(page_)) {
      page_->Close();
      window_.Host().Pump();
    }
  }
  bool PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      window_.Host().Pump();
      if (done()) return true;
      SDL_WaitEventTimeout(nullptr, 20);
    }
    return false;
  }

  lwtest::SystemSettingsGuard guard_;
  CSettingWork work_;
  SettingPageRow row_;
  Dialog* page_ = nullptr;
  // Last: the window and its host go first, before the page's data.
  lwtest::XvfbDialogWindow window_;
};

TEST_F(SdlKeyPage, CapturesF10ShiftAndALetterAsTheGamesKeys) {
  struct Case {
    const char* keysym;
    u32 vk;
    const char16_t* name;
  } cases[] = {{"F10", 121, u"F10"}, {"Shift_L", plat::vk::kShift, u"Shift"}, {"k", 'K', u"K"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keysym);
    window_.Input().Type(c.keysym);
    ASSERT_TRUE(PumpUntil([&] { return page_->Item(kBox).Text() == c.name; }))
        << "the box shows \"" << plat::Utf16ToUtf8(page_->Item(kBox).Text()) << "\"";
    // The box holds the key the game's input state gets: bound already, it
    // names its command; free, "割り当て" binds exactly that key.
    KeyAssignKey key;
    key.code = MakeKeyCode(kKeyDeviceKeyboard, c.vk);
    const u64 bound = work_.keyMaps[0].FindCommand(&key);
    if (bound != 0) {
      EXPECT_EQ(page_->Item(kBoundTo).Text(), GetKeyCommandName(static_cast<u32>(bound), static_cast<u32>(bound >> 32)));
      EXPECT_FALSE(page_->Item(kAssign).Enabled());
    } else {
      ASSERT_TRUE(page_->Click(kAssign));
      EXPECT_NE(work_.keyMaps[0].FindCommand(&key), 0u);
    }
    ASSERT_TRUE(page_->SetFocus(kBox));
  }
}

}  // namespace

#endif  // LW_HAVE_SDL2 && LW_HAVE_XTEST
