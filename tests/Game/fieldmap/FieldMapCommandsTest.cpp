// The field-map commands through the adventure's command table on assembled
// scripts: each command's change of the field-map state and of "rv", the
// checks of an added or set event with their messages, what the running map
// refuses, the animation wait, the effect indices with and without a map,
// and map names that would climb out of the data root.
#include "Game/fieldmap/scripthandlers/FieldMapCommands.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>

#include "Common/ExitError.h"
#include "Common/SaveControl/LocalSaveData.h"
#include "Common/TraceCapture.h"
#include "Game/AdvPart/ScriptHandlers/AdvScriptRig.h"
#include "Game/AdvPart/ScriptHandlers/GenericCommands.h"
#include "Game/SaveData/LocalSavePrivateData.h"
#include "Game/fieldmap/FieldMapBrokenEntries.h"
#include "Game/fieldmap/FieldMapDefData.h"
#include "Game/fieldmap/FieldMapSaveData.h"
#include "Game/fieldmap/FieldMapTask.h"
#include "Lib/app/CRC.h"
#include "Lib/app/DataRoot.h"
#include "lwfixture/lib/TempDir.h"
#include "lwfixture/lib/fieldmap/FieldMapFixture.h"
#include "platform/base/Text.h"
#include "platform/posix/FileSystem.h"

namespace {

using namespace advscript;

// The demo map loaded, three added events (one through an alias) and one
// set event; labels from the file "events".
constexpr char kPrelude[] =
    "op FmsLoadMap s:\"harbour\"\n"
    "op FmsAddEvent s:\"港\" i:1 i:0 s:\"朝の港\" s:\"ev_a\" s:\"events\"\n"
    "op FmsAddEvent s:\"船着き場\" i:2 i:1 s:\"船\" s:\"ev_b\" s:\"events\"\n"
    "op FmsAddEvent s:\"市場\" i:1 i:2 s:\"市\" s:\"ev_a\" s:\"events\"\n"
    "op FmsSetEvent s:\"丘\" s:\"丘の上\" s:\"ev_b\" s:\"events\"\n";

struct OtherWork : ITaskWork {};

// A row of the test's table that reaches the handler no row of the game's leads to.
constexpr u32 kRemoveByIdRow = 220;

class FieldMapScript : public AdvScript {
 protected:
  void SetUp() override {
    AdvScript::SetUp();
    ASSERT_EQ(GetGameLocalSaveData().Initialize(), hr::Ok);
    ASSERT_EQ(RegisterLocalSaveData(&GetGameLocalSaveData()), hr::Ok);
    ASSERT_NE(GetFieldMapSaveData(), nullptr);
    oldRoot_ = GetDataRoot();
    root_ = outside_ / u"root/";
    SetDataRoot(root_.c_str());
    plat::CreateDirectoryTree(root_);
    ASSERT_TRUE(lwfix::WriteSingleArchive(root_ + u"fm.arc", lwfix::BuildFieldMapDefEntries()));
    bench.Add("events", "@A ev_a\nop 0\n@A ev_b\nop 0\n");
    TheFieldMapDefData().Clear();
    const ScenarioStep* real = AdvPart::GetAdvCommandTable();
    std::copy(real, real + AdvPart::GetAdvCommandCount(), table_.begin());
    table_[kRemoveByIdRow] = &FMS_RemoveEventsById;
  }
  void TearDown() override {
    TaskKill(adv->fieldMapTask);
    TheFieldMapDefData().Clear();
    SetDataRoot(oldRoot_.c_str());
    UnregisterLocalSaveData();
    GetGameLocalSaveData().Release();
    AdvScript::TearDown();
  }

  // Runs the lines to the script's end; false when the run broke.
  bool RunLines(const std::string& lines) {
    Run(lines, table_.data());
    TaskHide(adv->task);
    for (int i = 0; i < 3; ++i) {
      if (!Tick()) return false;
    }
    return Idle() && !HasFatalError();
  }
  static CFieldMapSaveData& State() { return *GetFieldMapSaveData(); }
  static i32 Rv() { return *FindScenarioVariable(u"rv"); }
  static std::u16string Text(const char16_t* s) { return s; }

