#include "Common/Tasks/GameControllerNotice.h"

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/ExitError.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Utilitys/Utility.h"
#include "Common/Utilitys/WagUtility.h"
#include "Lib/app/FrameTimer.h"
#include "platform/base/Format.h"

namespace {

constexpr u32 kNoticeSound = 3;
constexpr u32 kGlyphTextureEdge = 256;
constexpr i32 kTextWidth = 800, kTextHeight = 600;
constexpr u32 kTextBlockCentred = 1;
constexpr u32 kTextFace = 2;
constexpr u16 kTextSize = 14;
constexpr u32 kTextCharFlags = 0x39;
constexpr i32 kImageX = 360, kImageY = 320;
constexpr Rect kImageSource{0, 0, 81, 60};

// The style of the notice line: white with a black drop shadow, no outline.
TextFieldText NoticeText(const char16_t* message) {
  TextFieldText t;
  t.text = message;
  t.faceId = kTextFace;
  t.size = kTextSize;
  t.weight = 0;
  t.style.colour = 0xFFFFFF;
  t.style.flags = charstyle::Shadow;
  t.style.quality = 5;
  t.style.shadowX = 1, t.style.shadowY = 1;
  t.style.shadowColour = 0x000000;
  t.style.shadowAlpha = 255;
  t.style.outlineX = 0, t.style.outlineY = 0;
  t.style.outlineColour = 0x000000;
  t.style.outlineAlpha = 255;
  t.style.lineHeight = 0;
  t.charFlags = kTextCharFlags;
  return t;
}

}  // namespace

void CTWork_GameControllerNotice::Release() {
  text.Finalize();
  glyphs.DestroyTextures();
  if (image) {
    image->DetachSystemTexture();
    TheGraphics().ReleaseVideoTexture(image);
    image = nullptr;
  }
  imageSystem.Release();
  timer = 0;
  state = kNoticeHidden;
}

