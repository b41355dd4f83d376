/*
 * Shows, replaces, moves and hides character pictures, each buffer number standing for one scene
 * object. Without a fade, ApsBustup does everything in one call. With one, it only sets the
 * pictures to load, and the load, apply and end steps follow on later dispatches. These steps
 * share the entries and cell count in CQelWork_Bustup and the cross-fade in adv->transitionTask.
 * The order of the steps matters: the cross-fade must be made while the old pictures still stand,
 * and only the step after it may change or delete objects. Clearing all buffers follows the same
 * pattern without a wait object.
 */
#include "Game/AdvPart/ScriptHandlers/APS_Bustup.h"

#include <algorithm>

#include "Common/AdvObject/AdvObjectId.h"
#include "Common/AdvObject/Manager.h"
#include "Common/AdvObject/Object.h"
#include "Common/EffectControl/Transition/CrossFade.h"
#include "Common/SaveControl/LocalSceneParam.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Utilitys/WagUtility.h"
#include "Game/AdvPart/AdvOpcodes.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/AdvPart/ScriptHandlers/ScriptCommandSupport.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"
#include "platform/base/Format.h"
#include "platform/ui/MessageBox.h"

using namespace AdvObject;
using namespace AdvPart;

namespace {

// A bust-up buffer whose object the manager did not make (it traced why).
HRESULT NoObject(const SourcePos* where, u32 buffer) {
  return TraceLogHr(hr::Fail, where, kTraceError, u"bust-up buffer %u : no object could be made for it", buffer);
}

HRESULT NotFlushed(const SourcePos* where, u32 buffer) {
  return TraceLogHr(hr::Fail, where, kTraceError, u"bust-up buffer %u : its object's changed areas could not be taken",
                    buffer);
}

// Image numbers of this bank are the base plus a 0-based index, so dividing by kImageBankUnit
// gives the bank back and the remainder gives the index. ApsObjectBustupMode relies on both.
constexpr u32 kBustupImageBase = kBankBustup * kImageBankUnit;
constexpr u32 kAlignOnOrigin = kAlignCustomH | kAlignCustomV;

// The id depends on the buffer number alone, so each step can look its object up again instead of
// keeping a pointer between dispatches.
u32 BustupObjectId(u32 buffer) { return MakeAdvObjectId(kBankBustupObjects, buffer); }

// Also called for a buffer that already has an object: kBustupObjectFlags asks for reuse, and
// PlaceBustup uses this to give the object its new priority. Callers must go on with the returned
// pointer.
CObject* CreateBustupObject(u32 buffer, u32 priority) {
  char16_t name[32];
  plat::Format(name, 32, u"bustup-%u", buffer);
  return g_AdvObjectManager.CreateObject(BustupObjectId(buffer), priority, kBustupObjectFlags, name);
}

// What a new bust-up starts with, and a replaced one unless it keeps its
// properties.
void ApplyResetState(CObject* object) {
  // Modules go first, so nothing attached for the former picture works on the values set below.
  object->DeleteAllModules();
  object->SetBlendMode(0);
  object->SetOpacity(255);
  object->SetColor(0xFFFFFF);
  object->SetAlign(kAlignOnOrigin);
}

// The centre point stored with a bust-up image (0-based index); a set that
// cannot be read fails with its file.
Result BustupImageCentre(u32 image, Point* centre) {
  char16_t name[kWagNameUnits];
  u32 inFile = 0;
  // Splits the index into the name of a set and the picture's place inside that set.
  FormatBustupWagName(name, &inFile, image);
  i32 point[2] = {0, 0};
  // Handed back unchanged: PictureFailure and ApsObjectBustupMode look at its fault to tell an
  // unreadable set from other failures. The centre is not written in this case.
  if (Result r = GetWagImageCenter(point, name, inFile, nullptr, 0); Failed(r)) return r;
  *centre = {point[0], point[1]};
  return hr::Ok;
}

// Puts a loaded entry on screen: a reused object takes its new priority and
// band, then the properties, origin, position and visibility.
Result PlaceBustup(const BustupEntry& entry, CObject* object) {
  // A new object got its priority when ShowBustupEntry made it. A reused one takes the entry's
  // priority only here, so under a cross-fade it keeps the old one until the apply step.
  if (!entry.isNew) {
    object = CreateBustupObject(entry.buffer, entry.priority);
    if (object == nullptr) return NoObject(LW_HERE, entry.buffer);
  }
  // Kept properties cover modules, blend, opacity, colour and alignment. The origin and position
  // below are set in either case, since the centre belongs to the new image.
  if (!entry.keepProperties) ApplyResetState(object);
  Point centre;
  if (Result r = BustupImageCentre(entry.image, &centre); Failed(r)) return PassFailure(LW_HERE, r);
  object->SetOrigin(&centre);
  object->SetPosition(entry.x, entry.y);
  // Shown last: a new object was hidden by ShowBustupEntry and must not appear before it has its
  // origin and position.
  object->SetVisible(true);
  return hr::Ok;
}

void DeleteBuffer(u32 buffer) { g_AdvObjectManager.DeleteObject(BustupObjectId(buffer)); }

void DeleteAllBuffers() {
  // Buffers count from 1, so the last one is kBustupBufferCount itself. Buffers are not tested for
  // an object first.
  for (u32 b = 1; b <= kBustupBufferCount; ++b) DeleteBuffer(b);
}

u32 ClampFadeTime(i32 value) {
  // The cast sends negative times to the upper limit as well: -1 becomes 4294967295 and ends as
  // 30000, just as 45000 does, while 30000 itself passes without a warning.
  const u32 ms = static_cast<u32>(value);
  if (ms <= kBustupFadeLongestMs) return ms;
  TraceLog(LW_HERE, kTraceWarning, u"warning");
  return kBustupFadeLongestMs;
}

// Leaves the new task in adv->transitionTask, which is where WaitTransitionEnd looks for its end
// and where later commands see that a transition is running.
HRESULT StartCrossFade(CTWork_Adventure* adv, u32 ms) {
  const HRESULT h = CreateTransCrossFadeTask(&adv->transitionTask, adv->task, ms, kBustupCrossFadePriority);
  if (h < 0) return PassFailure(LW_HERE, h);
  return hr::Ok;
}

// What a bust-up that could not be shown leaves its command: a set whose
// picture cannot be read ends it with the set's failure, as a set that
// cannot be read at all does; another failure (the device's) was traced
// and the bust-up is left out.
Result PictureFailure(const Result& r) {
  LogResultError(LW_HERE, r);
  return r.Fault() != nullptr ? r : Result(hr::Ok);
}

void RefuseFade(const char16_t* why) { LogMessageBox(LW_HERE, nullptr, plat::ui::box::IconError, u"", why); }

// Checks one entry of the command's cells; false after the entry's messages.
// A picture set that cannot be read at all leaves its failure in
// `setFailure` (the first such), so that the command ends with it and the
// exit dialog names the set.
bool ReadEntry(const CParamCtrl3& p, u32 i, BustupEntry* e, Result* setFailure) {
  // Cell 0 is the fade time and i counts from 1, with six cells to an entry: entry 1 reads cells 1
  // to 6, entry 2 reads cells 7 to 12.
  const u32 at = 6 * i - 5;
  e->flags = static_cast<u32>(p.Value(at));
  e->buffer = static_cast<u32>(p.Value(at + 1));
  e->image = static_cast<u32>(p.Value(at + 2));
  e->priority = static_cast<u32>(p.Value(at + 3));
  e->x = p.Value(at + 4);
  e->y = p.Value(at + 5);
  bool good = true;
  Result h = hr::Ok;
  bool setFault = false;
  // A bad buffer does not end the check, so an entry that is wrong in its image too gets both
  // messages in one run.
  if (e->buffer == 0 || e->buffer > kBustupBufferCount) {
    LogWithLevel(LW_HERE, nullptr, 0, u"",
                 u"第 %u バストアップのバッファ番号の指定が間違っています。\nバッファ番号は 1 ～ %u の範囲で指定してください。",
                 i, kBustupBufferCount);
    good = false;
  }
  // The image matters only to an entry that shows something; one that hides its buffer may carry
  // any number there.
  if (e->flags & BustupEntry::kShow) {
    if (e->image == 0) {
      LogWithLevel(LW_HERE, nullptr, 0, u"",
                   u"第 %u バストアップの画像番号の指定が間違っています。\nバッファ番号は 1 以上の範囲で指定してください。", i);
      good = false;
    } else if (u32 size[2]; Failed(h = ReadBustupWagSize(e->image, false, size, &setFault))) {
      LogWithLevel(LW_HERE, nullptr, 0, u"", u"第 %u バストアップの画像番号 %u の画像が存在していないか、破損しています。\n",
                   i, e->image);
      good = false;
      // Only the first unreadable set is kept, because the command can end with just one failure.
      if (setFault && *setFailure == hr::Ok) *setFailure = h;
    }
    // From here on the image is a 0-based index: the script's 5 becomes 4. The test keeps a
    // refused 0 from wrapping round to 4294967295.
    if (e->image != 0) --e->image;
  }
  return good;
}

// The cross-fade's last frames: a skip ends it at once.
HRESULT WaitTransitionEnd(CTaskInfo* task, CScenarioThread* thread, u32 cells) {
  CTWork_Adventure* adv = nullptr;
  HRESULT h = GetAdventureWork(task, &adv);
  if (h < 0) return PassFailure(LW_HERE, h);
  // Runs on each dispatch until the transition is over. If none was started, because of a skip or
  // switched-off effects, the command ends on the first call.
  const bool request = IsSkipRequested();
  if (request || GetSkipFlag()) {
    TaskEnd(adv->transitionTask);
    // A fresh request is kept as the skip flag, so code that looks only at the flag sees it too.
    if (request) SetSkipFlag(true);
  }
  if (IsTaskActive(adv->transitionTask)) return hr::Ok;
  // The cell count must be the command's own, 6 * n + 1 for ApsBustup and 1 for ApsBustupClearAll,
  // as it is what the script moves on by.
  h = ScenarioNextCommand(thread, nullptr, cells);
  if (h < 0) return PassFailure(LW_HERE, h);
  return hr::Ok;
}

}  // namespace

