/*
 * Forwards calls made on a window's task to the CTWork_AdvWindow behind it, adding argument checks
 * and tracing. The cast to the work is done by Work, either directly or inside WithWork and
 * WithWorkResult, which run a lambda once the cast has succeeded. CreateAdvWindowTask has to come
 * first, since it allocates the work that the cast looks for. State lives in the work and in the
 * CAdvTextInfoPack it points to; nothing is kept here between calls. AdvWindowApplyFaceCommands
 * replays a saved list through the public face functions, whose motions pass through
 * AddFaceMotionOf and AdvWindowAddFaceMotion.
 */
#include "Common/WindowControl/AdvWindow.h"

#include <bit>
#include <new>

#include "Common/SaveControl/SystemInf.h"
#include "Common/SoundControl/SoundCommand.h"
#include "Common/SoundControl/SoundUtility.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/WindowControl/Face/AdvFaceWindowSaveData.h"
#include "Lib/app/Trace.h"

using namespace AdvWindow;
using namespace AdvFaceWindow;

namespace {

// Fade, in milliseconds, given to voices stopped by AdvWindowStopVoices.
constexpr u32 kVoiceStopFadeMs = 400;

// Traces and hands back the code in one expression, so a check can refuse and return on one line.
// The position comes from the caller, because LW_HERE written in here would name this helper in
// each trace.
HRESULT Refused(const SourcePos* where, HRESULT code = hr::InvalidArg) {
  TraceLog(where, kTraceError, u"error");
  return code;
}

HRESULT Traced(const SourcePos* where, HRESULT h) {
  LogHResultError(where, h);
  return h;
}

// The work of a task, or null with the failure traced at the caller's position.
CTWork_AdvWindow* Work(const CTaskInfo* task, const SourcePos* where, HRESULT* outCode = nullptr) {
  // The cast's code goes out through outCode even on success, so a caller that returns an HRESULT
  // can pass on the real reason, while callers that answer a bool or a pointer leave it out.
  CTWork_AdvWindow* work = nullptr;
  const HRESULT h = GetAdvWindowWork(task, &work);
  if (outCode) *outCode = h;
  if (Failed(h)) {
    LogHResultError(where, h);
    return nullptr;
  }
  return work;
}

// The common form of a call after the cast: its failure traced and returned.
template <class Fn>
HRESULT WithWork(CTaskInfo* task, const SourcePos* where, Fn fn) {
  HRESULT h;
  // fn never sees a null work, so the lambdas below use their argument unchecked. S_FALSE from fn
  // is not a failure: it is returned as it is and not traced.
  CTWork_AdvWindow* work = Work(task, where, &h);
  if (!work) return h;
  if (Failed(h = fn(work))) LogHResultError(where, h);
  return h;
}

// The same for a call whose failure may carry the data file it read.
template <class Fn>
Result WithWorkResult(CTaskInfo* task, const SourcePos* where, Fn fn) {
  HRESULT h;
  CTWork_AdvWindow* work = Work(task, where, &h);
  if (!work) return h;
  // The Result is passed on whole instead of being cut down to its code, which would lose the file
  // name it may carry.
  const Result r = fn(work);
  return Failed(r) ? LogResultError(where, r) : r;
}

}  // namespace

HRESULT GetAdvWindowWork(const CTaskInfo* task, CTWork_AdvWindow** out) { return TaskGetWorkAs(task, out); }

