#include "Game/AdvPart/ScriptHandlers/APS_Bg.h"

#include "Common/AdvObject/AdvObjectId.h"
#include "Common/AdvObject/BgAnimationObject.h"
#include "Common/AdvObject/Manager.h"
#include "Common/FaultNotice.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Utilitys/WagUtility.h"
#include "Game/AdvPart/AdvOpcodes.h"
#include "Game/AdvPart/ScriptHandlers/ScriptCommandSupport.h"
#include "Lib/app/Result.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"

using namespace AdvObject;
using namespace AdvPart;

namespace {

constexpr u32 kLayerKindLimit = 255;
constexpr u32 kDrawPriorityLimit = 0xFFFFFF;

// Whether the background exists. When its picture set cannot be read
// (missing, empty, cut, broken, no file, a link out of the data folder), the
// player is told once in a run which file it is and what ails it; the scene
// then goes on without that background, as it does for a picture a readable
// set lacks or a number past every set (of which nobody is told: that is the
// script's mistake). A picture of a readable set that does not decode is
// told in the same way by the background object.

bool ImageExists(u32 image) {
  u32 size[2] = {};
  bool setFault = false;
  const Result r = ReadBgWagSize(image, size, &setFault);
  if (Succeeded(r)) return true;
  if (!setFault) return false;
  if (r.Fault() != nullptr) {
    TellFaultOnce(kBackgroundNotice, r);
    return false;
  }
  char16_t path[kWagNameUnits] = {};
  u32 index = 0;
  FormatBgWagPath(path, &index, image - 1);
  TellFaultOnce(kBackgroundNotice, DataFileFailure(path, r.Code()));
  return false;
}

void MarkCgSeen(u32 index) {
  if (index < kCgSeenBound) SetCgSeen(index);
}

// Waits until the slot's picture is on screen, so that the script goes on
// with the background already shown.
Result WaitForSlotImage(u32 slot) {
  CObject* object = g_AdvObjectManager.FindObject(slot);
  if (object == nullptr) return hr::Ok;
  return PassFailure(LW_HERE, object->LoadImage(true));
}

}  // namespace

LW_SCRIPT_HANDLER(ApsBg) {
  (void)task, (void)work;
  UpdateScenarioSkip();
  CParamCtrl3 p(&thread->Access());
  HRESULT h = p.Fetch(3);
  if (h < 0) return PassFailure(LW_HERE, h);
  const u32 image = static_cast<u32>(p.Value(1));
  const bool keepLoading = p.Value(2) != 0;
  DeleteAllBgObjects(&g_AdvObjectManager);
  if (image != 0) {
    if (!ImageExists(image)) {
      LogWithLevel(LW_HERE, nullptr, 0, u"script bg", u"指定された画像 %u は存在していません。", image);
    } else {
      h = CreateBgObject(&g_AdvObjectManager, kBgSlotFirst, kLayerBg, 0, kBgImage, image - 1);
      if (h < 0) return PassFailure(LW_HERE, h);
      MarkCgSeen(image - 1);
      if (!keepLoading) {
        if (const Result r = WaitForSlotImage(kBgSlotFirst); Failed(r)) return r;
      }
    }
  }
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

LW_SCRIPT_HANDLER(ApsBgSet) {
  (void)task, (void)work;
  UpdateScenarioSkip();
  CParamCtrl3 p(&thread->Access());
  HRESULT h = p.Fetch(6);
  if (h < 0) return PassFailure(LW_HERE, h);
  const u32 slot = static_cast<u32>(p.Value(0));
  const u32 layer = static_cast<u32>(p.Value(1));
  const u32 priority = static_cast<u32>(p.Value(2));
  const u32 image = static_cast<u32>(p.Value(3));
  const bool markSeen = p.Value(4) != 0;
  const bool keepLoading = p.Value(5) != 0;
  bool valid = true;
  if (slot < kBgSlotFirst || slot > kBgSlotLast) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u" bg 番号が不正です。 ");
    valid = false;
  }
  if (layer >= kLayerKindLimit) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"レイヤー番号が不正です。 ");
    valid = false;
  }
  if (priority >= kDrawPriorityLimit) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"描画優先度が不正です。 ");
    valid = false;
  }
  if (image != 0 && !ImageExists(image)) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"指定された画像 %u が存在しません。", image);
    valid = false;
  }
  if (valid && image == 0) {
    DeleteBgObject(&g_AdvObjectManager, slot);
  } else if (valid) {
    h = CreateBgObject(&g_AdvObjectManager, slot, layer, priority, kBgImage, image - 1);
    if (h < 0) return PassFailure(LW_HERE, h);
    if (markSeen) MarkCgSeen(image - 1);
    if (!keepLoading) {
      if (const Result r = WaitForSlotImage(slot); Failed(r)) return r;
    }
  }
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

LW_SCRIPT_HANDLER(ApsBgColor) {
  (void)task, (void)work;
  UpdateScenarioSkip();
  CParamCtrl3 p(&thread->Access());
  HRESULT h = p.Fetch(4);
  if (h < 0) return PassFailure(LW_HERE, h);
  const u32 slot = static_cast<u32>(p.Value(0));
  const u32 layer = static_cast<u32>(p.Value(1));
  const u32 priority = static_cast<u32>(p.Value(2));
  const u32 colour = static_cast<u32>(p.Value(3));
  // Complaints only: a slot above 10 is then refused by the creation.
  if (slot > kBgSlotLast) LogWithLevel(LW_HERE, nullptr, 0, u"", u" bg 番号が不正です。 ");
  if (layer >= kLayerKindLimit) LogWithLevel(LW_HERE, nullptr, 0, u"", u"レイヤー番号が不正です。 ");
  if (priority >= kDrawPriorityLimit) LogWithLevel(LW_HERE, nullptr, 0, u"", u"描画優先度が不正です。 ");
  if (slot == 0) {
    DeleteAllBgObjects(&g_AdvObjectManager);
  } else {
    h = CreateBgObject(&g_AdvObjectManager, slot, layer, priority, kBgColor, colour);
    if (h < 0) return TraceLogHr(h, LW_HERE, kTraceError, u"ApsBgColor : bg %u was not coloured", slot);
  }
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

bool InstallBgAnimationCommands(ScenarioStep* table, u32 rows) {
  if (table == nullptr || rows <= kAdvOpAnimationPause) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  table[kAdvOpBg] = ApsBg;
  table[kAdvOpBgSet] = ApsBgSet;
  table[kAdvOpBgColor] = ApsBgColor;
  table[kAdvOpAnimationLoad] = ApsAnimationLoad;
  table[kAdvOpAnimationStart] = ApsAnimationStart;
  table[kAdvOpAnimationWait] = ApsAnimationWait;
  table[kAdvOpAnimationDelete] = ApsAnimationDelete;
  table[kAdvOpAnimationPlay] = ApsAnimationPlay;
  table[kAdvOpAnimationPause] = ApsAnimationPause;
  return true;
}
