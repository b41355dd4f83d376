#pragma once
// The field map's panel and face sheet: image 0 of "image.wag" (the bottom
// bar's parts at its top) with up to 30 faces drawn into it, two to a row of
// 626 x 326 cells from y 64 down. Its coordinates are those of one square
// picture the size of image 0, but the pixels are kept in 2048 x 2048 bands
// made when a face first needs them: band 0 holds rows 0..2047 (the bar and
// face rows 0..5), band b >= 1 the six face rows from y 64 + 1956 b, each
// band starting from image 0's own pixels there. Twelve faces fit in one
// band; thirty take three.
//
//   CFieldMapFaceSheet sheet;
//   sheet.Load(imageFile, u"image.wag");                // band 0
//   sheet.PutFace(k, faceFile, u"face.wag", image);
//   sheet.EndLoading();                                 // drops the copy of image 0
//   i32 top; CVTexture* t = sheet.Locate(faceY, &top);  // draw rows from t at top
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "Common/DirectGraphics/Surface.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/Utilitys/WorkerJobWatch.h"
#include "Game/fieldmap/PlacePanel.h"
#include "Lib/app/File.h"
#include "Lib/app/Result.h"

namespace fmsheet {
constexpr i32 kBandEdge = 2048;
constexpr i32 kFirstRowY = 64;
constexpr i32 kCellWidth = 626, kCellHeight = 326;
constexpr i32 kRowsPerBand = 6;
constexpr i32 kBandStride = kRowsPerBand * kCellHeight;  // 1956
constexpr u32 kMaxFaces = 30;
constexpr u32 kMaxBands = (kMaxFaces / 2 + kRowsPerBand - 1) / kRowsPerBand;  // 3
// A set without any image.
constexpr HRESULT kHrNoImage = static_cast<HRESULT>(0x8007049Cu);
}  // namespace fmsheet

// Image 0 of the sheet's set read on the background worker before the map
// opens, so that the map's start takes it decoded instead of decoding it
// between two frames. One reading at a time, on the main thread:
//   reading.Start(file, u"image.wag");   // queued; a failure is kept, with its file
//   each frame: reading.Done()           // the worker has finished
//   reading.Take(&image, size);          // the picture, or the failure
// A read the worker no longer knows (the worker was stopped and started
// again, or the job was cancelled elsewhere) is lost, never taken for
// another job's: Take answers S_FALSE and the start reads the sheet itself.
class CFieldMapSheetReading {
 public:
  ~CFieldMapSheetReading() { Cancel(); }
  // Checks the set and queues the read on a duplicate of the file's handle
  // (the caller may close its own). A failure is not returned but kept for
  // Take, which the map's start reports as it would its own read's.
  void Start(IRFile& file, const char16_t* setName);
  bool Started() const { return watch_.Started(); }
  bool Lost() const { return watch_.Lost(); }
  // True once the read has ended (or failed to start, or was lost).
  bool Done();
  // The picture and its size (and, when asked, the file it was read from
  // as the player is shown it), or the read's failure (with the file it
  // failed on), or S_FALSE for a lost read; waits for a read still running.
  // The reading is over either way.
  Result Take(std::unique_ptr<CSSurface>* image, u32 size[2], std::u16string* shownAs = nullptr);
  // Cancels a read still queued or running (waiting for a running one to
  // stop) and forgets the reading.
  void Cancel();

 private:
  CWorkerJobWatch watch_;
  std::unique_ptr<CSSurface> image_;
  u32 size_[2] = {};
  std::u16string shownAs_;
};

class CFieldMapFaceSheet : public IFieldMapFaceSheet {
 public:
  CFieldMapFaceSheet() = default;
  ~CFieldMapFaceSheet() override { Release(); }
  CFieldMapFaceSheet(const CFieldMapFaceSheet&) = delete;
  CFieldMapFaceSheet& operator=(const CFieldMapFaceSheet&) = delete;

  // Reads image 0 of the open set; its size fixes the sheet's edge. Band 0
  // is made at once. A set that cannot be read, or holds no image
  // (0x8007049C), fails naming the file.
  Result Load(IRFile& file, const char16_t* setName);
  // The same with image 0 already read (CFieldMapSheetReading), `size` its
  // width and height, `shownAs` the file it was read from as the player is
  // shown it (empty: a sheet too small for a face is told without a file).
  HRESULT Load(std::unique_ptr<CSSurface> image0, const u32 size[2], std::u16string_view shownAs = {});
  // Whether the open set holds an image (0x8007049C, naming the file, when
  // it holds none); the file is left where it stood.
  static Result CheckSet(IRFile& file, const char16_t* setName);
  // The cell of face slot k: x 1 or 627, y 64 + 326 per row.
  static FieldMapPoint SlotPosition(u32 slot);
  // Draws image `image` of the open face set into slot `slot` and uploads
  // its band. E_INVALIDARG past slot 29; a set that cannot be read fails
  // naming the file. A face that would not fit the square sheet is broken
  // data: of the face set when the face is larger than a slot's cell, else
  // of the sheet's set, which has no room for the slot.
  Result PutFace(u32 slot, IRFile& file, const char16_t* setName, u32 image);
  // The faces are in: the copy of image 0 is let go.
  void EndLoading();
  void Release();

  CVTexture* Locate(i32 sheetY, i32* textureY) const override;
  CVTexture* Band(u32 b) const { return b < fmsheet::kMaxBands ? bands_[b].video : nullptr; }
  u32 BandCount() const;
  // Bytes of the bands' system textures (the device holds as much again).
  u64 SystemBytes() const;
  u32 Edge() const { return edge_; }
  static i32 BandTop(u32 b) { return b == 0 ? 0 : fmsheet::kFirstRowY + fmsheet::kBandStride * static_cast<i32>(b); }

 private:
  struct BandTextures {
    std::unique_ptr<CSTexture> system;
    CVTexture* video = nullptr;
  };
  static u32 BandOf(i32 sheetY);
  HRESULT MakeBand(u32 b);

  std::array<BandTextures, fmsheet::kMaxBands> bands_;
  std::unique_ptr<CSSurface> image0_;  // kept while faces are loaded
  u32 width_ = 0, height_ = 0, edge_ = 0;
  D3DFORMAT format_ = 0;
  std::u16string shownAs_;  // the sheet's set, as the player is shown it
};
