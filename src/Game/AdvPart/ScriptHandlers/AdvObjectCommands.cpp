/*
 * Runs the script commands that create, delete and change scene objects. A handler fetches its
 * cells, narrows them to the widths it uses, changes one object or a whole bank, mostly through
 * ForAddressedObjects, and last moves the thread on with AdvanceScriptCommand. A failure returned
 * before that last step leaves the thread on its command and the caller's flag unset. Some bad
 * parameters are only reported, and the script goes on past them. The objects live in the shared
 * g_AdvObjectManager.
 */
#include "Game/AdvPart/ScriptHandlers/AdvObjectCommands.h"

#include <cmath>
#include <vector>

#include "Common/AdvObject/AdvObjectId.h"
#include "Common/AdvObject/Manager.h"
#include "Game/AdvPart/ScriptHandlers/AdvObjectAddressing.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"
#include "platform/base/Format.h"
#include "platform/ui/MessageBox.h"

using namespace AdvObject;

namespace {

// Values of the mode cell of ObjectOpacity, which refuses other values. The other set-or-add
// commands take any nonzero byte as relative.
constexpr u32 kOpacityAbsolute = 0, kOpacityRelative = 1;

HRESULT Pass(const SourcePos* where, HRESULT h) {
  LogHResultError(where, h);
  return h;
}

void MarkChanged(CObject* object) { object->SetRuntimeFlags(kRtChanged); }

// The five-parameter set-or-add commands (anchor, position, scale).
template <class Apply>
HRESULT PairCommand(CScenarioThread* thread, bool* advanced, const SourcePos* where, Apply apply) {
  // Cells: bank, local id, relative flag, x, y. The result of `apply` is dropped, so no object
  // stops the walk. The position comes from the calling handler, so that a failed fetch is traced
  // under the command and not under this template.
  CParamCtrl3 p(&thread->Access());
  HRESULT h = p.Fetch(5);
  if (h < 0) return Pass(where, h);
  const bool relative = static_cast<u8>(p.Value(2)) != 0;
  const i32 x = p.Value(3), y = p.Value(4);
  h = ForAddressedObjects(static_cast<u8>(p.Value(0)), static_cast<u32>(p.Value(1)), true, [&](CObject* o) {
    apply(o, relative, x, y);
    return hr::Ok;
  });
  // ForAddressedObjects has already traced this failure, a bank without an id range, so it is not
  // logged again.
  if (h < 0) return h;
  return AdvanceScriptCommand(where, thread, advanced);
}

}  // namespace

// Sets the flag only once the thread has moved; on failure the caller's value stays as it was.
HRESULT AdvanceScriptCommand(const SourcePos* where, CScenarioThread* thread, bool* advanced) {
  HRESULT h = ScenarioNextCommand(thread, nullptr, 0);
  if (h < 0) return Pass(where, h);
  *advanced = true;
  return hr::Ok;
}

// ---- One-object forms ----

bool ApplyObjectAnchor(CObject* object, bool relative, i32 x, i32 y) {
  // The zero start lets one sum serve both modes: with an old offset of (10, 20), the pair (5, -3)
  // gives (15, 17) when relative and (5, -3) when absolute.
  Point a{};
  if (relative) object->GetAnchorOffset(&a);
  object->SetAnchorOffset(a.x + x, a.y + y);
  MarkChanged(object);
  return true;
}

bool ApplyObjectPosition(CObject* object, bool relative, i32 x, i32 y) {
  Point p{};
  if (relative) object->GetPosition(&p);
  object->SetPosition(p.x + x, p.y + y);
  MarkChanged(object);
  return true;
}

bool ApplyObjectScale(CObject* object, bool relative, i32 x, i32 y) {
  float s[2] = {0, 0};
  if (relative) object->GetScale(s);
  // The script's whole numbers go in without a division, and relative means a sum, not a product:
  // 50 on a stored 100 gives 150.
  object->SetScale(s[0] + static_cast<float>(x), s[1] + static_cast<float>(y));
  MarkChanged(object);
  return true;
}

bool ApplyObjectRotation(CObject* object, bool relative, i32 angle) {
  float v = static_cast<float>(angle);
  if (relative) v += object->GetRotation();
  // fmod keeps the sign of its first operand, so the stored angle lies strictly between -3600 and
  // 3600: 3700 becomes 100 and -3700 becomes -100.
  object->SetRotation(std::fmod(v, 3600.0f));
  MarkChanged(object);
  return true;
}