HRESULT CreateAdvWindowTask(CTaskInfo** cells, CTaskInfo* parent, const AdvWindowCreateInfo* info) {
  // Checked before CreateTask, so a bad info leaves the cell as it was.
  if (!info || info->skinTextureCount == 0 || !info->skinTextureEdges || !info->textInfo) return Refused(LW_HERE);
  CTaskInfo* task = CreateTask(cells, u"");
  CTaskWorkAlloc<CTWork_AdvWindow> alloc;
  auto* work = task ? static_cast<CTWork_AdvWindow*>(TaskAllocWork(task, &TaskReleaseWorkProc, alloc)) : nullptr;
  if (!work) {
    TraceLog(LW_HERE, kTraceError, u"error");
    TaskDelete(task, LW_HERE);
    return hr::Fail;
  }
  // A cell whose task is already active keeps its window: the answer is S_OK, but nothing from
  // info is applied, neither priorities nor parent nor skin.
  if (task->IsActive()) return hr::Ok;
  task->SetMainProc(&AdvWindowMoveProc, nullptr);
  task->SetDrawProc(&AdvWindowDrawProc, nullptr);
  task->SetMovePriority(static_cast<u32>(info->movePriority));
  task->SetDrawPriority(static_cast<u32>(info->drawPriority));
  task->Show();
  TaskAttach(parent, task);
  // By now the task has its procedures, is shown and is attached to the parent, so a failure ends
  // it with End, unlike the TaskDelete used above when there is no work.
  if (HRESULT h = work->Initialize(task, info); Failed(h)) {
    LogHResultError(LW_HERE, h);
    task->End();
    return h;
  }
  return hr::Ok;
}

// ---- skin, position and size ----

Result AdvWindowSetSkin(CTaskInfo* task, const char16_t* skinName) {
  if (!task || !skinName) return Refused(LW_HERE);
  const CSkinDatabase::CSkinData* skin = FindSkin(skinName);
  if (!skin) return Refused(LW_HERE, hr::Fail);
  CSkinImageList* images = GetSkinImageList(skin->GetImageSetName());
  if (!images) return Refused(LW_HERE, hr::Fail);
  // parts is a local that dies with this function, so nothing may keep its address beyond the
  // AdvWindowApplySkin call. The name lookup always applies the skin under number 0.
  const AdvWindowSkinParts parts = MakeAdvWindowSkinParts(skin, images);
  return AdvWindowApplySkin(task, 0, &parts);
}

Result AdvWindowApplySkin(CTaskInfo* task, i32 skinNumber, const AdvWindowSkinParts* parts) {
  if (!task || !parts) return Refused(LW_HERE);
  return WithWorkResult(task, LW_HERE, [&](CTWork_AdvWindow* w) { return w->ApplySkin(skinNumber, parts); });
}

// The answer points into the window's work: it must not be used after the task's work is released,
// and what it shows follows later skin changes.
const AdvWindowSkinParts* AdvWindowGetSkinRecord(CTaskInfo* task) {
  CTWork_AdvWindow* w = Work(task, LW_HERE);
  return w ? &w->SkinParts() : nullptr;
}

HRESULT AdvWindowSetPosition(CTaskInfo* task, const Point* position, const Size* size) {
  return WithWork(task, LW_HERE, [&](CTWork_AdvWindow* w) {
    // A null position or size skips that step, and both null is a plain S_OK. The size is not
    // tried once the position has failed, so a failure can leave the window moved by neither or by
    // the position alone.
    HRESULT h = hr::Ok;
    if (position) h = w->SetPosition(position);
    if (Succeeded(h) && size) h = w->SetSize(size);
    return h;
  });
}

HRESULT AdvWindowSetPositionAndSize(CTaskInfo* task, const Point* position, const Size* size) {
  // Stricter than AdvWindowSetPosition: a call with nothing to set is refused here instead of
  // answering S_OK.
  if (!task || (!position && !size)) return Refused(LW_HERE);
  return AdvWindowSetPosition(task, position, size);
}

HRESULT AdvWindowGetPositionAndSize(CTaskInfo* task, Point* outPosition, Size* outSize) {
  return WithWork(task, LW_HERE, [&](CTWork_AdvWindow* w) {
    // The size is not asked for when the position fails, so use the outputs only on success.
    HRESULT h = w->GetPosition(outPosition);
    if (Succeeded(h)) h = w->GetSize(outSize);
    return h;
  });
}

HRESULT AdvWindowGetTextRect(CTaskInfo* task, Rect* out) {
  return WithWork(task, LW_HERE, [&](CTWork_AdvWindow* w) { return w->GetTextRect(out); });
}