// Works on the object already in the buffer or on a new hidden one, and notes in the entry which
// case it was, since PlaceBustup may need that several dispatches later. On a failure after the
// image was set, the buffer's object is deleted, even one that stood there before.
Result ShowBustupEntry(BustupEntry* entry, bool fade, bool keep) {
  if (entry->buffer == 0 || entry->buffer > kBustupBufferCount) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"不正なバストアップバッファ番号です。: bustup-id=%u", entry->buffer);
    return hr::InvalidArg;
  }
  CObject* object = g_AdvObjectManager.FindObject(BustupObjectId(entry->buffer));
  entry->isNew = object == nullptr;
  // Keeping properties needs an object that has some: for an empty buffer the wish is dropped and
  // the reset state applies.
  entry->keepProperties = object != nullptr && keep;
  if (object == nullptr) {
    object = CreateBustupObject(entry->buffer, entry->priority);
    if (object == nullptr) return NoObject(LW_HERE, entry->buffer);
    ApplyResetState(object);
    // Hidden until PlaceBustup has positioned it; under a cross-fade that is not before the apply
    // step.
    object->SetVisible(false);
  }
  entry->withFade = fade;
  // Under a cross-fade the loaded picture is held back: the old one stays on
  // screen until the cross-fade has taken it, and the new one comes under it.
  object->SetImage(kBustupImageBase + entry->image, fade);
  Result r = object->ApplyImage();
  // Placed at once: the picture is waited for here.
  if (Succeeded(r) && !fade) r = object->LoadImage(true);
  if (Succeeded(r) && !fade) r = PlaceBustup(*entry, object);
  if (Succeeded(r) && !object->FlushDirty()) r = NotFlushed(LW_HERE, entry->buffer);
  if (Failed(r)) {
    DeleteBuffer(entry->buffer);
    return PassFailure(LW_HERE, r);
  }
  return hr::Ok;
}

