#include "Game/fieldmap/scripthandlers/FieldMapCommands.h"

#include <cstring>
#include <string>
#include <string_view>

#include "Common/ExitError.h"
#include "Common/ScenarioControl/ScenarioJump.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/ScenarioControl/ScenarioSystem.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/AdvPart/AdvOpcodes.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/AdvPart/ScriptHandlers/CommandRows.h"
#include "Game/AdvPart/ScriptHandlers/ScriptCommandSupport.h"
#include "Game/fieldmap/FieldMapDefData.h"
#include "Game/fieldmap/FieldMapSaveData.h"
#include "Game/fieldmap/FieldMapTask.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"

namespace {

using namespace AdvPart;

constexpr char16_t kMapRunning[] = u"このコマンドは移動マップ起動中は使用できません。";
constexpr char16_t kUnknownPlace[] = u"場所 \"%s\" はマップ \"%s\" の中に存在していません。";
// The map's own name is not kept with its definition; the messages say so.
constexpr char16_t kUnnamedMap[] = u"名称不明";
// What a selector answers for an index the map does not have.
constexpr HRESULT kHrNoSuchEffect = static_cast<HRESULT>(0x80070490u);
constexpr size_t kNameChars = kFieldMapNameUnits - 1;

// What every field-map command reaches: the adventure's tasks and the
// field-map state of the current game.
struct FmsFrame {
  FmsAdventureTasks tasks;
  CFieldMapSaveData* state = nullptr;

  CTaskInfo* Map() const { return tasks.fieldMapTask ? *tasks.fieldMapTask : nullptr; }
  // The map runs while its cell holds an active task.
  bool MapRuns() const { return IsTaskActive(Map()); }
};

// The frame of every command: the skip state, the adventure's tasks, the
// command's cells and the state. A game always has a state; without one
// the run is broken.
HRESULT BeginFms(CTaskInfo* task, CParamCtrl3* p, u32 cells, FmsFrame* f) {
  UpdateScenarioSkip();
  HRESULT h = FmsGetAdventureTasks(task, &f->tasks);
  if (Failed(h)) return h;
  if (cells > 0 && Failed(h = p->Fetch(cells))) return PassFailure(LW_HERE, h);
  f->state = GetFieldMapSaveData();
  if (!f->state) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  return hr::Ok;
}

HRESULT Next(CScenarioThread* thread, bool* advanced) { return AdvanceScriptCommand(LW_HERE, thread, advanced); }

// Empty, or "_all" exactly as written: every place (or every event).
bool NamesEverything(const char* text) { return text[0] == '\0' || std::strcmp(text, "_all") == 0; }

// Copies text that fits `units` with its terminator; false (nothing
// copied) when it does not.
bool CopyFitting(std::u16string_view text, char16_t* out, size_t units) {
  if (text.size() >= units) return false;
  text.copy(out, text.size());
  out[text.size()] = u'\0';
  return true;
}

HRESULT SetRv(i32 value) {
  i32* rv = FindScenarioVariable(u"rv");
  if (!rv) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  *rv = value;
  return hr::Ok;
}

struct EventTexts {
  std::u16string place, heading, label, file;
};

// The checks of an added or set event, in their order; every check runs and
// each failing one traces "error" and its message. `*accepted` tells
// whether the event may be stored. Fails when the thread's own file name
// does not fit the event, and with the scenario's failure when the file the
// event leads to cannot be read: a label it lacks is the script's mistake,
// a file that does not read is the file's.
Result CheckEvent(const FmsFrame& f, CScenarioThread* thread, EventTexts t, FieldMapEvent* ev, bool* accepted) {
  bool ok = true;
  bool fileNamed = true;  // a name too long for the event names no file of the data
  const auto reject = [&ok](const SourcePos* where) {
    TraceLog(where, kTraceError, u"error");
    ok = false;
  };
  if (!CopyFitting(t.place, ev->place, kFieldMapNameUnits)) {
    reject(LW_HERE);
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"\"%s\" は無効な場所名です。", t.place.c_str());
  }
  if (!CopyFitting(t.heading, ev->heading, kFieldMapHeadingUnits)) {
    reject(LW_HERE);
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"\"%s\" は無効な見出しです。", t.heading.c_str());
  }
  if (t.file.empty()) {
    // The event continues in the script that adds it.
    const char16_t* current = thread->FileName();
    t.file = current ? current : u"";
    if (!CopyFitting(t.file, ev->file, kFieldMapFileUnits))
      return TraceLogHr(hr::InsufficientBuffer, LW_HERE, kTraceError, u"error");
  } else if (!CopyFitting(t.file, ev->file, kFieldMapFileUnits)) {
    fileNamed = false;
    reject(LW_HERE);
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"\"%s\" は無効なシナリオファイル名です。", t.file.c_str());
  }
  if (!CopyFitting(t.label, ev->label, kFieldMapFileUnits)) {
    reject(LW_HERE);
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"\"%s\" は無効なシナリオラベル名です。", t.label.c_str());
  }
  if (const Result found = FindScenarioLabel(t.file.c_str(), t.label.c_str()); found == kHrNoSuchLabel) {
    reject(LW_HERE);
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"\"%s\" \"%s\" は存在していません。", t.file.c_str(), t.label.c_str());
  } else if (Failed(found)) {
    if (fileNamed) return PassFailure(LW_HERE, found);
    TraceLog(LW_HERE, kTraceError, u"error");
  }
  if (!TheFieldMapDefData().FindPlace(t.place.c_str(), true)) {
    reject(LW_HERE);
    LogWithLevel(LW_HERE, nullptr, 0, u"", kUnknownPlace, t.place.c_str(), kUnnamedMap);
  }
  if (f.MapRuns()) {
    reject(LW_HERE);
    LogWithLevel(LW_HERE, nullptr, 0, u"", kMapRunning);
  }
  *accepted = ok;
  return hr::Ok;
}

