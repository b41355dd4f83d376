#pragma once
// Pieces of scripts for the extras, as a player reaches them from the title:
// the CG gallery, its viewer on the pictures the game marked seen, the
// switch to the scene replay, a scene played there and back to its grid, and
// the way back to the title. Each piece starts where the one before it ended
// (a screen waiting for the player), so that runs put them together.
#include <memory>
#include <string>
#include <vector>

#include "Common/AdvObject/AdvObjectId.h"
#include "Common/AdvObject/Manager.h"
#include "Common/AdvObject/Object.h"
#include "Common/BackLogControl/TextHistory.h"
#include "Common/EffectControl/ScreenEffect/Flash.h"
#include "Common/EffectControl/ScreenEffect/FocusLineTask.h"
#include "Common/EffectControl/ScreenEffect/Shake.h"
#include "Common/EffectControl/ScreenEffect/Smooth.h"
#include "Common/EffectControl/ScreenEffect/Surprise.h"
#include "Common/EffectControl/ScreenEffect/Vibrate.h"
#include "Common/MainWindow.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/SaveControl/ScenarioSaveVariables.h"
#include "Common/ScenarioControl/ScenarioFile.h"
#include "Common/ScenarioControl/ScenarioSystem.h"
#include "Common/ScenarioControl/ScenarioVariable.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/SoundControl/SndObject.h"
#include "Common/SoundControl/SoundTypes.h"
#include "Common/Utilitys/Utility.h"
#include "Common/WindowControl/AdvWindowWork.h"
#include "Common/WindowControl/Face/AdvFaceWindow.h"
#include "Game/SaveData/GlobalSaveData.h"
#include "Game/appendixpart/AppendixLayout.h"
#include "Game/appendixpart/cg/CgGallery.h"
#include "Game/appendixpart/cg/CgTable.h"
#include "Game/appendixpart/cg/CgViewer.h"
#include "Game/appendixpart/rm/SceneReplay.h"
#include "Lib/app/DataRoot.h"
#include "Lib/user/BitSwitch.h"
#include "e2e/Scripts.h"
#include "lwfixture/lib/demo/DemoLayout.h"
#include "platform/base/Text.h"
#include "platform/window/HeadlessWindow.h"

namespace e2e {

using AppendixPart::CTWork_AppendixCg;
using AppendixPart::CTWork_AppendixCgViewer;
using AppendixPart::CTWork_AppendixRm;

// What the demo scene leaves for the extras: two pictures seen, the first
// taller than the screen, and the first replay scene unlocked.
constexpr u32 kDemoTallCg = lwfix::demo::kCgTall;
constexpr u32 kDemoSeenCgs[] = {kDemoTallCg, 267};
constexpr u32 kDemoReplayScene = 0;
constexpr u32 kDemoMusic = 1;

// ---- the screens ----

inline CTWork_AppendixCg *Gallery() { return FindWorkOf<CTWork_AppendixCg>(); }

// The gallery taking the player's input: faded in, its buttons on.
inline CTWork_AppendixCg *IdleGallery() {
  return FindWorkOf<CTWork_AppendixCg>([](CTWork_AppendixCg *g) {
    return g->State() == 6 && g->RootItem() && !g->RootItem()->IsDisabled();
  });
}

inline CTWork_AppendixCgViewer *Viewer() { return FindWorkOf<CTWork_AppendixCgViewer>(); }

// The scene replay's grid taking the player's input, no scene playing.
inline CTWork_AppendixRm *IdleReplay() {
  return FindWorkOf<CTWork_AppendixRm>([](CTWork_AppendixRm *r) {
    return r->State() == 6 && !r->AdventureTask() && r->RootItem() && !r->RootItem()->IsDisabled();
  });
}

inline CTWork_AppendixRm *Replay() { return FindWorkOf<CTWork_AppendixRm>(); }

// Where the gallery shows a picture: its category, page and thumbnail.
struct CgPlace {
  u32 category = 0, page = 0, thumbnail = 0;
  bool found = false;
};

inline CgPlace FindCg(u32 cg) {
  for (u32 c = 0; c < AppendixPart::kCgCategoryCount; ++c) {
    const AppendixPart::CgCategory *category = AppendixPart::GetCgCategory(c);
    for (i32 p = 0; category && p < category->pageCount; ++p) {
      const AppendixPart::CgPage &page = category->pages[p];
      for (i32 t = 0; t < page.thumbnailCount; ++t)
        for (const i32 n : page.thumbnails[t].pictures) {
          if (n == 0)
            break;
          if (static_cast<u32>(n) == cg)
            return {c, static_cast<u32>(p), static_cast<u32>(t), true};
        }
    }
  }
  return {};
}

// The picture the viewer shows, or 0.
inline u32 ViewedCg() {
  CTWork_AppendixCg *g = Gallery();
  CTWork_AppendixCgViewer *v = Viewer();
  if (!g || !v || !g->Page())
    return 0;
  const AppendixPart::CgThumbnail &t = g->Page()->thumbnails[g->ChosenThumbnail()];
  return static_cast<u32>(t.pictures[v->Entry() * AppendixPart::CgEntrySize(t)]);
}

// The pointer moved to (x, y) with no button.
inline void PointTo(i32 x, i32 y) {
  if (auto *w = dynamic_cast<plat::HeadlessWindow *>(GetMainWindow()))
    w->InjectMouseMove(x, y);
}

// A step that never ends: the run fails saying why.
inline Step Impossible(std::string why) {
  return {std::move(why), [] { return false; }, {}};
}

// What a scene shows the player, each thing in the order it first came:
// its texts as the text history keeps them (the speaker's name, then the
// text's lines, each with the voices spoken with it), its pictures (each
// picture a scene object showed: backgrounds, characters, the animation),
// the faces beside the text (by id and picture), the screen's effects and
// its sounds (music, effects and voices by entry; the system's own sounds
// are left out). Sampled once a frame while the scene plays.
struct ShownScene {
  std::vector<std::string> texts, pictures, faces, effects, sounds;

