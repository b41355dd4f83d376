/*
 * Keeps buttons and scroll bars in a set under one root item and turns the toolkit's notices into
 * state changes and client callbacks. MakeContainer builds the container, its item and its set
 * entry, and puts LUIWrapperProc in front of the item's own procedure. RootEvent receives the
 * notices of the root's direct children and hands them to ButtonNotice or ScrollBarNotice, which
 * update the pointer state and call the client's slots. Create has to succeed before containers
 * can be added; Release takes everything down again.
 */
#include "Common/UserInterface/LocalControlerUtil/LUIController.h"

#include <cstring>
#include <string_view>
#include <new>

#include "Common/SoundControl/StaticSe.h"
#include "Common/UserInterface/UIFButton.h"

using namespace GsUIF;

namespace {

// Shared by all controllers, so that their roots get different identifiers.
std::set<u16> g_rootIds;

HRESULT Refused(const SourcePos* where, HRESULT code) {
  TraceLog(where, kTraceError, u"error");
  return code;
}

// Fills the slots without a client callback, so Call can invoke a slot without testing for null.
HRESULT NothingCallback(u16, ILUIContainer*, uintptr_t, CTaskBuffer*) { return hr::Ok; }

bool IsButton(ILUIContainer* c) { return dynamic_cast<CLUIButton*>(c) != nullptr; }
bool IsScrollBar(ILUIContainer* c) { return dynamic_cast<CLUIScrollBar*>(c) != nullptr; }
bool IsAny(ILUIContainer*) { return true; }

// Null for a container that is not a CLUIContainerBody, such as the finder key.
CItem* ItemOf(ILUIContainer* c) {
  auto* body = dynamic_cast<CLUIContainerBody*>(c);
  return body ? body->item : nullptr;
}

}  // namespace

// ---- root identifiers ----

HRESULT LUITakeRootId(u16* out) {
  if (!out) return Refused(LW_HERE, hr::InvalidArg);
  u16 id = kLUIFirstRootId;
  // Takes the lowest free identifier, so those given back are used again. The test for 0xFFFF
  // comes before the increment, which would otherwise wrap to 0.
  while (g_rootIds.count(id)) {
    if (id == 0xFFFF) return Refused(LW_HERE, hr::Fail);
    ++id;
  }
  g_rootIds.insert(id);
  *out = id;
  return hr::Ok;
}

HRESULT LUIGiveBackRootId(u16 id) {
  if (g_rootIds.erase(id) == 0) return Refused(LW_HERE, kHrLUINotFound);
  return hr::Ok;
}

bool LUIIsRootIdTaken(u16 id) { return g_rootIds.count(id) != 0; }

// ---- factories ----

HRESULT LUIDefaultButtonFactory(ILUIContainer** object, void*) {
  if (!object) return Refused(LW_HERE, hr::InvalidArg);
  // MakeContainer calls a factory twice, the second time with the finished container; the default
  // one has nothing to add then and must not replace it.
  if (*object) return hr::Ok;
  *object = new (std::nothrow) CLUIButton();
  return *object ? hr::Ok : Refused(LW_HERE, hr::OutOfMemory);
}

HRESULT LUIDefaultScrollBarFactory(ILUIContainer** object, void*) {
  if (!object) return Refused(LW_HERE, hr::InvalidArg);
  if (*object) return hr::Ok;
  *object = new (std::nothrow) CLUIScrollBar();
  return *object ? hr::Ok : Refused(LW_HERE, hr::OutOfMemory);
}

// ---- procedures ----

i32 LUICtrlItemProc(CItem* item, u32 message, void* param, void* userData) {
  if (!userData) return DefaultItemProc(item, message, param, userData);
  return static_cast<CLUICtrl*>(userData)->RootEvent(item, message, param);
}

