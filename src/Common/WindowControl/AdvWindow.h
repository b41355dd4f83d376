#pragma once
// The message window as the adventure part sees it: free functions that take
// the window's task and reach its work through the task system's typed cast.
// Truth-value questions answer false for a null task or a failed cast;
// nothing changes before the cast has succeeded. Show and hide fade over
// 200 ms while the player's window motion setting is on.
//
//   CreateAdvWindowTask(&cell, parent, &info);
//   AdvWindowSetSkin(cell, u"Normal");
//   AdvWindowSetPositionAndSize(cell, &at, nullptr);   // null size: the skin's default
//   AdvWindowSetMessage(cell, ...);  AdvWindowShow(cell, true);
//   each frame: AdvWindowIsTextComplete(cell) ... AdvWindowRequestClear(cell) at the page's end
#include "Common/WindowControl/AdvWindowWork.h"

namespace AdvFaceWindow {
class CFaceSaveData;
}

// The fade of show and hide.
constexpr u32 kAdvWindowFadeMs = 200;

HRESULT GetAdvWindowWork(const CTaskInfo* task, CTWork_AdvWindow** out);

HRESULT CreateAdvWindowTask(CTaskInfo** cells, CTaskInfo* parent, const AdvWindowCreateInfo* info);

// ---- skin, position and size ----
Result AdvWindowSetSkin(CTaskInfo* task, const char16_t* skinName);
Result AdvWindowApplySkin(CTaskInfo* task, i32 skinNumber, const AdvWindowSkinParts* parts);
const AdvWindowSkinParts* AdvWindowGetSkinRecord(CTaskInfo* task);
HRESULT AdvWindowSetPositionAndSize(CTaskInfo* task, const Point* position, const Size* size);
HRESULT AdvWindowSetPosition(CTaskInfo* task, const Point* position, const Size* size);
HRESULT AdvWindowGetPositionAndSize(CTaskInfo* task, Point* outPosition, Size* outSize);
HRESULT AdvWindowGetTextRect(CTaskInfo* task, Rect* out);
HRESULT AdvWindowGetWaitIconSkin(CTaskInfo* task, AdvWindow::WaitIconRecord* outRecord,
                                 AdvWindow::CSkinVTextureList** outTextures, bool shown, u32 kind);

// ---- show and hide ----
HRESULT AdvWindowShow(CTaskInfo* task, bool fade);
HRESULT AdvWindowHide(CTaskInfo* task, bool fade);
HRESULT AdvWindowStartMotion(CTaskInfo* task, u32 kind, const void* parameter);
bool AdvWindowIsVisible(CTaskInfo* task);
bool AdvWindowIsMotionRunning(CTaskInfo* task);
void AdvWindowFinishMotion(CTaskInfo* task);
bool AdvWindowIsTaskShown(const CTaskInfo* task);

// ---- text ----
HRESULT AdvWindowSetMessage(CTaskInfo* task, u32 textNumber, u16 startLine, u32 startByte, bool hasName,
                            u32 lineCount, const void* lines, const CTextFontInfoBuffer* font,
                            const CTextRubyInfoBuffer* ruby, const CTextHyperlinkInfoBuffer* links,
                            const CTextIndentInfoBuffer* indent, const CTextCharDefColorInfoBuffer* colours,
                            u8 displayMode);
// Sends the window's text-info pack's page again.
HRESULT AdvWindowRefreshMessage(CTaskInfo* task);
HRESULT AdvWindowRequestClear(CTaskInfo* task);
HRESULT AdvWindowResetText(CTaskInfo* task);
// Completes the reveal: the rest of the message shows at once.
HRESULT AdvWindowClearText(CTaskInfo* task);
// Applies the current font size, colours and decoration to the texts again.
HRESULT AdvWindowCompleteText(CTaskInfo* task);
bool AdvWindowIsTextComplete(CTaskInfo* task);
bool AdvWindowHasText(CTaskInfo* task);
HRESULT AdvWindowGetTextState(CTaskInfo* task, u32* outCount);
CAdvTextInfoPack* AdvWindowGetTextInfoPack(CTaskInfo* task);
HRESULT AdvWindowSetTextMode(CTaskInfo* task, bool plain);
HRESULT AdvWindowSetCharEffect(CTaskInfo* task, u32 preset);
// Not built: answers E_NOTIMPL once the cast succeeds.
HRESULT AdvWindowSetMode(CTaskInfo* task, u32 mode);
HRESULT AdvWindowGetMessageFont(CTaskInfo* task, i32* outFont);
HRESULT AdvWindowGetNameFont(CTaskInfo* task, i32* outFont);
HRESULT AdvWindowStopVoices(CTaskInfo* task);

HRESULT AdvWindowSuspend(CTaskInfo* task);
HRESULT AdvWindowResume(CTaskInfo* task);

// ---- faces ----
// With `reload`, a face picture set that cannot be read fails naming it.
Result AdvWindowCreateFace(CTaskInfo* task, i32 faceId, u32 pictureKind, u32 pictureId, bool reload);
HRESULT AdvWindowDeleteFaces(CTaskInfo* task);
Result AdvWindowSetSingleFace(CTaskInfo* task, u32 pictureId, bool reload);
// On success the face owns the motion; on a failure it stays with the caller.
HRESULT AdvWindowAddFaceMotion(CTaskInfo* task, i32 faceId, AdvFaceWindow::IFaceObjectMotion* motion);
HRESULT AdvWindowAddFaceWait(CTaskInfo* task, i32 faceId, u32 durationMs);
HRESULT AdvWindowAddFaceTypeWait(CTaskInfo* task, i32 faceId, u32 awaitedKind);
HRESULT AdvWindowAddFacePosition(CTaskInfo* task, i32 faceId, u32 durationMs, float x, float y);
HRESULT AdvWindowAddFaceScale(CTaskInfo* task, i32 faceId, u32 durationMs, float x, float y);
HRESULT AdvWindowAddFaceAngle(CTaskInfo* task, i32 faceId, u32 durationMs, float angle);
HRESULT AdvWindowAddFaceOpacity(CTaskInfo* task, i32 faceId, u32 durationMs, u16 opacity);
HRESULT AdvWindowAddFaceVibration(CTaskInfo* task, i32 faceId, u32 durationMs, u32 rate, u32 amplitudeX,
                                  u32 amplitudeY);
HRESULT AdvWindowStartFaceMotions(CTaskInfo* task);
HRESULT AdvWindowFinishFaceMotions(CTaskInfo* task);
// Replays a list of face commands (null: the window's text-info pack's).
Result AdvWindowApplyFaceCommands(CTaskInfo* task, const AdvFaceWindow::CFaceSaveData* commands);
