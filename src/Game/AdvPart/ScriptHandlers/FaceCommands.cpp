#include "Game/AdvPart/ScriptHandlers/FaceCommands.h"

#include <cstring>
#include <string>

#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/Utilitys/WagUtility.h"
#include "Common/WindowControl/AdvWindow.h"
#include "Common/WindowControl/Face/AdvFaceWindow.h"
#include "Game/AdvPart/AdvOpcodes.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/AdvPart/ScriptHandlers/CommandRows.h"
#include "Game/AdvPart/ScriptHandlers/ScriptCommandSupport.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"
#include "platform/base/Text.h"

namespace AdvPart {

using AdvFaceWindow::FaceCommand;

namespace {

u32 Bits(float f) {
  u32 u;
  std::memcpy(&u, &f, sizeof(u));
  return u;
}

// Cells each face opcode fetches.
u32 CellCount(u16 opcode) {
  switch (opcode) {
    case kAdvOpFaceShow: return 1;
    case kAdvOpFaceCreate: return 3;
    case kAdvOpFaceWait: return 2;
    case kAdvOpFaceMove:
    case kAdvOpFaceScale: return 4;
    case kAdvOpFaceRotate:
    case kAdvOpFaceOpacity: return 3;
    case kAdvOpFaceVibrate: return 5;
    default: return 1;  // the motion waits: the face id
  }
}

// The command's name as its handler is named, for what it traces.
std::u16string CommandName(u16 opcode) { return u"Aps" + plat::Utf8ToUtf16(kAdvOpcodeNames[opcode]); }

// The picture a face is made with, checked where the script names it: the
// window loads it only with the next text, which would fail on it. A kind
// the window does not know, or a number past every set, is passed over
// (hr::False). A face picture set that cannot be read, or that does not hold
// the face asked of it, ends the run with its code, as the next text would,
// but here, where the trace names the command; the exit dialog names the set.
Result CheckFacePicture(u16 opcode, u32 kind, u32 pictureId) {
  const std::u16string name = CommandName(opcode);
  const char16_t* command = name.c_str();
  if (kind > AdvFaceWindow::kBustupPicture) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"%s : 画像の種類が不正です。: val=%d (0 ～ %d)", command,
                 static_cast<i32>(kind), static_cast<i32>(AdvFaceWindow::kBustupPicture));
    return hr::False;
  }
  // A face without a picture, or a bust-up's (loaded, centre and all, with
  // the bust-ups of the scene).
  if (pictureId == 0 || kind != AdvFaceWindow::kFacePicture) return hr::Ok;
  bool setFault = false;
  const Result r = ReadFaceWagSize(pictureId, nullptr, &setFault);
  if (Succeeded(r)) return hr::Ok;
  LogWithLevel(LW_HERE, nullptr, 0, u"", u"%s : 画像がありません。: id=%d", command, static_cast<i32>(pictureId));
  return setFault ? r : Result(hr::False);
}