// The item's own procedure runs with its own user data (its form); the
// container takes the item back afterwards unless the item is going.
i32 LUIWrapperProc(CItem* item, u32 message, void* param, void* userData) {
  auto* c = static_cast<ILUIContainer*>(userData);
  if (!c || !c->savedProc) return DefaultItemProc(item, message, param, nullptr);
  // The item's own procedure may look at or replace the item's procedure and user data, so it has
  // to find its own pair there. Whatever it leaves is read back below as the new saved pair before
  // the wrapper is installed again.
  item->SetEventProc(c->savedProc);
  item->SetUserData(c->savedData);
  const i32 answer = c->savedProc(item, message, param, c->savedData);
  if (message != kMsgDestroy) {
    c->savedProc = item->GetEventProc();
    c->savedData = item->GetUserData();
    item->SetEventProc(&LUIWrapperProc);
    item->SetUserData(c);
  }
  return answer;
}

// ---- the controller ----

CLUICtrl::CLUICtrl() : cursor_(set_.end()) {
  for (LUICallback& cb : callbacks_) cb = &NothingCallback;
}

CLUICtrl::~CLUICtrl() { Release(); }

// A null callback empties the slot. `slot` has to be a valid index of callbacks_.
void CLUICtrl::SetSlot(u32 slot, LUICallback cb) { callbacks_[slot] = cb ? cb : &NothingCallback; }

void CLUICtrl::Call(u32 slot, u16 id, ILUIContainer* c, uintptr_t argument) {
  // A failing callback is logged and nothing more; the notice's handling goes on as if it had
  // succeeded.
  if (HRESULT h = callbacks_[slot](id, c, argument, client_); Failed(h)) LogHResultError(LW_HERE, h);
}

HRESULT CLUICtrl::Create(const char*) {
  // Makes a second Create start afresh. Release also empties the callback slots and the client
  // pointer, so those have to be set after Create.
  Release();
  if (HRESULT h = LUITakeRootId(&rootId_); Failed(h)) return h;
  const HRESULT h = CreatePlainItem(&root_, control_, nullptr, rootId_, reinterpret_cast<uintptr_t>(this), 0,
                                    &LUICtrlItemProc, this, 0);
  if (Failed(h)) {
    // Undoes the identifier, leaving the controller as Release left it, so Create can be tried
    // again.
    LUIGiveBackRootId(rootId_);
    rootId_ = 0;
    root_ = nullptr;
    return h;
  }
  return hr::Ok;
}

void CLUICtrl::Release() {
  // The containers go before the root, because their items were created as its children. With no
  // root and an empty set the whole method only resets fields, so calling it twice does no harm.
  RemoveAll();
  if (root_) {
    LUIGiveBackRootId(rootId_);
    // Cleared first, so that messages reaching the root while it is destroyed take the default
    // path of LUICtrlItemProc instead of entering RootEvent.
    root_->SetUserData(nullptr);
    control_->DestroyItem(root_);
  }
  root_ = nullptr;
  rootId_ = 0;
  client_ = nullptr;
  decided_ = -1;
  focus_ = nullptr;
  for (LUICallback& cb : callbacks_) cb = &NothingCallback;
}

void CLUICtrl::Destroy(ILUIContainer* c) {
  if (focus_ == c) focus_ = nullptr;
  // The item goes before the container: its user data points at the container, and LUIWrapperProc
  // still reads that when kMsgDestroy arrives. Deleting the container first would leave it a
  // dangling pointer.
  if (CItem* item = ItemOf(c)) control_->DestroyItem(item);
  delete c;
}

