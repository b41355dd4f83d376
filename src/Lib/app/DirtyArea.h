#pragma once
// CDirtyArea: the regions of a width x height drawing area that must be
// redrawn: either the whole area, or a list of non-overlapping rectangles
// (right and bottom exclusive) kept in order of their tops, with their extent.
// Rectangles added are merged into the list; when the list would exceed the
// capacity given to BeginUse, the area gives up and counts as whole.
//
// All areas share one scratch list used during each merge, so merges of
// different areas must not run at the same time (main thread only).
#include "Lib/app/LinkList.h"
#include "platform/base/Types.h"

class CDirtyArea {
 public:
  // Ordering of the shared scratch list: every new node goes to the front.
  template <class K>
  struct alway {
    bool operator()(const K&, const K&) const { return true; }
  };
  using RectList = CLinkList<i32, Rect, std::less<i32>>;
  using ScratchList = CLinkList<i32, Rect, alway<i32>>;

  CDirtyArea() = default;
  virtual ~CDirtyArea() { EndUse(); }
  CDirtyArea(const CDirtyArea&) = delete;
  CDirtyArea& operator=(const CDirtyArea&) = delete;

  // Takes a reference on the shared scratch list (re-created with
  // `scratchCapacity` spare nodes when it is smaller) and gives this area a
  // pool of `listCapacity` nodes. False, holding nothing, when memory runs out.
  bool BeginUse(u32 listCapacity, u32 scratchCapacity);
  // Drops the reference (the scratch list is released with the last one) and
  // empties the list; the area's own pool stays.
  void EndUse();

  bool SetSize(const Size* size);
  bool SetSize(i32 width, i32 height);
  Size GetSize() const { return {width_, height_}; }
  bool Reset();

  bool AddRect(const Rect* rect);
  // Adds every rectangle of another area (clipped to this one), then merges once.
  bool AddArea(const CDirtyArea* other);

  // 0 when the whole area is dirty; else copies the rectangles in list order
  // (at most the list capacity less one) and answers their number.
  u32 GetRects(Rect* out) const;
  // The index-th rectangle, null when the whole area is dirty or past the end.
  const Rect* GetRect(u32 index) const;
  // Recomputes the extent from the rectangles held.
  void RecalcExtent();

  bool IsWhole() const { return whole_; }
  bool IsOverflow() const { return overflow_; }
  const Rect& Extent() const { return extent_; }
  u32 RectCount() const { return list_.Count(); }
  bool HoldsPoolReference() const { return poolRef_; }

  // For tests and diagnostics: the shared scratch list's reference count and capacity.
  static u32 SharedPoolReferences();
  static u32 SharedPoolCapacity();

 private:
  struct Piece {
    Rect r;
    bool keep;
  };
  bool MergeRects(const Rect* rects, u32 count);
  bool Merge();
  void Normalise();
  void MakeWhole();
  bool OutOfNodes();
  static int Split(const Rect& n, const Rect& r, Piece* out);

  RectList list_;
  i32 width_ = 0;
  i32 height_ = 0;
  Rect extent_{};
  bool whole_ = false;
  bool overflow_ = false;
  bool poolRef_ = false;
  u32 listCapacity_ = 0;
};

// Names of the reasons for which a drawing target was marked dirty (0..12),
// "unknown" for any other value.
const char16_t* GetDirtyCauseName(u32 cause);
