#pragma once
// The gallery's table: three categories of one page each, every page a
// sheet of "ApxCgThumb.wag" and up to sixteen thumbnails, every thumbnail a
// list of CG numbers (background image numbers) grouped into entries. The
// seen and viewed marks of the pictures live in the global save.
#include "platform/base/Types.h"

namespace AppendixPart {

constexpr u32 kCgPicturesPerThumbnail = 256;
constexpr u32 kCgThumbnailsPerPage = 16;

struct CgThumbnail {
  i32 kind;   // 0 one picture an entry; 1 two stacked, 2 two side by side
  i32 voice;  // the CG voice number, -1 for none
  i32 pictures[kCgPicturesPerThumbnail];  // CG numbers, ending at the first 0
};
struct CgPage {
  i32 sheet;  // image of "ApxCgThumb.wag"
  i32 thumbnailCount;
  const CgThumbnail* thumbnails;
};
struct CgCategory {
  i32 pageCount;
  const CgPage* pages;
};

constexpr u32 kCgCategoryCount = 3;
// The category, or null past the table.
const CgCategory* GetCgCategory(u32 category);

// ---- entry queries ----
u32 CgEntrySize(const CgThumbnail& t);
u32 CgPictureCount(const CgThumbnail& t);
// A picture count that is no multiple of the entry size is traced; the rest is ignored.
u32 CgEntryCount(const CgThumbnail& t);
bool IsCgEntrySeen(const CgThumbnail& t, u32 entry);
// Sets the viewed mark of every picture of the entry.
void ViewCgEntry(const CgThumbnail& t, u32 entry);
bool IsCgThumbnailUnlocked(const CgThumbnail& t);
u32 CountSeenCgEntries(const CgThumbnail& t);

}  // namespace AppendixPart
