// The emote of a bust-up: a module in its own slot of the object, started
// at once. Nothing calls it, and the module factory makes no module of its
// type, so it ends in the refusal below.
#include "Common/AdvObject/AdvObjectId.h"
#include "Common/AdvObject/BgAnimationObject.h"
#include "Common/AdvObject/Module.h"
#include "Game/AdvPart/ScriptHandlers/APS_Bustup.h"
#include "Game/AdvPart/ScriptHandlers/ScriptCommandSupport.h"

HRESULT StartBustupEmote(AdvObject::CObject* object) {
  using namespace AdvObject;
  CModule* module = ReplaceObjectModule(&g_AdvObjectManager, object, kBustupEmoteSlot, kBustupEmoteModuleType, 0);
  if (module == nullptr) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  const HRESULT h = module->Start();
  if (h < 0) return PassFailure(LW_HERE, h);
  return hr::Ok;
}