// Builds in stages: the factory makes the object, its kind is checked, the item is created and
// wrapped, the container enters the set, and the factory is called again to finish it. `out` is
// written only on success.
HRESULT CLUICtrl::MakeContainer(u16 id, const Rect& r, bool scrollBar, LUIFactory factory, void* argument,
                                ILUIContainer** out) {
  if (!root_) return Refused(LW_HERE, kHrLUINotCreated);
  if (!factory) return Refused(LW_HERE, hr::InvalidArg);
  ILUIContainer* c = nullptr;
  if (HRESULT h = factory(&c, argument); Failed(h) || !c) return Refused(LW_HERE, Failed(h) ? h : hr::Fail);
  auto* button = dynamic_cast<CLUIButton*>(c);
  auto* bar = dynamic_cast<CLUIScrollBar*>(c);
  // Checked while no item exists yet, so deleting the object is the whole clean-up. The callers'
  // static_casts rely on this test.
  if (scrollBar ? !bar : !button) {
    delete c;
    return Refused(LW_HERE, kHrLUIWrongKind);
  }
  const i32 width = r.right - r.left, height = r.bottom - r.top;
  ItemLayout l;
  l.id = id;
  l.x = r.left, l.y = r.top, l.width = width, l.height = height;
  l.navUp = kNavPrevSibling, l.navDown = kNavNextSibling, l.navLeft = kNavPrevSibling, l.navRight = kNavNextSibling;
  // The way back from an item to its container, used by RootEvent. It is stored as an
  // ILUIContainer pointer and must be read back as one, since a pointer to another class of the
  // hierarchy may hold a different address.
  l.owner10 = reinterpret_cast<uintptr_t>(c);
  CItem* item = nullptr;
  HRESULT h = hr::Ok;
  if (scrollBar) {
    l.flags = ItemFocusable | ItemNavSkip;
    ScrollBarCreateData data{sbopt::Vertical | sbopt::PageLimited, width, 0};
    h = control_->CreateItem(&item, root_, u"ScrollBar", &l, &data);
  } else {
    l.flags = ItemFocusable | ItemGroupStop;
    h = control_->CreateItem(&item, root_, u"Button", &l, nullptr);
  }
  if (Failed(h)) {
    delete c;
    return h;
  }
  LUIGeometry* g = &dynamic_cast<CLUIContainerBody*>(c)->g;
  g->x = r.left, g->y = r.top, g->width = width, g->height = height;
  g->scaleX = g->scaleY = 1.0f;
  // The pivot starts at the centre: a rectangle from 10, 20 to 110, 60 is 100 by 40 and gets the
  // pivot 50, 20.
  g->pivotX = static_cast<float>(width) * 0.5f, g->pivotY = static_cast<float>(height) * 0.5f;
  // Has to be read before the wrapper is installed below; read afterwards, the saved procedure
  // would be LUIWrapperProc itself and would call itself without end.
  c->savedProc = item->GetEventProc();
  c->savedData = item->GetUserData();
  if (scrollBar) {
    bar->item = item;
    CScrollBarForm* form = bar->Form();
    bar->scale = ScrollBarPixelScale{0, 100, 1, 10};
    if (!form || !ScrollBarSetRangeFromPixels(form, &bar->scale)) h = Refused(LW_HERE, hr::Fail);
    if (Succeeded(h)) {
      ScrollBarSetPosFromPixel(form, &bar->scale, 0);
      h = bar->UpdateItemRect();
    }
  } else {
    button->item = item;
  }
  item->SetEventProc(&LUIWrapperProc);
  item->SetUserData(c);
  item->SetFocusGroup(control_->GetLockCount(false));
  // The container's item must be set by now: the set orders by GetId, which answers 0xFFFF without
  // an item.
  if (Succeeded(h)) {
    try {
      if (!set_.insert(c).second) h = TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error : %S", "identifier taken");
    } catch (const std::bad_alloc&) {
      h = Refused(LW_HERE, hr::OutOfMemory);
    } catch (const std::exception& e) {
      h = TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error : %S", e.what());
    }
  }
  // The second call lets a custom factory fill in a container that already has its item, geometry
  // and wrapper. Its failure fails the whole creation.
  if (Succeeded(h)) h = factory(&c, argument);
  if (Failed(h)) {
    set_.erase(c);
    Destroy(c);
    return h;
  }
  *out = c;
  return hr::Ok;
}