HRESULT AdvWindowGetWaitIconSkin(CTaskInfo* task, WaitIconRecord* outRecord, CSkinVTextureList** outTextures,
                                 bool shown, u32 kind) {
  return WithWork(task, LW_HERE,
                  [&](CTWork_AdvWindow* w) { return w->GetWaitIconSkin(shown, kind, outRecord, outTextures); });
}

// ---- show and hide ----

HRESULT AdvWindowShow(CTaskInfo* task, bool fade) {
  if (!task) return Refused(LW_HERE);
  return WithWork(task, LW_HERE, [&](CTWork_AdvWindow* w) {
    // Tested before the fade is chosen, so showing a visible window starts no second fade. With
    // the motion setting off, fade is ignored and the window appears at once.
    if (w->IsVisible()) return hr::Ok;
    // The motion takes its parameter as an untyped pointer. kAdvWindowFadeMs has static storage,
    // so its address stays good after this call returns; a local would not give that.
    if (g_SystemInf.IsWindowMotionEnabled() && fade) return w->StartMotion(advwindowmotion::FadeIn, &kAdvWindowFadeMs);
    return w->ShowNow();
  });
}

HRESULT AdvWindowHide(CTaskInfo* task, bool fade) {
  // Hiding a window that does not exist counts as nothing to do (S_FALSE, untraced), whereas
  // AdvWindowShow refuses a null task as an error.
  if (!task) return hr::False;
  return WithWork(task, LW_HERE, [&](CTWork_AdvWindow* w) {
    if (!w->IsVisible()) return hr::Ok;
    if (g_SystemInf.IsWindowMotionEnabled() && fade) return w->StartMotion(advwindowmotion::FadeOut, &kAdvWindowFadeMs);
    return w->HideNow();
  });
}

HRESULT AdvWindowStartMotion(CTaskInfo* task, u32 kind, const void* parameter) {
  // HideOther is the highest kind let through, so a new motion kind numbered above it needs this
  // bound raised.
  if (!task || kind > advwindowmotion::HideOther) return Refused(LW_HERE);
  return WithWork(task, LW_HERE, [&](CTWork_AdvWindow* w) { return w->StartMotion(kind, parameter); });
}

bool AdvWindowIsVisible(CTaskInfo* task) {
  if (!task) return false;
  CTWork_AdvWindow* w = Work(task, LW_HERE);
  return w && w->IsVisible();
}

bool AdvWindowIsMotionRunning(CTaskInfo* task) {
  if (!task) return false;
  CTWork_AdvWindow* w = Work(task, LW_HERE);
  return w && w->IsMotionRunning();
}

void AdvWindowFinishMotion(CTaskInfo* task) {
  if (!task) return;
  if (CTWork_AdvWindow* w = Work(task, LW_HERE)) w->FinishMotion();
}

// Asks the task itself, not the work, so it needs no cast and traces nothing. The active test must
// stay on the left, because the right side dereferences task.
bool AdvWindowIsTaskShown(const CTaskInfo* task) { return IsTaskActive(task) && task->IsVisible(); }

// ---- text ----

HRESULT AdvWindowSetMessage(CTaskInfo* task, u32 textNumber, u16 startLine, u32 startByte, bool hasName,
                            u32 lineCount, const void* lines, const CTextFontInfoBuffer* font,
                            const CTextRubyInfoBuffer* ruby, const CTextHyperlinkInfoBuffer* links,
                            const CTextIndentInfoBuffer* indent, const CTextCharDefColorInfoBuffer* colours,
                            u8 displayMode) {
  return WithWork(task, LW_HERE, [&](CTWork_AdvWindow* w) {
    return w->SetMessage(textNumber, startLine, startByte, hasName, lineCount, lines, font, ruby, links, indent,
                         colours, displayMode);
  });
}

