/*
 * Runs a popup menu as a task. ShowPopupMenu loads the shared picture if need be, creates the task
 * and calls Start, which turns the CMenu and its sub-menus into UI items under one root item, all
 * built at once and disabled. Opening a column later just enables its items. The items' notices
 * reach OnNotice, which moves the highlight, opens and closes columns and reports a chosen command
 * through Close; Move watches for input that dismisses the menu, and Draw paints the enabled
 * items. Each item points to a PopupEntry in records_, which has to outlive it.
 */
#include "Common/Menu/MenuWork.h"

#include <algorithm>

#include "Common/DirectGraphics/DrawSprite.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/ExitError.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/UserInterface/UIFButton.h"
#include "Common/Utilitys/PngUtility.h"
#include "Common/Utilitys/Utility.h"
#include "Lib/app/File.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/Trace.h"

namespace GsMenu {

using GsUIF::CItem;

namespace {

constexpr u32 kTextureSize = 256;
// Items start out disabled, so a column stays hidden until ShowColumn enables it.
constexpr u32 kBarFlags = GsUIF::ItemFocusable | GsUIF::ItemDisabled;  // 0x10001
// Item identifiers count down from here, through the top column and then through the sub-menus.
constexpr u16 kTopBase = 0xFFFF;
// System sounds of the menu.
constexpr u32 kSeCursor = 0, kSeDecide = 1, kSeCancel = 2, kSeOpen = 3;

// Shared by all popup menus. ShowPopupMenu takes a non-null g_texture as "loaded", so a failed
// load has to set it back to null.
CVTexture* g_texture = nullptr;
CSTexture* g_source = nullptr;

// The four points are the normal, highlighted, pressed and disabled pictures, in the order in
// which displayState indexes them.
PopupPart Part(i32 w, i32 h, Point n, Point hl, Point pressed, Point disabled, i32 x, i32 y) {
  PopupPart p;
  p.width = w, p.height = h;
  p.image[0] = n, p.image[1] = hl, p.image[2] = pressed, p.image[3] = disabled;
  p.x = x, p.y = y;
  return p;
}

}  // namespace

PopupMenuLook DefaultPopupMenuLook(CVTexture* texture) {
  PopupMenuLook l;
  l.texture = texture;
  l.entryWidth = 144, l.entryHeight = 22;
  l.entryImage[0] = {0, 22}, l.entryImage[1] = {0, 44}, l.entryImage[2] = {0, 66}, l.entryImage[3] = {0, 0};
  l.disabledHighlightImage = {0, 44};
  l.separatorWidth = 144, l.separatorHeight = 12;
  l.separatorImage = {0, 88};
  l.arrow = Part(7, 9, {159, 15}, {159, 28}, {159, 41}, {159, 2}, 131, 5);
  l.arrowBox = Part(12, 13, {144, 13}, {144, 26}, {144, 39}, {144, 0}, 128, 3);
  l.check = Part(11, 11, {169, 14}, {169, 27}, {169, 40}, {169, 1}, 3, 4);
  l.checkBox = Part(12, 13, {144, 13}, {144, 26}, {144, 39}, {144, 0}, 2, 3);
  // Negative, so neighbours overlap by 2: entries 22 high start 20 apart.
  l.spacing = -2;
  return l;
}

// ---- the work -------------------------------------------------------------------------------

CTWork_PopupMenu::~CTWork_PopupMenu() { ReleaseItems(); }

// The items go first because they hold raw pointers to the records. Input is unlocked only if
// Start locked it. Both Start and the destructor call this, so it has to cope with a menu that was
// never or only partly built.
void CTWork_PopupMenu::ReleaseItems() {
  if (root_ && control_) control_->DestroyItem(root_);
  root_ = nullptr;
  records_.clear();
  if (locked_ && control_) control_->UnlockInput(nullptr);
  locked_ = false;
  openColumns_ = 0;
}

PopupEntry* CTWork_PopupMenu::NewEntry() {
  // Each record has its own allocation, so the pointer handed out stays valid while records_
  // grows.
  records_.push_back(std::make_unique<PopupEntry>());
  return records_.back().get();
}

HRESULT CTWork_PopupMenu::Start(CTaskInfo* task, const PopupMenuParams* params, const PopupMenuLook* look) {
  if (!task || !params || !params->control || !params->menu || !look || !look->texture) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // Has to run before control_ is replaced: an older menu is destroyed and its input unlocked
  // through the old control.
  ReleaseItems();
  task_ = task;
  control_ = params->control;
  look_ = *look;
  noLock_ = params->noLock != 0;
  rightButton_ = params->rightButton != 0;
  clickMask_ = rightButton_ ? 0x3 : 0x1;
  closed_ = false;
  if (!noLock_) locked_ = control_->LockInput(nullptr);
  openColumns_ = 0;
  depth_ = 0;
  pointed_ = false;
  // If a button is still down from opening the menu, its coming release must not dismiss the menu.
  // The menu is then unarmed until Move has seen that release.
  armed_ = !g_InputPlus.IsActionHeld(clickMask_, 0);
  rightArmed_ = !g_InputPlus.IsActionHeld(0x2, 0);

  PopupEntry* rootRecord = NewEntry();
  GsUIF::ItemLayout l;
  l.id = params->rootId;
  l.width = GsUIF::kScreenWidth;
  l.height = GsUIF::kScreenHeight;
  l.navUp = GsUIF::kNavPrevSibling, l.navDown = GsUIF::kNavNextSibling;
  l.navLeft = GsUIF::kNavPrevSibling, l.navRight = GsUIF::kNavNextSibling;
  l.owner10 = reinterpret_cast<uintptr_t>(rootRecord);
  HRESULT h = control_->CreateItem(&root_, params->parentItem, u"Item", &l, nullptr);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  root_->SetEventProc(&MenuProc);
  root_->SetUserData(this);
  root_->SetFocusGroup(control_->GetLockCount(false));
  // BuildColumn keeps the columns inside this rectangle, so it must be set before the call below.
  bounds_ = root_->ScreenRect();

  const u32 n = params->menu->GetCount();
  u32 used = 0;
  // Left and right edge are the same point, so the column opens beside x on one side or the other.
  // The added separator height leaves room for the upper bar: with the default look and y = 100
  // the entries start at 112 and the bar at 112 - 12 + 2 = 102, unless the column has to move up
  // to fit.
  h = BuildColumn(params->menu, root_, GsUIF::kNavStay, kTopBase, 0, params->x, params->x,
                  params->y + look_.separatorHeight, &used);
  if (Failed(h)) return h;
  // kTopBase itself is the upper bar, so the entries run from kTopBase - 1 to kTopBase - n; with 3
  // entries that is 0xFFFE to 0xFFFC.
  rootRecord->firstEntry = root_->FindChild(static_cast<u16>(kTopBase - 1));
  rootRecord->lastEntry = root_->FindChild(static_cast<u16>(kTopBase - n));
  ShowColumn(root_, true);
  RequestSystemSe(kSeOpen);
  if (params->focusFirst && g_SystemInf.IsAlwaysTrue()) {
    if (CItem* first = root_->FindChild(static_cast<u16>(kTopBase - 1))) first->SetFocus(false);
  }
  return hr::Ok;
}

// Items of all columns become direct children of root_, whatever their depth, so FindChild and
// ShowColumn search one flat list. Which column an item belongs to is told by its record's
// container.
HRESULT CTWork_PopupMenu::CreateEntryItem(CItem** out, const char16_t* cls, u16 id, u32 flags, i32 x, i32 y, i32 w,
                                          i32 h, u32 up, u32 down, u32 left, u32 right, PopupEntry* record) {
  GsUIF::ItemLayout l;
  l.id = id;
  l.flags = flags;
  l.x = x, l.y = y, l.width = w, l.height = h;
  l.navUp = up, l.navDown = down, l.navLeft = left, l.navRight = right;
  l.owner10 = reinterpret_cast<uintptr_t>(record);
  GsUIF::ButtonCreateData data{1, static_cast<u8>(rightButton_ ? 1 : 0)};
  const HRESULT r = control_->CreateItem(out, root_, cls, &l, &data);
  if (Failed(r)) LogHResultError(LW_HERE, r);
  return r;
}

// Lays out one column and, by recursion, the sub-menus of its entries. Identifiers go down from
// base: upper bar, n entries, lower bar, then the sub-columns. For 3 entries at 0xFFFF the bars
// are 0xFFFF and 0xFFFB, and the first sub-column starts at 0xFFFA. `left` and `right` are the
// screen edges of the entry that owns the column, and `back` is where the left key leads. `used`
// grows by the identifiers taken, sub-columns included.
HRESULT CTWork_PopupMenu::BuildColumn(const CMenu* menu, CItem* container, u32 back, u32 base, u32 depth, i32 left,
                                      i32 right, i32 top, u32* used) {
  const std::vector<MenuItem> entries(menu->Items().begin(), menu->Items().end());
  const i32 n = static_cast<i32>(entries.size());
  left = std::clamp(left, bounds_.left, bounds_.right);
  right = std::clamp(right, bounds_.left, bounds_.right);
  if (right < left) {
    TraceLog(LW_HERE, kTraceWarning, u"warning");
    right = left;
  }
  i32 y = std::clamp(top, bounds_.top, bounds_.bottom);
  const i32 w = std::max(look_.separatorWidth, look_.entryWidth);
  i32 h = 0;
  for (const MenuItem& e : entries) h += (e.flags & kMenuSeparator) ? look_.separatorHeight : look_.entryHeight;
  // n entries have n - 1 gaps: three entries of 22 with spacing -2 give 66 - 4 = 62. The two bars
  // are not counted.
  h += (n - 1) * look_.spacing;
  // The column opens to the right of its owner, else to the left, else flush with the right bound.
  // With bounds 0..800 and w = 144, right = 700 would reach 844, so left = 556 gives x = 412.
  i32 x = right + 1;
  if (right + w > bounds_.right) {
    x = left - w;
    if (x < bounds_.left) x = bounds_.right - w;
  }
  // A column that would run past the bottom is moved up; one taller than the bounds starts at
  // their top.
  if (y + h > bounds_.bottom) y = std::max(bounds_.bottom - h, bounds_.top);
  // Up to here x and y are screen positions, but items are placed relative to root_.
  x -= root_->AbsoluteX();
  y -= root_->AbsoluteY();

  auto id = [&](i32 k) { return static_cast<u16>(base - static_cast<u32>(k)); };
  auto bar = [&]() {
    PopupEntry* r = NewEntry();
    r->depth = depth;
    r->entry.flags = kMenuSeparator;
    r->container = container;
    return r;
  };
  CItem* item = nullptr;
  // From a bar, up and left lead to the last entry, down and right to the first.
  HRESULT hr = CreateEntryItem(&item, u"Item", id(0), kBarFlags, x, y - look_.separatorHeight - look_.spacing,
                               look_.separatorWidth, look_.separatorHeight, id(n), id(1), id(n), id(1), bar());
  if (Failed(hr)) return hr;

  // The previous and next entries that are no separators, wrapping; the entry itself when none.
  auto neighbour = [&](i32 i, i32 step) {
    for (i32 k = 1; k < n; ++k) {
      // Adding n before the second remainder brings a negative index back into range: with n = 3,
      // i = 0 and step = -1 it gives 2, the last entry.
      const i32 j = ((i + step * k) % n + n) % n;
      if (!(entries[j].flags & kMenuSeparator)) return j;
    }
    return i;
  };
  bool firstFound = false;
  u32 subUsed = 0;
  for (i32 i = 0; i < n; ++i) {
    const MenuItem& e = entries[i];
    const bool separator = (e.flags & kMenuSeparator) != 0;
    u32 flags = kBarFlags;
    // Just the first entry of the top column that is no separator gets the group stop.
    if (depth == 0 && !separator && !firstFound) {
      flags |= GsUIF::ItemGroupStop;
      firstFound = true;
    }
    PopupEntry* r = NewEntry();
    r->depth = depth;
    // A copy of the entry. Its subMenu serves afterwards only to tell whether there is one, but
    // its labelTexture is drawn from in each frame, so the texture has to live as long as the menu
    // is shown.
    r->entry = e;
    r->displayState = (e.flags & kMenuDisabled) ? 3 : 0;
    r->container = container;
    // Skips this column's n + 2 identifiers and those of the sub-columns already built. If the
    // first sub-menu above had 2 entries it took 4, so the next one starts at 0xFFF6.
    const u32 subBase = base - static_cast<u32>(n) - 2 - subUsed;
    // The right key leads to the sub-menu's first entry. That item does not exist yet, but its
    // identifier is already fixed by the numbering.
    const u32 rightWord = (!separator && e.subMenu) ? static_cast<u16>(subBase - 1) : GsUIF::kNavStay;
    const i32 height = separator ? look_.separatorHeight : look_.entryHeight;
    hr = CreateEntryItem(&item, separator ? u"Item" : u"Button", id(1 + i), flags, x, y,
                         separator ? look_.separatorWidth : look_.entryWidth, height, id(1 + neighbour(i, -1)),
                         id(1 + neighbour(i, 1)), back, rightWord, r);
    if (Failed(hr)) return hr;
    if (!separator && e.subMenu) {
      u32 count = 0;
      // The sub-column is placed beside the entry just created, so this has to follow
      // CreateEntryItem. The entry becomes the container and the target of the left key.
      const Rect s = item->ScreenRect();
      hr = BuildColumn(e.subMenu, item, item->GetId(), subBase, depth + 1, s.left, s.left + w, s.top, &count);
      if (Failed(hr)) return hr;
      r->firstEntry = root_->FindChild(static_cast<u16>(subBase - 1));
      r->lastEntry = root_->FindChild(static_cast<u16>(subBase - e.subMenu->GetCount()));
      subUsed += count;
    }
    y += height + look_.spacing;
  }
  // After the loop y already lies one spacing past the last entry, so the lower bar overlaps it as
  // the entries overlap each other.
  hr = CreateEntryItem(&item, u"Item", id(1 + n), kBarFlags, x, y, look_.separatorWidth, look_.separatorHeight, id(n),
                       id(1), id(n), id(1), bar());
  if (Failed(hr)) return hr;
  *used += static_cast<u32>(n) + 2 + subUsed;
  return hr::Ok;
}

// A column's items are those whose record names its container.
void CTWork_PopupMenu::ShowColumn(CItem* container, bool show) {
  for (u16 k = 0; k < root_->ChildCount(); ++k) {
    CItem* item = root_->GetChildAt(k);
    PopupEntry* r = EntryOf(item);
    if (r && r->container == container) item->Enable(show);
  }
}

void CTWork_PopupMenu::OpenSubColumn(CItem* container) {
  // A sub-menu nested deeper than the stack allows is not opened, with a warning.
  if (openColumns_ >= kMaxOpenColumns) {
    TraceLog(LW_HERE, kTraceWarning, u"warning");
    return;
  }
  // openStack_[d] is the container of the open column at depth d. Slot 0 stays unused, as the top
  // column's container is root_.
  openStack_[++openColumns_] = container;
  ShowColumn(container, true);
}

// Hides the open columns deeper than `depth` and pulls depth_ back with them: closing below 0
// while depths 1 and 2 are open hides both.
void CTWork_PopupMenu::CloseColumnsBelow(u32 depth) {
  for (u32 k = depth + 1; k <= openColumns_; ++k) ShowColumn(openStack_[k], false);
  if (depth < openColumns_) openColumns_ = depth;
  if (depth_ > depth) depth_ = depth;
}

void CTWork_PopupMenu::Close(u32 command) {
  if (closed_ || !task_) return;
  // Set before the parent is told, so a further Close during that call does nothing and the result
  // is reported once. Command 0 means that nothing was chosen.
  closed_ = true;
  PopupMenuResult result{task_, 0, command};
  task_->NotifyParent(TASK_MSG_CHILD_RESULT, reinterpret_cast<uintptr_t>(&result));
  task_->End();
}

// ---- the menu procedure -----------------------------------------------------------------------

i32 CTWork_PopupMenu::MenuProc(CItem* item, u32 message, void* param, void* userData) {
  auto* self = static_cast<CTWork_PopupMenu*>(userData);
  switch (message) {
    case GsUIF::kMsgNotice:
      return self->OnNotice(*static_cast<const GsUIF::ItemNotice*>(param));
    case GsUIF::kMsgFocusEnter: {
      auto* p = static_cast<GsUIF::FocusEnterParam*>(param);
      // Focus entering the menu goes to the column last pointed at, to its last entry when it
      // comes from the end. The first and last entries are kept in the record of the column's
      // container, which for the top column is the root's.
      const PopupEntry* column = self->depth_ == 0 ? EntryOf(self->root_) : EntryOf(self->openStack_[self->depth_]);
      if (column) p->target = p->fromEnd ? column->lastEntry : column->firstEntry;
      return 0;
    }
    case GsUIF::kMsgFocusLost:
    case GsUIF::kMsgFocusGot:
      self->focusFlag_ = message == GsUIF::kMsgFocusGot;
      return 0;
    default:
      return GsUIF::DefaultItemProc(item, message, param, userData);
  }
}

i32 CTWork_PopupMenu::OnNotice(const GsUIF::ItemNotice& n) {
  namespace nc = GsUIF::notice;
  PopupEntry* r = EntryOf(n.item);
  if (!r) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return 0;
  }
  // Separators and disabled entries take the highlight and can be cancelled from, but they open no
  // sub-menu and report no command. Once left they return to picture 3, not to the normal one.
  if (r->entry.flags & (kMenuSeparator | kMenuDisabled)) {
    switch (n.code) {
      case 1:
      case nc::PressedLeft:
      case nc::FocusLost:
        r->displayState = 3;
        break;
      case nc::FocusByPointer:
      case nc::FocusByKey:
      case nc::Pressed:
        r->displayState = 1;
        depth_ = r->depth;
        pointed_ = true;
        break;
      case nc::FocusEntering:
        if (!(r->entry.flags & kMenuSeparator)) RequestSystemSe(kSeCursor);
        break;
      case nc::Cancelled:
        Close(0);
        RequestSystemSe(kSeCancel);
        break;
      default:
        break;
    }
    return 0;
  }
  switch (n.code) {
    case 1:
    case nc::PressedLeft:
    case nc::FocusLost:
      r->displayState = 0;
      break;
    case nc::FocusByPointer:
    case nc::FocusByKey:
      // Deeper columns have to close first: OpenSubColumn pushes on top of the stack, and the new
      // column must land at depth r->depth + 1.
      CloseColumnsBelow(r->depth);
      if (r->entry.subMenu) OpenSubColumn(n.item);
      r->displayState = 1;
      depth_ = r->depth;
      pointed_ = true;
      break;
    case nc::Pressed:
      r->displayState = 2;
      break;
    case nc::FocusEntering:
      RequestSystemSe(kSeCursor);
      break;
    case nc::Clicked:
    case nc::Decided:
      // An entry with a sub-menu does not end the menu when clicked; its column was already opened
      // as the focus arrived.
      if (r->entry.subMenu) {
        r->displayState = 1;
      } else {
        RequestSystemSe(kSeDecide);
        Close(r->entry.command);
      }
      break;
    case nc::Cancelled:
      Close(0);
      RequestSystemSe(kSeCancel);
      break;
    default:
      break;
  }
  return 0;
}