HRESULT CLUICtrl::AddButton(u16 id, const Rect* rect, CVTexture* texture, const LUIImagePart* images,
                            CLUIButton** out) {
  if (!rect || !images) return Refused(LW_HERE, hr::InvalidArg);
  ILUIContainer* c = nullptr;
  // The texture and images follow only after this returns; until then Draw finds no texture and
  // answers hr::False. `images` must hold kLUILookCount entries.
  if (HRESULT h = MakeContainer(id, *rect, false, &LUIDefaultButtonFactory, nullptr, &c); Failed(h)) return h;
  auto* b = static_cast<CLUIButton*>(c);
  b->texture = texture;
  for (u32 i = 0; i < kLUILookCount; ++i) b->images[i] = images[i];
  if (out) *out = b;
  return hr::Ok;
}

HRESULT CLUICtrl::AddButtonFromTemplate(u16 id, const LUIButtonTemplate* t, CLUIButton** out) {
  if (!t || !t->texture) return Refused(LW_HERE, hr::InvalidArg);
  const Rect r{t->x, t->y, t->x + t->width, t->y + t->height};
  return AddButton(id, &r, t->texture, t->images, out);
}

HRESULT CLUICtrl::AddCustomButton(u16 id, LUIFactory factory, void* argument, CLUIButton** out) {
  if (!factory) return Refused(LW_HERE, hr::InvalidArg);
  ILUIContainer* c = nullptr;
  // Starts as an empty rectangle at 0, 0 with its pivot there too. The factory's second call or
  // the caller has to give it a size, and the pivot separately, because SetSize leaves the pivot
  // alone.
  if (HRESULT h = MakeContainer(id, Rect{}, false, factory, argument, &c); Failed(h)) return h;
  if (out) *out = static_cast<CLUIButton*>(c);
  return hr::Ok;
}

HRESULT CLUICtrl::AddScrollBar(u16 id, const LUIScrollBarTemplate* t, CLUIScrollBar** out) {
  if (!t || !t->texture) return Refused(LW_HERE, hr::InvalidArg);
  const Rect r{t->x, t->y, t->x + t->width, t->y + t->height};
  ILUIContainer* c = nullptr;
  if (HRESULT h = MakeContainer(id, r, true, &LUIDefaultScrollBarFactory, nullptr, &c); Failed(h)) return h;
  auto* s = static_cast<CLUIScrollBar*>(c);
  s->texture = t->texture;
  for (u32 i = 0; i < kLUILookCount; ++i) {
    s->nearImages[i] = t->nearImages[i];
    s->farImages[i] = t->farImages[i];
  }
  // MakeContainer has already refused a bar whose form is null, so the form is used below without
  // a test.
  CScrollBarForm* form = s->Form();
  HRESULT h = s->SetPage(t->page);
  // A box size of 0 leaves the form's own box sizing in place.
  if (Succeeded(h) && t->boxSize != 0) {
    form->SetFixedBox(true);
    form->SetBoxSize(t->boxSize);
  }
  if (Succeeded(h) && t->buttonSize > 0) {
    const i32 w = t->width, b = t->buttonSize, height = t->height;
    // The buttons take both ends and the track what lies between. With width 16, height 200 and
    // button size 16, the near button covers 0 to 16, the far one 184 to 200 and the track 16 to
    // 184.
    const Rect nearButton{0, 0, w, b}, farButton{0, height - b, w, height}, trackRect{0, b, w, height - b};
    form->SetPartRect(0, &nearButton);
    form->SetPartRect(1, &farButton);
    form->SetPartRect(2, &trackRect);
    form->Relayout();
  }
  if (Succeeded(h)) h = s->SetupWindows(&t->trackLayout, &t->boxLayout);
  if (Failed(h)) {
    // The container is complete and in the set at this point, so it is removed like any other,
    // item included.
    Remove(id);
    return h;
  }
  if (out) *out = s;
  return hr::Ok;
}

