/*
 * Stores the look of one skin: three windows with their sizes, text settings and layers, the
 * placement of name and face, and two tables of wait icons, one for each value of the shown flag.
 * The setters copy what they are given, and those that check it log a refusal and return
 * InvalidArg. CSkinInfo's Reset and CopyFrom work on the whole record and hand the window part to
 * CWindowSkinInfo::CopyFrom. Apart from the stored data, a free function turns an alignment record
 * into a coordinate, and the wait time calculation falls back on the global system settings.
 */
#include "Common/WindowControl/AdvWindowSkinInfo.h"

#include <algorithm>

#include "Common/SaveControl/SystemInf.h"
#include "Lib/app/Trace.h"

namespace AdvWindow {

namespace {
// Takes the position from the caller, so the log points at the check that refused and not at this
// helper.
HRESULT AdvWindowSkinInfoRefused(const SourcePos* where) {
  TraceLog(where, kTraceError, u"error");
  return hr::InvalidArg;
}
}  // namespace

// Gives a coordinate on one axis; the offset is added in every case, so with End a negative offset
// moves back towards begin. From 100 to 200, Center with offset 5 gives 100 + 50 + 5 = 155, and
// End with offset -10 gives 190. The size of the thing being placed plays no part here.
i32 SkinAlignPosition(i32 begin, i32 end, const SkinAlignRecord& align) {
  switch (align.alignment) {
    case skinalign::Begin:
      return begin + align.offset;
    case skinalign::Center:
      return begin + (end - begin) / 2 + align.offset;  // C++ division rounds toward zero
    case skinalign::End:
      return end + align.offset;
    // An unknown alignment is logged but still yields a usable position, the same as Begin.
    default:
      TraceLog(LW_HERE, kTraceError, u"error");
      return begin + align.offset;
  }
}

// ---- CWindowSkinInfo ----

HRESULT CWindowSkinInfo::AddLayer(const SkinLayerRecord* layer) {
  // The list owns its own copy of the layer, so the caller's record can be reused or destroyed
  // afterwards. Layers keep the order in which they were added.
  if (!layer || layer->kind > skinlayer::Fixed) return AdvWindowSkinInfoRefused(LW_HERE);
  auto copy = std::unique_ptr<SkinLayerRecord>(new (std::nothrow) SkinLayerRecord(*layer));
  if (!copy) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::OutOfMemory;
  }
  layers_.push_back(std::move(copy));
  return hr::Ok;
}

HRESULT CWindowSkinInfo::SetTextInfo(const SkinTextInfo* info) {
  if (!info) return AdvWindowSkinInfoRefused(LW_HERE);
  text_ = *info;
  return hr::Ok;
}

HRESULT CWindowSkinInfo::GetTextInfo(SkinTextInfo* out) const {
  if (!out) return AdvWindowSkinInfoRefused(LW_HERE);
  *out = text_;
  return hr::Ok;
}

HRESULT CWindowSkinInfo::SetMaxSize(const Size* size) {
  // Null stores -1 by -1; a size that is given is stored without a range check, unlike the default
  // size.
  max_ = size ? *size : Size{-1, -1};
  return hr::Ok;
}

HRESULT CWindowSkinInfo::SetMinSize(const Size* size) {
  min_ = size ? *size : Size{-1, -1};
  return hr::Ok;
}

HRESULT CWindowSkinInfo::SetDefaultSize(const Size* size) {
  // Null means 100 by 100 here, not -1 by -1. Zero is accepted, which Reset relies on; only
  // negative sides are refused.
  if (!size) {
    default_ = {100, 100};
    return hr::Ok;
  }
  if (size->cx < 0 || size->cy < 0) return AdvWindowSkinInfoRefused(LW_HERE);
  default_ = *size;
  return hr::Ok;
}

HRESULT CWindowSkinInfo::GetMaxSize(Size* out) const {
  if (!out) return AdvWindowSkinInfoRefused(LW_HERE);
  *out = max_;
  return hr::Ok;
}

HRESULT CWindowSkinInfo::GetMinSize(Size* out) const {
  if (!out) return AdvWindowSkinInfoRefused(LW_HERE);
  *out = min_;
  return hr::Ok;
}

HRESULT CWindowSkinInfo::GetDefaultSize(Size* out) const {
  if (!out) return AdvWindowSkinInfoRefused(LW_HERE);
  *out = default_;
  return hr::Ok;
}