// Checks the event and stores it in the added list or as its place's set
// event; a refused event or a failed store is traced and the script goes on.
Result StoreEvent(const FmsFrame& f, CScenarioThread* thread, bool* advanced, const EventTexts& texts,
                  FieldMapEvent ev, bool set) {
  bool accepted = false;
  if (Result r = CheckEvent(f, thread, texts, &ev, &accepted); Failed(r)) return r;
  if (accepted && Failed(set ? f.state->SetEvent(&ev) : f.state->AddEvent(&ev)))
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"イベント情報の追加に失敗しました。");
  return Next(thread, advanced);
}

// The animation commands' wait: the step runs in this same frame.
HRESULT WaitForAnimation(CScenarioThread* thread, i32 buffer, bool* advanced) {
  CQelWork_FieldMapFxAnimWait* w = nullptr;
  if (const HRESULT h = AttachThreadWork(LW_HERE, thread, &w); Failed(h)) return h;
  w->buffer = buffer;
  thread->SetStep(&FieldMapFxAnimWaitStep, nullptr);
  *advanced = true;
  return hr::Ok;
}

using EffectSelector = HRESULT (*)(CTaskInfo* task, i32 index);

// Keeps an effect index in the state and hands it to the running map.
HRESULT SetEffect(CTaskInfo* task, CScenarioThread* thread, bool* advanced, i32 CFieldMapSaveData::*field,
                  EffectSelector select, const char16_t* missing) {
  CParamCtrl3 p(&thread->Access());
  FmsFrame f;
  HRESULT h = BeginFms(task, &p, 1, &f);
  if (Failed(h)) return h;
  const i32 index = p.Value(0);
  f.state->*field = index;
  h = select(f.Map(), index);
  if (h == kHrNoSuchEffect) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", missing, static_cast<u32>(index));
  } else if (Failed(h)) {
    if (f.MapRuns()) return PassFailure(LW_HERE, h);
    // Without a map there is nothing to select on: the index waits in the
    // state for the map the script opens, and the script goes on.
    LogHResultError(LW_HERE, h);
  }
  return Next(thread, advanced);
}

