/*
 * Answers what the player has seen of a thumbnail. Its picture list is cut at the first 0 and
 * grouped into entries of one or two pictures; an entry counts as seen only when all its pictures
 * are, and one seen entry unlocks the thumbnail.
 */
#include "Game/appendixpart/cg/CgTable.h"

#include "Common/SaveControl/GlobalSave.h"
#include "Lib/app/Trace.h"

namespace AppendixPart {

const CgCategory* GetCgCategory(u32 category) {
  return category < kCgCategoryCount ? &kCgCategories[category] : nullptr;
}

u32 CgEntrySize(const CgThumbnail& t) { return t.kind == 1 || t.kind == 2 ? 2 : 1; }

u32 CgPictureCount(const CgThumbnail& t) {
  u32 n = 0;
  while (n < kCgPicturesPerThumbnail && t.pictures[n] != 0) ++n;
  return n;
}

u32 CgEntryCount(const CgThumbnail& t) {
  // The division drops a picture without a partner: 5 pictures in pairs give 2 entries and a
  // trace.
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