HRESULT CWindowSkinInfo::CopyFrom(const CWindowSkinInfo* other) {
  if (!other) return AdvWindowSkinInfoRefused(LW_HERE);
  // Copying onto itself must stop here, because clearing the layers below would also empty the
  // source.
  if (other == this) return hr::Ok;
  layers_.clear();
  max_ = other->max_;
  min_ = other->min_;
  text_ = other->text_;
  // Each layer is duplicated through AddLayer, since the two windows must not share ownership. If
  // one fails, the layers copied before it stay in place.
  for (const auto& layer : other->layers_) {
    if (HRESULT h = AddLayer(layer.get()); Failed(h)) return h;
  }
  return hr::Ok;
}

// Time for a text of the given number of characters: base plus characters times the time per
// character. Each part falls back on the system setting by itself when the skin's value is
// negative, while zero counts as a real value. With base 500 and 50 per character, 20 characters
// give 1500. The unsigned arithmetic makes a huge count wrap instead of overflowing a signed
// integer.
i32 CWindowSkinInfo::GetAutoWaitTime(u32 chars) const {
  const i32 base = text_.pageFeedBaseTime >= 0 ? text_.pageFeedBaseTime : g_SystemInf.GetAutoWaitBase();
  const i32 per = text_.pageFeedCharTime >= 0 ? text_.pageFeedCharTime : g_SystemInf.GetAutoWaitPerChar();
  return static_cast<i32>(static_cast<u32>(base) + chars * static_cast<u32>(per));
}

// ---- CSkinInfo ----

void CSkinInfo::Reset() {
  imageSet_.clear();
  defaultPosition_ = {};
  for (CWindowSkinInfo* w : {&message_, &name_, &face_}) {
    w->ClearLayers();
    // A newly constructed window supplies the initial limits and text settings, so those values
    // are not repeated here.
    const CWindowSkinInfo fresh;
    w->CopyFrom(&fresh);
    // An explicit zero size is needed, as passing null would set 100 by 100.
    const Size zero{};
    w->SetDefaultSize(&zero);
  }
  nameX_ = nameY_ = faceX_ = faceY_ = faceOffsetX_ = faceOffsetY_ = {};
  nameLeftMargin_ = nameRightMargin_ = nameWidthMin_ = nameWidthMax_ = nameHeight_ = 0;
  std::fill(std::begin(shownIcons_), std::end(shownIcons_), WaitIconRecord{});
  std::fill(std::begin(hiddenIcons_), std::end(hiddenIcons_), WaitIconRecord{});
  options_ = 0;
}

HRESULT CSkinInfo::SetImageSetName(const char16_t* name) {
  // The length limit is what lets CopyImageSetName work without being told the size of its buffer.
  if (!name || std::char_traits<char16_t>::length(name) > kSkinNameUnits) return AdvWindowSkinInfoRefused(LW_HERE);
  imageSet_ = name;
  return hr::Ok;
}

// The buffer needs room for kSkinNameUnits units plus the terminating zero, as no length is passed
// in. An empty name writes just the zero.
HRESULT CSkinInfo::CopyImageSetName(char16_t* buffer) const {
  if (!buffer) return AdvWindowSkinInfoRefused(LW_HERE);
  std::copy(imageSet_.begin(), imageSet_.end(), buffer);
  buffer[imageSet_.size()] = 0;
  return hr::Ok;
}

// Shared by the setters for name position, face position and face offset. Either axis may be null
// to leave its stored value alone, but not both. The x axis is stored before y is checked, so a
// refused y leaves the new x in place.
HRESULT CSkinInfo::SetPair(SkinAlignRecord* dx, SkinAlignRecord* dy, const SkinAlignRecord* x,
                           const SkinAlignRecord* y) {
  if (!x && !y) return AdvWindowSkinInfoRefused(LW_HERE);
  if (x) {
    if (x->alignment > skinalign::End) return AdvWindowSkinInfoRefused(LW_HERE);
    *dx = *x;
  }
  if (y) {
    if (y->alignment > skinalign::End) return AdvWindowSkinInfoRefused(LW_HERE);
    *dy = *y;
  }
  return hr::Ok;
}

