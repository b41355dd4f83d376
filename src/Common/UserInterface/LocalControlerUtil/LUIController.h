#pragma once
// The local controls: a controller owns one full-screen root item and any
// number of picture buttons and scroll bars (containers) under it, which the
// mouse, the keys and the pad all operate. Focus moves between containers in
// identifier order by the toolkit's own sibling search; the controller
// records which container holds the focus and hands every notice to the
// client's plain callbacks instead of item event procedures.
//
//   CLUICtrl hits;
//   hits.Create("CTaskBuffer : HitArea");
//   hits.SetTaskBuffer(node);
//   hits.SetCallback(&OnFocus);                          // focus got
//   const Rect r{100, 100, 300, 160};
//   hits.AddButton(1, &r, nullptr, images, nullptr);     // a hit area: takes input, draws nothing
//   ... each frame: hits.DrawAll(255); i32 id = hits.TakeDecidedId();
//
// The only client in the program is the field map's draw-task node.
#include <set>

#include "Common/UserInterface/LocalControlerUtil/LUIButton.h"
#include "Common/UserInterface/LocalControlerUtil/LUIScrollBar.h"
#include "Common/UserInterface/UIFControl.h"
#include "Lib/app/DebugHierarchy.h"

class CTaskBuffer;  // the field map's draw-task node

// A callback gets the container's identifier, the container, an argument and
// the client object. The argument is a flag (focus got: 1 by keys; decide: 1
// by the decide key or button), the notice (const GsUIF::ItemNotice*: press,
// release, leave, part, value) or an answer cell (i32*: focus entering,
// focus leaving, input). A failing callback is traced and otherwise ignored.
using LUICallback = HRESULT (*)(u16 id, ILUIContainer* container, uintptr_t argument, CTaskBuffer* client);

// Makes the container object when *object is null; does nothing when it is made.
using LUIFactory = HRESULT (*)(ILUIContainer** object, void* argument);
HRESULT LUIDefaultButtonFactory(ILUIContainer** object, void* argument);
HRESULT LUIDefaultScrollBarFactory(ILUIContainer** object, void* argument);

// Templates of the adds.
struct LUIButtonTemplate {
  i32 x = 0, y = 0, width = 0, height = 0;
  LUIImagePart images[kLUILookCount];
  CVTexture* texture = nullptr;  // required
};
struct LUIScrollBarTemplate {
  i32 x = 0, y = 0, width = 0, height = 0;
  i32 buttonSize = 0;
  i32 boxSize = 0;  // 0: no fixed box
  i32 page = 10;
  LUIImagePart nearImages[kLUILookCount];
  LUIImagePart farImages[kLUILookCount];
  PolyWindowLayout trackLayout, boxLayout;
  CVTexture* texture = nullptr;  // required
};

namespace luicb {
// Button callbacks.
constexpr u32 Decide = 0, FocusGot = 1, Press = 2, Release = 3, Leave = 4, Input = 5, FocusIn = 6, FocusOut = 7;
// Scroll-bar callbacks (no setters: they keep their defaults).
constexpr u32 BarPress = 8, BarRelease = 9, BarLeave = 10, BarFocusIn = 11, BarFocusOut = 12, BarInput = 13,
              BarPart = 14, BarValue = 15, Count = 16;
}  // namespace luicb

constexpr u16 kLUIFirstRootId = 10000;
constexpr HRESULT kHrLUINotCreated = static_cast<HRESULT>(0x8000000Au);
constexpr HRESULT kHrLUINotFound = static_cast<HRESULT>(0x80070490u);
constexpr HRESULT kHrLUIWrongKind = static_cast<HRESULT>(0x8007000Du);

// Root identifiers: the smallest free number from 10000 up, program-wide.
HRESULT LUITakeRootId(u16* out);
HRESULT LUIGiveBackRootId(u16 id);
bool LUIIsRootIdTaken(u16 id);

class CLUICtrl : public CDebugHierarchy {
 public:
  CLUICtrl();
  ~CLUICtrl() override;
  CLUICtrl(const CLUICtrl&) = delete;
  CLUICtrl& operator=(const CLUICtrl&) = delete;

  HRESULT Create(const char* name);
  void Release();

  HRESULT AddButton(u16 id, const Rect* rect, CVTexture* texture, const LUIImagePart* images, CLUIButton** out);
  HRESULT AddButtonFromTemplate(u16 id, const LUIButtonTemplate* t, CLUIButton** out);
  HRESULT AddCustomButton(u16 id, LUIFactory factory, void* argument, CLUIButton** out);
  HRESULT AddScrollBar(u16 id, const LUIScrollBarTemplate* t, CLUIScrollBar** out);
  HRESULT AddCustomScrollBar(u16 id, LUIFactory factory, void* argument, CLUIScrollBar** out);
  HRESULT RemoveButton(u16 id);
  HRESULT RemoveScrollBar(u16 id);
  HRESULT Remove(u16 id);
  HRESULT RemoveAllButtons();
  HRESULT RemoveAllScrollBars();
  HRESULT RemoveAll();

