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

// The table's data, in the header so that the pictures' writer draws each
// thumbnail from the picture its first entry opens.
namespace cgtable {
// A thumbnail of the CG numbers first..last, one picture an entry, no voice.
constexpr CgThumbnail Range(i32 first, i32 last) {
  CgThumbnail t{0, -1, {}};
  for (i32 n = first, i = 0; n <= last; ++n, ++i) t.pictures[i] = n;
  return t;
}
inline constexpr CgThumbnail kPage0[] = {Range(46, 57),   Range(58, 75),   Range(76, 95),   Range(96, 115),
                                         Range(116, 127), Range(128, 151), Range(152, 163), Range(164, 174),
                                         Range(175, 224), Range(225, 266)};
inline constexpr CgThumbnail kPage1[] = {Range(267, 278), Range(279, 294), Range(295, 318), Range(319, 330),
                                         Range(331, 334), Range(335, 354), Range(355, 369), Range(370, 381),
                                         Range(382, 389), Range(390, 407)};
inline constexpr CgThumbnail kPage2[] = {Range(408, 549), Range(550, 677)};
}  // namespace cgtable

constexpr u32 kCgCategoryCount = 3;
inline constexpr CgPage kCgPages[kCgCategoryCount] = {
    {0, 10, cgtable::kPage0}, {1, 10, cgtable::kPage1}, {2, 2, cgtable::kPage2}};
inline constexpr CgCategory kCgCategories[kCgCategoryCount] = {{1, &kCgPages[0]}, {1, &kCgPages[1]}, {1, &kCgPages[2]}};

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