// Checks every entry before it touches an object, so a command with one bad entry shows nothing at
// all. Without a fade it finishes here, otherwise it hands over to ApsBustupLoadStep.
LW_SCRIPT_HANDLER(ApsBustup) {
  (void)work;
  UpdateScenarioSkip();
  CTWork_Adventure* adv = nullptr;
  HRESULT h = GetAdventureWork(task, &adv);
  if (h < 0) return PassFailure(LW_HERE, h);
  CQelWork_Bustup* bust = nullptr;
  // The later steps fetch this same object with CastThreadWork; entries, count and cell count must
  // be in it before the step changes.
  h = AttachThreadWork(LW_HERE, thread, &bust);
  if (h < 0) return h;
  const CCdReader31& cursor = thread->Access().Cursor();
  const u32 cells = cursor.Word1();
  const u32 n = cursor.Value() & 0xFFFF;
  // Must come before the entries are read, as they are written into an array of kBustupEntryMax
  // elements.
  if (n > kBustupEntryMax) {
    return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"ApsBustup : %u bust-ups where at most %u are taken", n,
                      kBustupEntryMax);
  }
  // One cell for the fade time and six for each entry: 3 bust-ups take 19 cells. Any other size
  // would make ReadEntry take its values from the wrong cells.
  if (cells != 6 * n + 1) {
    return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"ApsBustup : %u cells where %u bust-ups take %u", cells, n,
                      6 * n + 1);
  }
  CParamCtrl3 p(&thread->Access());
  h = p.Fetch(cells);
  if (h < 0) return PassFailure(LW_HERE, h);
  u32 fadeTime = ClampFadeTime(p.Value(0));
  u32 refused = 0;
  Result setFailure = hr::Ok;
  // Goes through all entries even after a refusal, so the script's author sees the messages for
  // all of them at once.
  for (u32 i = 1; i <= n; ++i) refused += ReadEntry(p, i, &bust->entries[i - 1], &setFailure) ? 0 : 1;
  if (refused > 0) {
    TraceLog(LW_HERE, kTraceError, u"ApsBustup : %u of its %u bust-ups refused, as told above: none is shown", refused,
             n);
    // An unreadable set outranks the plain failure, because its result names the set.
    return Failed(setFailure) ? setFailure : Result(hr::Fail);
  }
  bust->cellCount = cells;
  bust->count = n;
  // A fade that cannot run is dropped, not the command: with fadeTime 0 the pictures are changed
  // directly. While the script is skipping this happens without a message.
  if (fadeTime != 0) {
    if (IsTaskActive(adv->transitionTask)) {
      RefuseFade(u"既にトランジションが動作中の為、フェードを行いません。");
      fadeTime = 0;
    } else if (IsTaskActive(adv->fadeTask)) {
      RefuseFade(u"既にフェードが動作中の為、フェードを行いません。");
      fadeTime = 0;
    } else if (IsScenarioSkipping()) {
      fadeTime = 0;
    }
  }
  bust->fadeTime = fadeTime;
  for (u32 i = 0; i < n; ++i) {
    BustupEntry& e = bust->entries[i];
    if (e.flags & BustupEntry::kShow) {
      const Result r = ShowBustupEntry(&e, fadeTime != 0, (e.flags & BustupEntry::kKeep) != 0);
      // A picture left out by PictureFailure counts as success here, so the loop goes on to the
      // next entry.
      if (const Result f = Failed(r) ? PictureFailure(r) : r; Failed(f)) return f;
    } else if (fadeTime == 0) {
      // Under a fade the deletion waits for ApsBustupApplyStep, so that the old picture is still
      // there for the cross-fade to take.
      DeleteBuffer(e.buffer);
    }
  }
  if (fadeTime == 0) {
    h = ScenarioNextCommand(thread, nullptr, cells);
    if (h < 0) return PassFailure(LW_HERE, h);
    *advanced = true;
    return hr::Ok;
  }
  thread->SetStep(ApsBustupLoadStep, nullptr);
  return hr::Ok;
}