  HRESULT Enable(bool enable);
  HRESULT UpdateAll(i32 value);
  HRESULT DrawAll(u32 alpha);
  void SetTaskBuffer(CTaskBuffer* client) { client_ = client; }
  CTaskBuffer* GetTaskBuffer() const { return client_; }

  void SetDecideCallback(LUICallback cb) { SetSlot(luicb::Decide, cb); }
  void SetCallback(LUICallback cb) { SetSlot(luicb::FocusGot, cb); }
  void SetPressCallback(LUICallback cb) { SetSlot(luicb::Press, cb); }
  void SetReleaseCallback(LUICallback cb) { SetSlot(luicb::Release, cb); }
  void SetLeaveCallback(LUICallback cb) { SetSlot(luicb::Leave, cb); }
  void SetInputCallback(LUICallback cb) { SetSlot(luicb::Input, cb); }
  void SetFocusInCallback(LUICallback cb) { SetSlot(luicb::FocusIn, cb); }
  void SetFocusOutCallback(LUICallback cb) { SetSlot(luicb::FocusOut, cb); }
  LUICallback GetCallback(u32 slot) const { return slot < luicb::Count ? callbacks_[slot] : nullptr; }

  ILUIContainer* FindContainer(u16 id) const;
  CLUIButton* FindButton(u16 id) const;
  CLUIScrollBar* FindScrollBar(u16 id) const;
  CLUIButton* FirstButton();
  CLUIButton* NextButton();
  bool HasFocus() const { return focus_ != nullptr; }
  i32 GetFocusId() const { return focus_ ? focus_->GetId() : -1; }
  i32 TakeDecidedId();
  HRESULT ClearFocus();

  // Per-identifier button operations.
  HRESULT SetButtonEnableState(u16 id, u32 state);
  HRESULT SetButtonPointerState(u16 id, u32 state);
  HRESULT SetButtonLook(u16 id, u32 look);
  HRESULT FocusButton(u16 id);
  HRESULT SetButtonNav(u16 id, u32 up, u32 down, u32 left, u32 right);
  HRESULT SetButtonPosition(u16 id, i32 x, i32 y);
  HRESULT SetButtonSize(u16 id, i32 width, i32 height);
  HRESULT SetButtonScale(u16 id, float x, float y);
  HRESULT SetButtonPivot(u16 id, float x, float y);

  GsUIF::CItem* RootItem() const { return root_; }
  u16 RootId() const { return rootId_; }
  size_t ContainerCount() const { return set_.size(); }
  i32 RootEvent(GsUIF::CItem* item, u32 message, void* param);

 private:
  struct ByIdLess {
    bool operator()(const ILUIContainer* a, const ILUIContainer* b) const { return a->GetId() < b->GetId(); }
  };
  using Set = std::set<ILUIContainer*, ByIdLess>;

  void SetSlot(u32 slot, LUICallback cb);
  void Call(u32 slot, u16 id, ILUIContainer* c, uintptr_t argument);
  HRESULT MakeContainer(u16 id, const Rect& r, bool scrollBar, LUIFactory factory, void* argument,
                        ILUIContainer** out);
  void Destroy(ILUIContainer* c);
  HRESULT RemoveWhere(bool (*match)(ILUIContainer*));
  CLUIButton* ButtonOrRefuse(u16 id, HRESULT* h) const;
  void ButtonNotice(CLUIButton* b, const GsUIF::ItemNotice* n);
  void ScrollBarNotice(CLUIScrollBar* s, const GsUIF::ItemNotice* n);
  // Focus entering, leaving and input share their handling.
  void FocusOrInput(u32 slot, ILUIContainer* c, u32 code);

  GsUIF::CControl* control_ = &GsUIF::g_UIFControl;
  Set set_;
  GsUIF::CItem* root_ = nullptr;
  u16 rootId_ = 0;
  CTaskBuffer* client_ = nullptr;
  LUICallback callbacks_[luicb::Count];
  i32 decided_ = -1;
  ILUIContainer* focus_ = nullptr;
  Set::iterator cursor_;
};

i32 LUICtrlItemProc(GsUIF::CItem* item, u32 message, void* param, void* userData);
i32 LUIWrapperProc(GsUIF::CItem* item, u32 message, void* param, void* userData);