// ---- frame ----------------------------------------------------------------------------------

TaskResult CTWork_PopupMenu::Move() {
  // While a modal task is active the menu neither closes nor updates its armed flags.
  if (TaskIsModalActive()) return TASK_CONTINUE;
  const u32 released = static_cast<u32>(g_InputPlus.ReleasedActions());
  const u32 pressed = static_cast<u32>(g_InputPlus.PressedActions());
  u32 kind = 0;
  // A release counts once an entry has been pointed at or an earlier release has been seen. This
  // lets the player press, drag onto the menu and let go.
  if ((pointed_ || armed_) && (released & clickMask_)) {
    kind = 1;
  } else if (pressed & 0x300) {
    kind = 1;
  } else if (!rightButton_ && rightArmed_ && (released & 0x2)) {
    kind = 2;
  }
  if (kind != 0 && !closed_) {
    // The 1 marks a question to the parent, where Close sends 0 with a final result. The menu
    // closes itself only if the parent answers 0; another answer leaves it open.
    PopupMenuResult ask{task_, 1, kind};
    if (task_->NotifyParent(TASK_MSG_CHILD_RESULT, reinterpret_cast<uintptr_t>(&ask)) == 0) {
      Close(0);
      RequestSystemSe(kSeCancel);
    }
  }
  // Armed after the test above, so the release of a button held since opening just arms the menu
  // while no entry has been pointed at, and the next release can close it.
  if (released & clickMask_) armed_ = true;
  if (released & 0x2) rightArmed_ = true;
  return TASK_CONTINUE;
}

