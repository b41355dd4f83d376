/*
 * Loads the script variable list and answers lookups by name, id and address. Loading checks every
 * entry before touching the current state, then sorts the entries, creates the global array and
 * files each name under the locals or the globals. The entry table and the local name list live
 * here for the whole program, while values sit in the global array and in whichever local array is
 * current. Bit kLocalVariableBit of an id tells the two kinds apart, and lookups by name try the
 * locals first.
 */
#include "Common/ScenarioControl/ScenarioSystem.h"

#include <algorithm>
#include <vector>

#include "Common/SaveControl/ScenarioSaveVariables.h"
#include "Common/ScenarioControl/ScenarioFile.h"
#include "Lib/app/CRC.h"
#include "Lib/app/File.h"
#include "Lib/app/Trace.h"

namespace {

std::vector<QelVariableEntry> gEntries;
CScenarioVariableNameList gLocalNames;

}  // namespace

Result LoadScenarioVariableList() {
  CPartialFile file;
  if (Result r = OpenScenarioEntry(&file, kVariableListEntry); Failed(r)) return LogResultError(LW_HERE, r);
  const Result r = LoadScenarioVariableListFrom(&file);
  file.Close();
  return r;
}

Result LoadScenarioVariableListFrom(IRFile* file) {
  if (!file) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CQelVariableDataBase store;
  HRESULT h = ReadScenarioVariableList(file, &store);
  if (Failed(h)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return file->Refused(h);
  }
  u32 globals = 0, locals = 0;
  QelVariableEntry e;
  for (bool more = store.First(&e); more; more = store.Next(&e)) {
    // Every index must fit its array: a lookup by name would otherwise
    // answer a place beyond it.
    const u32 index = e.id & ~kLocalVariableBit;
    // The flag picks the array and the remaining bits are the place in it: id 0x8003 is local
    // variable 3, id 0x0003 is global variable 3, and each is held against its own limit.
    const bool local = (e.id & kLocalVariableBit) != 0;
    if (index >= (local ? kLocalScenarioVariableCount : kGlobalScenarioVariableCount)) {
      TraceLog(LW_HERE, kTraceError, u"シナリオ変数 0x%08x は存在していません。", e.id);
      return file->Refused(kHrBrokenData);
    }
    ++(local ? locals : globals);
  }
  // Since each index already lies below its limit, more entries than the limit means that some ids
  // repeat. Fewer repeats than that pass here.
  if (globals > kGlobalScenarioVariableCount) {
    TraceLog(LW_HERE, kTraceError,
             u"グローバルシナリオ変数の個数が規定値を超えています。\n規定値を増やすか、使用する変数を減らしてください。");
    return file->Refused(kHrBrokenData);
  }
  if (locals > kLocalScenarioVariableCount) {
    TraceLog(LW_HERE, kTraceError,
             u"ローカルシナリオ変数の個数が規定値を超えています。\n規定値を増やすか、使用する変数を減らしてください。");
    return file->Refused(kHrBrokenData);
  }
  // Released only now, so a refused list leaves the previous variables and names in place. From
  // here on a failure leaves the system empty.
  ReleaseScenarioVariableList();
  for (bool more = store.First(&e); more; more = store.Next(&e)) gEntries.push_back(e);
  // Entries with the same id keep their order from the list, because the sort is stable.
  std::stable_sort(gEntries.begin(), gEntries.end(),
                   [](const QelVariableEntry& a, const QelVariableEntry& b) { return a.id < b.id; });
  if (Failed(h = CreateGlobalScenarioVariables(kGlobalScenarioVariableCount))) {
    ReleaseScenarioVariableList();
    return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  for (const QelVariableEntry& entry : gEntries) {
    const i32 index = entry.id & ~kLocalVariableBit;
    h = (entry.id & kLocalVariableBit) ? gLocalNames.Add(entry.name, index) : AddGlobalScenarioVariableName(entry.name, index);
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      ReleaseScenarioVariableList();
      return h;
    }
  }
  return hr::Ok;
}

HRESULT ReleaseScenarioVariableList() {
  ReleaseGlobalScenarioVariables();
  gLocalNames.Clear();
  gEntries.clear();
  return hr::Ok;
}

// The list object outlives every reload; only its contents are cleared and filled again.
CScenarioVariableNameList* GetLocalScenarioVariableNames() { return &gLocalNames; }

