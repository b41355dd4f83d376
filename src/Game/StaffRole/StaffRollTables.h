#pragma once
// The numbers that make the credits: the two lists of strips cut from the
// three text sheets of "StaffRole.wag" and the four picture slideshows. The
// fixture writer draws the sheets from the same lists, so every strip finds
// its text where it looks for it.
//
// Sheet layout (images 27 to 29, each 1024x1024):
//   27  the title card at (0, 0, 472, 176), the closing card at (0, 176, 472, 176),
//       section heading k (up to 28) at (472, 36 k, 464, 36)
//   28  names 0 to 127 and 29 names 128 to 255, name n of a sheet at
//       (224 (n / 32), 32 (n % 32), 224, 32)
// Images 0 to 26 are the slideshow's full-screen pictures.
#include <array>

#include "platform/base/Types.h"

namespace StaffRole {

// One credit strip: where its top sits relative to the next strip's, and the
// rectangle of its sheet that it shows.
struct StaffRollEntry {
  i32 advance;  // pixels from this strip's top to the next strip's top
  i32 slot;     // image slot 0..29
  i32 x;
  i32 align;  // 0 left edge at x, 1 centred on x, 2 right edge at x
  i32 left, top, width, height;
};

// One key of the picture slideshow: its length and three picture groups
// (group 2 drawn first, group 0 on top). A slot of 30 or more shows nothing.
struct StaffRollPicture {
  i32 slot;
  float x, y;
  i32 alpha;
};
struct StaffRollKey {
  i32 length;
  StaffRollPicture group[3];
};
static_assert(sizeof(StaffRollKey) == 52);

inline constexpr i32 kSlotCount = 30;
inline constexpr i32 kPictureCount = 27;
inline constexpr i32 kNoPicture = 31;
inline constexpr i32 kTitleSheet = 27, kFirstNameSheet = 28, kSecondNameSheet = 29;
inline constexpr i32 kSheetSize = 1024;
inline constexpr i32 kCardWidth = 472, kCardHeight = 176;
inline constexpr i32 kHeadingLeft = 472, kHeadingWidth = 464, kHeadingHeight = 36, kHeadingCount = 28;
inline constexpr i32 kNameWidth = 224, kNameHeight = 32, kNamesPerColumn = 32, kNamesPerSheet = 128;
inline constexpr i32 kClosingPicture = 24;

// The rectangle of name n (0..255) and its sheet.
constexpr StaffRollEntry NameStrip(i32 n, i32 advance) {
  const i32 cell = n % kNamesPerSheet;
  return {advance,
          n < kNamesPerSheet ? kFirstNameSheet : kSecondNameSheet,
          452,
          2,
          kNameWidth * (cell / kNamesPerColumn),
          kNameHeight * (cell % kNamesPerColumn),
          kNameWidth,
          kNameHeight};
}
constexpr StaffRollEntry HeadingStrip(i32 k) {
  return {68, kTitleSheet, 320, 1, kHeadingLeft, kHeadingHeight * k, kHeadingWidth, kHeadingHeight};
}
constexpr StaffRollEntry Spacer(i32 advance) { return {advance, kTitleSheet, 452, 1, 0, 0, 0, 0}; }

// The game's credits (demo/credits.txt, which the fixture writer draws into
// the sheets): the number of names under each heading, in order. Heading k
// is heading k of the title sheet; the names are numbered across the
// sections.
inline constexpr i32 kCreditNames[] = {1, 1, 1, 1, 2, 1};
inline constexpr i32 kCreditSections = static_cast<i32>(sizeof kCreditNames / sizeof kCreditNames[0]);
static_assert(kCreditSections <= kHeadingCount);
constexpr i32 CreditNameCount() {
  i32 n = 0;
  for (i32 c : kCreditNames) n += c;
  return n;
}

// A list: the title card, a short pause, then each heading with its names
// (the last name of a section one row further from what follows) and a long
// pause of empty strips, and the closing card, whose advance is its height
// so that the roll's end is the moment it leaves. The pauses share the
// strips and the pixels the credits leave of the list's `total` evenly, so
// the few credits spread over the whole slideshow.
template <size_t N>
constexpr std::array<StaffRollEntry, N> BuildStrips(i32 total) {
  std::array<StaffRollEntry, N> out{};
  size_t i = 0;
  out[i++] = {136, kTitleSheet, 320, 1, 0, 0, kCardWidth, kCardHeight};
  out[i++] = Spacer(180);
  i32 used = 136 + 180 + kCardHeight;
  for (i32 s = 0; s < kCreditSections; ++s) used += 68 + 34 * (kCreditNames[s] - 1) + 68;
  const i32 spacers = static_cast<i32>(N) - 3 - kCreditSections - CreditNameCount();
  const i32 pixels = total - used;
  i32 spacer = 0, name = 0;
  for (i32 s = 0; s < kCreditSections; ++s) {
    out[i++] = HeadingStrip(s);
    for (i32 k = 0; k < kCreditNames[s]; ++k) out[i++] = NameStrip(name++, k + 1 == kCreditNames[s] ? 68 : 34);
    const i32 count = spacers / kCreditSections + (s < spacers % kCreditSections ? 1 : 0);
    for (i32 k = 0; k < count; ++k, ++spacer) {
      out[i++] = Spacer(pixels / spacers + (spacer < pixels % spacers ? 1 : 0));
    }
  }
  out[i++] = {kCardHeight, kTitleSheet, 320, 1, 0, kCardHeight, kCardWidth, kCardHeight};
  return out;
}

template <size_t N>
constexpr i32 SumOfAdvances(const std::array<StaffRollEntry, N>& strips) {
  i32 sum = 0;
  for (const StaffRollEntry& e : strips) sum += e.advance;
  return sum;
}

// List A (roll 0): 273 strips summing to 17775 pixels, so that with the
// roll's 3000 ms lead-in the first strip starts at 935 and the closing card
// leaves the top as the scroll ends.
inline constexpr std::array<StaffRollEntry, 273> kStripsA = BuildStrips<273>(17775);
// List B (rolls 1 to 3): 164 strips, at about the same speed over their
// shorter scroll.
inline constexpr std::array<StaffRollEntry, 164> kStripsB = BuildStrips<164>(11200);
static_assert(SumOfAdvances(kStripsA) == 17775);
static_assert(SumOfAdvances(kStripsB) == 11200);

// A slideshow: slot 0 shown, then fading out while nothing shows, the first
// picture fading in, then each picture in turn (groups 1 and 0 alternating)
// and the closing picture last. A key's length is the time from the key
// before to it, as the key player plays it: a picture fades in over the
// 1000 ms up to its first shown key, stays shown through the 1000 and 16000
// ms of its next keys (the closing picture 1000 and 9000) and fades out over
// the 1000 ms up to the next key, while the next picture's group is still
// transparent; transparent keys to the end. Every fade of a picture takes a
// second, so its alpha moves by some levels in every frame.
template <size_t N>
constexpr std::array<StaffRollKey, N> BuildKeys(const i32* pictures, i32 count) {
  std::array<StaffRollKey, N> out{};
  auto key = [](i32 length, i32 slot0, i32 alpha0, i32 slot1, i32 alpha1) {
    return StaffRollKey{length, {{slot0, 0, 0, alpha0}, {slot1, 0, 0, alpha1}, {kNoPicture, 0, 0, 0}}};
  };
  size_t i = 0;
  out[i++] = key(100, 0, 255, pictures[0], 0);
  out[i++] = key(5000, 0, 255, pictures[0], 0);
  out[i++] = key(5000, 0, 0, pictures[0], 0);
  // Picture p shows in group 1 when p is even; the other group holds the next picture, transparent.
  for (i32 p = 0; p <= count; ++p) {
    const i32 slot = p < count ? pictures[p] : kClosingPicture;
    const i32 next = p + 1 < count ? pictures[p + 1] : (p + 1 == count ? kClosingPicture : kNoPicture);
    const bool inGroup1 = p % 2 == 0;
    auto shown = [&](i32 length, i32 alpha) {
      return inGroup1 ? key(length, next, 0, slot, alpha) : key(length, slot, alpha, next, 0);
    };
    if (p > 0) out[i++] = shown(1000, 0);
    out[i++] = shown(1000, 255);
    out[i++] = shown(p < count ? 16000 : 9000, 255);
  }
  while (i < N) out[i++] = key(1000, kNoPicture, 0, kNoPicture, 0);
  return out;
}

inline constexpr i32 kPicturesRoll0[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
inline constexpr i32 kPicturesRoll1[] = {16, 17, 18, 22, 19, 20, 21, 23};
inline constexpr i32 kPicturesRoll2[] = {16, 17, 18, 14, 19, 20, 21, 15};
inline constexpr i32 kPicturesRoll3[] = {16, 17, 18, 25, 19, 20, 21, 26};

inline constexpr std::array<StaffRollKey, 49> kKeysRoll0 = BuildKeys<49>(kPicturesRoll0, 13);
inline constexpr std::array<StaffRollKey, 36> kKeysRoll1 = BuildKeys<36>(kPicturesRoll1, 8);
inline constexpr std::array<StaffRollKey, 36> kKeysRoll2 = BuildKeys<36>(kPicturesRoll2, 8);
inline constexpr std::array<StaffRollKey, 36> kKeysRoll3 = BuildKeys<36>(kPicturesRoll3, 8);

}  // namespace StaffRole