// A null output skips that axis; asking for neither is refused.
HRESULT CSkinInfo::GetPair(const SkinAlignRecord& sx, const SkinAlignRecord& sy, SkinAlignRecord* x,
                           SkinAlignRecord* y) {
  if (!x && !y) return AdvWindowSkinInfoRefused(LW_HERE);
  if (x) *x = sx;
  if (y) *y = sy;
  return hr::Ok;
}

HRESULT CSkinInfo::SetNamePosition(const SkinAlignRecord* x, const SkinAlignRecord* y) {
  return SetPair(&nameX_, &nameY_, x, y);
}
HRESULT CSkinInfo::SetFacePosition(const SkinAlignRecord* x, const SkinAlignRecord* y) {
  return SetPair(&faceX_, &faceY_, x, y);
}
HRESULT CSkinInfo::SetFaceOffset(const SkinAlignRecord* x, const SkinAlignRecord* y) {
  return SetPair(&faceOffsetX_, &faceOffsetY_, x, y);
}
HRESULT CSkinInfo::GetNamePosition(SkinAlignRecord* x, SkinAlignRecord* y) const {
  return GetPair(nameX_, nameY_, x, y);
}
HRESULT CSkinInfo::GetFacePosition(SkinAlignRecord* x, SkinAlignRecord* y) const {
  return GetPair(faceX_, faceY_, x, y);
}
HRESULT CSkinInfo::GetFaceOffset(SkinAlignRecord* x, SkinAlignRecord* y) const {
  return GetPair(faceOffsetX_, faceOffsetY_, x, y);
}

HRESULT CSkinInfo::SetWaitIcon(bool shown, u32 kind, const WaitIconRecord* record) {
  if (kind >= kWaitIconKinds || !record) return AdvWindowSkinInfoRefused(LW_HERE);
  // Zero is allowed for the cell size but not for the frame time or frame count, so a record
  // stored through here has at least one frame with a nonzero time.
  if (record->blend >= 8 || record->opacity >= 258 || record->cellWidth < 0 || record->cellHeight < 0 ||
      record->frameTime == 0 || record->frameCount == 0) {
    return AdvWindowSkinInfoRefused(LW_HERE);
  }
  (shown ? shownIcons_ : hiddenIcons_)[kind] = *record;
  return hr::Ok;
}

HRESULT CSkinInfo::GetWaitIcon(bool shown, u32 kind, WaitIconRecord* out) const {
  // The kind is checked first because it indexes the table directly. A kind not set since the last
  // Reset gives a default record.
  if (kind >= kWaitIconKinds || !out) return AdvWindowSkinInfoRefused(LW_HERE);
  *out = (shown ? shownIcons_ : hiddenIcons_)[kind];
  return hr::Ok;
}

// Copies member by member, as the windows own their layers and must duplicate them. A field added
// to the class needs a line here and in Reset, or it will keep its old value. When a window fails
// to copy, the function returns at once, with the members before it already replaced and those
// after it unchanged.
HRESULT CSkinInfo::CopyFrom(const CSkinInfo* other) {
  if (!other) return AdvWindowSkinInfoRefused(LW_HERE);
  if (other == this) return hr::Ok;
  imageSet_ = other->imageSet_;
  defaultPosition_ = other->defaultPosition_;
  if (HRESULT h = message_.CopyFrom(&other->message_); Failed(h)) return h;
  if (HRESULT h = name_.CopyFrom(&other->name_); Failed(h)) return h;
  if (HRESULT h = face_.CopyFrom(&other->face_); Failed(h)) return h;
  nameX_ = other->nameX_;
  nameY_ = other->nameY_;
  nameLeftMargin_ = other->nameLeftMargin_;
  nameRightMargin_ = other->nameRightMargin_;
  nameWidthMin_ = other->nameWidthMin_;
  nameWidthMax_ = other->nameWidthMax_;
  nameHeight_ = other->nameHeight_;
  faceX_ = other->faceX_;
  faceY_ = other->faceY_;
  faceOffsetX_ = other->faceOffsetX_;
  faceOffsetY_ = other->faceOffsetY_;
  std::copy(std::begin(other->shownIcons_), std::end(other->shownIcons_), shownIcons_);
  std::copy(std::begin(other->hiddenIcons_), std::end(other->hiddenIcons_), hiddenIcons_);
  options_ = other->options_;
  return hr::Ok;
}

}  // namespace AdvWindow
