#pragma once
// The pieces of the whole road: the choice with its auto-save and the
// player's visit to the save window in the middle of a game. The save
// starts where the adventure waits at the end of a page and ends there
// again.
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Common/BackLogControl/BackLogWork.h"
#include "Common/EffectControl/Transition/MaskFade.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/SaveControl/LocalSaveFile.h"
#include "Common/SaveControl/LocalSaveUtility.h"
#include "Common/SaveControl/LocalSceneParam.h"
#include "Common/SaveControl/SaveDataWindowParts.h"
#include "Common/SaveControl/SaveDataWindowWork.h"
#include "Common/SystemOption/SettingListPropProc/PageConversions.h"
#include "Common/SystemOption/SettingListPropProc/SettingCallbacks.h"
#include "Common/SystemOption/SettingListPropProc/SettingListProp.h"
#include "Common/WindowControl/AdvWindowWork.h"
#include "Common/WindowControl/SystemTray.h"
#include "Game/StaffRole/StaffRole.h"
#include "Lib/user/BitSwitch.h"
#include "e2e/GameRun.h"
#include "e2e/SaveScripts.h"
#include "e2e/Scripts.h"
#include "platform/base/Keyboard.h"
#include "platform/base/Text.h"
#include "platform/gfx/Image.h"
#include "platform/posix/FileSystem.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/HeadlessHost.h"
#include "platform/ui/Msg.h"