// A local variable hides a global one of the same name. Without a current local array only the
// globals are searched, and an unknown name gives nullptr without a trace from this function.
i32* FindScenarioVariable(const char16_t* name) {
  if (CScenarioVariable* locals = GetCurrentLocalScenarioVariables()) {
    // Asked quietly first: a name is often a global one.
    if (locals->GetNameList() && locals->GetNameList()->Names().count(name ? name : u""))
      if (i32* v = locals->Find(name)) return v;
  }
  CScenarioVariable* globals = GetGlobalScenarioVariables();
  if (!name || !globals->GetNameList() || !globals->GetNameList()->Names().count(name)) return nullptr;
  return FindGlobalScenarioVariable(name);
}

i32 GetScenarioVariableValue(const char16_t* name, i32 defaultValue) {
  const i32* v = FindScenarioVariable(name);
  return v ? *v : defaultValue;
}

// Slot 5 of the local array gives 0x8005 and slot 5 of the global array gives 5, the form that
// ScenarioVariableById turns back into an address.
u32 ScenarioVariableIndexOfAddress(const i32* value) {
  if (CScenarioVariable* locals = GetCurrentLocalScenarioVariables()) {
    const i32 i = locals->IndexOfAddress(value);
    if (i >= 0) return static_cast<u32>(i) | kLocalVariableBit;
  }
  const i32 g = GlobalScenarioVariableIndexOfAddress(value);
  return g >= 0 ? static_cast<u32>(g) : 0xFFFFFFFFu;
}

u32 GetScenarioVariableEntryCount() { return static_cast<u32>(gEntries.size()); }

// The index is a position in the sorted table, not a variable id. The pointer holds until the next
// load or release of the list.
const QelVariableEntry* GetScenarioVariableEntry(u32 index) {
  return index < gEntries.size() ? &gEntries[index] : nullptr;
}

i32* ScenarioVariableById(u32 id) {
  if (id & kLocalVariableBit) {
    CScenarioVariable* locals = GetCurrentLocalScenarioVariables();
    return locals ? locals->At(id & ~kLocalVariableBit) : nullptr;
  }
  return GlobalScenarioVariableAt(id);
}

// Asks the shared local name list rather than the current local array, so a local name resolves
// even when no local array exists. Unknown names give -1.
i32 ScenarioVariableIdOf(const char16_t* name) {
  if (!name) return -1;
  auto it = gLocalNames.Names().find(name);
  if (it != gLocalNames.Names().end()) return it->second | kLocalVariableBit;
  CScenarioVariable* globals = GetGlobalScenarioVariables();
  if (globals->GetNameList()) {
    auto g = globals->GetNameList()->Names().find(name);
    if (g != globals->GetNameList()->Names().end()) return g->second;
  }
  return -1;
}

// One common bit is enough: value 6 with mask 3 is true, with mask 1 false. A mask of 0 is false
// for every value.
bool TestScenarioVariableBits(const char16_t* name, i32 mask) {
  const i32* v = FindScenarioVariable(name);
  if (!v) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  return (*v & mask) != 0;
}

bool CheckScenarioVariableAddress(const i32* value) {
  // The message shows the address's low 32 bits, as wide as the format has room for.
  const u32 shown = static_cast<u32>(reinterpret_cast<uintptr_t>(value));
  const u32 id = ScenarioVariableIndexOfAddress(value);
  if (id == 0xFFFFFFFFu) {
    LogMessageBox(LW_HERE, nullptr, mb::IconError, nullptr, u"シナリオ変数 0x%08x は存在していません。", shown);
    return false;
  }
  const char16_t* name = nullptr;
  // A local id can only have come from the current local array, so that array needs no null check
  // here.
  if (id & kLocalVariableBit) {
    name = GetCurrentLocalScenarioVariables()->NameOf(static_cast<i32>(id & ~kLocalVariableBit));
  } else if (CScenarioVariable* globals = GetGlobalScenarioVariables()) {
    name = globals->NameOf(static_cast<i32>(id));
  }
  if (!name) {
    LogMessageBox(LW_HERE, nullptr, mb::IconError, nullptr, u"シナリオ変数 0x%08x (ix=0x%08x) は名前が存在していません。",
                  shown, id);
    return false;
  }
  return true;
}