// Polls the pictures set to load. As long as one is pending the step stays the same and runs again
// on the next dispatch.
LW_SCRIPT_HANDLER(ApsBustupLoadStep) {
  (void)work, (void)advanced;
  CQelWork_Bustup* bust = nullptr;
  HRESULT h = CastThreadWork(LW_HERE, thread, &bust);
  if (h < 0) return h;
  CTWork_Adventure* adv = nullptr;
  h = GetAdventureWork(task, &adv);
  if (h < 0) return PassFailure(LW_HERE, h);
  bool loading = false;
  for (u32 i = 0; i < bust->count; ++i) {
    const BustupEntry& e = bust->entries[i];
    if (!(e.flags & BustupEntry::kShow)) continue;
    CObject* object = g_AdvObjectManager.FindObject(BustupObjectId(e.buffer));
    // The object is missing when ShowBustupEntry gave its picture up and the command went on
    // without it.
    if (object == nullptr || !object->IsLoadPending()) continue;
    // With the skip flag set the load is waited for here instead of being spread over several
    // dispatches.
    if (const Result r = object->LoadImage(GetSkipFlag()); Failed(r)) {
      DeleteBuffer(e.buffer);
      if (const Result f = PictureFailure(r); Failed(f)) return f;
      // The entry now has no object, so the apply step passes over it.
      continue;
    }
    loading = loading || object->IsLoadPending();
  }
  if (loading) return hr::Ok;
  // The cross-fade captures the screen as it is now, old bust-ups shown.
  if (!GetSkipFlag() && !TransitionEffectsOff()) {
    h = StartCrossFade(adv, bust->fadeTime);
    if (h < 0) return h;
  }
  // Taken without a cross-fade as well: the pictures still have to be placed and the hidden
  // buffers deleted.
  thread->SetStep(ApsBustupApplyStep, nullptr);
  return hr::Ok;
}