HRESULT AdvWindowRefreshMessage(CTaskInfo* task) {
  // An inactive task has no page to send again, which is not an error; an active window without a
  // text-info pack is.
  if (!IsTaskActive(task)) return hr::Ok;
  CTWork_AdvWindow* w = Work(task, LW_HERE);
  if (!w || !w->TextInfo()) return Refused(LW_HERE, hr::Fail);
  CAdvTextInfoPack& p = *w->TextInfo();
  const u8* data = p.text.Data();
  // Keeps the low byte of the count: 3 stays 3, and 0x103 would also give 3.
  const u32 lineCount = p.text.LineCount() & 0xFF;
  // The lines start 4 bytes into the pack's data. Null is tested first so that an empty pack
  // passes null on, not a bogus pointer made by adding 4 to it.
  const HRESULT h = w->SetMessage(p.textNumber, p.lastLineIndex, p.lastLineLength, p.PageBeginsWithName(), lineCount,
                                  data ? data + 4 : nullptr, &p.fontA, &p.rubyA, &p.linkA, &p.indent,
                                  &p.defaultColour, p.GetDisplayMode());
  if (Failed(h)) return Traced(LW_HERE, h);
  if (!task->IsVisible()) TaskHide(task);
  return hr::Ok;
}

HRESULT AdvWindowRequestClear(CTaskInfo* task) {
  // RequestClear gives no result of its own, so the lambda supplies S_OK; a failure here can come
  // only from the cast.
  return WithWork(task, LW_HERE, [](CTWork_AdvWindow* w) {
    w->RequestClear();
    return hr::Ok;
  });
}

HRESULT AdvWindowResetText(CTaskInfo* task) {
  if (!IsTaskActive(task)) return hr::Ok;
  return WithWork(task, LW_HERE, [](CTWork_AdvWindow* w) {
    w->ResetText();
    return hr::Ok;
  });
}

HRESULT AdvWindowClearText(CTaskInfo* task) {
  return WithWork(task, LW_HERE, [](CTWork_AdvWindow* w) {
    const HRESULT h = w->CompleteReveal();
    // Turns other success codes, such as S_FALSE, into S_OK, so callers may compare with S_OK
    // directly.
    return Failed(h) ? h : hr::Ok;
  });
}

HRESULT AdvWindowCompleteText(CTaskInfo* task) {
  return WithWork(task, LW_HERE, [](CTWork_AdvWindow* w) { return w->RefreshTextStyle(); });
}

bool AdvWindowIsTextComplete(CTaskInfo* task) {
  if (!task) return false;
  CTWork_AdvWindow* w = Work(task, LW_HERE);
  // Complete means just that no reveal is running, so a window without text can count as complete
  // too; AdvWindowHasText tells the two apart. A null task or failed cast answers false, so a loop
  // waiting for true must also watch that the task still exists.
  return w && !w->IsRevealing();
}

bool AdvWindowHasText(CTaskInfo* task) {
  if (!task) return false;
  CTWork_AdvWindow* w = Work(task, LW_HERE);
  return w && w->HasText();
}

HRESULT AdvWindowGetTextState(CTaskInfo* task, u32* outCount) {
  if (!outCount) return Refused(LW_HERE);
  return WithWork(task, LW_HERE, [&](CTWork_AdvWindow* w) {
    *outCount = w->GetCharCount();
    return hr::Ok;
  });
}

CAdvTextInfoPack* AdvWindowGetTextInfoPack(CTaskInfo* task) {
  CTWork_AdvWindow* w = Work(task, LW_HERE);
  return w ? w->TextInfo() : nullptr;
}

HRESULT AdvWindowSetTextMode(CTaskInfo* task, bool plain) {
  return WithWork(task, LW_HERE, [&](CTWork_AdvWindow* w) { return w->SetPlainText(plain, true); });
}

HRESULT AdvWindowSetCharEffect(CTaskInfo* task, u32 preset) {
  return WithWork(task, LW_HERE, [&](CTWork_AdvWindow* w) { return w->SetCharEffect(preset); });
}