namespace e2e::road {

// The comment the player types for the save in slot 1.
inline constexpr char16_t kSlotComment[] = u"灯籠の前で";
// The template and line of the save's comment dialog.
inline constexpr int kCommentDialog = 163, kCommentEdit = 1025;

// A save file of the game's own folder, whole (the writers rename a
// finished file into its place).
inline bool SaveFileThere(u32 index) { return plat::FileExists(LocalSavePath(index)); }

// The adventure at the end of a page with the row taking a click on `bit`.
inline bool ReadyForRow(u32 bit) { return AtPageEnd() && TrayReady(bit); }

// A step that does `act` every `every` frames until `done` holds (a click
// that a window takes only once it has opened).
inline Step Every(std::string what, u32 every, std::function<bool()> done, std::function<void()> act) {
  auto last = std::make_shared<u32>(0);
  return {std::move(what), [=] {
            if (done())
              return true;
            if (Frame() - *last >= every) {
              *last = Frame();
              act();
            }
            return false;
          },
          {}};
}

// The mask transition into the second background (rule image 1) once half
// its time has run.
inline bool MaskTransitionAtHalf() {
  return FindWorkOf<CTWork_Trans_MaskFade>([](CTWork_Trans_MaskFade *m) {
           return m->tween.GetElapsed() * 2 >= m->tween.GetDuration();
         }) != nullptr;
}

// The choice window with its bars in and taking the player's input.
inline bool ChoiceTakesInput() {
  CTWork_Dest *d = Choice();
  return d && (d->Flags() & destflag::InputPhase) && (d->Flags() & destflag::AcceptInput);
}

// The adventure at the end of a page whose message window shows two faces,
// their moves over.
inline bool FacesInPlace() {
  if (!AtPageEnd())
    return false;
  CTWork_AdvWindow *w = FindWorkOf<CTWork_AdvWindow>();
  return w && w->Faces().FaceCount() == 2 && w->Faces().AreAllFinished();
}

// Text `number` of the demo's base scene has been read to its end.
inline bool TextRead(u32 number) { return GetReadTextFlags().IsSet(u"main2", number); }

// Where the story stands: the scenario's command and the texts of the base
// scene read to their end so far (one bit a text, the first eight).
struct StoryPlace {
  u32 offset = 0;
  u32 read = 0;
  bool operator==(const StoryPlace &) const = default;
  std::string Text() const { return "command " + std::to_string(offset) + ", texts read " + std::to_string(read); }
};
inline StoryPlace StoryPlaceNow() {
  StoryPlace p;
  if (AdvPart::CTWork_Adventure *a = Adventure(); a && a->sceneList)
    p.offset = a->sceneList->GetScriptOffset();
  for (u32 n = 0; n < 8; ++n)
    if (TextRead(n))
      p.read |= 1u << n;
  return p;
}

// `frames` frames on (a page read on would have typed its next text by
// then), the page still waits for its click at `*place`; `after` names what
// came before for the failure.
inline Step StillOnThePage(const std::string &after, const StoryPlace *place, u32 frames = 40) {
  return WaitFrames(frames, [after, place] {
    if (!AtPageEnd())
      FailRun("after " + after + " the page does not wait for its click");
    const StoryPlace now = StoryPlaceNow();
    if (!(now == *place))
      FailRun("after " + after + " the story moved on: " + place->Text() + " -> " + now.Text());
  });
}

// From a new game to its choice, "はい" chosen and the choice's auto-save
// written into the first file of the automatic ring. On the way the screen
// is kept: the first page typed out by itself (the background, both
// bust-ups, the speaker's text with its ruby), the second page with both
// faces beside its text, the mask transition at half its time, and the choice with the pointer on its first bar. The third
// page is passed by one click and nothing more until the transition: a
// click while the animation before it plays skips both.
inline std::vector<Step> ToTheChoiceAndItsAutoSave() {
  return {
      {"the first page typed out", &AtPageEnd, [] { Screenshot("adventure"); }},
      {"the first page passed", &AtPageEnd, [] { Click(640, 360); }},
      {"the second page typed out, both faces moved into place", &FacesInPlace, [] { Screenshot("faces"); }},
      ReadOn("the second page passed", [] { return TextRead(4); }),
      {"the third page typed out", &AtPageEnd, [] { Click(640, 360); }},
      {"the mask transition at half its time", &MaskTransitionAtHalf, [] { Screenshot("mask_transition"); }},
      ReadOn("the choice", [] { return Choice() != nullptr; }),
      {"the choice taking input", &ChoiceTakesInput,
       [] {
         const Rect r = Choice()->EntryAt(0).item->ScreenRect();
         MoveMouse((r.left + r.right) / 2, (r.top + r.bottom) / 2);
       }},
      WaitFrames(10, [] { Screenshot("choice"); }),
      Every("\"はい\" chosen", 30, [] { return Choice() == nullptr; },
            [] { ClickCentre(Choice()->EntryAt(0).item->ScreenRect()); }),
      {"the auto-save in ring file 101", [] { return SaveFileThere(101); }, {}},
      // The screens kept next show no notice, which fades on its own time.
      {"the page after the choice, its auto-save notice gone",
       [] { return ReadyForRow(traybit::Save) && !AutoSaveNoticeShown(); }, {}},
  };
}

// The row's save button, slot 1 of the first page, "はい" to the question,
// the comment typed into its dialog, the window closed with its button.
inline std::vector<Step> SaveToSlotOne() {
  return {
      {"the row's save button", [] { return ReadyForRow(traybit::Save); },
       [] { ClickTrayButton(traybutton::Save); }},
      {"the save window", [] { return IdleSaveWindow() != nullptr; },
       [] {
         Screenshot("save_window");
         Host()->Type(kCommentEdit, kSlotComment, kCommentDialog).Click(plat::ui::answer::Ok, kCommentDialog);
         ClickSaveWindowItem(savewin::kFirstSlotItem);
       }},
      AnswerYesUntil("slot 1 written", [] { return SaveFileThere(1); }),
      {"the save window after the save", [] { return IdleSaveWindow() != nullptr; },
       [] { ClickSaveWindowItem(savewin::kCloseItem); }},
      {"the page again after the save window", [] { return ReadyForRow(traybit::Save); }, {}},
  };
}

// The backlog once it takes the player's input.
inline CTWork_Record *RunningBackLog() {
  return FindWorkOf<CTWork_Record>(
      [](CTWork_Record *b) { return b->StateIndex() == CTWork_Record::BackLogRun; });
}

// The backlog opened by a turn of the wheel away from the player at the end
// of a history longer than a screen, scrolled back one turn, scrolled down
// to its end again and closed by one more turn towards the player there.
// `shown` acts once the backlog has scrolled back.
inline std::vector<Step> BackLogByWheel(std::function<void()> shown = {}) {
  auto opened = std::make_shared<u32>(0);
  return {
      {"the page before the backlog", [] { return ReadyForRow(traybit::Backlog); }, [] { Wheel(1); }},
      {"the backlog opened by the wheel", [] { return FindWorkOf<CTWork_Record>() != nullptr; }, {}},
      {"the backlog", [] { return RunningBackLog() != nullptr; },
       [opened] {
         CTWork_Record *b = RunningBackLog();
         if (b->LineCount() <= CTWork_Record::kLines || b->Top() != b->LineCount() - CTWork_Record::kLines)
           FailRun("the backlog opened at line " + std::to_string(b->Top()) + " of " +
                   std::to_string(b->LineCount()) + ", not at the end of a history longer than a screen");
         *opened = b->Top();
         Wheel(1);
       }},
      {"the backlog scrolled back",
       [opened] {
         CTWork_Record *b = RunningBackLog();
         return b && b->Top() < *opened;
       },
       [opened, shown] {
         if (shown)
           shown();
         Wheel(-1);
       }},
      {"the backlog at its end again",
       [opened] {
         CTWork_Record *b = RunningBackLog();
         return b && b->Top() == *opened;
       },
       [] { Wheel(-1); }},
      {"the backlog closed", [] { return FindWorkOf<CTWork_Record>() == nullptr; }, {}},
      {"the page again after the backlog", [] { return ReadyForRow(traybit::Save); }, {}},
  };
}

// The settings dialog's template, its sound page and the page's slider of
// the system sounds' volume.
inline constexpr int kSettingsDialog = 170, kSoundPage = 138, kSystemVolumeSlider = 1029;
// The volume the road sets for the system sounds (a fresh system file has 76).
inline constexpr i32 kSystemVolume = 200;

// The row's settings button: on the settings dialog over the game, the
// system sounds' slider dragged to `volume`, then OK and "はい" to its
// question; the system file written again and the page back. `shown`
// acts in the frame the dialog is open, before its answers are taken.
inline std::vector<Step> ChangeOneSetting(i32 volume, std::function<void()> shown = {}) {
  const i32 sliderPos = VolumeToSliderPos(volume);
  auto written = std::make_shared<u32>(0);
  return {
      {"the row's settings button", [] { return ReadyForRow(traybit::Settings); },
       [written] {
         *written = WriteSteps("renamed lanternwakeSys.bin");
         ClickTrayButton(traybutton::Settings);
       }},
      {"the settings dialog", [] { return IsSettingsDialogOpen(); },
       [sliderPos, shown] {
         if (shown)
           shown();
         Host()
             ->Scroll(kSystemVolumeSlider, plat::ui::scroll::ThumbTrack, sliderPos, kSoundPage)
             .Scroll(kSystemVolumeSlider, plat::ui::scroll::EndScroll, sliderPos, kSoundPage)
             .Click(plat::ui::answer::Ok, kSettingsDialog)
             .Answer(plat::ui::answer::Yes);
       }},
      {"the settings dialog closed",
       [] { return !IsSettingsDialogOpen() && Host()->PendingActions() == 0; },
       [] {
         // OK asks first whether to commit the change (a fresh system file
         // has that question on).
         const auto &boxes = Host()->Boxes();
         if (boxes.empty() || boxes.back().text != kAskCommit || boxes.back().answer != plat::ui::answer::Yes)
           FailRun("the settings dialog's OK did not ask to commit, answered Yes");
       }},
      {"the system file written after the settings",
       [written] { return WriteSteps("renamed lanternwakeSys.bin") > *written; }, {}},
      {"the page again after the settings", [] { return ReadyForRow(traybit::Save); }, {}},
  };
}

// The row's quick-load button, "はい" to its question, the adventure left
// for the load and started again from the quick save, at a page again.
inline std::vector<Step> QuickLoadFromThePage() {
  return {
      {"the row's quick-load button", [] { return ReadyForRow(traybit::QuickLoad); },
       [] { ClickTrayButton(traybutton::QuickLoad); }},
      {"the quick-load question", [] { return Question() != nullptr; }, {}},
      DismissUntil("the adventure left for the quick load", [] { return Adventure() == nullptr; }),
      {"the page after the quick load", [] { return ReadyForRow(traybit::Save); }, {}},
  };
}

// How far the staff roll has run when the road keeps its screen: the title
// card near the top, the first heading and its name below it, over the
// first picture.
inline constexpr u32 kStaffRollShotMs = 12000;

inline StaffRole::CTWork_StaffRole *StaffRoll() { return FindWorkOf<StaffRole::CTWork_StaffRole>(); }

// The last text of the lighthouse's scene.
inline constexpr u32 kLighthouseLastText = 13;

// From a page on through the field map (kept once it has settled, before
// the lighthouse is chosen) to the last page of the lighthouse's scene,
// typed out by itself: the page before it is the last one clicked.
inline std::vector<Step> OnToTheLighthouseLastPage() {
  return {
      ReadOn("the lighthouse's last page but one passed", [] { return TextRead(kLighthouseLastText - 1); },
             MapPlayer({}, "field_map")),
      {"the lighthouse's last page typed out", &AtPageEnd, {}},
  };
}

// From a page on to the scene's end: the movie, and the staff roll, left to
// run without input until `atRoll` has run (the road keeps its screen
// there) and then ended by the decide key, then read on to the end. On a
// first play only the decide key held ends the roll; left alone it runs 260 s.
inline std::vector<Step> OnToTheSceneEnd(std::function<void()> atRoll) {
  return {
      ReadOn("the staff roll", [] { return StaffRoll() != nullptr; }),
      {"the staff roll " + std::to_string(kStaffRollShotMs) + " ms in",
       [] {
         StaffRole::CTWork_StaffRole *roll = StaffRoll();
         return roll && roll->Elapsed() >= kStaffRollShotMs;
       },
       [atRoll] {
         if (atRoll)
           atRoll();
         PressKey(plat::vk::kReturn);
       }},
      ReadOn("the scene's end", [] { return Adventure() == nullptr; }),
  };
}

// From the title's menu: the load button, slot 1 in the load window, and
// the loaded game at a page.
inline std::vector<Step> LoadSlotOneFromTheTitle() {
  return {
      {"the title's menu, to load", &AtTitleMenu, [] { ClickTitleButton(kTitleLoad); }},
      {"the load window", [] { return IdleSaveWindow() != nullptr; },
       [] { ClickSaveWindowItem(savewin::kFirstSlotItem); }},
      DismissUntil("the page of the game loaded from slot 1", [] { return ReadyForRow(traybit::Save); }),
  };
}

// ---- after the run, in the test's process ----

inline std::vector<u8> FileBytes(const std::u16string &path) {
  std::ifstream in(plat::Utf16ToUtf8(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A local save of an install as the game's reader checks it (digest, head,
// directory, blobs), with the size of the thumbnail it holds.
struct SaveOnDisk {
  HRESULT result = hr::Fail;
  LocalSaveHeader header;
  u32 thumbnailWidth = 0, thumbnailHeight = 0;
};

inline SaveOnDisk ReadSave(const Install &install, u32 index) {
  SaveOnDisk out;
  const std::vector<u8> bytes = FileBytes(SaveFile(install, index));
  LocalSaveBlob blobs[kLocalSaveBlobCount];
  out.result = CheckLocalSaveImage(bytes, &out.header, nullptr, blobs);
  if (Failed(out.result))
    return out;
  // The thumbnail is a PNG of its own behind the head.
  u32 length = 0;
  std::memcpy(&length, bytes.data() + kLocalSaveHeadSize, sizeof length);
  const auto png = bytes.begin() + kLocalSaveHeadSize + sizeof length;
  const std::string path = plat::Utf16ToUtf8(install.Documents()) + "/thumbnail.png";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(&*png), length);
  plat::gfx::Image image;
  if (plat::gfx::ReadPng(path, &image)) {
    out.thumbnailWidth = image.width;
    out.thumbnailHeight = image.height;
  }
  return out;
}

}  // namespace e2e::road
