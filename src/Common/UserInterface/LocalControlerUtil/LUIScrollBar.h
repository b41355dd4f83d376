#pragma once
// The scroll-bar container of the local controls: a vertical "ScrollBar"
// item drawn as a near button, a far button (single pictures per look), a
// track window and a box window (framed windows), with the value kept in
// pixels through a pixel scale.
#include "Common/UserInterface/LocalControlerUtil/LUIButton.h"
#include "Common/UserInterface/UIFScrollBar.h"
#include "Common/WindowControl/PolyWindow.h"

class CLUIScrollBar : public CLUIContainerBody {
 public:
  HRESULT Draw(u32 alpha) override;

  HRESULT SetNearImage(u32 look, const LUIImagePart* image);
  HRESULT SetFarImage(u32 look, const LUIImagePart* image);
  // Two operations that only refuse a null argument.
  HRESULT CheckArgument(const void* argument) const;
  HRESULT CheckLayout(const PolyWindowLayout* layout) const;
  i32 GetValue() const;
  HRESULT SetValue(i32 value);
  i32 GetFormActivePart() const;
  i32 GetActivePart() const { return activePart; }
  HRESULT SetActivePart(i32 part);
  HRESULT SetRange(i32 low, i32 high);
  HRESULT GetRange(i32* low, i32* high) const;
  HRESULT SetPage(i32 page);
  i32 GetPage() const { return scale.page; }
  HRESULT SetStep(i32 step);
  i32 GetStep() const { return scale.step; }
  // The position scaled about the pivot, the size kept, the box and the
  // three part rectangles from the width.
  HRESULT UpdateItemRect() override;

  // The form of the item (held in the saved user data while the controller holds the item).
  GsUIF::CScrollBarForm* Form() const;
  // Sets up the track and the box window from their layouts.
  HRESULT SetupWindows(const PolyWindowLayout* track, const PolyWindowLayout* box);

  i32 activePart = -1;
  GsUIF::ScrollBarPixelScale scale{0, 100, 1, 10};
  LUIImagePart nearImages[kLUILookCount];
  LUIImagePart farImages[kLUILookCount];
  CPolyWindow track, box;
  bool windowsReady = false;

 private:
  u32 PartLook(i32 part) const;
};