// Paints one item in layers: background, check box with mark, arrow with box, label. The display
// state is capped at 3, the last picture index.
HRESULT CTWork_PopupMenu::DrawItem(CItem* item) {
  const PopupEntry* r = EntryOf(item);
  const u32 s = std::min<u32>(r->displayState, 3);
  const u32 f = r->entry.flags;
  const i32 x = item->AbsoluteX(), y = item->AbsoluteY();
  auto draw = [&](CVTexture* texture, Point src, i32 w, i32 h, i32 dx, i32 dy, u16 alpha, u32 slot) {
    const Rect rect{src.x, src.y, src.x + w, src.y + h};
    return DrawTextureSprite(&TheGraphics(), nullptr, x + dx, y + dy, texture, &rect, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f,
                             0xFFFFFF, alpha, slot, 0.0f);
  };
  HRESULT h;
  if (f & kMenuSeparator) {
    return draw(look_.texture, look_.separatorImage, look_.separatorWidth, look_.separatorHeight, 0, 0, 255, 0);
  }
  // A highlighted disabled entry has its own background, while its parts and label stay half
  // transparent.
  const Point bg = ((f & kMenuDisabled) && s == 1) ? look_.disabledHighlightImage : look_.entryImage[s];
  if (Failed(h = draw(look_.texture, bg, look_.entryWidth, look_.entryHeight, 0, 0, 255, 0))) return h;
  const u16 a = (f & kMenuDisabled) ? 128 : 255;
  auto part = [&](const PopupPart& p) {
    return draw(look_.texture, p.image[s], p.width, p.height, p.x, p.y, a, p.blendSlot);
  };
  // The arrow takes precedence: an entry with a sub-menu shows no check box, just as checking it
  // has no effect in the model.
  if ((f & (kMenuCheckable | kMenuChecked)) && !r->entry.subMenu) {
    if (Failed(h = part(look_.checkBox))) return h;
    if ((f & kMenuChecked) && Failed(h = part(look_.check))) return h;
  }
  if (r->entry.subMenu) {
    if (Failed(h = part(look_.arrowBox))) return h;
    if (Failed(h = part(look_.arrow))) return h;
  }
  if (r->entry.labelTexture) {
    // A disabled entry keeps its disabled label even while highlighted.
    const Point label = r->entry.labelPos[(f & kMenuDisabled) ? 3 : s];
    if (Failed(h = draw(r->entry.labelTexture, label, r->entry.labelWidth, r->entry.labelHeight, r->entry.labelX,
                        r->entry.labelY, a, 0)))
      return h;
  }
  return hr::Ok;
}