HRESULT AdvWindowSetMode(CTaskInfo* task, u32) {
  return WithWork(task, LW_HERE, [](CTWork_AdvWindow*) { return hr::NotImpl; });
}

namespace {

// Shared by the two getters below; `where` is theirs, so a trace names the getter that was called.
HRESULT GetFontOf(CTaskInfo* task, i32* out, bool message, const SourcePos* where) {
  if (!out) return Refused(where);
  CTWork_AdvWindow* w = Work(task, where);
  if (!w) return hr::Ok;
  const AdvWindowSkinParts& parts = w->SkinParts();
  // Both parts are required whichever font is asked for: a skin without a name part fails the
  // message font as well.
  if (!parts.message || !parts.name) return Refused(where, hr::Fail);
  *out = message ? parts.message->TextInfo().fontFace : parts.name->NameWindow().TextInfo().fontFace;
  return hr::Ok;
}

}  // namespace

HRESULT AdvWindowGetMessageFont(CTaskInfo* task, i32* outFont) { return GetFontOf(task, outFont, true, LW_HERE); }
HRESULT AdvWindowGetNameFont(CTaskInfo* task, i32* outFont) { return GetFontOf(task, outFont, false, LW_HERE); }

HRESULT AdvWindowStopVoices(CTaskInfo* task) {
  if (!IsTaskActive(task)) return hr::Ok;
  HRESULT h;
  CTWork_AdvWindow* w = Work(task, LW_HERE, &h);
  if (!w) return h;
  const CAdvTextInfoPack* p = w->TextInfo();
  // Without a pack there are no voices to stop: S_FALSE, which does not count as a failure.
  if (!p) return hr::False;
  for (u32 i = 0; i < p->VoiceCount(); ++i) {
    const u32 key = p->GetVoice(i);
    // Key 0 marks an entry without a voice and is skipped. Other keys are sound ids, which have to
    // be turned into entry indices before the sound side can use them.
    if (key != 0) AdvSound::VoiceCommand(0, static_cast<int>(SoundIdToEntryIndex(key)), 0, false, kVoiceStopFadeMs);
  }
  return hr::Ok;
}

HRESULT AdvWindowSuspend(CTaskInfo* task) {
  return WithWork(task, LW_HERE, [](CTWork_AdvWindow* w) { return w->Suspend(); });
}

HRESULT AdvWindowResume(CTaskInfo* task) {
  return WithWork(task, LW_HERE, [](CTWork_AdvWindow* w) { return w->Resume(); });
}

// ---- faces ----

Result AdvWindowCreateFace(CTaskInfo* task, i32 faceId, u32 pictureKind, u32 pictureId, bool reload) {
  return WithWorkResult(task, LW_HERE, [&](CTWork_AdvWindow* w) {
    Result h = w->CreateFace(faceId, pictureKind, pictureId);
    // The images are reloaded only once the face has been created; with reload false that step is
    // left to a later call.
    if (Succeeded(h) && reload) h = w->ReloadFaceImages();
    return h;
  });
}

HRESULT AdvWindowDeleteFaces(CTaskInfo* task) {
  if (!IsTaskActive(task)) return hr::Ok;
  return WithWork(task, LW_HERE, [](CTWork_AdvWindow* w) {
    w->DeleteFaces();
    return hr::Ok;
  });
}

Result AdvWindowSetSingleFace(CTaskInfo* task, u32 pictureId, bool reload) {
  return WithWorkResult(task, LW_HERE, [&](CTWork_AdvWindow* w) {
    w->DeleteFaces();
    // Picture 0 means no face: the old ones are deleted, the faces are switched off and none is
    // created. Any other id switches them on and becomes face 0.
    w->SetFacesShown(pictureId != 0);
    Result h = hr::Ok;
    if (pictureId != 0) h = w->CreateFace(0, kFacePicture, pictureId);
    if (Succeeded(h) && reload) h = w->ReloadFaceImages();
    return h;
  });
}