bool ApplyObjectOpacity(CObject* object, bool relative, i16 value) {
  i16 v = value;
  if (relative) {
    // Only the relative sum is limited here: 200 + 100 ends at 255 and 50 - 80 at 0. An absolute
    // value is stored as given, so the caller must bound it, as ObjectOpacity does.
    v = static_cast<i16>(object->GetOpacity() + value);
    if (v < 0) v = 0;  // bit 15 set
    if (v > 255) v = 255;
  }
  object->SetOpacity(v);
  MarkChanged(object);
  return true;
}

bool ApplyObjectColor(CObject* object, u32 color) {
  object->SetColor(color);
  MarkChanged(object);
  return true;
}

// ---- Commands ----

Result ObjectCreate(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  HRESULT h = p.Fetch(12);
  if (h < 0) return Pass(LW_HERE, h);
  const u32 bank = static_cast<u8>(p.Value(0));
  const u32 localId = static_cast<u32>(p.Value(1));
  // Local id 0 addresses the whole bank in the other commands, so no object may be made under it.
  if (localId == 0) {
    LogMessageBox(LW_HERE, nullptr, 0, u"", u"id=0 を指定してオブジェクトを作成することはできません。\n");
    return TraceLogHr(hr::Fail, LW_HERE, kTraceError,
                      u"ObjectCreate : local id 0 is refused: an object of bank %u is made with a local id of 1 "
                      u"or more",
                      bank);
  }
  const u32 id = MakeAdvObjectId(bank, localId);
  char16_t name[64];
  plat::Format(name, 64, u"%s-%u", GetAdvObjectBankName(bank), localId);
  const u32 band = GetAdvObjectLayerFlag(static_cast<u8>(p.Value(2)), kLayerMid);
  // With kReuseObject an object already living under this id is taken over instead of refused.
  // That is why its modules and picture are dropped below before the new values go in.
  CObject* object = g_AdvObjectManager.CreateObject(id, static_cast<u32>(p.Value(3)), band | kReuseObject, name);
  if (object == nullptr) {
    return TraceLogHr(hr::Fail, LW_HERE, kTraceError,
                      u"ObjectCreate : object %u \"%s\" could not be made or taken over", id, name);
  }
  object->SetName(name);  // a taken-over object takes the new name
  object->DeleteAllModules();
  object->SetImage(kNoImage, false);
  // Sizes are cut to unsigned and positions to signed 16 bits: a cell of -20 stays -20 as a
  // position but would be 65516 as a size.
  object->SetSize(static_cast<u16>(p.Value(6)), static_cast<u16>(p.Value(7)));
  object->SetPosition(static_cast<i16>(p.Value(4)), static_cast<i16>(p.Value(5)));
  object->SetBlendMode(static_cast<u8>(p.Value(8)));
  object->SetOpacity(static_cast<i16>(static_cast<u16>(p.Value(9))));
  object->SetColor(static_cast<u32>(p.Value(10)));
  object->SetVisible(static_cast<u8>(p.Value(11)) != 0);
  // A failure here returns without deleting the object just set up and without advancing the
  // script.
  if (const Result r = object->ApplyImage(); Failed(r)) return LogResultError(LW_HERE, r);
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

Result ObjectDelete(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  HRESULT h = p.Fetch(2);
  if (h < 0) return Pass(LW_HERE, h);
  const u32 bank = static_cast<u8>(p.Value(0));
  const u32 localId = static_cast<u32>(p.Value(1));
  // A failed deletion is traced and shown but not returned, so the remaining objects are still
  // deleted and the command advances.
  auto deleteOne = [&](u32 id, u32 local) {
    if (!g_AdvObjectManager.DeleteObject(id)) {
      TraceLog(LW_HERE, kTraceError, u"error");
      LogMessageBox(LW_HERE, nullptr, plat::ui::box::IconError, u"script ObjectDelete",
                    u"オブジェクト %u( %u, %u ) の削除に失敗しました。", id, bank, local);
    }
  };
  if (localId != 0) {
    const u32 id = MakeAdvObjectId(bank, localId);
    // A missing object is passed over in silence, while the property commands report one.
    if (g_AdvObjectManager.FindObject(id) != nullptr) deleteOne(id, localId);
    return AdvanceScriptCommand(LW_HERE, thread, advanced);
  }
  u32 low = 0, high = 0;
  if (!GetAdvObjectIdRange(bank, &low, &high)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  // Ids first: each deletion changes the list.
  std::vector<u32> ids;
  for (CObject* o : g_AdvObjectManager.Objects()) {
    if (IsAdvObjectIdInRange(o, low, high)) ids.push_back(o->GetId());
  }
  // Taking off the bank's offset turns the id back into the script's local id, needed only for the
  // message.
  for (u32 id : ids) deleteOne(id, id - GetAdvObjectIdOffset(bank));
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

Result ObjectShow(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  HRESULT h = p.Fetch(3);
  if (h < 0) return Pass(LW_HERE, h);
  const bool visible = static_cast<u8>(p.Value(2)) != 0;
  // The walk carries back only an HRESULT, so the full Result is kept out here for the return
  // below.
  Result failure = hr::Ok;  // a picture that could not be read, with its set
  h = ForAddressedObjects(static_cast<u8>(p.Value(0)), static_cast<u32>(p.Value(1)), true, [&](CObject* o) {
    // The picture is loaded before the visibility changes, for hiding as well as showing. On a
    // failure this object keeps its old visibility, while those earlier in the walk keep the new
    // one.
    const Result r = o->LoadImage(true);
    if (Failed(r)) {
      failure = r;
      return Pass(LW_HERE, r.Code());
    }
    o->SetVisible(visible);  // shows or hides the task too
    return hr::Ok;
  });
  // Without a stored failure, the error came from the bank's id range, and the plain code is all
  // there is.
  if (h < 0) return Failed(failure) ? failure : Result(h);
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

Result ObjectAlign(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  HRESULT h = p.Fetch(4);
  if (h < 0) return Pass(LW_HERE, h);
  const u32 horz = static_cast<u8>(p.Value(2)), vert = static_cast<u8>(p.Value(3));
  // Checked before the walk, so a bad index changes no object at all.
  if (horz > 2 || vert > 2) {
    return TraceLogHr(hr::Fail, LW_HERE, kTraceError,
                      u"ObjectAlign : horizontal index %u, vertical index %u: each must be 0, 1 or 2", horz, vert);
  }
  h = ForAddressedObjects(static_cast<u8>(p.Value(0)), static_cast<u32>(p.Value(1)), true, [&](CObject* o) {
    // Both axes go in as one combined flag value, so a script cannot set one and leave the other
    // alone.
    o->SetAlign(GetVertAlignFlag(vert) | GetHorzAlignFlag(horz));
    MarkChanged(o);
    return hr::Ok;
  });
  if (h < 0) return h;
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

Result ObjectAnchor(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  return PairCommand(thread, advanced, LW_HERE, ApplyObjectAnchor);
}

Result ObjectPosition(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  return PairCommand(thread, advanced, LW_HERE, ApplyObjectPosition);
}

Result ObjectScale(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  return PairCommand(thread, advanced, LW_HERE, ApplyObjectScale);
}

Result ObjectRotation(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  HRESULT h = p.Fetch(4);
  if (h < 0) return Pass(LW_HERE, h);
  const bool relative = static_cast<u8>(p.Value(2)) != 0;
  const i32 angle = p.Value(3);
  // The comma drops the bool and yields hr::Ok, the HRESULT that the walk expects from its action.
  h = ForAddressedObjects(static_cast<u8>(p.Value(0)), static_cast<u32>(p.Value(1)), true,
                          [&](CObject* o) { return ApplyObjectRotation(o, relative, angle), hr::Ok; });
  if (h < 0) return h;
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

Result ObjectOpacity(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  HRESULT h = p.Fetch(4);
  if (h < 0) return Pass(LW_HERE, h);
  const u32 mode = static_cast<u8>(p.Value(2));
  // Only the low 16 bits count, read as signed: a cell of 65535 becomes -1.
  i16 value = static_cast<i16>(p.Value(3));
  // An unknown mode is reported and the command skipped without touching an object; the script
  // goes on.
  if (mode != kOpacityAbsolute && mode != kOpacityRelative) {
    LogMessageBox(LW_HERE, nullptr, 0, u"script ObjectOpacity", u"値の指定方法が不正です。");
    return AdvanceScriptCommand(LW_HERE, thread, advanced);
  }
  // A negative value is an error only in absolute mode; in relative mode it lowers the opacity.
  if (mode == kOpacityAbsolute && value < 0) {
    LogMessageBox(LW_HERE, nullptr, 0, u"script ObjectOpacity", u"不透明度の指定が不正です。");
    value = 0;
  }
  // This limit holds for both modes, so a relative step of 300 is reported too and applied as 256.
  if (value > 256) {
    LogMessageBox(LW_HERE, nullptr, 0, u"script ObjectOpacity", u"不透明度の指定が不正です。");
    value = 256;
  }
  const bool relative = mode == kOpacityRelative;
  h = ForAddressedObjects(static_cast<u8>(p.Value(0)), static_cast<u32>(p.Value(1)), true,
                          [&](CObject* o) { return ApplyObjectOpacity(o, relative, value), hr::Ok; });
  if (h < 0) return h;
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

Result ObjectColor(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  HRESULT h = p.Fetch(3);
  if (h < 0) return Pass(LW_HERE, h);
  const u32 color = static_cast<u32>(p.Value(2));
  h = ForAddressedObjects(static_cast<u8>(p.Value(0)), static_cast<u32>(p.Value(1)), true,
                          [&](CObject* o) { return ApplyObjectColor(o, color), hr::Ok; });
  if (h < 0) return h;
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

Result ObjectBlend(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  HRESULT h = p.Fetch(3);
  if (h < 0) return Pass(LW_HERE, h);
  const u8 mode = static_cast<u8>(p.Value(2));
  h = ForAddressedObjects(static_cast<u8>(p.Value(0)), static_cast<u32>(p.Value(1)), true, [&](CObject* o) {
    // A refused mode ends the walk and leaves the script on this command; objects reached earlier
    // keep the new mode.
    if (!o->SetBlendMode(mode)) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return hr::Fail;
    }
    MarkChanged(o);
    return hr::Ok;
  });
  if (h < 0) return h;
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

Result ObjectImage(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  HRESULT h = p.Fetch(5);
  if (h < 0) return Pass(LW_HERE, h);
  const u32 imageBank = static_cast<u8>(p.Value(2));
  u32 index = static_cast<u32>(p.Value(3));
  const u32 option = static_cast<u32>(p.Value(4));
  // Index 0 must be turned away before the decrement, which would wrap the unsigned value to
  // 4294967295.
  if (imageBank == kBankBackground || imageBank == kBankBustup) {
    // These two banks count their images from 1 in scripts.
    if (index == 0) {
      LogMessageBox(LW_HERE, nullptr, plat::ui::box::IconError, u"script ObjectImage",
                    u"画像バンク「bg」と「bustup」は画像インデックスに 0 を指定することはできません。");
      return AdvanceScriptCommand(LW_HERE, thread, advanced);
    }
    --index;
  }
  // One number holds both bank and index. Background image 1 has index 0 by now, so its number is
  // exactly the bank times kImageBankUnit.
  const u32 number = imageBank * kImageBankUnit + index;
  Result failure = hr::Ok;  // a set that could not be read, with its file
  h = ForAddressedObjects(static_cast<u8>(p.Value(0)), static_cast<u32>(p.Value(1)), true, [&](CObject* o) {
    // A load still pending for the former picture is cancelled before the number changes. Number
    // and option are both set before ApplyImage, so it works with the new pair.
    o->CancelImageLoad();
    o->SetImage(number, false);
    o->SetImageOption(option);
    if (const Result r = o->ApplyImage(); Failed(r)) {
      failure = r;
      return Pass(LW_HERE, r.Code());
    }
    MarkChanged(o);
    return hr::Ok;
  });
  // As in ObjectShow, the stored Result is preferred because it says more than the code from the
  // walk.
  if (h < 0) return Failed(failure) ? failure : Result(h);
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

// Unlike ObjectImage, this keeps the picture number and any pending load, and does not call
// ApplyImage; it sets the option and marks the object changed.
Result ObjectImageOption(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  HRESULT h = p.Fetch(3);
  if (h < 0) return Pass(LW_HERE, h);
  const u32 option = static_cast<u32>(p.Value(2));
  h = ForAddressedObjects(static_cast<u8>(p.Value(0)), static_cast<u32>(p.Value(1)), true, [&](CObject* o) {
    o->SetImageOption(option);
    MarkChanged(o);
    return hr::Ok;
  });
  if (h < 0) return h;
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}