HRESULT CTWork_PopupMenu::Draw() {
  if (!root_) return hr::Ok;
  CGraphics& g = TheGraphics();
  g.SetFullViewport();
  g.RestoreDefaultStates();
  HRESULT h = g.BeginScene();
  if (Failed(h)) return h;
  // Highest identifier first: the top column, then the deeper columns over it.
  for (u32 k = static_cast<u32>(root_->ChildCount()); k-- > 0;) {
    CItem* item = root_->GetChildAt(static_cast<u16>(k));
    // Items of closed columns are disabled, and this test is what keeps them off the screen.
    if (item->IsDisabled() || !EntryOf(item)) continue;
    // Leaves the loop rather than the function, so that EndScene still matches BeginScene.
    if (Failed(h = DrawItem(item))) break;
  }
  g.EndScene();
  return h;
}

// ---- task procedures and entry points ----------------------------------------------------------

namespace {

TaskResult PopupMoveProc(CTaskInfo* task) {
  CTWork_PopupMenu* w = nullptr;
  const HRESULT h = TaskGetWorkAs(task, &w);
  if (Failed(h)) {
    ReportFatalError(LW_HERE, h);
    return TASK_ERROR;
  }
  return w->Move();
}

TaskResult PopupDrawProc(CTaskInfo* task) {
  // The menu is left out of the surface-capture pass.
  if (TaskGetRenderPass() == kRenderPassSurfaceCapture) return TASK_CONTINUE;
  CTWork_PopupMenu* w = nullptr;
  HRESULT h = TaskGetWorkAs(task, &w);
  if (Failed(h)) {
    ReportFatalError(LW_HERE, h);
    return TASK_ERROR;
  }
  // A failed drawing is logged and the task goes on, whereas a missing work above is fatal.
  if (Failed(h = w->Draw())) LogHResultError(LW_HERE, h);
  return TASK_CONTINUE;
}

// The cast of the entry points: a task without a work or of another kind is traced.
CTWork_PopupMenu* MenuOf(const CTaskInfo* task) {
  if (!task) return nullptr;
  CTWork_PopupMenu* w = nullptr;
  const HRESULT h = TaskGetWorkAs(task, &w);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return nullptr;
  }
  return w;
}

}  // namespace