  // A task in the adventure's field-map cell (which the task system clears
  // when the task goes), active, with a work of class W.
  template <class W = CTWrok_FieldMap>
  void OpenMap() {
    CTaskInfo* map = CreateTask(&adv->fieldMapTask, u"map");
    ASSERT_NE(map, nullptr);
    CTaskWorkAlloc<W> alloc;
    ASSERT_NE(TaskAllocWork(map, &TaskReleaseWorkProc, alloc), nullptr);
    map->SetMainProc(&TaskProcContinue, nullptr);
    TaskAttach(adv->task, map);
  }

  lwfix::TempDir outside_;
  std::u16string root_, oldRoot_;
  std::array<ScenarioStep, 239> table_{};
};

TEST_F(FieldMapScript, EachCommandChangesTheStateAndRv) {
  using Check = std::function<void()>;
  struct Case {
    const char* lines;
    Check check;
  };
  const auto counts = [](u32 events, u32 setEvents) {
    EXPECT_EQ(State().GetEventCount(), events);
    EXPECT_EQ(State().GetSetEventCount(), setEvents);
  };
  const auto places = [](const char16_t* name, u32 event) { return Text(State().GetEvent(event)->place) == name; };
  const Case cases[] = {
      {"",
       [&] {
         EXPECT_EQ(Text(State().GetMapName()), u"harbour");
         EXPECT_EQ(TheFieldMapDefData().GetPlaceCount(), lwfix::DemoFieldMapDef().places.size());
         counts(3, 1);
         const FieldMapEvent* e = State().GetEvent(0);
         EXPECT_EQ(e->id, 1);
         EXPECT_EQ(e->face, 0);
         EXPECT_EQ(Text(e->heading), u"朝の港");
         EXPECT_EQ(Text(e->file), u"events");
         EXPECT_EQ(Text(e->label), u"ev_a");
         EXPECT_TRUE(places(u"船着き場", 1)) << "an alias is stored as written";
         const FieldMapEvent* s = State().GetSetEvent(0);
         EXPECT_EQ(s->id, -1);
         EXPECT_EQ(s->face, -1);
         EXPECT_EQ(Text(s->place), u"丘");
       }},
      {"op FmsSetEvent s:\"丘\" s:\"夕方\" s:\"ev_a\" s:\"events\"",
       [&] {
         counts(3, 1);
         EXPECT_EQ(Text(State().GetSetEvent(0)->heading), u"夕方");
       }},
      {"op FmsCountEventsAtPlace s:\"港\"", [] { EXPECT_EQ(Rv(), 1) << "by its own name only"; }},
      {"op FmsCountEventsAtPlace s:\"\"", [] { EXPECT_EQ(Rv(), 3); }},
      {"op FmsCountEventsAtPlace s:\"_all\"", [] { EXPECT_EQ(Rv(), 3); }},
      {"op FmsCountEventsAtPlace s:\"丘\"", [] { EXPECT_EQ(Rv(), 0) << "set events are never counted"; }},
      {"op FmsCountEventsById i:1", [] { EXPECT_EQ(Rv(), 2); }},
      {"op FmsCountEventsById i:0", [] { EXPECT_EQ(Rv(), 3); }},
      {"op FmsCountEventsById i:9", [] { EXPECT_EQ(Rv(), 0); }},
      {"op FmsClearAllEvents", [&] { counts(0, 0); }},
      {"op FmsRemoveEventsAtPlace s:\"港\"",
       [&] {
         counts(2, 1);
         EXPECT_TRUE(places(u"船着き場", 0) && places(u"市場", 1));
       }},
      {"op FmsRemoveEventsAtPlace s:\"_all\"", [&] { counts(0, 1); }},
      {"op FmsRemoveEventsAtPlace s:\"\"", [&] { counts(0, 1); }},
      {"op 220 i:1",
       [&] {
         counts(1, 1);
         EXPECT_TRUE(places(u"船着き場", 0));
       }},
      {"op 220 i:0", [&] { counts(0, 1); }},
      {"op FmsSetPlaceVisible s:\"港\" i:0",
       [] {
         EXPECT_FALSE(State().IsPlaceVisible(u"港"));
         EXPECT_TRUE(State().IsPlaceVisible(u"市場"));
         EXPECT_TRUE(State().IsPlaceAutoSave(u"港"));
       }},
      {"op FmsSetPlaceVisible s:\"_all\" i:0",
       [] {
         for (const char16_t* p : {u"灯台", u"港", u"市場", u"丘"}) EXPECT_FALSE(State().IsPlaceVisible(p));
         EXPECT_TRUE(State().IsPlaceVisible(u"船着き場")) << "aliases are not places";
       }},
      {"op FmsSetPlaceAutoSave s:\"\" i:0",
       [] {
         for (const char16_t* p : {u"灯台", u"港", u"市場", u"丘"}) {
           EXPECT_FALSE(State().IsPlaceAutoSave(p));
           EXPECT_TRUE(State().IsPlaceVisible(p));
         }
       }},
      {"op FmsSetPlaceAutoSave s:\"丘\" i:0\nop FmsSetPlaceAutoSave s:\"丘\" i:1",
       [] { EXPECT_TRUE(State().IsPlaceAutoSave(u"丘")); }},
      {"op FmsSetMapValuePair i:4 i:-5",
       [] {
         EXPECT_EQ(State().valueA, 4);
         EXPECT_EQ(State().valueB, -5);
       }},
      {"op FmsSetCounter i:5\nop FmsSetCounterTarget i:9",
       [] {
         EXPECT_EQ(State().counterStart, 5);
         EXPECT_EQ(State().counterTarget, 9);
       }},
      {"op FmsSetCounter i:7",
       [] {
         EXPECT_EQ(State().counterStart, 7);
         EXPECT_EQ(State().counterTarget, 7);
       }},
      {"op FmsSetMapValue i:12", [] { EXPECT_EQ(State().mapValue, 12); }},
      {"op FmsSetMapCaption s:\"abcdefghijklmnopqrstuvwxyz0123456789\"",
       [] { EXPECT_EQ(Text(State().caption), u"abcdefghijklmnopqrstuvwxyz01234"); }},
      {"op FmsSetDateDisplayMode i:3", [] { EXPECT_EQ(State().dateMode, 3); }},
      {"op FmsSetDateDisplayMode i:0", [] { EXPECT_EQ(State().dateMode, 0); }},
      {"op FmsSetCamera i:3\nop FmsSetLight i:4\nop FmsSetFog i:5\nop FmsSetBloom i:6",
       [] {
         EXPECT_EQ(State().camera, 3);
         EXPECT_EQ(State().light, 4);
         EXPECT_EQ(State().fog, 5);
         EXPECT_EQ(State().bloom, 6);
       }},
      {"op FmsPlayFxAnimation i:1 i:2 i:3 s:\"fx\" i:1\nop FmsWaitFxAnimation i:0", [&] { counts(3, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    ASSERT_EQ(State().Reset(), hr::Ok);
    *FindScenarioVariable(u"rv") = -1;
    ASSERT_TRUE(RunLines(std::string(kPrelude) + c.lines));
    c.check();
  }
}

TEST_F(FieldMapScript, LoadingAMapStartsItsStateAfresh) {
  ASSERT_TRUE(RunLines(std::string(kPrelude) +
                       "op FmsSetPlaceVisible s:\"港\" i:0\nop FmsSetCamera i:2\nop FmsSetCounter i:4\n"
                       "op FmsLoadMap s:\"island\""));
  EXPECT_EQ(Text(State().GetMapName()), u"island");
  EXPECT_EQ(State().GetEventCount(), 0u);
  EXPECT_EQ(State().GetSetEventCount(), 0u);
  EXPECT_TRUE(State().IsPlaceVisible(u"港"));
  EXPECT_EQ(State().camera, -1);
  EXPECT_EQ(State().counterStart, 4) << "the counter is not part of a map";
  EXPECT_EQ(TheFieldMapDefData().GetAliasCount(), lwfix::DemoFieldMapDef().aliases.size());

}

// A map whose definition is not in the data, or cannot be read (its entry
// cut in half, its first 64 bytes zeroed, empty; the archive written whole
// around it), cannot be played: the command ends the run with the exit
// dialog naming the entry and what ails it, under a code of missing or
// broken data, before the script goes on to add events to places that are
// not there. Nothing of the map stays.
TEST_F(FieldMapScript, AMapThatCannotBeReadEndsTheRunNamingItsEntry) {
  struct Case {
    const char* map;
    const char16_t* entry;
    fmtest::EntryFormInfo form;
  };
  std::vector<Case> cases;
  for (const fmtest::EntryFormInfo& form : fmtest::BrokenEntryForms()) {
    cases.push_back({"harbour", u"harbour.dtax", form});
    // Without either form it is the text form that is named missing.
    if (form.form != fmtest::EntryForm::Missing) cases.push_back({"island", u"island.bin", form});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::Utf16ToUtf8(c.entry) + " " + c.form.name);
    ASSERT_TRUE(lwfix::WriteSingleArchive(
        root_ + u"fm.arc", fmtest::WithBrokenEntry(lwfix::BuildFieldMapDefEntries(), c.entry, c.form.form)));
    ASSERT_EQ(State().Reset(), hr::Ok);
    bench.Global(2) = 0;
    std::string lines = kPrelude;
    lines.replace(lines.find("harbour"), 7, c.map);
    lwtest::TraceCapture trace;
    EXPECT_FALSE(RunLines(lines + "op Assign v:g2 i:5"));
    EXPECT_EQ(bench.Global(2), 0) << "the script stopped at the load";
    EXPECT_EQ(State().GetEventCount(), 0u);
    EXPECT_EQ(TheFieldMapDefData().GetPlaceCount(), 0u) << "nothing of a map read in part";
    EXPECT_EQ(TheFieldMapDefData().GetAliasCount(), 0u);
    EXPECT_EQ(trace.Count(u"をロードできませんでした。"), 1u);
    ASSERT_TRUE(HasFatalError());
    EXPECT_EQ(GetFatalError().number, exiterr::InstalledDataBroken);
    const HRESULT code = c.form.form == fmtest::EntryForm::Missing ? hr::FileNotFound : kHrBrokenData;
    EXPECT_EQ(GetFatalError().code, static_cast<u32>(code));
    const std::u16string said = ExitDialogText();
    EXPECT_NE(said.find(u"【ファイル】\n" + root_ + u"fm.arc (" + c.entry + u")\n" + c.form.told),
              std::u16string::npos)
        << plat::Utf16ToUtf8(said);
    ResetFatalErrorState();
  }
}

// A map name the state cannot hold (32 characters and more) names no map
// and reads no file: the script's mistake, reported, and the script goes
// on without a map; 31 characters are a name like any other.
TEST_F(FieldMapScript, AMapNameTooLongForTheStateIsReportedAndTheScriptGoesOn) {
  const std::string longest(31, 'm');
  for (const size_t length : {32u, 33u, 64u}) {
    SCOPED_TRACE(length);
    const std::string name(length, 'm');
    lwtest::TraceCapture trace;
    ASSERT_TRUE(RunLines(std::string(kPrelude) + "op FmsLoadMap s:\"" + name + "\"\nop FmsSetCounter i:9"));
    EXPECT_FALSE(HasFatalError());
    EXPECT_EQ(State().counterStart, 9) << "the script went on";
    EXPECT_EQ(Text(State().GetMapName()), u"");
    EXPECT_EQ(State().GetEventCount(), 0u);
    EXPECT_EQ(TheFieldMapDefData().GetPlaceCount(), 0u);
    EXPECT_EQ(trace.Count(plat::Utf8ToUtf16("移動マップ情報 \"" + name + "\" をロードできませんでした。")), 1u);
  }
  // Looked for as any other name, and not found in the data: the run ends naming it.
  lwtest::TraceCapture trace;
  EXPECT_FALSE(RunLines("op FmsLoadMap s:\"" + longest + "\""));
  EXPECT_EQ(Text(State().GetMapName()), plat::Utf8ToUtf16(longest));
  EXPECT_EQ(trace.Count(plat::Utf8ToUtf16("移動マップ情報 \"" + longest + "\" をロードできませんでした。")), 1u);
  EXPECT_NE(ExitDialogText().find(root_ + u"fm.arc (" + plat::Utf8ToUtf16(longest) + u".dtax)"), std::u16string::npos);
  ResetFatalErrorState();
}

TEST_F(FieldMapScript, EachEventCheckGivesItsMessageAndRejects) {
  struct Case {
    const char* place;
    const char* heading;
    const char* label;
    const char* file;
    const char16_t* message;  // null: accepted
  };
  const std::string file128(128, 'f'), label128(128, 'l');
  const Case cases[] = {
      {"Lighthouse", "灯台へ", "ev_a", "events", nullptr},
      {"abcdefghijklmnopqrstuvwxyz012345", "h", "ev_a", "events",
       u"\"abcdefghijklmnopqrstuvwxyz012345\" は無効な場所名です。"},
      {"港", "見出しは十七文字までしか書けないのです", "ev_a", "events",
       u"\"見出しは十七文字までしか書けないのです\" は無効な見出しです。"},
      {"港", "h", "ev_a", file128.c_str(), u"は無効なシナリオファイル名です。"},
      {"港", "h", label128.c_str(), "events", u"は無効なシナリオラベル名です。"},
      {"港", "h", "ev_none", "events", u"\"events\" \"ev_none\" は存在していません。"},
      {"灯台x", "h", "ev_a", "events", u"場所 \"灯台x\" はマップ \"名称不明\" の中に存在していません。"},
      // An empty file is the script's own, which has "idle" but not "ev_a".
      {"港", "h", "idle", "", nullptr},
      {"港", "h", "ev_a", "", u"\"ev_a\" は存在していません。"},
  };
  for (const Case& c : cases) {
    for (const bool set : {false, true}) {
      SCOPED_TRACE(std::string(c.place) + " / " + c.heading + " / " + c.label + " / " + c.file + (set ? " set" : ""));
      ASSERT_EQ(State().Reset(), hr::Ok);
      const std::string line = set ? "op FmsSetEvent s:\"" + std::string(c.place) + "\" s:\"" + c.heading + "\" s:\"" +
                                         c.label + "\" s:\"" + c.file + "\""
                                   : "op FmsAddEvent s:\"" + std::string(c.place) + "\" i:4 i:0 s:\"" + c.heading +
                                         "\" s:\"" + c.label + "\" s:\"" + c.file + "\"";
      lwtest::TraceCapture trace;
      ASSERT_TRUE(RunLines("op FmsLoadMap s:\"harbour\"\n" + line + "\nop Assign v:g2 i:5"));
      EXPECT_EQ(bench.Global(2), 5) << "the script goes on";
      const u32 stored = set ? State().GetSetEventCount() : State().GetEventCount();
      if (c.message) {
        EXPECT_EQ(stored, 0u);
        EXPECT_EQ(trace.Count(c.message), 1u);
        continue;
      }
      ASSERT_EQ(stored, 1u);
      const FieldMapEvent* e = set ? State().GetSetEvent(0) : State().GetEvent(0);
      EXPECT_EQ(Text(e->place), plat::Utf8ToUtf16(c.place));
      if (c.file[0] == '\0') {
        EXPECT_EQ(Text(e->file).substr(0, 1), u"a") << "the adding script's own file";
      }
    }
  }
  // Every check runs: a place too long and unknown, and a missing label, all reported.
  lwtest::TraceCapture trace;
  ASSERT_TRUE(RunLines(
      "op FmsLoadMap s:\"harbour\"\nop FmsAddEvent s:\"abcdefghijklmnopqrstuvwxyz012345\" i:1 i:0 s:\"h\" s:\"ev_x\" "
      "s:\"events\""));
  EXPECT_EQ(trace.Count(u"は無効な場所名です。"), 1u);
  EXPECT_EQ(trace.Count(u"\"events\" \"ev_x\" は存在していません。"), 1u);
  EXPECT_EQ(trace.Count(u"はマップ \"名称不明\" の中に存在していません。"), 1u);
  EXPECT_EQ(State().GetEventCount(), 0u);
}

// The file an event leads to that cannot be read is the file's failure, as
// wherever a script meets a scenario: the run ends naming it, where the
// event was taken for one at a label the file lacks and left out.
TEST_F(FieldMapScript, AnEventWhoseScenarioCannotBeReadEndsTheRunNamingIt) {
  const std::vector<u8> whole = bench.Dir().Read("events.bin");
  const struct {
    const char* what;
    std::vector<u8> bytes;
  } cases[] = {{"cut in half", std::vector<u8>(whole.begin(), whole.begin() + whole.size() / 2)},
               {"zeroed", std::vector<u8>(whole.size(), 0)}};
  for (const auto& c : cases) {
    for (const char* command : {"op FmsAddEvent s:\"港\" i:4 i:0 s:\"h\" s:\"ev_a\" s:\"events\"",
                                "op FmsSetEvent s:\"港\" s:\"h\" s:\"ev_a\" s:\"events\""}) {
      SCOPED_TRACE(std::string(c.what) + ": " + command);
      ResetFatalErrorState();
      ASSERT_EQ(State().Reset(), hr::Ok);
      const std::string path = bench.Dir().Write("events.bin", c.bytes);
      lwtest::TraceCapture trace;
      EXPECT_FALSE(RunLines("op FmsLoadMap s:\"harbour\"\n" + std::string(command) + "\nop Assign v:g2 i:5"));
      EXPECT_NE(bench.Global(2), 5) << "the script stopped at the event";
      EXPECT_EQ(State().GetEventCount() + State().GetSetEventCount(), 0u);
      EXPECT_EQ(trace.Count(u"\"events\" \"ev_a\" は存在していません。"), 0u);
      EXPECT_NE(ExitDialogText().find(u"【ファイル】\n" + plat::Utf8ToUtf16(path) + u"\nファイルが壊れています。"),
                std::u16string::npos)
          << plat::Utf16ToUtf8(ExitDialogText());
      bench.Global(2) = 0;
    }
  }
  ResetFatalErrorState();
}

TEST_F(FieldMapScript, TheRunningMapRefusesLoadsAndEventsOnly) {
  ASSERT_TRUE(RunLines(kPrelude));
  OpenMap();
  lwtest::TraceCapture trace;
  ASSERT_TRUE(RunLines(
      "op FmsLoadMap s:\"island\"\n"
      "op FmsAddEvent s:\"港\" i:7 i:0 s:\"h\" s:\"ev_a\" s:\"events\"\n"
      "op FmsSetEvent s:\"港\" s:\"h\" s:\"ev_a\" s:\"events\"\n"
      "op FmsSetCounter i:8\nop FmsSetCamera i:2\nop FmsRemoveEventsAtPlace s:\"市場\""));
  EXPECT_EQ(trace.Count(u"このコマンドは移動マップ起動中は使用できません。"), 3u);
  EXPECT_EQ(Text(State().GetMapName()), u"harbour");
  EXPECT_EQ(TheFieldMapDefData().GetAliasCount(), lwfix::DemoFieldMapDef().aliases.size());
  EXPECT_EQ(State().CountEventsById(7), 0u);
  EXPECT_EQ(State().GetSetEventCount(), 1u);
  EXPECT_EQ(Text(State().GetSetEvent(0)->place), u"丘");
  EXPECT_EQ(State().counterStart, 8);
  EXPECT_EQ(State().camera, 2);
  EXPECT_EQ(State().GetEventCount(), 2u);

  // A map that has ended refuses nothing.
  TaskSetActive(adv->fieldMapTask, false);
  ASSERT_TRUE(RunLines("op FmsAddEvent s:\"港\" i:7 i:0 s:\"h\" s:\"ev_a\" s:\"events\""));
  EXPECT_EQ(State().CountEventsById(7), 1u);
}

TEST_F(FieldMapScript, AllIsWrittenInSmallLettersOnly) {
  ASSERT_TRUE(RunLines(kPrelude));
  lwtest::TraceCapture trace;
  ASSERT_TRUE(RunLines(
      "op FmsSetPlaceVisible s:\"_ALL\" i:0\nop FmsSetPlaceAutoSave s:\"_All\" i:0\nop FmsCountEventsAtPlace s:\"_ALL\""));
  EXPECT_EQ(trace.Count(u"場所 \"_ALL\" はマップ \"名称不明\" の中に存在していません。"), 1u);
  EXPECT_EQ(trace.Count(u"場所 \"_All\" はマップ \"名称不明\" の中に存在していません。"), 1u);
  EXPECT_FALSE(State().IsPlaceVisible(u"_ALL")) << "kept under the name all the same";
  EXPECT_FALSE(State().IsPlaceAutoSave(u"_All"));
  for (const char16_t* p : {u"灯台", u"港", u"市場", u"丘"}) {
    EXPECT_TRUE(State().IsPlaceVisible(p));
    EXPECT_TRUE(State().IsPlaceAutoSave(p));
  }
  EXPECT_EQ(Rv(), 0);
  // A name of more than 31 characters is cut before it is looked up and kept.
  ASSERT_TRUE(RunLines("op FmsSetPlaceVisible s:\"abcdefghijklmnopqrstuvwxyz0123456789\" i:0"));
  EXPECT_FALSE(State().IsPlaceVisible(u"abcdefghijklmnopqrstuvwxyz01234"));
}

TEST_F(FieldMapScript, AnUnknownDateModeLeavesTheModeAsItWas) {
  lwtest::TraceCapture trace;
  ASSERT_TRUE(RunLines("op FmsSetDateDisplayMode i:2\nop FmsSetDateDisplayMode i:4\nop FmsSetDateDisplayMode i:-1"));
  EXPECT_EQ(State().dateMode, 2);
  EXPECT_EQ(trace.Count(u"日付表示モードの指定 4 は存在しないモードの指定です。"), 1u);
  EXPECT_EQ(trace.Count(u"日付表示モードの指定 -1 は存在しないモードの指定です。"), 1u);
}

TEST_F(FieldMapScript, TheAnimationWaitEndsInTheFrameItStarts) {
  struct Case {
    const char* line;
    bool bufferMessage;
  };
  const Case cases[] = {
      {"op FmsPlayFxAnimation i:0 i:0 i:0 s:\"\" i:1", true},  // buffer 0: no wait at all
      {"op FmsPlayFxAnimation i:2 i:0 i:0 s:\"\" i:1", false},
      {"op FmsPlayFxAnimation i:2 i:0 i:0 s:\"\" i:0", false},
      {"op FmsWaitFxAnimation i:0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    lwtest::TraceCapture trace;
    bench.Global(2) = 0;
    Run(std::string(c.line) + "\nop Assign v:g2 i:5");
    Ticks(2);  // the script's task joins, then runs its commands
    EXPECT_EQ(bench.Global(2), 5);
    EXPECT_EQ(trace.Count(u"バッファ番号に 0 を指定することはできません。"), c.bufferMessage ? 1u : 0u);
    EXPECT_FALSE(HasFatalError());
  }
  // The step itself takes only its own wait object.
  CScenarioThread* thread = GetScenarioRootThread(adv->scenarioTask);
  ASSERT_NE(thread, nullptr);
  bool advanced = false;
  thread->SetWork(new AdvPart::CQelWork_Button());
  EXPECT_EQ(FieldMapFxAnimWaitStep(adv->scenarioTask, nullptr, thread, &advanced), hr::BadCast);
  thread->SetWork(nullptr);
  EXPECT_EQ(FieldMapFxAnimWaitStep(adv->scenarioTask, nullptr, thread, &advanced), hr::Pointer);
  EXPECT_FALSE(advanced);
}

TEST_F(FieldMapScript, EffectIndicesAreKeptWithOrWithoutAMap) {
  using Selector = HRESULT (*)(CTaskInfo*, i32);
  for (Selector select : {&SelectFieldMapCamera, &SelectFieldMapLight, &SelectFieldMapFog, &SelectFieldMapBloom}) {
    EXPECT_EQ(select(nullptr, 1), hr::InvalidArg);
  }
  // No map: the selection fails, the index is kept and the script goes on.
  lwtest::TraceCapture trace;
  ASSERT_TRUE(RunLines("op FmsSetCamera i:3\nop FmsSetBloom i:1\nop Assign v:g2 i:5"));
  EXPECT_EQ(State().camera, 3);
  EXPECT_EQ(State().bloom, 1);
  EXPECT_EQ(bench.Global(2), 5);
  EXPECT_GE(trace.Count(u"0x80070057"), 2u);

  // A running map accepts every index and changes nothing on it.
  OpenMap();
  CTWrok_FieldMap* work = nullptr;
  ASSERT_EQ(TaskGetWorkAs(adv->fieldMapTask, &work), hr::Ok);
  for (Selector select : {&SelectFieldMapCamera, &SelectFieldMapLight, &SelectFieldMapFog, &SelectFieldMapBloom}) {
    EXPECT_EQ(select(adv->fieldMapTask, 99), hr::Ok);
  }
  ASSERT_TRUE(RunLines("op FmsSetFog i:99\nop FmsSetLight i:-2"));
  EXPECT_EQ(State().fog, 99);
  EXPECT_EQ(State().light, -2);
}

TEST_F(FieldMapScript, ASelectionTheRunningMapCannotTakeBreaksTheRun) {
  // The cell holds a running task of another kind: the map is broken.
  OpenMap<OtherWork>();
  EXPECT_EQ(SelectFieldMapCamera(adv->fieldMapTask, 1), hr::BadCast);
  EXPECT_FALSE(RunLines("op FmsSetCamera i:1"));
  EXPECT_EQ(State().camera, 1);
  ResetFatalErrorState();
}

TEST_F(FieldMapScript, MapNamesClimbingOutOfTheDataRootOpenNothing) {
  // A definition waits beside the data root and in it, outside fm's folder.
  const std::string outsideMap = lwfix::BuildFieldMapDefText(lwfix::DemoFieldMapDef());
  ASSERT_TRUE(outside_.WriteFile(u"x.dtax", outsideMap));
  ASSERT_TRUE(outside_.WriteFile(u"root/x.dtax", outsideMap));
  for (const char* name : {"../x", "../../x", "..\\..\\x"}) {
    SCOPED_TRACE(name);
    TheFieldMapDefData().Clear();
    lwtest::TraceCapture trace;
    ASSERT_TRUE(RunLines(std::string("op FmsLoadMap s:\"") + name + "\""));
    EXPECT_EQ(TheFieldMapDefData().GetPlaceCount(), 0u);
    EXPECT_EQ(trace.Count(u"をロードできませんでした。"), 1u);
  }
}

}  // namespace
