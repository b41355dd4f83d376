#include "Lib/app/DirtyArea.h"

#include <algorithm>
#include <vector>

#include "Lib/app/Trace.h"

namespace {
// Shared by every area. Made on first use and never destroyed: areas of
// other statics give their references back from the exit handlers.
CDirtyArea::ScratchList& Scratch() {
  static CDirtyArea::ScratchList& list = *new CDirtyArea::ScratchList;
  return list;
}
u32 g_scratchRefs = 0;

// A merge ends after this many turns at most; past it the area counts as
// whole, which is always a correct (if slower) answer.
constexpr u32 kMergeTurnLimit = 1u << 20;

bool Meets(const Rect& n, const Rect& r) {
  return n.top < r.bottom && r.top < n.bottom && n.left <= r.right && r.left <= n.right;
}
bool Inside(const Rect& inner, const Rect& outer) {
  return inner.bottom <= outer.bottom && inner.left >= outer.left && inner.right <= outer.right;
}
}  // namespace

u32 CDirtyArea::SharedPoolReferences() { return g_scratchRefs; }
u32 CDirtyArea::SharedPoolCapacity() { return Scratch().PoolCapacity(); }

bool CDirtyArea::BeginUse(u32 listCapacity, u32 scratchCapacity) {
  list_.Clear();
  if (!poolRef_) {
    if (g_scratchRefs == 0 || Scratch().PoolCapacity() < scratchCapacity) {
      if (!Scratch().CreatePool(scratchCapacity)) {
        TraceLog(LW_HERE, kTraceError, u"error");
        return false;
      }
    }
    ++g_scratchRefs;
    poolRef_ = true;
  }
  if (!list_.CreatePool(listCapacity)) {
    // Give the reference back, so the shared list is released with the last user.
    if (g_scratchRefs <= 1) {
      Scratch().Release();
      g_scratchRefs = 0;
    } else {
      --g_scratchRefs;
    }
    poolRef_ = false;
    listCapacity_ = 0;
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  listCapacity_ = listCapacity;
  return true;
}

void CDirtyArea::EndUse() {
  if (poolRef_) {
    poolRef_ = false;
    if (g_scratchRefs > 0 && --g_scratchRefs == 0) Scratch().Release();
  }
  list_.Clear();
}

bool CDirtyArea::SetSize(const Size* size) {
  if (size == nullptr || size->cx < 0 || size->cy < 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  width_ = size->cx;
  height_ = size->cy;
  list_.Clear();
  whole_ = true;
  overflow_ = false;
  extent_ = {0, 0, width_, height_};
  return true;
}

bool CDirtyArea::SetSize(i32 width, i32 height) {
  Size s{width, height};
  return SetSize(&s);
}

bool CDirtyArea::Reset() {
  list_.Clear();
  whole_ = false;
  overflow_ = false;
  extent_ = {};
  return true;
}

void CDirtyArea::MakeWhole() {
  whole_ = true;
  extent_ = {0, 0, width_, height_};
}

bool CDirtyArea::AddRect(const Rect* rect) {
  if (rect == nullptr || whole_) {
    MakeWhole();
    return true;
  }
  return MergeRects(rect, 1);
}

bool CDirtyArea::AddArea(const CDirtyArea* other) {
  if (other == nullptr || other == this) return true;
  if (other->whole_ || whole_) {
    MakeWhole();
    return true;
  }
  std::vector<Rect> rects(other->list_.Count());
  other->GetRects(rects.data());
  return MergeRects(rects.data(), static_cast<u32>(rects.size()));
}

// Clips the rectangles to the area, puts them into the scratch list and merges them once.
bool CDirtyArea::MergeRects(const Rect* rects, u32 count) {
  Scratch().Clear();
  for (u32 i = 0; i < count; ++i) {
    const Rect& s = rects[i];
    Rect r{std::max(s.left, 0), std::max(s.top, 0), std::min(s.right, width_), std::min(s.bottom, height_)};
    if (r.left >= r.right || r.top >= r.bottom) continue;
    if (Scratch().Insert(r.top, &r) == nullptr) {
      Scratch().Clear();
      TraceLog(LW_HERE, kTraceError, u"error");
      return false;
    }
  }
  if (Scratch().IsEmpty()) return true;
  const bool ok = Merge();
  Scratch().Clear();
  return ok;
}

// Splits an existing rectangle n and an incoming r that meet into pieces from
// top to bottom; "keep" pieces stay in the list, the others are merged again.
int CDirtyArea::Split(const Rect& n, const Rect& r, Piece* out) {
  if (r.top >= n.top && Inside(r, n)) {
    out[0] = {n, true};
    return 1;
  }
  if (r.top <= n.top && Inside(n, r)) {
    out[0] = {r, false};
    return 1;
  }
  int count = 0;
  const i32 lowerTop = std::max(n.top, r.top);
  const i32 higherBottom = std::min(n.bottom, r.bottom);
  if (n.top != r.top) {
    const bool fromN = n.top < r.top;
    const Rect& upper = fromN ? n : r;
    out[count++] = {{upper.left, upper.top, upper.right, lowerTop}, fromN};
  }
  out[count++] = {{std::min(n.left, r.left), lowerTop, std::max(n.right, r.right), higherBottom}, false};
  if (n.bottom != r.bottom) {
    const bool fromN = n.bottom > r.bottom;
    const Rect& lower = fromN ? n : r;
    out[count++] = {{lower.left, higherBottom, lower.right, lower.bottom}, fromN};
  }
  // Join pieces stacked with equal sides; a joined piece is kept only when all its parts were.
  int joined = 0;
  for (int i = 0; i < count; ++i) {
    if (joined > 0) {
      Piece& last = out[joined - 1];
      if (last.r.left == out[i].r.left && last.r.right == out[i].r.right && last.r.bottom == out[i].r.top) {
        last.r.bottom = out[i].r.bottom;
        last.keep = last.keep && out[i].keep;
        continue;
      }
    }
    out[joined++] = out[i];
  }
  return joined;
}

bool CDirtyArea::Merge() {
  u32 turns = 0;
  while (!Scratch().IsEmpty()) {
    if (++turns > kMergeTurnLimit) {
      TraceLog(LW_HERE, kTraceError, u"error");
      Scratch().Clear();
      list_.Clear();
      MakeWhole();
      return true;
    }
    auto* rn = Scratch().First();
    const Rect r = rn->Value();
    extent_.left = std::min(extent_.left, r.left);
    extent_.top = std::min(extent_.top, r.top);
    extent_.right = std::max(extent_.right, r.right);
    extent_.bottom = std::max(extent_.bottom, r.bottom);

    auto* nn = list_.First();
    while (nn != list_.End() && !Meets(nn->Value(), r)) nn = nn->Next();
    Scratch().Remove(rn);
    if (nn == list_.End()) {
      if (list_.Insert(r.top, &r) == nullptr) return OutOfNodes();
      continue;
    }
    const Rect n = nn->Value();
    list_.Remove(nn);
    Piece pieces[3];
    const int count = Split(n, r, pieces);
    for (int i = 0; i < count; ++i) {
      const Rect& p = pieces[i].r;
      const bool added = pieces[i].keep ? list_.Insert(p.top, &p) != nullptr : Scratch().Insert(p.top, &p) != nullptr;
      if (!added) return OutOfNodes();
    }
  }
  Normalise();
  return true;
}

// No node could be had in the middle of a merge: the list no longer describes
// everything, so the whole area is redrawn instead.
bool CDirtyArea::OutOfNodes() {
  TraceLog(LW_HERE, kTraceError, u"error");
  Scratch().Clear();
  list_.Clear();
  MakeWhole();
  return false;
}

void CDirtyArea::Normalise() {
  for (auto* a = list_.First(); a != list_.End(); a = a->Next()) {
    Rect& ar = a->Value();
    for (auto* b = a->Next(); b != list_.End();) {
      const Rect& br = b->Value();
      if (br.top > ar.bottom) break;
      if (br.top == ar.bottom && br.left == ar.left && br.right == ar.right) {
        ar.bottom = br.bottom;
        b = list_.Remove(b);
      } else {
        b = b->Next();
      }
    }
  }
  const u32 count = list_.Count();
  if (count == 1) {
    const Rect& only = list_.First()->Value();
    if (only.left <= 0 && only.top <= 0 && only.right >= width_ && only.bottom >= height_) whole_ = true;
  }
  // The caller's array holds fewer rectangles than the capacity; past that the
  // area gives up and is redrawn whole.
  if (!whole_ && (list_.PoolCount() == 0 || count >= listCapacity_)) {
    whole_ = true;
    overflow_ = true;
  }
  if (whole_) extent_ = {0, 0, width_, height_};
}

u32 CDirtyArea::GetRects(Rect* out) const {
  if (whole_ || out == nullptr) return 0;
  u32 n = 0;
  for (auto* p = list_.First(); p != list_.End(); p = p->Next()) out[n++] = p->Value();
  return n;
}

const Rect* CDirtyArea::GetRect(u32 index) const {
  if (whole_) return nullptr;
  u32 i = 0;
  for (auto* p = list_.First(); p != list_.End(); p = p->Next(), ++i)
    if (i == index) return &p->Value();
  return nullptr;
}

void CDirtyArea::RecalcExtent() {
  if (whole_) {
    extent_ = {0, 0, width_, height_};
    return;
  }
  extent_ = {};
  for (auto* p = list_.First(); p != list_.End(); p = p->Next()) {
    const Rect& r = p->Value();
    extent_.left = std::min(extent_.left, r.left);
    extent_.top = std::min(extent_.top, r.top);
    extent_.right = std::max(extent_.right, r.right);
    extent_.bottom = std::max(extent_.bottom, r.bottom);
  }
}

const char16_t* GetDirtyCauseName(u32 cause) {
  static const char16_t* const kNames[] = {
      u"Actively",       u"Actively(Task)", u"Actively(Prev)",   u"BeginDrawing",     u"NoPartialDrawingSupport",
      u"EndDrawing",     u"LayerCombine",   u"ChangePrioNew",    u"ChangePrioPrev",   u"ChangePrioPrevPv",
      u"ReturnInterrupt", u"LayerDecombine", u"LayerLevelChange"};
  return cause < std::size(kNames) ? kNames[cause] : u"unknown";
}