CVTexture* PopupMenuTexture() { return g_texture; }

// Also clears up after a load that stopped halfway, when one or both pointers may be null.
void ReleasePopupMenuImages() {
  if (g_texture) TheGraphics().ReleaseVideoTexture(g_texture);
  g_texture = nullptr;
  delete g_source;
  g_source = nullptr;
}

// Decodes the picture into a system texture and attaches that to the video texture. The pixels are
// not copied across here; ShowPopupMenu does that as a menu opens. A failure releases both
// textures, so the next menu tries the load again.
Result LoadPopupMenuImages() {
  ReleasePopupMenuImages();
  CGraphics& g = TheGraphics();
  HRESULT h = g.CreateVideoTexture(&g_texture, kTextureSize, 1, 0, false, u"");
  if (Failed(h)) {
    g_texture = nullptr;
    return TraceLogHr(h, LW_HERE, kTraceError, u"error : hr=0x%08x", h);
  }
  g_source = new (std::nothrow) CSTexture();
  if (!g_source) {
    ReleasePopupMenuImages();
    return TraceLogHr(hr::OutOfMemory, LW_HERE, kTraceError, u"error");
  }
  auto fail = [&](const Result& r) {
    ReleasePopupMenuImages();
    return LogResultError(LW_HERE, r);
  };
  if (Failed(h = CTexture::CreateSystemTexture(g_source, &g, kTextureSize, g.ResolveTextureFormat(0)))) return fail(h);
  CPartialFile file;
  if (Result r = OpenArchiveEntry(&file, u"wnd.arc", u"MenuBase.png", nullptr); Failed(r)) return fail(r);
  u32 size[2] = {};  // width and height
  if (Result r = LoadPngToTexture(g_source, size, file, 0, 0, nullptr, nullptr); Failed(r)) return fail(r);
  if (Failed(h = g_texture->AttachSystemTexture(g_source))) return fail(h);
  return hr::Ok;
}

