// The key-assignment page in a window of its own on a private X server,
// driven by real key presses through the server's test extension: F10,
// Shift and a letter are captured as the keys the game's input state gets
// for them.
#include <gtest/gtest.h>

#if defined(LW_HAVE_SDL2) && defined(LW_HAVE_XTEST)

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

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
#include "platform/sdl/FakeXInput.h"
#include "platform/sdl/SdlDialogSurface.h"
#include "platform/sdl/Xvfb.h"
#include "platform/ui/OverlayHost.h"

namespace {

using namespace plat::ui;

constexpr int kList = 1117, kBox = 1153, kAssign = 1120, kBoundTo = 1157;

class SdlKeyPage : public ::testing::Test {
 protected:
  void SetUp() override {
    lwtest::Xvfb* x = lwtest::SharedXvfb();
    if (!x) GTEST_SKIP() << "no X server could be started (Xvfb missing?)";
    setenv("DISPLAY", x->Display().c_str(), 1);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
    window_ = SDL_CreateWindow("key page", 40, 40, 800, 600, SDL_WINDOW_SHOWN);
    if (!window_) GTEST_SKIP() << "SDL could not open a window: " << SDL_GetError();
    surface_ = CreateSdlDialogSurface(window_, {800, 600});
    ASSERT_NE(surface_, nullptr);
    ASSERT_TRUE(input_.Open(x->Display())) << "the X server has no test extension";
    host_ = std::make_unique<OverlayHost>(surface_.get());
    SetCurrentHost(host_.get());
    ResetAllSystemSettings();
    BindSettingsPages();
    RegisterSettingsDialogTemplates();
    LoadSettingGroups(&work_.values, &g_SystemInf, kSettingGroupAll, true);
    ASSERT_TRUE(SplitKeyAssign(work_.keyMaps, &g_KeyAssignInfo));
    row_.parameter = 0;  // the keyboard
    page_ = host_->OpenModeless(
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
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window_, &wx, &wy);
    const Point p = host_->ClientToSurface(*page_, {page_->Item(kBox).Bounds().left + 4, page_->Item(kBox).Bounds().top + 4});
    input_.MoveTo(wx + p.x, wy + p.y);
    ASSERT_TRUE(PumpUntil([&] { return SDL_GetMouseFocus() == window_; })) << "the window never got the pointer";
  }
  void TearDown() override {
    if (page_ && host_ && host_->IsOpen(page_)) {
      page_->Close();
      host_->Pump();
    }
    SetCurrentHost(nullptr);
    host_.reset();
    surface_.reset();
    if (window_) SDL_DestroyWindow(window_);
    unsetenv("DISPLAY");
  }
  bool PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      host_->Pump();
      if (done()) return true;
      SDL_WaitEventTimeout(nullptr, 20);
    }
    return false;
  }

  lwtest::SystemSettingsGuard guard_;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<OverlaySurface> surface_;
  std::unique_ptr<OverlayHost> host_;
  lwtest::FakeXInput input_;
  CSettingWork work_;
  SettingPageRow row_;
  Dialog* page_ = nullptr;
};

TEST_F(SdlKeyPage, CapturesF10ShiftAndALetterAsTheGamesKeys) {
  struct Case {
    const char* keysym;
    u32 vk;
    const char16_t* name;
  } cases[] = {{"F10", 121, u"F10"}, {"Shift_L", plat::vk::kShift, u"Shift"}, {"k", 'K', u"K"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keysym);
    input_.Type(c.keysym);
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