HRESULT CLUICtrl::AddCustomScrollBar(u16 id, LUIFactory factory, void* argument, CLUIScrollBar** out) {
  if (!factory) return Refused(LW_HERE, hr::InvalidArg);
  ILUIContainer* c = nullptr;
  // Unlike a custom button, a custom bar starts with a rectangle that is not empty: MakeContainer
  // sets its pixel range before the factory's second call can resize it.
  if (HRESULT h = MakeContainer(id, Rect{0, 0, 16, 64}, true, factory, argument, &c); Failed(h)) return h;
  if (out) *out = static_cast<CLUIScrollBar*>(c);
  return hr::Ok;
}

HRESULT CLUICtrl::Remove(u16 id) {
  if (!root_) return Refused(LW_HERE, kHrLUINotCreated);
  // The set compares identifiers only, so this key finds the container without having an item.
  CLUIContainerFinder key(id);
  auto it = set_.find(&key);
  if (it == set_.end()) return Refused(LW_HERE, kHrLUINotFound);
  ILUIContainer* c = *it;
  // Erasing invalidates iterators to the entry, so a walk standing on it moves on first. This lets
  // a client remove buttons between FirstButton and NextButton.
  if (cursor_ == it) ++cursor_;
  set_.erase(it);  // before the item goes: the set is ordered by the item's identifier
  Destroy(c);
  return hr::Ok;
}

HRESULT CLUICtrl::RemoveButton(u16 id) {
  if (!root_) return Refused(LW_HERE, kHrLUINotCreated);
  ILUIContainer* c = FindContainer(id);
  if (!c) return Refused(LW_HERE, kHrLUINotFound);
  // Tested before Remove, which would take out a container of either kind.
  if (!IsButton(c)) return Refused(LW_HERE, kHrLUIWrongKind);
  return Remove(id);
}

HRESULT CLUICtrl::RemoveScrollBar(u16 id) {
  if (!root_) return Refused(LW_HERE, kHrLUINotCreated);
  ILUIContainer* c = FindContainer(id);
  if (!c) return Refused(LW_HERE, kHrLUINotFound);
  if (!IsScrollBar(c)) return Refused(LW_HERE, kHrLUIWrongKind);
  return Remove(id);
}

// Does not ask for a root, because Release, and through it Create, runs this on controllers that
// have none.
HRESULT CLUICtrl::RemoveWhere(bool (*match)(ILUIContainer*)) {
  for (auto it = set_.begin(); it != set_.end();) {
    ILUIContainer* c = *it;
    if (!match(c)) {
      ++it;
      continue;
    }
    if (cursor_ == it) ++cursor_;
    // The iterator erase returns is the next entry; the loop advances by itself only past
    // containers it keeps.
    it = set_.erase(it);
    Destroy(c);
  }
  return hr::Ok;
}

HRESULT CLUICtrl::RemoveAllButtons() { return RemoveWhere(&IsButton); }
HRESULT CLUICtrl::RemoveAllScrollBars() { return RemoveWhere(&IsScrollBar); }
HRESULT CLUICtrl::RemoveAll() { return RemoveWhere(&IsAny); }

HRESULT CLUICtrl::Enable(bool enable) {
  if (!root_) return Refused(LW_HERE, kHrLUINotCreated);
  // Acts on the root item alone; the containers' own enable states, and so their looks, stay as
  // they are.
  root_->Enable(enable);
  return hr::Ok;
}

HRESULT CLUICtrl::UpdateAll(i32 value) {
  if (!root_) return Refused(LW_HERE, kHrLUINotCreated);
  for (ILUIContainer* c : set_) {
    // The first failure ends the pass, so the containers after it are not updated. DrawAll below
    // carries on instead.
    if (HRESULT h = c->Update(value); Failed(h)) return TraceLogHr(h, LW_HERE, kTraceError, u"error");
  }
  return hr::Ok;
}

HRESULT CLUICtrl::DrawAll(u32 alpha) {
  if (!root_) return Refused(LW_HERE, kHrLUINotCreated);
  HRESULT last = hr::Ok;
  for (ILUIContainer* c : set_) {
    const HRESULT h = c->Draw(alpha);
    if (Failed(h)) {
      LogHResultError(LW_HERE, h);
      // One container that fails to draw does not keep the others from the screen; the last
      // failure is reported. An hr::False from Draw, meaning nothing was drawn, does not count as
      // one.
      last = h;
    }
  }
  return last;
}

