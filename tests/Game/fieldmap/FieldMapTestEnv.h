#pragma once
// The field map on the save window's fixture (data folder, save folder, the
// game's save data, the worker, a headless dialog host, a task controller
// on the virtual clock, UiDriver input): "fm.arc" with the test map and its
// pictures (FieldMapTestPictures.h), a parent task that keeps the map's
// reports, and helpers that fill the state, open the map and find its
// faces.
#include <map>
#include <string>
#include <vector>

#include "Common/ExitError.h"
#include "Common/TaskSystem/ChildNotice.h"
#include "Common/TraceCapture.h"
#include "Game/SaveData/SaveWindowFixture.h"
#include "Game/fieldmap/FieldMapTask.h"
#include "Game/fieldmap/FieldMapTestPictures.h"
#include "lwfixture/lib/fieldmap/FieldMapPictures.h"

namespace fmtest {

using namespace savewintest;

class FieldMapTest : public SaveWindowTest {
 public:
  static constexpr u32 kQuickSaveKey = 'Q', kQuickLoadKey = 'W', kBacklogKey = 'B', kSettingsKey = 'O';
  static constexpr u32 kSaveScreenKey = 'X';  // input bit 0x200, beside the right click

  void SetUp() override {
    SaveWindowTest::SetUp();
    // The map's sheet is read on the worker before the map opens.
    awaitWorker_ = true;
    g_InputPlus.AddKeyAssignPacked(0x400000, 0, 0, static_cast<u8>(kQuickSaveKey));
    g_InputPlus.AddKeyAssignPacked(0x800000, 0, 0, static_cast<u8>(kQuickLoadKey));
    g_InputPlus.AddKeyAssignPacked(0x8000, 0, 0, static_cast<u8>(kBacklogKey));
    g_InputPlus.AddKeyAssignPacked(0x80000, 0, 0, static_cast<u8>(kSettingsKey));
    g_InputPlus.AddKeyAssignPacked(0x200, 0, 0, static_cast<u8>(kSaveScreenKey));
    ASSERT_NE(GetFieldMapSaveData(), nullptr);
    State().Reset();
    TheFieldMapDefData().Clear();
    parent_ = CreateTask(&parentCell_, u"adventure");
    parent_->SetMainProc(&TaskProcContinue, nullptr);
    parent_->SetDrawProc(&TaskProcContinue, nullptr);
    parent_->SetMessageProc(&ParentMessage);
    TaskAttach(nullptr, parent_);
    TaskShow(parent_);
    Reports().clear();
    ParentAnswer() = 0;
    GsUIF::g_MouseModeFlag = 0;
    driver_.Frame();
  }
  void TearDown() override {
    TaskReset(mapCell_);
    CancelFieldMapSheetReading();
    controller_.ReleaseAll();
    State().Reset();
    TheFieldMapDefData().Clear();
    SaveWindowTest::TearDown();
  }

  static CFieldMapSaveData& State() { return *GetFieldMapSaveData(); }

  // "fm.arc": the map as "test.dtax", the sheet for `faces` faces, `facePictures` faces and the Bg container.
  void WriteData(const lwfix::FieldMapDefSource& map, u32 faces = 4, u32 facePictures = 10, bool withFaceSet = true,
                 bool withSheet = true, bool withBgSet = true) {
    FieldMapArcContent content;
    content.faces = faces;
    content.facePictures = facePictures;
    content.faceSet = withFaceSet;
    content.sheet = withSheet;
    content.bgSet = withBgSet;
    content.extra = extra_;
    ASSERT_TRUE(WriteFieldMapArc(dir_.Path(), map, content));
    ASSERT_EQ(State().SetMapName(u"test"), hr::Ok);
    ASSERT_EQ(LoadFieldMapDefinition(&TheFieldMapDefData()), hr::Ok);
  }