Result ShowPopupMenu(CTaskInfo** cell, CTaskInfo* parent, const PopupMenuParams* params) {
  if (!params || !params->menu || !params->control) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  // The shared picture is read as the first menu opens: a run that opens
  // none reads nothing of it.
  if (!g_texture) {
    if (Result r = LoadPopupMenuImages(); Failed(r)) return r;
  }
  CTaskInfo* task = CreateTask(cell, u"");
  CTaskWorkAlloc<CTWork_PopupMenu> alloc;
  auto* work = task ? dynamic_cast<CTWork_PopupMenu*>(TaskAllocWork(task, &TaskReleaseWorkProc, alloc)) : nullptr;
  if (!work) {
    // The task is not yet attached to a parent here, so it is deleted directly.
    if (task) TaskDelete(task, LW_HERE);
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  task->SetMainProc(&PopupMoveProc, nullptr);
  task->SetDrawProc(&PopupDrawProc, nullptr);
  task->SetMovePriority(params->movePriority);
  task->SetDrawPriority(params->drawPriority);
  task->Show();
  TaskAttach(parent, task);
  // Runs at each opening, so the video texture is filled again from the system copy.
  HRESULT h = g_texture ? g_texture->UpdateFromSystemTexture(true) : hr::Ok;
  if (Succeeded(h)) {
    const PopupMenuLook look = DefaultPopupMenuLook(g_texture);
    h = work->Start(task, params, &look);
  }
  if (Failed(h)) {
    // By now the task is attached and has its work, so it is ended rather than deleted. Items that
    // Start had already made are released by the work's destructor.
    task->End();
    return TraceLogHr(h, LW_HERE, kTraceError, u"error : hr=0x%08x", h);
  }
  return hr::Ok;
}

bool IsPopupMenuTask(const CTaskInfo* task) { return MenuOf(task) != nullptr; }

// True while the focus lies on an item of this menu, in whichever column, as all of them are
// direct children of the root. It does not tell whether the menu has closed.
bool IsPopupMenuDone(const CTaskInfo* task) {
  const CTWork_PopupMenu* w = MenuOf(task);
  if (!w || !w->RootItem() || !w->RootItem()->GetControl()) return false;
  const CItem* focus = w->RootItem()->GetControl()->GetFocusedItem();
  return focus && focus->GetParent() == w->RootItem();
}

void ClosePopupMenu(CTaskInfo* task) {
  // Counts as a cancel: the parent gets command 0, without the cancel sound. A menu already closed
  // ignores it.
  if (CTWork_PopupMenu* w = MenuOf(task)) w->Close(0);
}

}  // namespace GsMenu