// Appends the opcode's face command to the current window's list; the show
// command makes the window first when there is none.
Result AppendFace(CTaskInfo* task, CScenarioThread* thread, bool* advanced, u16 opcode) {
  UpdateScenarioSkip();
  CTWork_Adventure* adv = nullptr;
  HRESULT h = GetAdventureWork(task, &adv);
  if (h < 0) return h;
  CParamCtrl3 p(&thread->Access());
  const u32 n = CellCount(opcode);
  if ((h = p.Fetch(n)) < 0) return PassFailure(LW_HERE, h);
  i32 cells[5] = {};
  for (u32 i = 0; i < n; ++i) cells[i] = p.Value(i);
  CTaskInfo* window = adv->GetCurrentWindow();
  if (!window && opcode == kAdvOpFaceShow) {
    // A window the data cannot make ends the run with its file; any other
    // failure leaves the faces without one, as before.
    if (const Result r = adv->EnsureWindow(); Failed(r)) {
      if (r.Fault()) return PassFailure(LW_HERE, r);
      LogHResultError(LW_HERE, r.Code());
    }
    window = adv->GetCurrentWindow();
  }
  // Only the show command makes the window: the others add to the faces of
  // a text already on the way.
  if (!window) {
    return TraceLogHr(hr::Fail, LW_HERE, kTraceError,
                      opcode == kAdvOpFaceShow ? u"%s : no message window could be made to show the face in"
                                               : u"%s : there is no message window whose faces it could change",
                      CommandName(opcode).c_str());
  }
  CAdvTextInfoPack* pack = AdvWindowGetTextInfoPack(window);
  if (!pack) {
    return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"%s : the message window has no text state to hold its faces",
                      CommandName(opcode).c_str());
  }
  FaceCommand command;
  if (!BuildFaceCommand(opcode, cells, &command)) {
    return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"%s : opcode %u is not a face command",
                      CommandName(opcode).c_str(), u32{opcode});
  }
  if (command.kind == 0) {
    const Result checked = CheckFacePicture(opcode, command.a1, command.a2);
    if (Failed(checked)) return PassFailure(LW_HERE, checked);
    if (checked == hr::False) return AdvanceScriptCommand(LW_HERE, thread, advanced);
  }
  if ((h = pack->face.Add(&command)) < 0) return PassFailure(LW_HERE, h);
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

template <u16 kOpcode>
Result Face(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  return AppendFace(task, thread, advanced, kOpcode);
}

}  // namespace

bool BuildFaceCommand(u16 opcode, const i32* c, FaceCommand* out) {
  FaceCommand f;
  const auto typeWait = [&](u32 type) {
    f.kind = 2, f.a0 = c[0], f.a1 = type;
  };
  switch (opcode) {
    case kAdvOpFaceShow: f.kind = 0, f.a0 = 0, f.a1 = 0, f.a2 = static_cast<u32>(c[0]); break;
    case kAdvOpFaceCreate: f.kind = 0, f.a0 = c[0], f.a1 = static_cast<u32>(c[1]), f.a2 = static_cast<u32>(c[2]); break;
    case kAdvOpFaceWait: f.kind = 1, f.a0 = c[0], f.a1 = static_cast<u32>(c[1]); break;
    case kAdvOpFaceMove:
      f.kind = 3, f.a0 = c[0], f.a1 = static_cast<u32>(c[3]);
      f.a2 = Bits(static_cast<float>(c[1])), f.a3 = Bits(static_cast<float>(c[2]));
      break;
    case kAdvOpFaceScale:
      f.kind = 4, f.a0 = c[0], f.a1 = static_cast<u32>(c[3]);
      f.a2 = Bits(static_cast<float>(c[1]) / 100.0f), f.a3 = Bits(static_cast<float>(c[2]) / 100.0f);
      break;
    case kAdvOpFaceRotate:
      f.kind = 5, f.a0 = c[0], f.a1 = static_cast<u32>(c[2]);
      f.a2 = Bits(static_cast<float>(c[1] / 360.0 * 3.141592653589793 * 2.0));
      break;
    case kAdvOpFaceOpacity:
      f.kind = 6, f.a0 = c[0], f.a1 = static_cast<u32>(c[2]), f.a2 = static_cast<u32>(c[1]) & 0xFFFF;
      break;
    case kAdvOpFaceVibrate:
      f.kind = 7, f.a0 = c[0], f.a1 = static_cast<u32>(c[4]), f.a2 = static_cast<u32>(c[1]);
      f.a3 = static_cast<u32>(c[2]), f.a4 = static_cast<u32>(c[3]);
      break;
    case kAdvOpFaceMoveWait: typeWait(3); break;
    case kAdvOpFaceScaleWait: typeWait(4); break;
    case kAdvOpFaceRotateWait: typeWait(5); break;
    case kAdvOpFaceOpacityWait: typeWait(6); break;
    case kAdvOpFaceVibrateWait: typeWait(7); break;
    default: return false;
  }
  *out = f;
  return true;
}