  static FieldMapEvent Event(const std::u16string& place, i32 face, const std::u16string& heading,
                             const std::u16string& label = u"go", const std::u16string& file = u"") {
    FieldMapEvent e;
    e.id = face + 1;
    e.face = face;
    std::copy(heading.begin(), heading.end(), e.heading);
    std::copy(place.begin(), place.end(), e.place);
    std::copy(file.begin(), file.end(), e.file);
    std::copy(label.begin(), label.end(), e.label);
    return e;
  }
  static void Add(const std::u16string& place, i32 face, const std::u16string& heading,
                  const std::u16string& label = u"go") {
    const FieldMapEvent e = Event(place, face, heading, label, u"ch2");
    ASSERT_EQ(State().AddEvent(&e), hr::Ok);
  }
  static void Set(const std::u16string& place, const std::u16string& heading) {
    FieldMapEvent e = Event(place, -1, heading, u"set", u"ch3");
    e.id = -1;
    ASSERT_EQ(State().SetEvent(&e), hr::Ok);
  }

  // Frames of the controller alone (a fatal error ends a frame) until one is
  // recorded; each waits for the worker's queued jobs as the fixture's do.
  bool FramesUntilFatal(u32 limit) {
    for (u32 i = 0; i < limit && !FatalErrorOccurred(); ++i) {
      AwaitQueuedJobs();
      g_FrameTimer.cappedElapsed = 16;
      controller_.RunFrame();
    }
    return FatalErrorOccurred();
  }

  Result Start(u32 flags = 0) { return StartFieldMap(&mapCell_, parent_, &mouse_, flags); }
  CTWrok_FieldMap* Map() const {
    CTWrok_FieldMap* w = nullptr;
    return mapCell_ && Succeeded(TaskGetWorkAs(mapCell_, &w)) ? w : nullptr;
  }
  // Starts the map and runs it until it has opened; with `input` the
  // adventure hands it control, and the frames run until the list takes input.
  void Open(u32 flags = 0, bool input = true) {
    ASSERT_EQ(Start(flags), hr::Ok);
    ASSERT_TRUE(RunUntil([this] { return IsFieldMapFinished(mapCell_); }, 120));
    if (input) {
      ASSERT_EQ(SetFieldMapInputEnabled(mapCell_, true), hr::Ok);
      ASSERT_TRUE(RunUntil([this] { return Map()->stateIndex == 14; }, 30));
    }
  }
  // The face button of item id `id` on `map` (the test's own map by default).
  static FieldMapFaceButton* FaceOf(CTWrok_FieldMap* map, u16 id) {
    for (CFieldMapPlaceInfoDraw& p : map->panels) {
      u32 at = 0;
      if (p.FindButton(id, &at)) return p.Button(at);
    }
    return nullptr;
  }
  FieldMapFaceButton* Face(u16 id) const { return FaceOf(Map(), id); }
  // A click on the middle of the face's card: a face's button is as large as
  // its cell, which may reach past the screen's edge, while its card is a
  // small portrait at the cell's corner.
  void ClickFace(u16 id, CTWrok_FieldMap* map = nullptr) {
    const Rect r = FaceOf(map ? map : Map(), id)->item->ScreenRect();
    const i32 x = r.left + 2 + static_cast<i32>(lwfix::kFieldMapCardX + lwfix::kFieldMapCardWidth / 2);
    const i32 y = r.top + static_cast<i32>(lwfix::kFieldMapCardY + lwfix::kFieldMapCardHeight / 2);
    driver_.Move(x, y);
    driver_.Click(x, y);
  }

  // What the parent heard: code, value, heading, file, label.
  struct Heard {
    u32 code;
    i32 value;
    std::u16string heading, file, label;
  };
  static std::vector<Heard>& Reports() {
    static std::vector<Heard> r;
    return r;
  }
  static int& ParentAnswer() {
    static int answer = 0;
    return answer;
  }
  static int ParentMessage(CTaskInfo*, u32 message, uintptr_t parameter) {
    if (message != TASK_MSG_CHILD_RESULT) return 0;
    const auto* n = reinterpret_cast<const ChildNotice*>(parameter);
    auto text = [](const char16_t* s) { return s ? std::u16string(s) : std::u16string(); };
    Reports().push_back({n->code, n->value, text(n->valueText), text(n->text), text(n->label)});
    return ParentAnswer();
  }

  std::vector<lwfix::ArcEntry> extra_;
  CTaskInfo* parentCell_ = nullptr;
  CTaskInfo* parent_ = nullptr;
  CTaskInfo* mapCell_ = nullptr;
  u8 mouse_ = 0;
};

}  // namespace fmtest
