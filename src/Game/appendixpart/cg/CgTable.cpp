#include "Game/appendixpart/cg/CgTable.h"

#include "Common/SaveControl/GlobalSave.h"
#include "Lib/app/Trace.h"

namespace AppendixPart {

namespace {

// A thumbnail of the CG numbers first..last, one picture an entry, no voice.
constexpr CgThumbnail Range(i32 first, i32 last) {
  CgThumbnail t{0, -1, {}};
  for (i32 n = first, i = 0; n <= last; ++n, ++i) t.pictures[i] = n;
  return t;
}

constexpr CgThumbnail kPage0[] = {Range(46, 57),   Range(58, 75),   Range(76, 95),   Range(96, 115),
                                  Range(116, 127), Range(128, 151), Range(152, 163), Range(164, 174),
                                  Range(175, 224), Range(225, 266)};
constexpr CgThumbnail kPage1[] = {Range(267, 278), Range(279, 294), Range(295, 318), Range(319, 330),
                                  Range(331, 334), Range(335, 354), Range(355, 369), Range(370, 381),
                                  Range(382, 389), Range(390, 407)};
constexpr CgThumbnail kPage2[] = {Range(408, 549), Range(550, 677)};

constexpr CgPage kPages[kCgCategoryCount] = {{0, 10, kPage0}, {1, 10, kPage1}, {2, 2, kPage2}};
constexpr CgCategory kCategories[kCgCategoryCount] = {{1, &kPages[0]}, {1, &kPages[1]}, {1, &kPages[2]}};

}  // namespace

const CgCategory* GetCgCategory(u32 category) {
  return category < kCgCategoryCount ? &kCategories[category] : nullptr;
}

u32 CgEntrySize(const CgThumbnail& t) { return t.kind == 1 || t.kind == 2 ? 2 : 1; }

u32 CgPictureCount(const CgThumbnail& t) {
  u32 n = 0;
  while (n < kCgPicturesPerThumbnail && t.pictures[n] != 0) ++n;
  return n;
}

u32 CgEntryCount(const CgThumbnail& t) {
  const u32 count = CgPictureCount(t), size = CgEntrySize(t);
  if (count % size != 0) TraceLog(LW_HERE, kTraceError, u"error");
  return count / size;
}

bool IsCgEntrySeen(const CgThumbnail& t, u32 entry) {
  if (entry >= CgEntryCount(t)) return false;
  const u32 size = CgEntrySize(t);
  for (u32 i = 0; i < size; ++i) {
    if (!IsCgSeen(static_cast<u32>(t.pictures[entry * size + i]))) return false;
  }
  return true;
}

void ViewCgEntry(const CgThumbnail& t, u32 entry) {
  if (entry >= CgEntryCount(t)) return;
  const u32 size = CgEntrySize(t);
  for (u32 i = 0; i < size; ++i) SetCgViewed(static_cast<u32>(t.pictures[entry * size + i]));
}

u32 CountSeenCgEntries(const CgThumbnail& t) {
  u32 seen = 0;
  for (u32 e = 0, n = CgEntryCount(t); e < n; ++e) seen += IsCgEntrySeen(t, e) ? 1 : 0;
  return seen;
}

bool IsCgThumbnailUnlocked(const CgThumbnail& t) { return CountSeenCgEntries(t) > 0; }

}  // namespace AppendixPart
