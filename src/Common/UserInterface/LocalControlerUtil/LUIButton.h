#pragma once
// Containers of the local controls: a toolkit item of class "Button" or
// "ScrollBar" whose owner object draws it from a texture and keeps its look
// in step with the item's notices. A container is found by its identifier
// (that of its item); the controller (LUIController.h) makes, owns and
// removes them.
//
// A container's look (0..6) follows from its enable state (0 normal, 1 held:
// a click counts only as a focus notice, 2 disabled: nothing drawn, no
// input) and its pointer state (0 idle, 1 pointed at or focused, 2 pressed).
#include "Common/UserInterface/UIFForm.h"
#include "platform/base/Types.h"

class CVTexture;

// One picture of a look: where it goes relative to the part, where it is in
// the texture, and the sprite blend slot it is drawn with.
struct LUIImagePart {
  i32 offsetX = 0, offsetY = 0;
  i32 srcX = 0, srcY = 0;
  i32 width = 0, height = 0;
  i32 slot = 0;
};

constexpr u32 kLUILookCount = 7;
namespace luistate {
constexpr u32 Normal = 0, Held = 1, Disabled = 2;  // enable states
constexpr u32 Idle = 0, Pointed = 1, Pressed = 2;  // pointer states
}  // namespace luistate

// Look 6 when disabled, else pointer + 3 x enable.
u32 LUILookOf(u32 enable, u32 pointer);
// The inverse maps; a look above 6 is refused (traced, -1).
i32 LUIEnableOfLook(u32 look);
i32 LUIPointerOfLook(u32 look);

class ILUIContainer : public virtual GsUIF::IItemForm {
 public:
  // Sees a notice before the controller; true when it handled it (the value
  // left in the answer cell is then the answer).
  using EventHook = bool (*)(ILUIContainer* container, const GsUIF::ItemNotice* notice, i32* answer);

  // The item's identifier; 0xFFFF without item.
  virtual u16 GetId() const = 0;
  virtual HRESULT Update(i32 value) = 0;
  // Alpha 0..255 (larger taken as 255); 1 when nothing was drawn.
  virtual HRESULT Draw(u32 alpha) = 0;

  EventHook eventHook = nullptr;
  // The item's own procedure and user data while the controller holds the item.
  GsUIF::ItemProc savedProc = nullptr;
  void* savedData = nullptr;
};

// The search key of the controller's set: an identifier and nothing else.
class CLUIContainerFinder : public ILUIContainer {
 public:
  explicit CLUIContainerFinder(u16 id) : id_(id) {}
  u16 GetId() const override { return id_; }
  HRESULT Update(i32) override { return hr::Ok; }
  HRESULT Draw(u32) override { return hr::False; }

 private:
  u16 id_;
};

// The geometry and states both containers keep.
struct LUIGeometry {
  i32 x = 0, y = 0, width = 0, height = 0;
  float scaleX = 1.0f, scaleY = 1.0f;
  float pivotX = 0.0f, pivotY = 0.0f;
  u32 colour = 0xFFFFFF;
  u32 enable = luistate::Normal, pointer = luistate::Idle;
  u8 visible = 1;
};

// What a button and a scroll bar share: the item, the geometry, the two
// states and the operations on them. Each answers 0x8000000A (traced) when
// there is no item, except the texture setter and the state getters.
class CLUIContainerBody : public ILUIContainer {
 public:
  u16 GetId() const override;
  HRESULT Update(i32 value) override;

  HRESULT SetTexture(CVTexture* texture);
  HRESULT SetPointerState(u32 state);
  HRESULT SetEnableState(u32 state);
  u32 GetPointerState() const { return g.pointer; }
  u32 GetEnableState() const { return g.enable; }
  u32 GetLook() const { return LUILookOf(g.enable, g.pointer); }
  HRESULT SetNavLeft(u32 word);
  HRESULT SetNavRight(u32 word);
  HRESULT SetNavUp(u32 word);
  HRESULT SetNavDown(u32 word);
  HRESULT SetPosition(i32 x, i32 y);
  HRESULT SetSize(i32 width, i32 height);
  HRESULT SetScale(float x, float y);
  HRESULT SetPivot(float x, float y);
  HRESULT GetScale(float* x, float* y) const;
  HRESULT GetPosition(i32* x, i32* y) const;
  HRESULT GetSize(i32* width, i32* height) const;
  // The item's rectangle from the geometry.
  virtual HRESULT UpdateItemRect() = 0;

  GsUIF::CItem* item = nullptr;
  LUIGeometry g;
  CVTexture* texture = nullptr;

 protected:
  // The item placed with its position scaled about the pivot.
  HRESULT PlaceItem(i32 width, i32 height);
};

class CLUIButton : public CLUIContainerBody {
 public:
  HRESULT Draw(u32 alpha) override;
  HRESULT SetImage(u32 look, const LUIImagePart* image);
  // The rectangle scaled about the pivot, size included.
  HRESULT UpdateItemRect() override;

  LUIImagePart images[kLUILookCount];
};

// A bad argument, traced as E_INVALIDARG.
HRESULT LUIRefused(const SourcePos* where);
// "No item", traced as 0x8000000A.
HRESULT LUINoItem(const SourcePos* where);