Result CTWork_GameControllerNotice::LoadImage() {
  CPartialFile entry;
  if (Result r = OpenArchiveEntry(&entry, kControllerNoticeArchive, kControllerNoticeEntry, nullptr); Failed(r)) {
    TraceLogHr(r.Code(), LW_HERE, kTraceError, u"error : %s", kControllerNoticeEntry);
    return r;
  }
  u32 size[2] = {};
  if (Result r = LoadWagToTexture(&imageSystem, size, entry, 0, true, 0, 0, 0, kControllerNoticeEntry, nullptr, 0);
      Failed(r)) {
    TraceLogHr(r.Code(), LW_HERE, kTraceError, u"error : %s", kControllerNoticeEntry);
    return r;
  }
  entry.Close();
  const HRESULT h = TheGraphics().CreateVideoTextureFor(&image, &imageSystem, 1, false, kControllerNoticeEntry, true);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

HRESULT CTWork_GameControllerNotice::SetMessage(u32 padKind, const char16_t* padName) {
  if (padKind > kNoticePadDirectInput || !padName) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  const u32 edge = kGlyphTextureEdge;
  HRESULT h = glyphs.Create(&TheGraphics(), 1, &edge);
  if (Succeeded(h)) h = text.Initialize(&TheGraphics(), nullptr, nullptr, 0);
  if (Succeeded(h)) h = text.SetSize(kTextWidth, kTextHeight);
  if (Succeeded(h)) h = text.SetPosition(0, 0);
  if (Succeeded(h)) h = text.SetFlags(kTextBlockCentred);
  if (Succeeded(h)) h = glyphs.Attach(&text);
  if (Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  char16_t message[plat::kFormatLimit];
  plat::Format(message, plat::kFormatLimit,
               padKind == kNoticePadXInput ? u"XInput game controller was detected.\n\"%s\""
                                           : u"DirectInput game controller was detected.\n\"%s\"",
               padName);
  const TextFieldText record = NoticeText(message);
  if (h = text.SetText(&record); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

Result CTWork_GameControllerNotice::Start(CTaskInfo* t, u32 padKind, const char16_t* padName, u32 movePriority,
                                           u32 drawPriority, u32 milliseconds) {
  if (!t) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  Release();
  task = t;
  t->SetMovePriority(movePriority);
  t->SetDrawPriority(drawPriority);
  t->SetMainProc(&GameControllerNoticeMove, nullptr);
  t->SetDrawProc(&GameControllerNoticeDraw, nullptr);
  if (Result r = LoadImage(); Failed(r)) return r;
  if (HRESULT h = SetMessage(padKind, padName); Failed(h)) return h;
  displayTime = milliseconds ? milliseconds : kNoticeDefaultMs;
  t->Hide();
  state = kNoticeHidden;
  return hr::Ok;
}

HRESULT CTWork_GameControllerNotice::Show() {
  if (!IsTaskActive(task)) return TraceLogHr(hr::NotReady, LW_HERE, kTraceError, u"error");
  RequestSystemSe(kNoticeSound);
  state = 1;
  task->Show();
  return hr::Ok;
}

HRESULT CTWork_GameControllerNotice::Close() { return SetState(kNoticeClosing); }

HRESULT CTWork_GameControllerNotice::SetState(u32 next) {
  if (next > kNoticeLastState) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  state = next;
  return hr::Ok;
}

HRESULT CTWork_GameControllerNotice::Step(u32 ms) {
  switch (state) {
    case kNoticeHidden:
      return hr::Ok;
    case 1:
    case 2:
    case kNoticeClosing:
      return SetState(state + 1);
    case 3:
      timer = 0;
      return SetState(kNoticeWaiting);
    case kNoticeWaiting:
      timer += ms;
      return timer >= displayTime ? SetState(kNoticeClosing) : hr::Ok;
    case kNoticeLastState:
      TaskEnd(task);
      return hr::Ok;
    default:
      return TraceLogHr(hr::Unexpected, LW_HERE, kTraceError, u"error");
  }
}

Result CreateGameControllerNoticeTask(CTaskInfo** cell, CTaskInfo* parent, u32 padKind, const char16_t* padName,
                                       u32 movePriority, u32 drawPriority, u32 milliseconds) {
  if (padKind > kNoticePadDirectInput || !padName) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CTaskInfo* task = CreateTask(cell, u"");
  CTaskWorkAlloc<CTWork_GameControllerNotice> alloc;
  auto* work =
      task ? static_cast<CTWork_GameControllerNotice*>(TaskAllocWork(task, &TaskReleaseWorkProc, alloc)) : nullptr;
  if (!work) {
    TraceLog(LW_HERE, kTraceError, u"error");
    TaskDelete(task, LW_HERE);
    return hr::Fail;
  }
  if (Result r = work->Start(task, padKind, padName, movePriority, drawPriority, milliseconds); Failed(r)) {
    LogResultError(LW_HERE, r);
    TaskDelete(task, LW_HERE);
    return r;
  }
  TaskAttach(parent, task);
  if (HRESULT h = work->Show(); Failed(h)) {
    TaskDelete(task, LW_HERE);
    return h;
  }
  return hr::Ok;
}

HRESULT CloseGameControllerNotice(CTaskInfo* task) {
  if (!IsTaskActive(task)) return hr::False;
  CTWork_GameControllerNotice* work = nullptr;
  if (HRESULT h = TaskGetWorkAs(task, &work); Failed(h)) return h;
  return work->Close();
}

TaskResult GameControllerNoticeMove(CTaskInfo* task) {
  CTWork_GameControllerNotice* work = nullptr;
  HRESULT h = TaskGetWorkAs(task, &work);
  if (Succeeded(h)) h = work->Step(g_FrameTimer.cappedElapsed);
  if (Failed(h)) {
    ReportFatalError(LW_HERE, h);
    return TASK_ERROR;
  }
  return TASK_CONTINUE;
}

TaskResult GameControllerNoticeDraw(CTaskInfo* task) {
  CTWork_GameControllerNotice* work = nullptr;
  if (Failed(TaskGetWorkAs(task, &work))) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return TASK_ERROR;
  }
  CGraphics& graphics = TheGraphics();
  if (Failed(graphics.BeginScene())) return TASK_CONTINUE;
  graphics.RestoreDefaultStates();
  HRESULT h = DrawTextureSprite(&graphics, nullptr, kImageX, kImageY, work->image, &kImageSource, 0, 0, 1, 1, 0,
                                0xFFFFFF, 255, 0, 0);
  if (Succeeded(h)) h = work->text.Draw(255);
  graphics.EndScene();
  // A notice that cannot draw is only a notice: the game goes on without it.
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return TASK_CONTINUE;
}