using PlaceFlagStore = HRESULT (CFieldMapSaveData::*)(const char16_t* name, bool on);

// A place flag for one place, or with an empty name or "_all" for every
// place of the loaded map. An unknown place is reported and keeps its flag
// all the same.
HRESULT SetPlaceFlag(CTaskInfo* task, CScenarioThread* thread, bool* advanced, PlaceFlagStore store) {
  CParamCtrl3 p(&thread->Access());
  FmsFrame f;
  HRESULT h = BeginFms(task, &p, 2, &f);
  if (Failed(h)) return h;
  const bool on = p.Value(1) != 0;
  const CFieldMapDefData& def = TheFieldMapDefData();
  if (NamesEverything(p.String(0))) {
    for (u32 i = 0; i < def.GetPlaceCount(); ++i) {
      if (Failed(h = (f.state->*store)(def.GetPlace(i)->name, on))) return PassFailure(LW_HERE, h);
    }
    return Next(thread, advanced);
  }
  std::u16string name = p.WideString(0);
  if (name.size() > kNameChars) name.resize(kNameChars);
  if (!def.FindPlace(name.c_str(), true)) LogWithLevel(LW_HERE, nullptr, 0, u"", kUnknownPlace, name.c_str(), kUnnamedMap);
  if (Failed(h = (f.state->*store)(name.c_str(), on))) return PassFailure(LW_HERE, h);
  return Next(thread, advanced);
}

// A command that sets state values from its integer cells.
template <class Apply>
HRESULT SetValues(CTaskInfo* task, CScenarioThread* thread, bool* advanced, u32 cells, Apply apply) {
  CParamCtrl3 p(&thread->Access());
  FmsFrame f;
  if (const HRESULT h = BeginFms(task, &p, cells, &f); Failed(h)) return h;
  apply(*f.state, p);
  return Next(thread, advanced);
}

// A count of the added events from the command's one cell, into "rv".
template <class Count>
HRESULT CountIntoRv(CTaskInfo* task, CScenarioThread* thread, bool* advanced, Count count) {
  CParamCtrl3 p(&thread->Access());
  FmsFrame f;
  HRESULT h = BeginFms(task, &p, 1, &f);
  if (Failed(h)) return h;
  if (Failed(h = SetRv(static_cast<i32>(count(*f.state, p))))) return h;
  return Next(thread, advanced);
}

}  // namespace

Result FMS_LoadMap(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  FmsFrame f;
  HRESULT h = BeginFms(task, &p, 1, &f);
  if (Failed(h)) return h;
  if (f.MapRuns()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    LogWithLevel(LW_HERE, nullptr, 0, u"", kMapRunning);
    return Next(thread, advanced);
  }
  const std::u16string name = p.WideString(0);
  f.state->Clear();
  // A name the state cannot hold names no map: it is reported and the
  // script goes on without one.
  if (Failed(h = f.state->SetMapName(name.c_str())))
    TraceLog(LW_HERE, kTraceError, u"error : map name of %u characters", static_cast<u32>(name.size()));
  if (const Result r = LoadFieldMapDefinition(&TheFieldMapDefData()); Failed(r)) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"移動マップ情報 \"%s\" をロードできませんでした。", name.c_str());
    // A map whose definition is missing from the data or cannot be read
    // cannot be played: the run ends here, naming the entry, before the
    // script adds events to places that are not there and opens a map
    // without them. A load that read no file (no name, or one that no
    // entry can have) is the script's own mistake: traced, and it goes on.
    if (r.Fault() || IsOutOfMemoryCode(r.Code())) {
      ReportFatalError(LW_HERE, r);
      return r.Code();
    }
  }
  return Next(thread, advanced);
}

Result FMS_AddEvent(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  FmsFrame f;
  if (const HRESULT h = BeginFms(task, &p, 6, &f); Failed(h)) return h;
  FieldMapEvent ev;
  ev.id = p.Value(1);
  ev.face = p.Value(2);
  const EventTexts texts{p.WideString(0), p.WideString(3), p.WideString(4), p.WideString(5)};
  return StoreEvent(f, thread, advanced, texts, ev, false);
}

