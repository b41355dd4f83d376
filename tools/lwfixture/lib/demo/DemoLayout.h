#pragma once
// Sizes and places in the demo data's pictures and sound banks that the
// game reads: the painter draws by them and the tests check by them.
#include "platform/base/Types.h"

namespace lwfix::demo {

// Screen-sized backgrounds (bg0000.wag): image n - 1 is background n.
constexpr u32 kScreenWidth = 1280;
constexpr u32 kScreenHeight = 720;
constexpr u32 kBgStreet = 0;    // background 1: the lantern street at dusk
constexpr u32 kBgInterior = 1;  // background 2: a room lit by a lantern

// Event pictures (CGs) at the image numbers the gallery's first thumbnails
// name; every number up to kBgImages - 1 exists (those no screen shows as
// small stand-ins), so any CG number reads. A set holds kBgPerSet images:
// number n is image n % 512 of bg%04d.wag with n / 512 (bg0000, bg0001).
constexpr u32 kBgImages = 678;
constexpr u32 kBgPerSet = 512;
constexpr u32 kCgTall = 46;          // 1280 x 1440: the viewer scrolls it
constexpr u32 kCgTallHeight = 1440;
constexpr u32 kCgNumbers[] = {kCgTall, 58, 267, 408};
constexpr u32 kPlaceholderWidth = 16;
constexpr u32 kPlaceholderHeight = 9;
// The field map's places, each with a background of its own that the
// place's scene shows (so the gallery holds it once seen): the first
// pictures of the second chapter's thumbnails after the morning's.
constexpr u32 kBgLighthouse = 279;  // the harbour town from the lighthouse
constexpr u32 kBgPier = 295;        // a boat at the pier
constexpr u32 kBgMarket = 319;      // the quiet back of the market
constexpr u32 kPlaceBgs[] = {kBgLighthouse, kBgPier, kBgMarket};
// The mosaic area of the tall CG (a rectangle: x, y, width, height).
constexpr i32 kCgTallMosaic[4] = {560, 1080, 160, 120};

// Bust-ups (bu0000.wag): character c (0, 1), expression e (0..2) is image c * 3 + e.
constexpr u32 kBustupCharacters = 2;
constexpr u32 kBustupExpressions = 3;
constexpr u32 kBustupWidth = 400;
constexpr u32 kBustupHeight = 640;
// The centre record: the point the scenario's x, y place (the middle of the figure).
constexpr Point kBustupCentre{200, 320};

// Faces (fa0000.wag): the same numbering as the bust-ups.
constexpr u32 kFaceWidth = 160;
constexpr u32 kFaceHeight = 160;

// Rule images of the mask fade (gd.arc mask.wag).
constexpr u32 kMaskWidth = 640;
constexpr u32 kMaskHeight = 360;
constexpr u32 kMaskCount = 4;
// The movie masks (gd.arc mvmask.wag): image n - 1 for movie n.
constexpr u32 kMovieMaskCount = 1;

// The picture animation of ef.arc: "<prefix>%03u.jpg" for frames 1..kAnimationFrames.
constexpr const char* kAnimationPrefix = "lantern";
constexpr u32 kAnimationFrames = 6;
constexpr u32 kAnimationWidth = 640;
constexpr u32 kAnimationHeight = 360;

// The wed object's animation in o3d.arc ("anim\<name>.def" and ".dta").
constexpr const char* kWedAnimation = "lanternglow";

// Sounds: mono at 22050 frames a second keeps the banks small.
constexpr u32 kSoundRate = 22050;
// se0000.bin: entries 0..7 the system sounds (effects 1..8), then the scene's effects.
constexpr u32 kSystemSounds = 8;
constexpr u32 kSceneEffects = 2;
// bgm0000.bin: music n is entry n - 1.
constexpr u32 kMusicTracks = 3;
// voice/v0000: the scene's voices. A script names voice n of character c as
// c * 100000 + n; the character only picks the voice's volume, and voice n
// is entry n - 1 of the file (512 to a file).
constexpr u32 kSceneVoices = 3;
// The staff roll the demo runs (roll 0) plays music 1 once, from its start,
// and runs 260 s before its 2 s fade: the music lasts that long.
constexpr u32 kStaffRollMusic = 1;
constexpr u32 kStaffRollMs = 262000;

}  // namespace lwfix::demo
