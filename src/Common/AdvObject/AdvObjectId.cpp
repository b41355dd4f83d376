/*
 * Turns the small numbers scripts use into object ids, band flags, priorities and names by
 * indexing constant tables. A bank or layer number is used directly as a row index, so the rows
 * must stay in the order of the kBank and kLayer constants. Numbers outside a table never reach
 * it: they give a fallback such as 0, kNoObjectId or an "unknown" name, and some of them are
 * traced as well. Objects are only asked for their id here, never changed.
 */
#include "Common/AdvObject/AdvObjectId.h"

#include "Common/AdvObject/Manager.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"
#include "platform/ui/MessageBox.h"

namespace AdvObject {

CManager g_AdvObjectManager;

namespace {

struct BankRow {
  const char16_t* name;
  u32 offset;
  u32 low, high;
};
// Local ids count from 1, so in each row low is offset + 1 and high is one past the last id. Local
// id 1 of "bustup" becomes 11, and its range ends before 111, where "filter" begins. The "native"
// row adds nothing and spans the ids of the other banks too.
const BankRow kBanks[kBankCount] = {
    {u"native", 0, 1, 0xFFFFFFF1u},
    {u"bg", 0, 1, 11},
    {u"bustup", 10, 11, 111},
    {u"filter", 110, 111, 121},
    {u"environment", 120, 121, 131},
};

struct LayerRow {
  const char16_t* name;
  u32 flag;
  u32 priority;
};
const LayerRow kLayers[] = {
    {u"default", 0, 0},
    {u"bg", kBandBackground, 0},
    {u"mid", kBandMiddle, kBandOffsetMiddle},
    {u"front", kBandFront, kBandOffsetFront},
    {u"top most", kBandTopmost, kBandOffsetTopmost},
};

}  // namespace

u32 MakeAdvObjectId(u32 bank, u32 localId) { return bank < kBankCount ? localId + kBanks[bank].offset : kNoObjectId; }

u32 GetAdvObjectIdOffset(u32 bank) { return bank < kBankCount ? kBanks[bank].offset : 0; }

bool GetAdvObjectIdRange(u32 bank, u32* low, u32* high) {
  if (bank >= kBankCount || low == nullptr || high == nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  *low = kBanks[bank].low;
  *high = kBanks[bank].high;
  return true;
}

const char16_t* GetAdvObjectBankName(u32 bank) { return bank < kBankCount ? kBanks[bank].name : u"unknown"; }

std::vector<CObject*>::const_iterator FindFirstAdvObjectInRange(const std::vector<CObject*>* list, u32 low, u32 high) {
  // Static, so that the end iterator returned for a null list still belongs to a living vector
  // after the call.
  static const std::vector<CObject*> kNone;
  if (list == nullptr) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kNone.end();
  }
  // First means first in list order, which need not be the lowest id.
  for (auto it = list->begin(); it != list->end(); ++it) {
    if (IsAdvObjectIdInRange(*it, low, high)) return it;
  }
  return list->end();
}

// A null entry counts as outside every range, so lists with gaps can be searched.
bool IsAdvObjectIdInRange(const CObject* object, u32 low, u32 high) {
  return object != nullptr && object->GetId() >= low && object->GetId() < high;
}

void ReportMissingAdvObject(u32 objectId, u32 bank, u32 localId) {
  LogMessageBox(LW_HERE, nullptr, plat::ui::box::IconWarning, u"", u"AdvObject %u ( type=%s, id=%u ) は存在していません。",
                objectId, GetAdvObjectBankName(bank), localId);
}

u32 GetAdvObjectLayerFlag(u32 kind, u32 defaultKind) {
  // The default is looked up once: when defaultKind is kLayerDefault too, row 0 answers with no
  // band bits and nothing is traced.
  if (kind == kLayerDefault) kind = defaultKind;
  if (kind > kLayerTopMost) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return 0;
  }
  return kLayers[kind].flag;
}

u32 GetAdvObjectLayerPriority(u32 kind, u32 defaultKind) {
  // Stricter than the flag lookup: a defaultKind of kLayerDefault is refused even when kind names
  // a real layer, so (kLayerFront, kLayerDefault) is traced and gives 0.
  if (defaultKind == kLayerDefault || kind > kLayerTopMost || defaultKind > kLayerTopMost) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return 0;
  }
  return kLayers[kind == kLayerDefault ? defaultKind : kind].priority;
}

const char16_t* GetAdvObjectLayerName(u32 kind) { return kind <= kLayerTopMost ? kLayers[kind].name : u"unknown"; }

// The reverse of the flag column. It compares the whole value, so the caller passes the band bits
// alone; with another bit set the answer falls to kLayerBg.
u32 GetAdvObjectLayerKind(u32 bandFlag) {
  switch (bandFlag) {
    case kBandMiddle: return kLayerMid;
    case kBandFront: return kLayerFront;
    case kBandTopmost: return kLayerTopMost;
    default: return kLayerBg;
  }
}

u32 GetHorzAlignFlag(u32 index) {
  static const u32 kFlags[] = {kAlignLeft, kAlignCenterH, kAlignRight};
  return index < 3 ? kFlags[index] : 0;
}

u32 GetVertAlignFlag(u32 index) {
  static const u32 kFlags[] = {kAlignTop, kAlignCenterV, kAlignBottom};
  return index < 3 ? kFlags[index] : 0;
}

const char16_t* GetHorzAlignIndexName(u32 index) {
  static const char16_t* const kNames[] = {u"left", u"center", u"right"};
  return index < 3 ? kNames[index] : u"invalid";
}

const char16_t* GetVertAlignIndexName(u32 index) {
  static const char16_t* const kNames[] = {u"top", u"center", u"bottom"};
  return index < 3 ? kNames[index] : u"invalid";
}

}  // namespace AdvObject