ILUIContainer* CLUICtrl::FindContainer(u16 id) const {
  CLUIContainerFinder key(id);
  auto it = set_.find(&key);
  return it == set_.end() ? nullptr : *it;
}

// Null stands for both an unknown identifier and one of the other kind; ButtonOrRefuse tells the
// two apart.
CLUIButton* CLUICtrl::FindButton(u16 id) const { return dynamic_cast<CLUIButton*>(FindContainer(id)); }
CLUIScrollBar* CLUICtrl::FindScrollBar(u16 id) const { return dynamic_cast<CLUIScrollBar*>(FindContainer(id)); }

CLUIButton* CLUICtrl::FirstButton() {
  // The controller has one cursor, so starting a new walk ends the one in progress.
  cursor_ = set_.begin();
  return NextButton();
}

CLUIButton* CLUICtrl::NextButton() {
  while (cursor_ != set_.end()) {
    // Moved on before the button is returned, so the caller may remove that button and still go on
    // with NextButton.
    ILUIContainer* c = *cursor_++;
    if (auto* b = dynamic_cast<CLUIButton*>(c)) return b;
  }
  return nullptr;
}

i32 CLUICtrl::TakeDecidedId() {
  // Reading consumes the decision, and -1 means there was none. Of several decisions between two
  // calls only the last is kept.
  const i32 id = decided_;
  decided_ = -1;
  return id;
}

HRESULT CLUICtrl::ClearFocus() {
  control_->SetFocus(nullptr, false);
  return hr::Ok;
}

// ---- per-identifier button operations ----

CLUIButton* CLUICtrl::ButtonOrRefuse(u16 id, HRESULT* h) const {
  // Refusals are tested in the order no root, unknown identifier, wrong kind. On null the callers
  // pass the code in `h` on unchanged.
  if (!root_) {
    *h = Refused(LW_HERE, kHrLUINotCreated);
    return nullptr;
  }
  ILUIContainer* c = FindContainer(id);
  if (!c) {
    *h = Refused(LW_HERE, kHrLUINotFound);
    return nullptr;
  }
  auto* b = dynamic_cast<CLUIButton*>(c);
  *h = b ? hr::Ok : Refused(LW_HERE, kHrLUIWrongKind);
  return b;
}

HRESULT CLUICtrl::SetButtonEnableState(u16 id, u32 state) {
  HRESULT h = hr::Ok;
  CLUIButton* b = ButtonOrRefuse(id, &h);
  return b ? b->SetEnableState(state) : h;
}

HRESULT CLUICtrl::SetButtonPointerState(u16 id, u32 state) {
  HRESULT h = hr::Ok;
  CLUIButton* b = ButtonOrRefuse(id, &h);
  return b ? b->SetPointerState(state) : h;
}

HRESULT CLUICtrl::SetButtonLook(u16 id, u32 look) {
  HRESULT h = hr::Ok;
  CLUIButton* b = ButtonOrRefuse(id, &h);
  if (!b) return h;
  // Refused here, so the -1 of the inverse maps is not cast to an unsigned state below.
  if (look > 6) return Refused(LW_HERE, hr::InvalidArg);
  if (h = b->SetEnableState(static_cast<u32>(LUIEnableOfLook(look))); Failed(h)) return h;
  // Set after the enable state, which resets the pointer state when disabling, and directly, since
  // SetPointerState answers hr::False on a disabled button. Look 5 gives held and pressed (5 / 3 =
  // 1, 5 % 3 = 2); look 6 gives disabled and idle.
  b->g.pointer = static_cast<u32>(LUIPointerOfLook(look));
  return hr::Ok;
}