Result FMS_SetEvent(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  FmsFrame f;
  if (const HRESULT h = BeginFms(task, &p, 4, &f); Failed(h)) return h;
  FieldMapEvent ev;  // id and face -1: a set event shows no face of its own
  const EventTexts texts{p.WideString(0), p.WideString(1), p.WideString(2), p.WideString(3)};
  return StoreEvent(f, thread, advanced, texts, ev, true);
}

Result FMS_PlayFxAnimation(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  FmsFrame f;
  if (const HRESULT h = BeginFms(task, &p, 5, &f); Failed(h)) return h;
  // Cells 1 to 3 name what the animation would show; the map plays none.
  const i32 buffer = p.Value(0);
  if (buffer == 0) {
    LogWithLevel(LW_HERE, nullptr, 0, u"", u"バッファ番号に 0 を指定することはできません。");
    return Next(thread, advanced);
  }
  if (p.Value(4) != 0) return WaitForAnimation(thread, buffer, advanced);
  return Next(thread, advanced);
}

Result FMS_WaitFxAnimation(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  CParamCtrl3 p(&thread->Access());
  FmsFrame f;
  if (const HRESULT h = BeginFms(task, &p, 1, &f); Failed(h)) return h;
  return WaitForAnimation(thread, p.Value(0), advanced);
}

Result FieldMapFxAnimWaitStep(CTaskInfo*, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  CQelWork_FieldMapFxAnimWait* w = nullptr;
  if (const HRESULT h = CastThreadWork(LW_HERE, thread, &w); Failed(h)) return h;
  return Next(thread, advanced);
}

Result FMS_SetCamera(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  return SetEffect(task, thread, advanced, &CFieldMapSaveData::camera, &SelectFieldMapCamera,
                   u"現在のマップにインデックス %u のカメラは存在していません。");
}

Result FMS_SetLight(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  return SetEffect(task, thread, advanced, &CFieldMapSaveData::light, &SelectFieldMapLight,
                   u"現在のマップにインデックス %u のらライトは存在していません。");
}

Result FMS_SetFog(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  return SetEffect(task, thread, advanced, &CFieldMapSaveData::fog, &SelectFieldMapFog,
                   u"現在のマップにインデックス %u のフォグは存在していません。");
}

Result FMS_SetBloom(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  return SetEffect(task, thread, advanced, &CFieldMapSaveData::bloom, &SelectFieldMapBloom,
                   u"現在のマップにインデックス %u のブルームは存在していません。");
}

Result FMS_CountEventsAtPlace(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  return CountIntoRv(task, thread, advanced, [](const CFieldMapSaveData& s, const CParamCtrl3& p) {
    return NamesEverything(p.String(0)) ? s.GetEventCount() : s.CountEventsAtPlace(p.WideString(0).c_str());
  });
}

Result FMS_CountEventsById(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  return CountIntoRv(task, thread, advanced, [](const CFieldMapSaveData& s, const CParamCtrl3& p) {
    const i32 id = p.Value(0);
    return id == 0 ? s.GetEventCount() : s.CountEventsById(id);
  });
}

Result FMS_ClearAllEvents(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  return SetValues(task, thread, advanced, 0, [](CFieldMapSaveData& s, const CParamCtrl3&) {
    s.ClearEvents();
    s.ClearSetEvents();
  });
}

Result FMS_RemoveEventsAtPlace(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  return SetValues(task, thread, advanced, 1, [](CFieldMapSaveData& s, const CParamCtrl3& p) {
    if (NamesEverything(p.String(0))) {
      s.ClearEvents();
    } else {
      s.RemoveEventsAtPlace(p.WideString(0).c_str());
    }
  });
}

Result FMS_RemoveEventsById(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  return SetValues(task, thread, advanced, 1, [](CFieldMapSaveData& s, const CParamCtrl3& p) {
    const i32 id = p.Value(0);
    if (id == 0) {
      s.ClearEvents();
    } else {
      s.RemoveEventsById(id);
    }
  });
}

