#include "Game/fieldmap/FaceSheet.h"

#include <algorithm>
#include <cstring>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/NextPowerOfTwo.h"
#include "Common/Utilitys/WagLoadJob.h"
#include "Common/Utilitys/WagUtility.h"
#include "Lib/app/CRC.h"
#include "Lib/app/Trace.h"
#include "platform/base/LastError.h"

namespace {

using namespace fmsheet;

HRESULT FaceSheetTraced(const SourcePos* where, HRESULT h) {
  LogHResultError(where, h);
  return h;
}

HRESULT FaceSheetRefused(const SourcePos* where, HRESULT h) { return TraceLogHr(h, where, kTraceError, u"error"); }

}  // namespace

Result CFieldMapFaceSheet::CheckSet(IRFile& irfile, const char16_t* setName) {
  const plat::FileHandle file = irfile.GetHandle();
  if (file == plat::kInvalidFile || !setName) return FaceSheetRefused(LW_HERE, hr::InvalidArg);
  // The set starts where the handle stands (an archive entry need not start at 0).
  i64 start = 0;
  if (!plat::SetFilePointer(file, 0, plat::kSeekCurrent, &start)) return FaceSheetTraced(LW_HERE, plat::HResultFromLastError());
  {
    CGaf004Loader reader;
    const Result r = OpenWagSet(&reader, irfile, setName, nullptr, 0);
    const u32 count = Succeeded(r) ? reader.GetImageCount() : 0;
    reader.Close();
    if (Failed(r)) return LogResultError(LW_HERE, r);
    // A set of no pictures is no sheet: the file is not what it must be.
    if (count == 0) return irfile.Refused(FaceSheetRefused(LW_HERE, kHrNoImage));
  }
  if (!plat::SetFilePointer(file, start, plat::kSeekBegin, nullptr)) {
    return FaceSheetTraced(LW_HERE, plat::HResultFromLastError());
  }
  return hr::Ok;
}

Result CFieldMapFaceSheet::Load(IRFile& file, const char16_t* setName) {
  Release();
  if (Result r = CheckSet(file, setName); Failed(r)) return r;
  auto image = std::make_unique<CSSurface>();
  u32 size[2] = {};
  if (Result r = LoadWagToSurface(image.get(), size, file, 0, true, 0, 0, TheGraphics().ResolveTextureFormat(0),
                                  setName, nullptr, 0);
      Failed(r)) {
    return LogResultError(LW_HERE, r);
  }
  return Load(std::move(image), size, file.ShownAs());
}

HRESULT CFieldMapFaceSheet::Load(std::unique_ptr<CSSurface> image0, const u32 size[2], std::u16string_view shownAs) {
  Release();
  if (!image0 || !size) return FaceSheetRefused(LW_HERE, hr::InvalidArg);
  format_ = TheGraphics().ResolveTextureFormat(0);
  if (image0->Format() != format_) {
    Release();
    return FaceSheetRefused(LW_HERE, hr::Fail);
  }
  image0_ = std::move(image0);
  width_ = size[0];
  height_ = size[1];
  // The square picture image 0 would have been loaded into.
  edge_ = NextPowerOfTwo(width_, height_);
  if (HRESULT h = MakeBand(0); Failed(h)) {
    Release();
    return h;
  }
  shownAs_ = shownAs;
  return hr::Ok;
}

// ---- the read on the worker ----

void CFieldMapSheetReading::Start(IRFile& file, const char16_t* setName) {
  Cancel();
  watch_.Begin(u"sheet read on the worker lost; the start reads it");
  shownAs_ = file.ShownAs();
  if (const Result r = CFieldMapFaceSheet::CheckSet(file, setName); Failed(r)) {
    watch_.EndWith(r);
    return;
  }
  image_ = std::make_unique<CSSurface>();
  // The worker's frame allowance: a read that takes longer runs at normal priority.
  constexpr u32 kBoostAfterMs = 100;
  u32 jobId = 0;
  const Result queued = LoadWagToSurfaceAsync(image_.get(), size_, file, 0, true, 0, 0,
                                              TheGraphics().ResolveTextureFormat(0), setName, nullptr, 0, &jobId,
                                              kBoostAfterMs);
  if (Failed(queued) && queued.Fault()) {
    // The set refused before it was queued (it holds nothing): kept for Take.
    watch_.EndWith(queued);
    image_.reset();
  } else if (Failed(queued)) {
    // Not the sheet's fault (no worker, no id, no duplicate handle): the start reads it.
    watch_.Lose();
    image_.reset();
  } else {
    watch_.Watch(jobId);
  }
}