// Makes the real change once the cross-fade has been started. It is a step of its own so that no
// object changes in the dispatch that creates the cross-fade.
LW_SCRIPT_HANDLER(ApsBustupApplyStep) {
  (void)task, (void)work, (void)advanced;
  CQelWork_Bustup* bust = nullptr;
  const HRESULT h = CastThreadWork(LW_HERE, thread, &bust);
  if (h < 0) return h;
  for (u32 i = 0; i < bust->count; ++i) {
    const BustupEntry& e = bust->entries[i];
    CObject* object = g_AdvObjectManager.FindObject(BustupObjectId(e.buffer));
    if (object == nullptr) continue;
    if (!(e.flags & BustupEntry::kShow)) {
      DeleteBuffer(e.buffer);
      continue;
    }
    // The picture was held back when it was set, so it is taken up and checked for readiness
    // before the object is moved or shown.
    Result placed = e.withFade ? object->LoadImage(true) : Result(hr::Ok);
    if (Succeeded(placed) && e.withFade) placed = object->IsImageReady();
    if (Succeeded(placed)) placed = PlaceBustup(e, object);
    if (Succeeded(placed)) {
      // PlaceBustup may have gone through CreateObject for a reused buffer, so the pointer from
      // before is not relied on.
      object = g_AdvObjectManager.FindObject(BustupObjectId(e.buffer));
      if (object == nullptr) placed = NoObject(LW_HERE, e.buffer);
      else if (!object->FlushDirty()) placed = NotFlushed(LW_HERE, e.buffer);
    }
    if (Failed(placed)) {
      // A picture that fails this late takes its buffer with it, so no half-placed object stays on
      // the screen.
      DeleteBuffer(e.buffer);
      if (const Result f = PictureFailure(placed); Failed(f)) return f;
    }
  }
  thread->SetStep(ApsBustupTransEndStep, nullptr);
  return hr::Ok;
}

LW_SCRIPT_HANDLER(ApsBustupTransEndStep) {
  (void)work, (void)advanced;
  CQelWork_Bustup* bust = nullptr;
  const HRESULT h = CastThreadWork(LW_HERE, thread, &bust);
  if (h < 0) return h;
  return WaitTransitionEnd(task, thread, bust->cellCount);
}

// Takes a single cell, the fade time. It attaches no wait object, because its later steps need
// nothing but that fixed cell count.
LW_SCRIPT_HANDLER(ApsBustupClearAll) {
  (void)work;
  UpdateScenarioSkip();
  CTWork_Adventure* adv = nullptr;
  HRESULT h = GetAdventureWork(task, &adv);
  if (h < 0) return PassFailure(LW_HERE, h);
  CParamCtrl3 p(&thread->Access());
  h = p.Fetch(1);
  if (h < 0) return PassFailure(LW_HERE, h);
  const u32 fadeTime = ClampFadeTime(p.Value(0));
  bool now = fadeTime == 0;
  if (!now && IsTaskActive(adv->transitionTask)) {
    // As in ApsBustup, a running transition costs only the fade: the buffers are still cleared, at
    // once.
    RefuseFade(u"既にトランジションが動作中の為、フェードを行いません。");
    now = true;
  }
  now = now || GetSkipFlag() || TransitionEffectsOff();
  if (now) {
    DeleteAllBuffers();
    return AdvanceScriptCommand(LW_HERE, thread, advanced);
  }
  h = StartCrossFade(adv, fadeTime);
  if (h < 0) return h;
  thread->SetStep(ApsBustupClearStep, nullptr);
  return hr::Ok;
}