Result ApsFaceShow(CTaskInfo* t, CTWork_Scenario* w, CScenarioThread* th, bool* a) { return Face<kAdvOpFaceShow>(t, w, th, a); }
Result ApsFaceCreate(CTaskInfo* t, CTWork_Scenario* w, CScenarioThread* th, bool* a) { return Face<kAdvOpFaceCreate>(t, w, th, a); }
Result ApsFaceWait(CTaskInfo* t, CTWork_Scenario* w, CScenarioThread* th, bool* a) { return Face<kAdvOpFaceWait>(t, w, th, a); }
Result ApsFaceMove(CTaskInfo* t, CTWork_Scenario* w, CScenarioThread* th, bool* a) { return Face<kAdvOpFaceMove>(t, w, th, a); }
Result ApsFaceMoveWait(CTaskInfo* t, CTWork_Scenario* w, CScenarioThread* th, bool* a) { return Face<kAdvOpFaceMoveWait>(t, w, th, a); }
Result ApsFaceScale(CTaskInfo* t, CTWork_Scenario* w, CScenarioThread* th, bool* a) { return Face<kAdvOpFaceScale>(t, w, th, a); }
Result ApsFaceScaleWait(CTaskInfo* t, CTWork_Scenario* w, CScenarioThread* th, bool* a) { return Face<kAdvOpFaceScaleWait>(t, w, th, a); }
Result ApsFaceRotate(CTaskInfo* t, CTWork_Scenario* w, CScenarioThread* th, bool* a) { return Face<kAdvOpFaceRotate>(t, w, th, a); }
Result ApsFaceRotateWait(CTaskInfo* t, CTWork_Scenario* w, CScenarioThread* th, bool* a) { return Face<kAdvOpFaceRotateWait>(t, w, th, a); }
Result ApsFaceOpacity(CTaskInfo* t, CTWork_Scenario* w, CScenarioThread* th, bool* a) { return Face<kAdvOpFaceOpacity>(t, w, th, a); }
Result ApsFaceOpacityWait(CTaskInfo* t, CTWork_Scenario* w, CScenarioThread* th, bool* a) { return Face<kAdvOpFaceOpacityWait>(t, w, th, a); }
Result ApsFaceVibrate(CTaskInfo* t, CTWork_Scenario* w, CScenarioThread* th, bool* a) { return Face<kAdvOpFaceVibrate>(t, w, th, a); }
Result ApsFaceVibrateWait(CTaskInfo* t, CTWork_Scenario* w, CScenarioThread* th, bool* a) { return Face<kAdvOpFaceVibrateWait>(t, w, th, a); }

namespace {
const ScriptCommandRow kFaceRows[] = {
    {kAdvOpFaceShow, ApsFaceShow},           {kAdvOpFaceCreate, ApsFaceCreate},
    {kAdvOpFaceWait, ApsFaceWait},           {kAdvOpFaceMove, ApsFaceMove},
    {kAdvOpFaceMoveWait, ApsFaceMoveWait},   {kAdvOpFaceScale, ApsFaceScale},
    {kAdvOpFaceScaleWait, ApsFaceScaleWait}, {kAdvOpFaceRotate, ApsFaceRotate},
    {kAdvOpFaceRotateWait, ApsFaceRotateWait}, {kAdvOpFaceOpacity, ApsFaceOpacity},
    {kAdvOpFaceOpacityWait, ApsFaceOpacityWait}, {kAdvOpFaceVibrate, ApsFaceVibrate},
    {kAdvOpFaceVibrateWait, ApsFaceVibrateWait},
};
}  // namespace

bool InstallFaceCommands(ScenarioStep* table, u32 rows) { return InstallCommandRows(table, rows, kFaceRows); }

}  // namespace AdvPart