  void Sample() {
    std::vector<std::string> now;
    if (CTextRecord *history = GetTextHistory())
      for (u32 i = 0; i < history->GetLineCount(); ++i) {
        const CTextLine *line = history->GetLine(i);
        if (line->GetText().empty())
          continue;
        std::string text = plat::Utf16ToUtf8(plat::Cp932ToUtf16(line->GetText()));
        for (u32 v = 0; v < line->VoiceCount(); ++v)
          text += " [voice " + std::to_string(line->Voice(v)) + "]";
        now.push_back(std::move(text));
      }
    // The history only grows while the scene plays.
    if (now.size() >= texts.size())
      texts = std::move(now);
    for (const AdvObject::CObject *o : AdvObject::g_AdvObjectManager.Objects())
      if (o->GetImage() != AdvObject::kNoImage)
        Add(pictures, "object " + std::to_string(o->GetId()) + " \"" + plat::Utf16ToUtf8(o->GetName()) +
                          "\" picture " + std::to_string(o->GetImage()));
    if (CTWork_AdvWindow *w = FindWorkOf<CTWork_AdvWindow>())
      for (i32 id = 0; id < 16; ++id)
        if (const AdvFaceWindow::CFaceObject *f = w->Faces().FindFace(id))
          Add(faces, "face " + std::to_string(id) + " picture " + std::to_string(f->PictureKind()) + ":" +
                         std::to_string(f->PictureId()));
    FindWork([this](ITaskWork *w) {
      const struct {
        const char *name;
        bool is;
      } kinds[] = {
          {"flash", dynamic_cast<CTaskWork_Flash *>(w) != nullptr},
          {"focus lines", dynamic_cast<CTWork_FocusLine *>(w) != nullptr},
          {"shake", dynamic_cast<CTaskWork_Shake *>(w) != nullptr},
          {"smooth", dynamic_cast<CTaskWork_Smooth *>(w) != nullptr},
          {"surprise", dynamic_cast<CTaskWork_Surprise *>(w) != nullptr},
          {"vibration", dynamic_cast<CTaskWork_VibrateA *>(w) || dynamic_cast<CTaskWork_VibrateB *>(w)},
      };
      for (const auto &k : kinds)
        if (k.is)
          Add(effects, k.name);
      return false;
    });
    static const char *const kTypes[] = {"music", "effect", "voice", "gallery voice"};
    for (const AdvSound::CSndObject *o : g_SndManager.Objects()) {
      const u32 type = o->GetType(), entry = o->GetSoundId() & 0xFFFFFF;
      if (type >= AdvSound::kSndTypeCount || o->GetSoundId() == AdvSound::kSndNoSound ||
          (type == AdvSound::kSndTypeSe && entry < kSystemSounds))
        continue;
      Add(sounds, std::string(kTypes[type]) + " entry " + std::to_string(entry));
    }
  }
  static bool Holds(const std::vector<std::string> &list, const std::string &what) {
    return std::find(list.begin(), list.end(), what) != list.end();
  }
  // Every list, one thing a line, for a failure's message.
  std::string Text() const {
    std::string out;
    const std::pair<const char *, const std::vector<std::string> *> lists[] = {
        {"texts", &texts}, {"pictures", &pictures}, {"faces", &faces}, {"effects", &effects}, {"sounds", &sounds}};
    for (const auto &[name, list] : lists) {
      out += std::string(name) + ":\n";
      for (const std::string &l : *list)
        out += "  " + l + "\n";
    }
    return out;
  }
  bool operator==(const ShownScene &) const = default;

private:
  // The effects' entries 0 to 7 are the system's sounds.
  static constexpr u32 kSystemSounds = 8;
  static void Add(std::vector<std::string> &list, std::string what) {
    if (!Holds(list, what))
      list.push_back(std::move(what));
  }
};

// ---- the pieces ----

// From the title's menu into the CG gallery, until it takes input.
inline std::vector<Step> TitleToCgGallery() {
  return {
      {"the title's menu", &AtTitleMenu, [] { ClickTitleButton(kTitleCgGallery); }},
      {"the CG gallery", [] { return IdleGallery() != nullptr; }, {}},
  };
}

// On the gallery: the category of `cg` chosen, its thumbnail clicked, the
// viewer faded in on it (a picture taller than the screen, `tall`, scrolled
// down to its bottom and back up to its top), then closed with Escape and
// the gallery back. `shown` acts in the frame that first shows the picture
// whole: a tall one at its bottom edge, another faded in.
inline std::vector<Step> ViewCg(u32 cg, bool tall, std::function<void()> shown = {}) {
  const CgPlace at = FindCg(cg);
  if (!at.found || at.page != 0)
    return {Impossible("CG " + std::to_string(cg) + " on the first page of a gallery category")};
  const std::string name = "CG " + std::to_string(cg);
  std::vector<Step> steps = {
      {"the gallery, to choose " + name, [] { return IdleGallery() != nullptr; },
       [at] {
         CTWork_AppendixCg *g = IdleGallery();
         if (g->CurrentCategory() != at.category)
           ClickCentre(g->CategoryAt(at.category).item->ScreenRect());
       }},
      {"the gallery on the category of " + name,
       [at] {
         CTWork_AppendixCg *g = IdleGallery();
         return g && g->CurrentCategory() == at.category && g->ThumbnailAt(at.thumbnail).unlocked;
       },
       [at] { ClickCentre(IdleGallery()->ThumbnailAt(at.thumbnail).item->ScreenRect()); }},
      {"the viewer opening on " + name, [cg] { return ViewedCg() == cg; }, {}},
  };
  if (tall) {
    // State 7 follows the way down only once the bottom edge was reached.
    steps.push_back({name + " scrolled to its bottom", [] {
                       CTWork_AppendixCgViewer *v = Viewer();
                       return v && v->State() == 7 && v->TotalSize().y > 720 &&
                              v->LowestY() == 720 - v->TotalSize().y;
                     },
                     std::move(shown)});
  }
  steps.push_back({name + " standing at its top",
                   [tall] {
                     CTWork_AppendixCgViewer *v = Viewer();
                     return v && v->State() == 4 && v->Level() == 255 && v->ScrollY() == 0.0f &&
                            (v->TotalSize().y > 720) == tall;
                   },
                   tall ? std::function<void()>() : std::move(shown)});
  steps.push_back(WaitFrames(1, [] { PressKey(plat::vk::kEscape); }));
  steps.push_back({"the gallery back from " + name,
                   [] { return Viewer() == nullptr && IdleGallery() != nullptr; }, {}});
  return steps;
}

// From the gallery to the scene replay by the switch button.
inline std::vector<Step> GalleryToReplay() {
  return {
      {"the gallery's switch button", [] { return IdleGallery() != nullptr; },
       [] { ClickCentre(IdleGallery()->CommonItems().SwitchButton().item->ScreenRect()); }},
      {"the scene replay's grid", [] { return IdleReplay() != nullptr; }, {}},
  };
}

// On the replay's grid: scene `i` chosen and played, its text clicked on
// every `every` frames while it runs, until the grid takes input again with
// the scene no longer new.
inline std::vector<Step> ReplayScene(u32 i, u32 every = 30) {
  const std::string name = "replay scene " + std::to_string(i);
  auto last = std::make_shared<u32>(0);
  return {
      {"the replay's grid with " + name + " unlocked",
       [i] {
         CTWork_AppendixRm *r = IdleReplay();
         return r && i < r->SceneCount() && r->Item(i).unlocked;
       },
       {}},
      WaitFrames(1, [i] { ClickCentre(IdleReplay()->Item(i).item->ScreenRect()); }),
      {name + " playing", [] {
         CTWork_AppendixRm *r = Replay();
         return r && r->AdventureTask() != nullptr;
       },
       {}},
      // Below the grid's last row: the scene's text takes the click, the
      // grid that comes back finds nothing there.
      {"the grid back after " + name,
       [i, last, every] {
         if (CTWork_AppendixRm *r = IdleReplay())
           return !r->Item(i).isNew;
         CTWork_AppendixRm *r = Replay();
         if (r && r->State() == 9 && Frame() - *last >= every) {
           *last = Frame();
           Click(640, 600);
         }
         return false;
       },
       {}},
  };
}

// On the replay's grid: the pointer taken off the grid and brought onto
// scene `i`, whose pulse then starts afresh; `act` runs two frames later,
// so that what the grid shows then does not depend on how long it waited.
inline std::vector<Step> PointAtReplayScene(u32 i, std::function<void()> act) {
  const std::string name = "replay scene " + std::to_string(i);
  return {
      {"the replay's grid, to point at " + name, [] { return IdleReplay() != nullptr; },
       [] { PointTo(ApxLayout::kScreenWidth / 2, ApxLayout::kScreenHeight - 30); }},
      {"the pointer off " + name, [i] { return IdleReplay() && IdleReplay()->Item(i).state == 0; },
       [i] {
         const Rect r = IdleReplay()->Item(i).item->ScreenRect();
         PointTo((r.left + r.right) / 2, (r.top + r.bottom) / 2);
       }},
      {"the pointer on " + name, [i] { return IdleReplay() && IdleReplay()->Item(i).state == 1; }, {}},
      WaitFrames(2, std::move(act)),
  };
}

// From the replay's grid back to the title's menu by the back button.
inline std::vector<Step> ReplayToTitle() {
  return {
      {"the replay's back button", [] { return IdleReplay() != nullptr; },
       [] { ClickCentre(IdleReplay()->CommonItems().BackButton().item->ScreenRect()); }},
      {"the title's menu after the extras", &AtTitleMenu, {}},
  };
}

// The whole visit after the demo scene: the gallery, the viewer on both
// seen pictures (the tall one scrolled), the replay's unlocked scene played
// and returned, and back to the title's menu. `atTallCg` acts when the tall
// picture reached its bottom edge, `atOtherCg` when the other one has faded
// in, `atGrid` on the grid after the scene with the pointer on it (for
// screenshots).
inline std::vector<Step> DemoExtras(std::function<void()> atTallCg = {}, std::function<void()> atOtherCg = {},
                                    std::function<void()> atGrid = {}) {
  std::vector<Step> steps = TitleToCgGallery();
  auto add = [&steps](std::vector<Step> more) {
    for (Step &s : more)
      steps.push_back(std::move(s));
  };
  add(ViewCg(kDemoSeenCgs[0], true, std::move(atTallCg)));
  add(ViewCg(kDemoSeenCgs[1], false, std::move(atOtherCg)));
  add(GalleryToReplay());
  add(ReplayScene(kDemoReplayScene));
  add(PointAtReplayScene(kDemoReplayScene, std::move(atGrid)));
  add(ReplayToTitle());
  return steps;
}

// ---- after the run, in the test's process ----

// The global save of an install, read by the game's own reader with the
// scenario variables the install's variable list names.
struct GlobalSaveContents {
  HRESULT result = hr::Fail;
  GlobalSaveRecord record;
  CBitSwitchDynamic readText, secondReadText;
};

inline GlobalSaveContents ReadGlobalSave(const Install &install) {
  GlobalSaveContents out;
  SetDataRoot((install.Data() + u"/").c_str());
  SetScenarioEntryOpener(&OpenArchiveEntry);
  out.result = LoadScenarioVariableList().Code();
  if (Succeeded(out.result)) {
    CScenarioVariable *live = GetGlobalScenarioVariables();
    CScenarioVariable globals;
    CGlobalSaveData game;
    out.result = globals.Create(live->GetCount(), live->GetNameList());
    if (Succeeded(out.result))
      out.result = OpenGlobalSaveFile((install.SaveFolder() + u"/" + kGlobalSaveFileName).c_str(), &out.record,
                                      &out.readText, &out.secondReadText, &globals, &game);
  }
  ReleaseScenarioVariableList();
  SetScenarioEntryOpener(nullptr);
  SetDataRoot(nullptr);
  return out;
}

inline bool CgBit(const u32 *words, u32 n) { return n < kCgBits && (words[n / 32] >> (n % 32)) & 1; }

} // namespace e2e