HRESULT AdvWindowAddFaceMotion(CTaskInfo* task, i32 faceId, IFaceObjectMotion* motion) {
  // An inactive task takes the motion and deletes it, so S_OK always means that the caller no
  // longer owns the pointer, whether or not a face received it.
  if (!IsTaskActive(task)) {
    delete motion;
    return hr::Ok;
  }
  return WithWork(task, LW_HERE, [&](CTWork_AdvWindow* w) {
    if (!motion) return Refused(LW_HERE);
    CFaceObject* face = w->FindFace(faceId);
    // A missing face fails before AddMotion, so the motion is still the caller's to delete.
    if (!face) return Refused(LW_HERE, hr::Fail);
    return face->AddMotion(motion);
  });
}

namespace {

// The add family: a motion of the class, set up by `init`, handed to the
// face. A motion that cannot be set up or added is dropped and the answer
// stays 0, so a command for a missing face does not stop a replay.
template <class T, class Init>
HRESULT AddFaceMotionOf(CTaskInfo* task, i32 faceId, u32 kind, Init init, const SourcePos* where) {
  IFaceObjectMotion* motion = nullptr;
  if (HRESULT h = CreateFaceMotion(kind, &motion); Failed(h)) return Traced(where, h);
  T* typed = nullptr;
  // Compared with S_OK, not tested with Failed, so that S_FALSE also counts as a wrong class; it
  // is then reported as BadCast, since S_FALSE would look like success to the caller.
  if (HRESULT h = CastFaceMotion(&typed, motion); h != hr::Ok) {
    delete motion;
    return Traced(where, Failed(h) ? h : hr::BadCast);
  }
  HRESULT h = init(typed);
  // From a success here on, motion may already be deleted, so neither motion nor typed may be
  // touched again. After a failure it is still owned here and is deleted below.
  if (Succeeded(h)) h = AdvWindowAddFaceMotion(task, faceId, motion);
  if (Failed(h)) {
    delete motion;
    LogHResultError(where, h);
  }
  return hr::Ok;
}

}  // namespace

HRESULT AdvWindowAddFaceWait(CTaskInfo* task, i32 faceId, u32 durationMs) {
  return AddFaceMotionOf<CFaceMotion_Wait>(
      task, faceId, facemotion::Wait, [&](CFaceMotion_Wait* m) { return m->Init(durationMs); }, LW_HERE);
}

// The value is the kind of motion to wait for, not a time, although it stands where the other add
// functions have durationMs.
HRESULT AdvWindowAddFaceTypeWait(CTaskInfo* task, i32 faceId, u32 awaitedKind) {
  return AddFaceMotionOf<CFaceMotion_TypeWait>(
      task, faceId, facemotion::TypeWait, [&](CFaceMotion_TypeWait* m) { return m->Init(awaitedKind); }, LW_HERE);
}

// The duration comes first here but last in Init; keep the swap in mind when adding a motion, as
// the compiler would convert mixed-up numbers silently.
HRESULT AdvWindowAddFacePosition(CTaskInfo* task, i32 faceId, u32 durationMs, float x, float y) {
  return AddFaceMotionOf<CFaceMotion_Position>(
      task, faceId, facemotion::Position, [&](CFaceMotion_Position* m) { return m->Init(x, y, durationMs); }, LW_HERE);
}

HRESULT AdvWindowAddFaceScale(CTaskInfo* task, i32 faceId, u32 durationMs, float x, float y) {
  return AddFaceMotionOf<CFaceMotion_Scale>(
      task, faceId, facemotion::Scale, [&](CFaceMotion_Scale* m) { return m->Init(x, y, durationMs); }, LW_HERE);
}

HRESULT AdvWindowAddFaceAngle(CTaskInfo* task, i32 faceId, u32 durationMs, float angle) {
  return AddFaceMotionOf<CFaceMotion_Angle>(
      task, faceId, facemotion::Angle, [&](CFaceMotion_Angle* m) { return m->Init(angle, durationMs); }, LW_HERE);
}