HRESULT CLUICtrl::FocusButton(u16 id) {
  HRESULT h = hr::Ok;
  CLUIButton* b = ButtonOrRefuse(id, &h);
  if (!b) return h;
  if (!b->item) return hr::False;
  // Asks the item again after SetFocus, so hr::Ok means that this button really has the focus.
  return b->item->SetFocus(false) && b->item->HasFocus() ? hr::Ok : hr::False;
}

HRESULT CLUICtrl::SetButtonNav(u16 id, u32 up, u32 down, u32 left, u32 right) {
  HRESULT h = hr::Ok;
  CLUIButton* b = ButtonOrRefuse(id, &h);
  if (!b) return h;
  // The first failure ends the chain and is returned.
  if (h = b->SetNavUp(up); Succeeded(h)) h = b->SetNavDown(down);
  if (Succeeded(h)) h = b->SetNavLeft(left);
  if (Succeeded(h)) h = b->SetNavRight(right);
  return h;
}

HRESULT CLUICtrl::SetButtonPosition(u16 id, i32 x, i32 y) {
  HRESULT h = hr::Ok;
  CLUIButton* b = ButtonOrRefuse(id, &h);
  return b ? b->SetPosition(x, y) : h;
}

HRESULT CLUICtrl::SetButtonSize(u16 id, i32 width, i32 height) {
  HRESULT h = hr::Ok;
  CLUIButton* b = ButtonOrRefuse(id, &h);
  return b ? b->SetSize(width, height) : h;
}

HRESULT CLUICtrl::SetButtonScale(u16 id, float x, float y) {
  HRESULT h = hr::Ok;
  CLUIButton* b = ButtonOrRefuse(id, &h);
  return b ? b->SetScale(x, y) : h;
}

HRESULT CLUICtrl::SetButtonPivot(u16 id, float x, float y) {
  HRESULT h = hr::Ok;
  CLUIButton* b = ButtonOrRefuse(id, &h);
  return b ? b->SetPivot(x, y) : h;
}

// ---- notices ----

void CLUICtrl::FocusOrInput(u32 slot, ILUIContainer* c, u32 code) {
  // The callback receives the address of this cell, valid only during the call. By writing a
  // nonzero value the client takes the notice over, and focus_ stays unchanged.
  i32 answer = 0;
  Call(slot, c->GetId(), c, reinterpret_cast<uintptr_t>(&answer));
  if (answer != 0) return;
  if (code == notice::FocusEntering) focus_ = c;
  // Cleared only while it still names this container, so a leaving notice that comes after another
  // container's entering one does not wipe the new focus.
  if (code == notice::FocusLeaving && focus_ == c) focus_ = nullptr;
}

// The pointer state is set before the callback, which therefore sees the new look and may change
// it. The callback's argument depends on the slot: the notice's address, a 0 or 1 flag, or the
// answer cell of FocusOrInput.
void CLUICtrl::ButtonNotice(CLUIButton* b, const ItemNotice* n) {
  const u16 id = b->GetId();
  const auto arg = reinterpret_cast<uintptr_t>(n);
  switch (n->code) {
    case notice::FocusByPointer:
    case notice::FocusByKey:
      b->g.pointer = luistate::Pointed;
      Call(luicb::FocusGot, id, b, n->code == notice::FocusByKey ? 1 : 0);
      break;
    case notice::Pressed:
      b->g.pointer = luistate::Pressed;
      Call(luicb::Press, id, b, arg);
      break;
    case notice::PressedLeft:
      b->g.pointer = luistate::Idle;
      Call(luicb::Release, id, b, arg);
      break;
    case notice::FocusLost:
      b->g.pointer = luistate::Idle;
      Call(luicb::Leave, id, b, arg);
      break;
    case notice::FocusEntering:
      FocusOrInput(luicb::FocusIn, b, n->code);
      break;
    case notice::FocusLeaving:
      FocusOrInput(luicb::FocusOut, b, n->code);
      break;
    case notice::Input:
      FocusOrInput(luicb::Input, b, n->code);
      break;
    case notice::Clicked:
    case notice::Decided:
      b->g.pointer = luistate::Pointed;
      // Only a normal button decides; a held one reports the click as a focus notice with argument
      // 0 and leaves decided_ alone.
      if (b->g.enable != luistate::Normal) {
        Call(luicb::FocusGot, id, b, 0);
      } else {
        // Recorded before the callback, so TakeDecidedId already works inside it.
        decided_ = id;
        Call(luicb::Decide, id, b, n->code == notice::Decided ? 1 : 0);
      }
      break;
    default:
      break;
  }
}