// Runs on the dispatch after the cross-fade was created, so the old pictures were still present
// for it.
LW_SCRIPT_HANDLER(ApsBustupClearStep) {
  (void)task, (void)work, (void)advanced;
  DeleteAllBuffers();
  thread->SetStep(ApsBustupClearTransEndStep, nullptr);
  return hr::Ok;
}

LW_SCRIPT_HANDLER(ApsBustupClearTransEndStep) {
  (void)work, (void)advanced;
  return WaitTransitionEnd(task, thread, 1);
}

LW_SCRIPT_HANDLER(ApsBustupAlign) {
  (void)task, (void)work;
  UpdateScenarioSkip();
  CParamCtrl3 p(&thread->Access());
  const HRESULT h = p.Fetch(2);
  if (h < 0) return PassFailure(LW_HERE, h);
  // Only the low byte of each cell counts: 256 is read as 0. Cell 0 is the horizontal alignment,
  // cell 1 the vertical one.
  const u32 bits = GetHorzAlignFlag(static_cast<u8>(p.Value(0))) | GetVertAlignFlag(static_cast<u8>(p.Value(1)));
  // Only the scene record takes the alignment and no object is touched. A thread without a record
  // lets the command pass without effect.
  if (CLocalSceneParam* record = thread->Record()) record->SetPictureAlign(bits);
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

// Gives an object of any bank the alignment and origin of a bust-up, provided its image is from
// the bust-up bank. A wrong id or image is only logged and the script goes on; an id without an
// object passes without a message.
LW_SCRIPT_HANDLER(ApsObjectBustupMode) {
  (void)task, (void)work;
  UpdateScenarioSkip();
  CParamCtrl3 p(&thread->Access());
  HRESULT h = p.Fetch(2);
  if (h < 0) return PassFailure(LW_HERE, h);
  const u32 bank = static_cast<u32>(p.Value(0));
  const u32 localId = static_cast<u32>(p.Value(1));
  const u32 id = MakeAdvObjectId(bank, localId);
  CObject* object = localId != 0 ? g_AdvObjectManager.FindObject(id) : nullptr;
  if (localId == 0) {
    LogWithLevel(LW_HERE, nullptr, 0, u"script ObjectBustupMode", u"ID に 0 を指定することはできません。");
  } else if (object != nullptr && object->GetImage() / kImageBankUnit != kBankBustup) {
    LogWithLevel(LW_HERE, nullptr, 0, u"script ObjectBustupMode",
                 u"オブジェクト %u( %u, %u ) の画像はバストアップ用ではありません。", id, bank, localId);
  } else if (object != nullptr) {
    object->SetAlign(kAlignOnOrigin);
    // The remainder is already the 0-based index that BustupImageCentre takes, so nothing is
    // subtracted here.
    const u32 index = object->GetImage() % kImageBankUnit;
    Point centre;
    const Result r = BustupImageCentre(index, &centre);
    h = r.Code();
    // A set that cannot be read ends the run naming it, as a bust-up's
    // picture does; a picture without a centre is only complained of.
    if (Failed(r) && r.Fault() != nullptr) return PassFailure(LW_HERE, r);
    if (h < 0) {
      LogHResultError(LW_HERE, h);
      // The image set answers "not found" for an image without a centre.
      if (h == kHrWagNotFound)
        LogWithLevel(LW_HERE, nullptr, 0, u"", u"画像に原点情報が添付されていないようです。: index=%u", index);
    } else {
      object->SetOrigin(&centre);
      object->SetEdgeTrim(true, true);
    }
  }
  return AdvanceScriptCommand(LW_HERE, thread, advanced);
}

// Only the row of kAdvOpBustupAlign is compared with the table's length, so it has to stay the
// highest of the four opcodes; with 162 the table needs at least 163 rows.
bool InstallBustupCommands(ScenarioStep* table, u32 rows) {
  if (table == nullptr || rows <= kAdvOpBustupAlign) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  table[kAdvOpObjectBustupMode] = ApsObjectBustupMode;
  table[kAdvOpBustup] = ApsBustup;
  table[kAdvOpBustupClearAll] = ApsBustupClearAll;
  table[kAdvOpBustupAlign] = ApsBustupAlign;
  return true;
}