bool CFieldMapSheetReading::Done() {
  const bool done = watch_.Done();
  // Nothing writes the picture of a lost read.
  if (watch_.Lost()) image_.reset();
  return done;
}

Result CFieldMapSheetReading::Take(std::unique_ptr<CSSurface>* image, u32 size[2], std::u16string* shownAs) {
  if (!image || !size) return FaceSheetRefused(LW_HERE, hr::InvalidArg);
  if (!watch_.Started()) return FaceSheetRefused(LW_HERE, hr::NotReady);
  const Result r = watch_.Finish();
  if (r == hr::Ok) {
    *image = std::move(image_);
    size[0] = size_[0];
    size[1] = size_[1];
    if (shownAs) *shownAs = shownAs_;
  }
  Cancel();
  return r;
}

void CFieldMapSheetReading::Cancel() {
  // A job still ours stops (a running one is waited for) before its picture goes.
  watch_.Cancel();
  image_.reset();
  size_[0] = size_[1] = 0;
  shownAs_.clear();
}

FieldMapPoint CFieldMapFaceSheet::SlotPosition(u32 slot) {
  return {slot % 2 ? 627 : 1, static_cast<i32>(slot / 2) * kCellHeight + kFirstRowY};
}

u32 CFieldMapFaceSheet::BandOf(i32 sheetY) {
  if (sheetY < BandTop(1)) return 0;
  return static_cast<u32>((sheetY - kFirstRowY) / kBandStride);
}

CVTexture* CFieldMapFaceSheet::Locate(i32 sheetY, i32* textureY) const {
  if (sheetY < 0) return nullptr;
  const u32 b = BandOf(sheetY);
  if (b >= kMaxBands || !bands_[b].video) return nullptr;
  if (textureY) *textureY = sheetY - BandTop(b);
  return bands_[b].video;
}

HRESULT CFieldMapFaceSheet::MakeBand(u32 b) {
  if (b >= kMaxBands) return FaceSheetRefused(LW_HERE, hr::InvalidArg);
  if (bands_[b].video) return hr::Ok;
  if (!image0_ || image0_->Width() == 0) return FaceSheetRefused(LW_HERE, hr::NotReady);
  PixelFormatDesc d;
  if (!PixelFormatMasks(format_, &d) || d.bytesPerPixel == 0) return FaceSheetRefused(LW_HERE, hr::Fail);
  auto system = std::make_unique<CSTexture>();
  CGraphics& g = TheGraphics();
  if (HRESULT h = CTexture::CreateSystemTexture(system.get(), &g, kBandEdge, format_); Failed(h)) {
    return FaceSheetTraced(LW_HERE, h);
  }
  // Image 0's pixels of the band's rows.
  const i32 top = BandTop(b);
  const i32 rows = std::clamp(static_cast<i32>(height_) - top, 0, kBandEdge);
  const i32 columns = std::min(static_cast<i32>(width_), kBandEdge);
  void* dst = nullptr;
  i32 dstPitch = 0;
  if (HRESULT h = system->LockRect(0, nullptr, 0, &dst, &dstPitch); Failed(h)) return FaceSheetTraced(LW_HERE, h);
  for (i32 y = 0; y < kBandEdge; ++y) std::memset(static_cast<u8*>(dst) + static_cast<size_t>(y) * dstPitch, 0,
                                                  static_cast<size_t>(kBandEdge) * d.bytesPerPixel);
  if (rows > 0 && columns > 0) {
    void* src = nullptr;
    i32 srcPitch = 0;
    const Rect r{0, top, columns, top + rows};
    if (HRESULT h = image0_->LockRect(&r, 0, &src, &srcPitch); Failed(h)) {
      system->UnlockRect(0);
      return FaceSheetTraced(LW_HERE, h);
    }
    for (i32 y = 0; y < rows; ++y) {
      std::memcpy(static_cast<u8*>(dst) + static_cast<size_t>(y) * dstPitch,
                  static_cast<const u8*>(src) + static_cast<size_t>(y) * srcPitch,
                  static_cast<size_t>(columns) * d.bytesPerPixel);
    }
    image0_->UnlockRect();
  }
  system->UnlockRect(0);
  CVTexture* video = nullptr;
  if (HRESULT h = g.CreateVideoTextureFor(&video, system.get(), 1, false, u"fieldmap sheet", true); Failed(h)) {
    return FaceSheetTraced(LW_HERE, h);
  }
  bands_[b].system = std::move(system);
  bands_[b].video = video;
  return hr::Ok;
}