void CLUICtrl::ScrollBarNotice(CLUIScrollBar* s, const ItemNotice* n) {
  const u16 id = s->GetId();
  const auto arg = reinterpret_cast<uintptr_t>(n);
  switch (n->code) {
    case notice::FocusByPointer:
    case notice::FocusByKey:
      // Bars get no callback for this, unlike buttons; only the look changes.
      s->g.pointer = luistate::Pointed;
      break;
    case notice::Pressed:
    case notice::PartHeld:
      s->g.pointer = luistate::Pressed;
      Call(luicb::BarPress, id, s, arg);
      break;
    case notice::PressedLeft:
      s->g.pointer = luistate::Idle;
      Call(luicb::BarRelease, id, s, arg);
      break;
    case notice::FocusLost:
      s->g.pointer = luistate::Idle;
      Call(luicb::BarLeave, id, s, arg);
      break;
    case notice::PartLeft:
    case notice::PartInactive:
      // Forgetting the part makes the next PartActive count as a change, even for the same part,
      // and so request the sound again.
      s->activePart = -1;
      s->g.pointer = luistate::Idle;
      Call(n->code == notice::PartLeft ? luicb::BarRelease : luicb::BarLeave, id, s, arg);
      break;
    case notice::FocusEntering:
      FocusOrInput(luicb::BarFocusIn, s, n->code);
      break;
    case notice::FocusLeaving:
      FocusOrInput(luicb::BarFocusOut, s, n->code);
      break;
    case notice::Input:
      FocusOrInput(luicb::BarInput, s, n->code);
      break;
    case notice::PartActive: {
      const i32 part = n->IntWord(0);
      s->g.pointer = luistate::Pointed;
      // Requests the sound only on a change to one of the parts 0 to 2: coming from -1 to part 0
      // does, a repeated 0 does not, and going on to 1 does again.
      if (part != s->activePart && part < 3) RequestSystemSe(0);
      Call(luicb::BarPart, id, s, arg);
      // Stored after the call, so the callback can still compare the previous part with the one in
      // the notice.
      s->activePart = part;
      break;
    }
    case notice::ValueChanged:
      // This word decides only about the sound; the callback runs either way.
      if (n->word[1] != 0) RequestSystemSe(0);
      Call(luicb::BarValue, id, s, arg);
      break;
    default:
      break;
  }
}

i32 CLUICtrl::RootEvent(CItem* item, u32 message, void* param) {
  if (message == kMsgNotice && param) {
    const auto* n = static_cast<const ItemNotice*>(param);
    // Notices from deeper items, or from a child without a container, fall through to the default
    // procedure.
    if (n->item && n->item->GetParent() == root_) {
      auto* c = reinterpret_cast<ILUIContainer*>(n->item->Layout().owner10);
      if (c) {
        if (c->eventHook) {
          i32 answer = 0;
          // A hook that handles the notice ends it here: neither the pointer state nor the
          // client's callbacks see it.
          if (c->eventHook(c, n, &answer)) return answer;
        }
        const char16_t* kind = n->item->GetClassName();
        if (std::u16string_view(kind) == u"Button") {
          if (auto* b = dynamic_cast<CLUIButton*>(c)) ButtonNotice(b, n);
        } else if (std::u16string_view(kind) == u"ScrollBar") {
          if (auto* s = dynamic_cast<CLUIScrollBar*>(c)) ScrollBarNotice(s, n);
        }
        // Notices of a container end here with 0, including codes that the two handlers ignore.
        return 0;
      }
    }
  }
  return DefaultItemProc(item, message, param, this);
}
