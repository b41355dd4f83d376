#pragma once
// The choice window on the button row's fixture: the frame picture in the
// data folder, the background worker running, a glyph buffer for the bars'
// texts, and the "adventure" task of the row fixture as the window's
// parent, which also answers the window's navigation requests. Frames wait
// for the window's picture job, so every run sees the same frames.
#include "Common/DirectGraphics/Surface.h"
#include "Common/SaveControl/SaveThumbnail.h"
#include "Common/WindowControl/Dest.h"
#include "Common/WindowControl/TrayFixture.h"
#include "Lib/app/ThreadWorker.h"
#include "lwfixture/lib/choice/ChoiceFixture.h"

namespace desttest {

using namespace traytest;

// Message 16 from the window (command 0) records the direction and takes
// the prepared answer; the row's requests go to the row fixture.
inline int DestAdvMessage(CTaskInfo* task, u32 message, uintptr_t parameter) {
  if (message == TASK_MSG_CHILD_RESULT) {
    auto* r = reinterpret_cast<SystemTrayRequest*>(parameter);
    if (r->command == traycmd::None) {
      AdvOf(task)->navigations.push_back(r->direction);
      r->item = AdvOf(task)->navigationAnswer;
      return 1;
    }
  }
  return AdvMessage(task, message, parameter);
}

inline DestChoiceRecord Choice(const char16_t* text, i32 kind = destkind::Selectable) {
  DestChoiceRecord r;
  for (u32 i = 0; text[i] && i < kDestTextUnits - 1; ++i) r.text[i] = text[i];
  r.kind = kind;
  return r;
}

class DestTest : public TrayTest {
 public:
  void SetUp() override {
    TrayTest::SetUp();
    ASSERT_TRUE(lwfix::WriteChoiceData(dir_.Path()));
    ASSERT_EQ(g_ThreadWorker.Start(nullptr, 0), twr::kOk);
    const u32 size = 1024;
    ASSERT_EQ(glyphs_.Create(&TheGraphics(), 1, &size), hr::Ok);
    driver_.SetFrameRunner([this] {
      g_FrameTimer.cappedElapsed = frameMs_;
      ASSERT_TRUE(controller_.RunFrame());
    });
    CreateRow();
    adv_->SetMessageProc(&DestAdvMessage);
  }
  void TearDown() override {
    controller_.ReleaseAll();
    glyphs_.DestroyTextures();
    g_ThreadWorker.Stop();
    thumbnail_.Release();
    TrayTest::TearDown();
  }

  HRESULT Open(const std::vector<DestChoiceRecord>& records, bool withRow = true, bool instantOpen = false,
               CSurface* thumbnail = nullptr) {
    return CreateDestTask(&destCell_, adv_, 15, 0xFE000005, static_cast<u32>(records.size()), records.data(),
                          &glyphs_, &result_, withRow ? rowCell_ : nullptr, thumbnail, instantOpen);
  }
  CTWork_Dest* W() { return destCell_ ? static_cast<CTWork_Dest*>(destCell_->Work()) : nullptr; }
  u32 State() { return W() ? W()->State() : 0; }
  // One frame, after the picture job has ended when the window waits for it.
  void Frame() {
    if (W() && W()->State() == 2) g_ThreadWorker.WaitJob(W()->JobId());
    driver_.Frame();
  }
  bool RunToState(u32 state, u32 limit = 60) {
    for (u32 i = 0; i < limit; ++i) {
      if (State() == state) return true;
      Frame();
    }
    return State() == state;
  }
  bool RunToEnd(u32 limit = 120) {
    for (u32 i = 0; i < limit && destCell_; ++i) Frame();
    return destCell_ == nullptr;
  }
  Point Centre(u32 entry) {
    const Rect r = W()->EntryAt(entry).item->ScreenRect();
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // The entry whose button holds the focus, -1 when none.
  i32 Focused() {
    for (u32 i = 0; i < W()->Count(); ++i) {
      if (W()->EntryAt(i).item->HasFocus()) return static_cast<i32>(i);
    }
    return -1;
  }
  // The sound the frame asked for (-1 none), cleared.
  static i32 TakeSe() {
    const i32 s = PendingSystemSe();
    PlayPendingSystemSe();
    return s;
  }

  CTextFieldCharTextureBuffer glyphs_;
  CTaskInfo* destCell_ = nullptr;
  i32 result_ = -7;
  u32 frameMs_ = 16;
  CSurface thumbnail_;
};

}  // namespace desttest
