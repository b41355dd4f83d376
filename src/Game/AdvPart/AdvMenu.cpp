// The adventure's popup menu model and image, its command router, the end
// confirmation and the two game-menu commands.
#include "Game/AdvPart/AdvMenu.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/ExitError.h"
#include "Common/Menu/MenuWork.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/ScenarioControl/ParamAccess3.h"
#include "Common/ScenarioControl/ScenarioSkip.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Utilitys/PngUtility.h"
#include "Common/Utilitys/Utility.h"
#include "Common/WindowControl/QueryDialog.h"
#include "Common/WindowControl/SystemTray.h"
#include "Game/AdvPart/AdvOpcodes.h"
#include "Game/AdvPart/AdvStepChain.h"
#include "Game/AdvPart/AdvStepUtil.h"
#include "Game/AdvPart/AdvSystemFunction.h"
#include "Game/AdvPart/AdventureWork.h"
#include "Game/Main/GameMain.h"
#include "Lib/app/File.h"
#include "Lib/app/Trace.h"
#include "platform/posix/AppQueue.h"

namespace AdvPart {

namespace {

using namespace advmenu;

// The label's left edge is fixed at 0, so an item is placed in the picture by its row v alone.
constexpr AdvMenuEntry Item(i32 id, i32 v, bool checkable) { return {id, 0, v, kCellWidth, kCellHeight, checkable, nullptr}; }
// Id 0 without a sub table is what AddAdvMenuItem takes for a separator, so a plain command must
// not use id 0.
constexpr AdvMenuEntry kSeparator{0, 0, 0, 0, 0, 0, nullptr};
// The loops over a table stop at id -1 only; a table without this entry would be read past its
// end.
constexpr AdvMenuEntry kEnd{-1, 0, 0, 0, 0, 0, nullptr};

// The short table is this array from index 3 (Bgm) on. Adding or removing an entry ahead of Bgm
// means changing that offset too.
constexpr AdvMenuEntry kFullTable[] = {
    Item(Save, 16, false),       Item(Load, 32, false),        kSeparator,
    Item(Bgm, 64, true),         Item(Se, 80, true),           Item(Voice, 96, true),
    Item(SystemSound, 112, true), kSeparator,                  Item(Settings, 128, false),
    kSeparator,                  Item(Title, 144, false),      Item(ScreenMode, 160, false),
    Item(HideWindows, 192, false), kSeparator,                 Item(Backlog, 176, false),
    kEnd,
};
// The same without save, load and the separator after them.
constexpr const AdvMenuEntry* kShortTable = kFullTable + 3;

constexpr u32 kQueryFlags = 0x10000121;

// Set by AdvStepMenuCommand as the distance of the chosen page command from Page3, so Page3 itself
// gives 0.
u32 g_menuPage = 0;

// The common way out of a menu step: the script goes on, and a script that cannot be resumed is a
// fatal error.
TaskResult Resume(CTWork_Adventure* w) {
  const HRESULT h = ResumeAdvScript(w);
  return Failed(h) ? Fatal(LW_HERE, h) : TASK_CONTINUE;
}

// The screen mode may be switched: neither a window-only device nor a
// full-screen-only desktop.
bool ScreenModeSwitchable() { return !Startup().fullScreenOnly && !TheGraphics().IsWindowedOnly(); }

}  // namespace

const AdvMenuEntry* GetAdvMenuTable(bool shortTable) { return shortTable ? kShortTable : kFullTable; }

u32 GetAdvMenuPage() { return g_menuPage; }

// ---- the model ----

HRESULT AddAdvMenuItem(GsMenu::CMenu* menu, const AdvMenuEntry* entry, CVTexture* owner) {
  if (!menu || !entry) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  GsMenu::MenuItem item;
  HRESULT h = hr::Ok;
  // An entry with id 0 that has a sub table is not a separator and goes on as a normal item.
  if (entry->id == 0 && !entry->subTable) {
    item.flags = GsMenu::kMenuSeparator;
    if (h = menu->InsertItem(static_cast<u32>(-1), &item); Failed(h)) LogHResultError(LW_HERE, h);
    return h;
  }
  item.command = static_cast<u32>(entry->id);
  item.flags = entry->checkable ? GsMenu::kMenuCheckable : 0;
  item.labelTexture = owner;
  // The item has four label positions but the picture only three columns: positions 0, 1 and 2
  // take columns 0, 1 and 2, and position 3 uses column 2 again.
  for (u32 s = 0; s < 4; ++s)
    item.labelPos[s] = {entry->u + kCellWidth * static_cast<i32>(s < 3 ? s : 2), entry->v};
  item.labelWidth = entry->width;
  item.labelHeight = entry->height;
  item.labelX = kLabelX;
  item.labelY = kLabelY;
  if (h = menu->InsertItem(static_cast<u32>(-1), &item); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  if (!entry->subTable) return hr::Ok;
  GsMenu::CMenu* sub = nullptr;
  // The item was appended, so it is the last one and its index is the count minus one.
  if (h = menu->GetSubMenu(menu->GetCount() - 1, &sub); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  // Sub tables are filled by the same function and may nest; a failure stops the filling and
  // leaves the items added so far.
  for (const AdvMenuEntry* e = entry->subTable; e->id != -1; ++e)
    if (h = AddAdvMenuItem(sub, e, owner); Failed(h)) return h;
  return hr::Ok;
}

HRESULT BuildAdvMenu(GsMenu::CMenu* menu, CVTexture* owner, u32 mode) {
  if (!menu || !owner) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  menu->DeleteSubMenus();
  for (const AdvMenuEntry* e = GetAdvMenuTable(mode == kShortMode); e->id != -1; ++e) {
    if (HRESULT h = AddAdvMenuItem(menu, e, owner); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  // The marks are set by command id, so the items must be in the menu first. Both tables contain
  // these ids and ScreenMode, so the mode needs no check here.
  menu->CheckItem(Bgm, g_SystemInf.IsBgmEnabled());
  menu->CheckItem(Se, g_SystemInf.IsSeEnabled());
  menu->CheckItem(Voice, g_SystemInf.IsVoiceEnabled());
  menu->CheckItem(SystemSound, g_SystemInf.IsSystemSoundEnabled());
  // The entry stays in the menu and is only disabled when the device or the desktop allows just
  // one screen mode.
  menu->EnableItem(ScreenMode, ScreenModeSwitchable());
  return hr::Ok;
}

Result LoadAdvMenuImage(CVTexture** texture, CSTexture* image) {
  if (!texture || !image) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  CGraphics& g = TheGraphics();
  // The old picture goes before the new one is read. A failure further down therefore leaves the
  // caller with a null texture, not with the previous one.
  if (*texture) g.ReleaseVideoTexture(*texture);
  *texture = nullptr;
  image->Release();
  // The labels' failure names the entry (cut, overwritten or empty).
  CPartialFile file;
  if (Result r = OpenArchiveEntry(&file, u"wnd.arc", u"MenuItemAdv.png", nullptr); Failed(r)) {
    return LogResultError(LW_HERE, r);
  }
  u32 size[2] = {};
  if (Result r = LoadPngToTexture(image, size, file, 0, 1, nullptr, nullptr); Failed(r)) {
    return LogResultError(LW_HERE, r);
  }
  CVTexture* made = nullptr;
  HRESULT h;
  if (h = g.CreateVideoTexture(&made, image->Size(), 1, image->Format(), false, u""); Failed(h))
    return TraceLogHr(h, LW_HERE, kTraceError, u"error : hr=0x%08x", static_cast<u32>(h));
  // The upload runs only if attaching worked; h carries the first failure to the check below.
  if (Succeeded(h = made->AttachSystemTexture(image))) h = made->UpdateFromSystemTexture(true);
  if (Failed(h)) {
    // The caller's pointer has not been set yet, so the half-made texture has to be released here.
    g.ReleaseVideoTexture(made);
    return TraceLogHr(h, LW_HERE, kTraceError, u"error : hr=0x%08x", static_cast<u32>(h));
  }
  *texture = made;
  return hr::Ok;
}

// ---- steps ----

TaskResult AdvStepMenuOpen(CTaskInfo* task) { return Next(task, &AdvStepMenuWait); }

TaskResult AdvStepMenuWait(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  // While a modal task is active its input is left alone, so one press cannot also close the menu.
  if (TaskIsModalActive()) return TASK_CONTINUE;
  const bool cancel = (GetScenarioFrameInput().pressed & skipinput::Reserved200) != 0;
  if (!cancel) return TASK_CONTINUE;
  // The handle is checked to be a popup menu before closing. This step names no successor on any
  // path, so closing the menu does not by itself move the chain on.
  if (GsMenu::IsPopupMenuTask(w->popupTask)) GsMenu::ClosePopupMenu(w->popupTask);
  return TASK_CONTINUE;
}

TaskResult AdvStepMenuCommand(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  // The result holds the id of the chosen entry. Entries with a screen or question of their own go
  // to another step, the switches act at once and resume the script, and an unknown id just
  // resumes it.
  switch (w->dialogResult) {
    case Save: return Next(task, &AdvStepSaveWindow);
    case Load: return Next(task, &AdvStepLoadWindow);
    case Page3:
    case Page4:
    case Page5:
      g_menuPage = static_cast<u32>(w->dialogResult - Page3);
      return Next(task, &AdvStepMenuPage);
    case Bgm:
      // Flips the stored setting only; the check mark follows when BuildAdvMenu reads the setting
      // again.
      g_SystemInf.SetBgmEnabled(!g_SystemInf.IsBgmEnabled());
      g_SndManager.ResumeAll();
      return Resume(w);
    case Se:
      g_SystemInf.SetSeEnabled(!g_SystemInf.IsSeEnabled());
      g_SndManager.ResumeAll();
      return Resume(w);
    case Voice:
      g_SystemInf.SetVoiceEnabled(!g_SystemInf.IsVoiceEnabled());
      return Resume(w);
    case SystemSound:
      g_SystemInf.SetSystemSoundEnabled(!g_SystemInf.IsSystemSoundEnabled());
      return Resume(w);
    case Settings: return Next(task, &AdvStepSettings);
    case Title: return Next(task, &AdvStepTitleQuery);
    case ScreenMode:
      // The switch is only posted to the program queue, and the script resumes without waiting for
      // it.
      plat::ProgramQueue().Post(plat::appmsg::kToggleFullScreen);
      return Resume(w);
    case HideWindows: return Next(task, &AdvStepHideUi);
    // The one choice that passes Next a result of its own, TASK_REPEAT.
    case Backlog: return Next(task, &AdvStepBackLog, TASK_REPEAT);
    default: return Resume(w);
  }
}

TaskResult AdvStepMenuPage(CTaskInfo* task) { return Next(task, &AdvStepMenuPageWait); }

TaskResult AdvStepMenuPageWait(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  // Result 1 leads to the idle step, which names no successor; any other result resumes the
  // script.
  if (w->dialogResult == 1) return Next(task, &AdvStepMenuPageIdle);
  return Resume(w);
}

TaskResult AdvStepMenuPageIdle(CTaskInfo*) { return TASK_CONTINUE; }

TaskResult AdvStepTitleQuery(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  const char16_t* text = u"タイトルに戻ります。よろしいですか？";
  // Question and confirm number are chosen together: 8 for returning to the title, 12 for
  // returning to the scene selection, 23 for ending the tutorial.
  u32 confirm = 8;
  if (w->kind == kAdvKindSceneReplay) {
    text = u"シーン選択へ戻ります。よろしいですか？";
    confirm = 12;
  } else if (w->kind == kAdvKindNested) {
    text = u"チュートリアルを終了します。よろしいですか？";
    confirm = 23;
  }
  // The field still holds the menu command that led here, so it is cleared before the dialog gets
  // its address. The work must outlive the dialog for the same reason.
  w->dialogResult = 0;
  const HRESULT h = ShowQueryDialogInter(&w->queryTask, &w->dialogResult, &w->openedByKey, text, u"はい", u"キャンセル",
                                         nullptr, nullptr, kQueryFlags, confirm);
  // Tested ahead of the general failure check, so a busy screen costs only a warning and the
  // script goes on.
  if (h == kHrScreenBusy) {
    TraceLogHr(h, LW_HERE, kTraceWarning, u"system screen refused : hr=0x%08x", static_cast<u32>(h));
    return Resume(w);
  }
  if (Failed(h)) return Fatal(LW_HERE, h);
  // AdvStepTitleAnswer reads 1 as yes, so without a question the chain goes straight to the end
  // step.
  if (h == hr::False) w->dialogResult = 1;  // the question is switched off
  return Next(task, &AdvStepTitleAnswer);
}

TaskResult AdvStepTitleAnswer(CTaskInfo* task) {
  ADV_STEP_WORK(task, w);
  if (w->dialogResult == 1) return Next(task, &AdvStepEnd);
  // Any answer but 1 brings the game back: the scenario task is unfrozen and the tray enabled
  // before the script resumes. After a yes neither is done here.
  TaskSetFrozen(w->scenarioTask, false);
  SystemTraySetEnabled(w->trayTask, true);
  return Resume(w);
}

// ---- game-menu commands ----

namespace {

HRESULT SwitchMenuModesOff(CTaskInfo* task) {
  CTWork_Adventure* w = nullptr;
  // The work itself is not used; the lookup makes a task without adventure work fail before any
  // switch is touched.
  if (HRESULT h = GetAdventureWork(task, &w); Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  SetSkipFlag(false);
  SetScenarioAutoMode(false);
  SetScenarioSkipMode(false);
  return hr::Ok;
}

}  // namespace

Result ApsGameMenuOff(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool*) {
  // Runs before the modes are switched off, so the cleared switches are what remains after the
  // command.
  UpdateScenarioSkip();
  if (HRESULT h = SwitchMenuModesOff(task); Failed(h)) return h;
  // The thread goes on in the next frame.
  if (HRESULT h = ScenarioNextCommand(thread, nullptr, 0); Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  return hr::Ok;
}

Result ApsGameMenuSet(CTaskInfo* task, CTWork_Scenario*, CScenarioThread* thread, bool* advanced) {
  UpdateScenarioSkip();
  if (HRESULT h = SwitchMenuModesOff(task); Failed(h)) return h;
  CParamCtrl3 p(&thread->Access());
  // The thread moves on only if the fetch succeeded. The fetched values are not used afterwards.
  HRESULT h = p.Fetch(7);
  if (Succeeded(h)) h = ScenarioNextCommand(thread, nullptr, 0);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  *advanced = true;
  return hr::Ok;
}

bool InstallAdvMenuCommands(ScenarioStep* table, u32 rows) {
  // Only the Set opcode is compared with the row count, so the Off opcode must stay below it. On
  // false no row has been written.
  if (!table || rows <= kAdvOpGameMenuSet) return false;
  table[kAdvOpGameMenuOff] = &ApsGameMenuOff;
  table[kAdvOpGameMenuSet] = &ApsGameMenuSet;
  return true;
}

}  // namespace AdvPart
