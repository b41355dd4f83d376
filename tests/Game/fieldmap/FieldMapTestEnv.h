#pragma once
// The field map on the save window's fixture (data folder, save folder, the
// game's save data, the worker, a headless dialog host, a task controller
// on the virtual clock, UiDriver input): "fm.arc" with a test map and
// pictures drawn by code (the sheet with the bar parts at its top sized for
// n faces, one face picture per index in its own colour, a Bg container
// with the background and two named chips), a parent task that keeps the
// map's reports, and helpers that fill the state, open the map and find
// its faces.
#include <map>
#include <string>
#include <vector>

#include "Common/TaskSystem/ChildNotice.h"
#include "Common/TraceCapture.h"
#include "Game/SaveData/SaveWindowFixture.h"
#include "Game/fieldmap/FieldMapTask.h"
#include "lwfixture/lib/ArcWriter.h"
#include "lwfixture/lib/fieldmap/FieldMapFixture.h"
#include "lwfixture/lib/wag/TestPictures.h"
#include "lwfixture/lib/wag/WagWriter.h"

namespace fmtest {

using namespace savewintest;

// ---- pictures drawn by code ----

struct Rgb {
  u8 r, g, b;
};
// The colour of face picture i.
inline Rgb FaceColour(u32 i) {
  return {static_cast<u8>(40 + (i * 53) % 200), static_cast<u8>((i * 97 + 30) % 256), static_cast<u8>(250 - i * 7)};
}
constexpr Rgb kSheetColour{20, 24, 40};
constexpr Rgb kBarColour{200, 180, 90};
constexpr Rgb kBgColour{30, 70, 60};

inline std::vector<u8> SolidPng(u32 w, u32 h, Rgb c, Rgb mark = {255, 255, 255}, u32 markSize = 0) {
  std::vector<u8> s(static_cast<size_t>(w) * h * 3);
  for (u32 y = 0; y < h; ++y) {
    for (u32 x = 0; x < w; ++x) {
      const Rgb v = (x < markSize && y < markSize) ? mark : c;
      u8* p = &s[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = v.r, p[1] = v.g, p[2] = v.b;
    }
  }
  return lwfix::EncodePng8(w, h, 2, s.data());
}

// Image 0: 1253 wide, high enough for `faces` faces (at least one row), the
// bar parts (x 1..46, y 1..45) in their own colour. Drawn once per size.
inline const std::vector<u8>& SheetWag(u32 faces) {
  static std::map<u32, std::vector<u8>> made;
  const u32 rows = std::max<u32>(1, (faces + 1) / 2);
  std::vector<u8>& bytes = made[rows];
  if (bytes.empty()) {
    lwfix::WagSet set;
    set.images.push_back(lwfix::WagSimpleImage(SolidPng(1253, 64 + rows * 326, kSheetColour, kBarColour, 46)));
    bytes = lwfix::BuildWag(set);
  }
  return bytes;
}

// Face pictures 0..count-1, 626 x 326, each in its colour with a white mark.
inline const std::vector<u8>& FaceWag(u32 count) {
  static std::map<u32, std::vector<u8>> made;
  std::vector<u8>& bytes = made[count];
  if (bytes.empty()) {
    lwfix::WagSet set;
    for (u32 i = 0; i < count; ++i) {
      set.images.push_back(lwfix::WagSimpleImage(SolidPng(626, 326, FaceColour(i), {255, 255, 255}, 12)));
    }
    bytes = lwfix::BuildWag(set);
  }
  return bytes;
}

// The background (image 0) and the chips "inn.png" and "port.png" named by
// their source names.
inline const std::vector<u8>& BgWag() {
  static std::vector<u8> bytes;
  if (bytes.empty()) {
    lwfix::WagSet set;
    set.images.push_back(lwfix::WagSimpleImage(SolidPng(1280, 720, kBgColour, {90, 90, 90}, 200)));
    const std::pair<std::string, Rgb> chips[] = {{"inn.png", {220, 60, 60}}, {"port.png", {60, 60, 220}}};
    for (const auto& [name, colour] : chips) {
      lwfix::WagImage img = lwfix::WagSimpleImage(SolidPng(200, 120, colour, {0, 0, 0}, 20));
      img.chunks.push_back(lwfix::WagNameChunk(name));
      set.images.push_back(img);
    }
    bytes = lwfix::BuildWag(set);
  }
  return bytes;
}

// A place at (x, y) without a chip.
inline lwfix::FieldMapPlaceSource Place(const std::u16string& name, i32 x, i32 y) {
  lwfix::FieldMapPlaceSource p;
  p.name = name;
  p.x = x;
  p.y = y;
  p.chip = false;
  return p;
}
// "P00", "P01", ...
inline std::u16string PlaceName(u32 i) {
  return u"P" + std::u16string(1, static_cast<char16_t>(u'0' + i / 10)) +
         std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
}

// The test map: Inn and Port with chips, Tower without one, Docks an alias of Port.
inline lwfix::FieldMapDefSource TestMap(bool withBg = true) {
  lwfix::FieldMapDefSource m;
  if (withBg) m.bg = u"bg.wag";
  m.places.push_back({u"Inn", true, 20, 40, true, u"inn.png", 500, 300, 200, 120});
  m.places.push_back({u"Port", true, 20, 380, true, u"port.png", 800, 200, 200, 120});
  m.places.push_back(Place(u"Tower", 660, 40));
  m.aliases.push_back({u"Docks", u"Port"});
  return m;
}

inline std::vector<u8> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

class FieldMapTest : public SaveWindowTest {
 public:
  static constexpr u32 kQuickSaveKey = 'Q', kQuickLoadKey = 'W', kBacklogKey = 'B', kSettingsKey = 'O';

  void SetUp() override {
    SaveWindowTest::SetUp();
    g_InputPlus.AddKeyAssignPacked(0x400000, 0, 0, static_cast<u8>(kQuickSaveKey));
    g_InputPlus.AddKeyAssignPacked(0x800000, 0, 0, static_cast<u8>(kQuickLoadKey));
    g_InputPlus.AddKeyAssignPacked(0x8000, 0, 0, static_cast<u8>(kBacklogKey));
    g_InputPlus.AddKeyAssignPacked(0x80000, 0, 0, static_cast<u8>(kSettingsKey));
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
    controller_.ReleaseAll();
    State().Reset();
    TheFieldMapDefData().Clear();
    SaveWindowTest::TearDown();
  }

  static CFieldMapSaveData& State() { return *GetFieldMapSaveData(); }

  // "fm.arc": the map as "test.dtax", the sheet for `faces` faces, `facePictures` faces and the Bg container.
  void WriteData(const lwfix::FieldMapDefSource& map, u32 faces = 4, u32 facePictures = 10, bool withFaceSet = true,
                 bool withSheet = true, bool withBgSet = true) {
    std::vector<lwfix::ArcEntry> entries;
    entries.push_back({u"test.dtax", Bytes(lwfix::BuildFieldMapDefText(map))});
    if (withSheet) entries.push_back({u"image.wag", SheetWag(faces)});
    if (withFaceSet) entries.push_back({u"face.wag", FaceWag(facePictures)});
    if (withBgSet) entries.push_back({u"bg.wag", BgWag()});
    for (auto& e : extra_) entries.push_back(e);
    ASSERT_TRUE(lwfix::WriteSingleArchive(dir_.Path() + u"/fm.arc", entries));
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

  HRESULT Start(u32 flags = 0) { return StartFieldMap(&mapCell_, parent_, &mouse_, flags); }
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
  // The face button of item id `id`.
  FieldMapFaceButton* Face(u16 id) const {
    for (CFieldMapPlaceInfoDraw& p : Map()->panels) {
      u32 at = 0;
      if (p.FindButton(id, &at)) return p.Button(at);
    }
    return nullptr;
  }
  void ClickFace(u16 id) {
    const Rect r = Face(id)->item->ScreenRect();
    const i32 x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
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
