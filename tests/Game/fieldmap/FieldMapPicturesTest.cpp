// The field map's pictures as the fixture writer puts them into "fm.arc",
// read back with the game's own loaders: the panel sheet with its bar parts
// and face slots, the face cards (small portraits in clear cells), the
// background and the chips found by their names, each pixel as painted.
#include "lwfixture/lib/fieldmap/FieldMapPictures.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Common/Utilitys/ImageLoadTestUtil.h"
#include "Common/Utilitys/Utility.h"
#include "Common/Utilitys/WagUtility.h"
#include "Game/KZTSceneUtil/CKZTYUTexture.h"
#include "platform/base/Text.h"

using namespace imgtest;

namespace {

class FieldMapPictures : public ImageLoadEnv {
 protected:
  void SetUp() override {
    ImageLoadEnv::SetUp();
    std::string error;
    ASSERT_TRUE(lwfix::WriteFieldMapData(dir_.Path() + u"/", &error)) << error;
  }
  // Every image of an entry of "fm.arc", as the map loads its sets.
  static void LoadEntry(const char16_t* entry, CSTextureArray* out) {
    CPartialFile file;
    ASSERT_EQ(OpenArchiveEntry(&file, u"fm.arc", entry, nullptr), hr::Ok);
    ASSERT_EQ(out->LoadFromHandle(file.GetHandle(), entry, nullptr, nullptr), hr::Ok);
  }
  static void ExpectCanvas(const CSTexture& t, const lwfix::Canvas& painted) {
    // Square textures: the picture sits at the top left.
    ASSERT_GE(t.Size(), std::max(painted.Width(), painted.Height()));
    ExpectPixels(Level0(t), t.Format(), painted.Pixels(), painted.Width(), painted.Height());
  }
};

TEST_F(FieldMapPictures, TheSheetHoldsTheBarPartsAndRoomForItsFaces) {
  EXPECT_EQ(lwfix::FieldMapSheetHeight(0), lwfix::kFieldMapCellHeight) << "the cell at (0, 0) is always there";
  EXPECT_EQ(lwfix::FieldMapSheetHeight(1), 64u + 326u);
  EXPECT_EQ(lwfix::FieldMapSheetHeight(12), 64u + 6 * 326u);
  EXPECT_LE(lwfix::FieldMapSheetHeight(lwfix::kDemoFieldMapFaces), 2048u);
  EXPECT_EQ(lwfix::FieldMapSheetHeight(30), 4954u);
  EXPECT_EQ(lwfix::FieldMapSheetHeight(31), 4954u);
  EXPECT_EQ(lwfix::FieldMapSlotX(29) + lwfix::kFieldMapCellWidth, lwfix::kFieldMapSheetWidth);

  CSTextureArray sheet;
  LoadEntry(u"image.wag", &sheet);
  ASSERT_EQ(sheet.GetCount(), 1u);
  const lwfix::Canvas painted = lwfix::PaintFieldMapSheet(lwfix::kDemoFieldMapFaces);
  ExpectCanvas(*sheet.GetAt(0), painted);
  // The bar parts are solid, so the bar stretched from them has no holes.
  for (const lwfix::FieldMapBarPart& p : lwfix::kFieldMapBarParts) {
    for (u32 y = p.y; y < p.y + p.height; ++y)
      for (u32 x = p.x; x < p.x + p.width; ++x) ASSERT_GE(painted.At(x, y).a, 200) << x << "," << y;
  }
  // The slots are clear until the map draws faces over them. The cell at
  // (0, 0), which an event without a face shows, holds the bar's parts at
  // its far left and the place card at its top right, nothing else.
  using lwfix::kFieldMapPlaceCardX, lwfix::kFieldMapPlaceCardY, lwfix::kFieldMapCardWidth, lwfix::kFieldMapCardHeight;
  for (u32 k = 0; k < lwfix::kDemoFieldMapFaces; ++k) {
    for (u32 y = 0; y < lwfix::kFieldMapCellHeight; y += 5)
      for (u32 x = 0; x < lwfix::kFieldMapCellWidth; x += 5)
        ASSERT_EQ(painted.At(lwfix::FieldMapSlotX(k) + x, lwfix::FieldMapSlotY(k) + y).a, 0) << k << ": " << x << "," << y;
  }
  EXPECT_EQ(painted.At(kFieldMapPlaceCardX + 2, kFieldMapPlaceCardY + 2).a, 255);
  EXPECT_EQ(painted.At(kFieldMapPlaceCardX + kFieldMapCardWidth / 2, kFieldMapPlaceCardY + kFieldMapCardHeight / 2).a, 255);
  EXPECT_LE(kFieldMapPlaceCardY + kFieldMapCardHeight + 3, lwfix::kFieldMapFaceTop) << "above the first face row";
  EXPECT_LE(kFieldMapPlaceCardX + kFieldMapCardWidth + 3, lwfix::kFieldMapCellWidth);
  for (u32 y = 0; y < lwfix::kFieldMapFaceTop; ++y)
    for (u32 x = 50; x < kFieldMapPlaceCardX; ++x) ASSERT_EQ(painted.At(x, y).a, 0) << x << "," << y;
}

TEST_F(FieldMapPictures, FaceCardsAreSmallPortraitsInClearCells) {
  CSTextureArray faces;
  LoadEntry(u"face.wag", &faces);
  ASSERT_EQ(faces.GetCount(), lwfix::kDemoFieldMapFaceCards);
  for (u32 i = 0; i < faces.GetCount(); ++i) {
    SCOPED_TRACE(i);
    const lwfix::Canvas painted = lwfix::PaintFieldMapFace(i);
    ExpectCanvas(*faces.GetAt(i), painted);
    EXPECT_EQ(painted.At(lwfix::kFieldMapCardX + 2, lwfix::kFieldMapCardY + 2).a, 255);
    EXPECT_EQ(painted.At(lwfix::kFieldMapCardX + lwfix::kFieldMapCardWidth / 2,
                         lwfix::kFieldMapCardY + lwfix::kFieldMapCardHeight / 2).a, 255);
    // The card stays below the rows of slot 0 that the cell at (0, 0) takes in.
    for (u32 y = 0; y + lwfix::kFieldMapFaceTop < lwfix::kFieldMapCellHeight; y += 3)
      for (u32 x = 0; x < lwfix::kFieldMapCellWidth; x += 3) ASSERT_EQ(painted.At(x, y).a, 0) << x << "," << y;
  }
  // No two cards alike.
  for (u32 i = 1; i < faces.GetCount(); ++i)
    EXPECT_NE(lwfix::PaintFieldMapFace(i).Pixels(), lwfix::PaintFieldMapFace(i - 1).Pixels()) << i;
}

TEST_F(FieldMapPictures, TheBgContainerHoldsTheBackgroundAndTheChipsByName) {
  const lwfix::FieldMapDefSource map = lwfix::DemoFieldMapDef();
  CSTextureArray bg;
  LoadEntry(map.bg.c_str(), &bg);
  ASSERT_GE(bg.GetCount(), 1u);
  ExpectCanvas(*bg.GetAt(0), lwfix::PaintFieldMapBackground(map));

  CKZTTextureSet chips;
  u32 named = 0;
  for (const lwfix::FieldMapPlaceSource& p : map.places) {
    if (!p.chip) continue;
    ASSERT_EQ(chips.Add(p.chipName.c_str(), true), hr::Ok);
    ++named;
  }
  EXPECT_EQ(bg.GetCount(), 1 + named);
  ASSERT_EQ(chips.LoadAll(u"fm.arc", map.bg.c_str()), hr::Ok);
  for (const lwfix::FieldMapPlaceSource& p : map.places) {
    if (!p.chip) continue;
    SCOPED_TRACE(plat::Utf16ToUtf8(p.chipName));
    CKZTYUTexture* chip = chips.Find(p.chipName.c_str());
    ASSERT_NE(chip, nullptr);
    ASSERT_TRUE(chip->IsLoaded());
    ExpectCanvas(chip->SystemTexture(), lwfix::PaintFieldMapChip(p));
  }
}

}  // namespace