HRESULT AdvWindowAddFaceOpacity(CTaskInfo* task, i32 faceId, u32 durationMs, u16 opacity) {
  return AddFaceMotionOf<CFaceMotion_Opacity>(
      task, faceId, facemotion::Opacity, [&](CFaceMotion_Opacity* m) { return m->Init(opacity, durationMs); },
      LW_HERE);
}

HRESULT AdvWindowAddFaceVibration(CTaskInfo* task, i32 faceId, u32 durationMs, u32 rate, u32 amplitudeX,
                                  u32 amplitudeY) {
  return AddFaceMotionOf<CFaceMotion_Vibration>(
      task, faceId, facemotion::Vibration,
      [&](CFaceMotion_Vibration* m) { return m->Init(rate, amplitudeX, amplitudeY, durationMs); }, LW_HERE);
}

// Motions are added first and set going by this call.
HRESULT AdvWindowStartFaceMotions(CTaskInfo* task) {
  if (!IsTaskActive(task)) return hr::Ok;
  return WithWork(task, LW_HERE, [](CTWork_AdvWindow* w) { return w->StartFaceMotions(); });
}

HRESULT AdvWindowFinishFaceMotions(CTaskInfo* task) {
  if (!IsTaskActive(task)) return hr::Ok;
  return WithWork(task, LW_HERE, [](CTWork_AdvWindow* w) { return w->FinishFaceMotions(); });
}

Result AdvWindowApplyFaceCommands(CTaskInfo* task, const CFaceSaveData* commands) {
  if (!IsTaskActive(task)) return hr::Ok;
  HRESULT code;
  CTWork_AdvWindow* w = Work(task, LW_HERE, &code);
  if (!w) return code;
  Result h;
  if (!commands) {
    // Refused before DeleteFaces, so a window without a pack keeps the faces it has.
    if (!w->TextInfo()) return Refused(LW_HERE);
    commands = &w->TextInfo()->face;
  }
  // The list describes the faces from nothing, so the old ones go first; otherwise their motions
  // would mix with the replayed ones.
  w->DeleteFaces();
  for (const FaceCommand& c : commands->Commands()) {
    // Saved arguments are raw 32-bit values, and floats are stored by their bits: 0x3F800000 reads
    // as 1.0, where a plain conversion would give 1065353216. The two floats are made for all
    // kinds but used only by position, scale and angle.
    const float f2 = std::bit_cast<float>(c.a2), f3 = std::bit_cast<float>(c.a3);
    switch (c.kind) {
      // Kind 0 creates a face and is not a motion. Its arguments are face id, picture kind and
      // picture id, and the images are loaded at once, so an unreadable picture set stops the
      // replay.
      case 0: h = AdvWindowCreateFace(task, c.a0, c.a1, c.a2, true); break;
      case facemotion::Wait: h = AdvWindowAddFaceWait(task, c.a0, c.a1); break;
      case facemotion::TypeWait: h = AdvWindowAddFaceTypeWait(task, c.a0, c.a1); break;
      case facemotion::Position: h = AdvWindowAddFacePosition(task, c.a0, c.a1, f2, f3); break;
      case facemotion::Scale: h = AdvWindowAddFaceScale(task, c.a0, c.a1, f2, f3); break;
      case facemotion::Angle: h = AdvWindowAddFaceAngle(task, c.a0, c.a1, f2); break;
      // Opacity is 16 bits wide, so the upper half of the saved value is dropped: 0x10080 becomes
      // 0x0080.
      case facemotion::Opacity: h = AdvWindowAddFaceOpacity(task, c.a0, c.a1, static_cast<u16>(c.a2)); break;
      case facemotion::Vibration: h = AdvWindowAddFaceVibration(task, c.a0, c.a1, c.a2, c.a3, c.a4); break;
      default: h = hr::Ok; break;  // kinds this window does not know are passed over
    }
    // Reached when a face cannot be created or a motion cannot be made or cast. Faces and motions
    // from earlier commands stay in place, so a failed replay leaves a partly built set.
    if (Failed(h)) return LogResultError(LW_HERE, h);
  }
  return hr::Ok;
}