Result FMS_SetPlaceVisible(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  return SetPlaceFlag(task, thread, advanced, &CFieldMapSaveData::SetPlaceVisible);
}

Result FMS_SetPlaceAutoSave(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  return SetPlaceFlag(task, thread, advanced, &CFieldMapSaveData::SetPlaceAutoSave);
}

Result FMS_SetMapValuePair(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  return SetValues(task, thread, advanced, 2, [](CFieldMapSaveData& s, const CParamCtrl3& p) {
    s.valueA = p.Value(0);
    s.valueB = p.Value(1);
  });
}

Result FMS_SetDateDisplayMode(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  return SetValues(task, thread, advanced, 1, [](CFieldMapSaveData& s, const CParamCtrl3& p) {
    const i32 mode = p.Value(0);
    if (mode < 0 || mode > kFieldMapDateModeMax) {
      LogWithLevel(LW_HERE, nullptr, 0, u"", u"日付表示モードの指定 %d は存在しないモードの指定です。", mode);
      return;
    }
    s.dateMode = mode;
  });
}

Result FMS_SetCounter(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  return SetValues(task, thread, advanced, 1, [](CFieldMapSaveData& s, const CParamCtrl3& p) {
    s.counterStart = p.Value(0);
    s.counterTarget = s.counterStart;
  });
}

Result FMS_SetCounterTarget(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  return SetValues(task, thread, advanced, 1,
                   [](CFieldMapSaveData& s, const CParamCtrl3& p) { s.counterTarget = p.Value(0); });
}

Result FMS_SetMapValue(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  return SetValues(task, thread, advanced, 1,
                   [](CFieldMapSaveData& s, const CParamCtrl3& p) { s.mapValue = p.Value(0); });
}

Result FMS_SetMapCaption(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  return SetValues(task, thread, advanced, 1, [](CFieldMapSaveData& s, const CParamCtrl3& p) {
    std::u16string caption = p.WideString(0);
    if (caption.size() > kNameChars) caption.resize(kNameChars);
    CopyFitting(caption, s.caption, kFieldMapNameUnits);
  });
}

namespace {
const ScriptCommandRow kFieldMapRows[] = {
    {kAdvOpFmsLoadMap, FMS_LoadMap},
    {kAdvOpFmsAddEvent, FMS_AddEvent},
    {kAdvOpFmsPlayFxAnimation, FMS_PlayFxAnimation},
    {kAdvOpFmsWaitFxAnimation, FMS_WaitFxAnimation},
    {kAdvOpFmsSetCamera, FMS_SetCamera},
    {kAdvOpFmsSetLight, FMS_SetLight},
    {kAdvOpFmsSetFog, FMS_SetFog},
    {kAdvOpFmsSetBloom, FMS_SetBloom},
    {kAdvOpFmsSetEvent, FMS_SetEvent},
    {kAdvOpFmsCountEventsAtPlace, FMS_CountEventsAtPlace},
    {kAdvOpFmsCountEventsById, FMS_CountEventsById},
    {kAdvOpFmsClearAllEvents, FMS_ClearAllEvents},
    {kAdvOpFmsRemoveEventsAtPlace, FMS_RemoveEventsAtPlace},
    {kAdvOpFmsSetPlaceVisible, FMS_SetPlaceVisible},
    {kAdvOpFmsSetMapValuePair, FMS_SetMapValuePair},
    {kAdvOpFmsSetPlaceAutoSave, FMS_SetPlaceAutoSave},
    {kAdvOpFmsSetDateDisplayMode, FMS_SetDateDisplayMode},
    {kAdvOpFmsSetCounter, FMS_SetCounter},
    {kAdvOpFmsSetCounterTarget, FMS_SetCounterTarget},
    {kAdvOpFmsSetMapValue, FMS_SetMapValue},
    {kAdvOpFmsSetMapCaption, FMS_SetMapCaption},
};
}  // namespace

bool InstallFieldMapCommands(ScenarioStep* table, u32 rows) { return InstallCommandRows(table, rows, kFieldMapRows); }