Result CFieldMapFaceSheet::PutFace(u32 slot, IRFile& faceSet, const char16_t* setName, u32 image) {
  const plat::FileHandle file = faceSet.GetHandle();
  if (slot >= kMaxFaces) return FaceSheetRefused(LW_HERE, hr::InvalidArg);
  const FieldMapPoint at = SlotPosition(slot);
  // Each read starts where the set starts; the decode leaves the handle elsewhere.
  i64 start = 0;
  if (!plat::SetFilePointer(file, 0, plat::kSeekCurrent, &start)) return FaceSheetTraced(LW_HERE, plat::HResultFromLastError());
  u32 size[2] = {};
  if (Result r = GetWagImageSize(faceSet, setName, image, size); Failed(r)) return LogResultError(LW_HERE, r);
  // The face must fit the square sheet, as it would have to fit image 0's
  // texture. A face larger than a slot's cell is the face set's fault; one
  // that is not, yet does not fit, stands in a slot the sheet has no room
  // for: the sheet's set is not what the map needs (another set in its place).
  if (u64{static_cast<u32>(at.x)} + size[0] > edge_ || u64{static_cast<u32>(at.y)} + size[1] > edge_) {
    const HRESULT h = FaceSheetRefused(LW_HERE, kHrBrokenData);
    if (size[0] > static_cast<u32>(kCellWidth) || size[1] > static_cast<u32>(kCellHeight)) return faceSet.Refused(h);
    TraceLog(LW_HERE, kTraceError, u"error : the sheet of edge %u has no room for face slot %u", edge_, slot);
    return shownAs_.empty() ? Result(h) : DataFailure(shownAs_, DataFaultKind::Broken, h);
  }
  const u32 b = BandOf(at.y);
  if (HRESULT h = MakeBand(b); Failed(h)) return h;
  BandTextures& band = bands_[b];
  const Result r = LoadWagToTexture(band.system.get(), size, faceSet, image, false, at.x, at.y - BandTop(b), format_,
                                    setName, nullptr, 0);
  plat::SetFilePointer(file, start, plat::kSeekBegin, nullptr);
  if (Failed(r)) return LogResultError(LW_HERE, r);
  if (HRESULT h = band.video->UpdateFromSystemTexture(true); Failed(h)) return FaceSheetTraced(LW_HERE, h);
  return hr::Ok;
}

void CFieldMapFaceSheet::EndLoading() { image0_.reset(); }

void CFieldMapFaceSheet::Release() {
  for (BandTextures& b : bands_) {
    if (b.video) TheGraphics().ReleaseVideoTexture(b.video);
    b.video = nullptr;
    b.system.reset();
  }
  image0_.reset();
  width_ = height_ = edge_ = 0;
  shownAs_.clear();
}

u32 CFieldMapFaceSheet::BandCount() const {
  return static_cast<u32>(std::count_if(bands_.begin(), bands_.end(), [](const BandTextures& b) { return b.video; }));
}

u64 CFieldMapFaceSheet::SystemBytes() const {
  u64 n = 0;
  for (const BandTextures& b : bands_) {
    if (b.system) n += b.system->GetMemorySizeOfLevel0();
  }
  return n;
}
