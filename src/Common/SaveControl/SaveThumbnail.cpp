/*
 * Turns a copy of the game screen into a small save picture and has its PNG coded ahead of the
 * save. CaptureSaveScreen registers a surface, a mosaic list and a result with the task
 * controller, whose capture pass reports into them. MakeSaveThumbnails then shrinks that capture,
 * pixelates the listed ellipses and hands the pixels to PrepareThumbnailPng, which queues a worker
 * job. TakePreparedThumbnailPng later finds the finished bytes by comparing pixels, not surfaces.
 * The capture, its mosaic and the current thumbnail live in file-level pointers until
 * ReleaseSaveThumbnails, so the pointers the getters return are borrowed.
 */
#include "Common/SaveControl/SaveThumbnail.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Common/DirectGraphics/AlphaSurface.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Surface.h"
#include "Common/DirectGraphics/SurfaceCopy.h"
#include "Common/EffectControl/Geometric/FilledEllipse.h"
#include "Common/Game.h"
#include "Common/SaveControl/LocalSaveFile.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Utilitys/ThumbnailUtility.h"
#include "Lib/app/ChannelMask.h"
#include "Lib/app/Mosaic.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/app/Trace.h"

namespace {

constexpr u32 kSaveThumbnailScreenWidth = 1280, kSaveThumbnailScreenHeight = 720;
constexpr u32 kCaptureMosaicPool = 20;
constexpr u32 kThumbnailBlock = 5;

std::unique_ptr<CSSurface> g_capture;
std::unique_ptr<COxMosaicArea> g_captureMosaic;
// What the capture pass answered for the capture (S_FALSE until it ran).
HRESULT g_captureResult = hr::False;
std::unique_ptr<CSSurface> g_thumbnail;

// One channel's place in a pixel and its scale to 8 bits.
struct Channel {
  u32 mask = 0;
  u8 shift = 0, low = 0, width = 0;
  // Widens by shifting, so the low bits stay 0: with mask 0xF800, low 11 and shift 3, a full red
  // of 31 reads as 248. Write undoes exactly this, so the averaging filters lose nothing on a flat
  // area.
  u32 Read(u32 pixel) const { return mask ? ((pixel & mask) >> low) << shift : 0; }
  u32 Write(u32 value) const { return mask ? ((value >> shift) << low) & mask : 0; }
  // As the mask blend scales: c x 255 / maximum.
  u32 ReadFull(u32 pixel) const {
    // A format without alpha has mask 0; leaving here also avoids dividing by a maximum of 0.
    if (!mask) return 0;
    const u32 max = mask >> low;
    return ((pixel & mask) >> low) * 255 / max;
  }
};

struct PixelLayout {
  u32 bytes = 0;
  Channel r, g, b, a;
};

// Refuses formats without red, green and blue masks, since the pixel loops work on plain channel
// bits. Alpha may be missing: its Channel then reads 0 and writes 0.
bool LayoutOf(D3DFORMAT format, PixelLayout* out) {
  PixelFormatDesc d;
  if (!PixelFormatMasks(format, &d) || !d.redMask || !d.greenMask || !d.blueMask) return false;
  out->bytes = d.bytesPerPixel;
  Channel* chans[4] = {&out->r, &out->g, &out->b, &out->a};
  const u32 masks[4] = {d.redMask, d.greenMask, d.blueMask, d.alphaMask};
  for (int i = 0; i < 4; ++i) {
    chans[i]->mask = masks[i];
    if (masks[i]) GetMaskShiftWidth(masks[i], static_cast<i32>(d.bytesPerPixel), &chans[i]->shift, &chans[i]->low, &chans[i]->width);
  }
  return true;
}

// A locked surface with pixel access.
class Locked {
 public:
  // Result must be checked before Get or Put: after a failed lock bits_ stays null, and the
  // destructor then leaves the surface alone.
  explicit Locked(CSurface* s, bool readOnly) : s_(s) {
    void* bits = nullptr;
    if (Succeeded(h_ = s->LockRect(nullptr, readOnly ? plat::gfx::lockflag::ReadOnly : 0, &bits, &pitch_)))
      bits_ = static_cast<u8*>(bits);
  }
  ~Locked() {
    if (bits_) s_->UnlockRect();
  }
  HRESULT Result() const { return h_; }
  u32 Get(u32 x, u32 y, u32 bytes) const {
    // Starts at 0 because a 2 or 3 byte pixel fills only the low bytes, and the channel masks are
    // applied to the whole word.
    u32 v = 0;
    std::memcpy(&v, bits_ + static_cast<i64>(y) * pitch_ + x * bytes, bytes);
    return v;
  }
  void Put(u32 x, u32 y, u32 bytes, u32 v) { std::memcpy(bits_ + static_cast<i64>(y) * pitch_ + x * bytes, &v, bytes); }

 private:
  CSurface* s_;
  HRESULT h_ = hr::Fail;
  u8* bits_ = nullptr;
  i32 pitch_ = 0;
};

// Creates the surface and clears it, alpha included, so whatever a later step leaves uncovered
// shows as black.
HRESULT MakeBlack(CSurface* surface, u32 width, u32 height) {
  HRESULT h = CSurface::CreateSystemSurface(surface, &TheGraphics(), width, height, 0);
  if (Succeeded(h)) h = surface->ColorFill(u8{0}, u8{0}, u8{0}, u8{0});
  return h;
}

// Areas are stored in capture pixels, the mask in thumbnail pixels, hence the division by the same
// n the box filter used: with n = 4, an x of 640 lands at 160. n must not be 0. Areas of other
// kinds than ellipses are passed over.
HRESULT DrawMask(CAlphaSurface* mask, const COxMosaicArea* list, u32 n) {
  mask->Clear();
  for (const COxMosaicArea::Node* node = list->First(); node; node = list->NextOf(node)) {
    const MosaicArea& a = node->area;
    if (a.kind != mosaic::kEllipse) continue;
    if (!DrawFilledEllipse(mask, nullptr, mask, nullptr, a.values[0] / static_cast<i32>(n),
                           a.values[1] / static_cast<i32>(n), a.values[3] / static_cast<i32>(n), 255, nullptr))
      return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  }
  return hr::Ok;
}

// Mixes the mosaic picture into the target by mask strength. Both surfaces are read with the
// target's layout and size, so the mosaic must have the same format and be at least as large.
HRESULT MaskBlend(CSurface* target, CSurface* mosaic, const CAlphaSurface* mask) {
  PixelLayout l;
  if (!LayoutOf(target->Format(), &l)) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  Locked d(target, false), s(mosaic, true);
  if (Failed(d.Result()) || Failed(s.Result())) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  for (u32 y = 0; y < target->Height(); ++y)
    for (u32 x = 0; x < target->Width(); ++x) {
      // Negative mask values count as 0, which leaves the target's colour as it was.
      const u32 m = static_cast<u32>(std::max(mask->GetAt(x, y), 0));
      const u32 sp = s.Get(x, y, l.bytes), dp = d.Get(x, y, l.bytes);
      const u32 alpha = l.a.mask ? l.a.ReadFull(sp) : 255;
      // Source alpha and mask multiply into one weight. With alpha 255 and mask 128, k is 128; a
      // mosaic value of 200 over 100 then gives 100 + 49 = 149, each half rounded down.
      const u32 k = alpha * m / 255;
      u32 out = 0;
      for (const Channel* c : {&l.r, &l.g, &l.b}) {
        const u32 v = c->ReadFull(sp) * k / 255 + c->ReadFull(dp) * (255 - k) / 255;
        out |= c->Write(v);
      }
      d.Put(x, y, l.bytes, out);
    }
  return hr::Ok;
}

// A thumbnail's pixels and the PNG the worker codes of them.
struct PreparedPng {
  SurfacePixels pixels;
  std::vector<u8> png;  // the worker's until the job is collected
  u32 job = kNoThreadJob;
  // The worker thread the job went to: a worker stopped and started again
  // (tests) knows nothing of it, and its ids name other jobs.
  u32 worker = 0;
  bool ready = false;  // collected: png holds the bytes
};

// Four cover every thumbnail a save can come with at once (the current
// one, a choice's, the field map's) with one to spare.
constexpr size_t kPreparedPngs = 4;
// The coding runs at the worker's low priority for at most this long.
constexpr u32 kPrepareBoostAfterMs = 100;
// The worker never touches this list; it reaches an entry only through the job's own shared
// pointer. Dropping an entry during coding therefore leaves the job's pixels and output alive.
std::vector<std::shared_ptr<PreparedPng>> g_prepared;  // oldest first
u32 g_preparedTaken = 0;

class CThreadJob_EncodeThumbnailPng : public IThreadJob {
 public:
  explicit CThreadJob_EncodeThumbnailPng(std::shared_ptr<PreparedPng> p) : p_(std::move(p)) {}
  u32 Run(IThreadJobHandlerInterface* entry) override {
    const HRESULT h = EncodeSurfacePixelsAsPng(p_->pixels, &p_->png);
    if (Succeeded(h)) return kJobSucceeded;
    entry->SetDetail(h);
    return kJobFailed;
  }

 private:
  std::shared_ptr<PreparedPng> p_;
};

// The thread id the worker reports while it is not running.
constexpr u32 kNoWorkerThread = 0xFFFFFFFFu;

// False too while the worker is stopped: entries are only made with a running worker's id, which
// never equals kNoWorkerThread.
bool JobStillKnown(const PreparedPng& p) {
  return p.job != kNoThreadJob && p.worker == g_ThreadWorker.GetThreadId();
}

void DropPrepared(size_t i) {
  // A job still queued is cancelled; a finished one not collected is dropped.
  if (JobStillKnown(*g_prepared[i])) g_ThreadWorker.CancelJob(g_prepared[i]->job);
  g_prepared.erase(g_prepared.begin() + static_cast<std::ptrdiff_t>(i));
}

}  // namespace

// Copies the pixels on the calling thread, so the surface may be changed or released while the
// worker codes. A picture already in the list, finished or pending, isn't queued again.
void PrepareThumbnailPng(CSurface* thumbnail) {
  if (!thumbnail) return;
  auto p = std::make_shared<PreparedPng>();
  const Rect r{0, 0, static_cast<i32>(kSaveThumbnailWidth), static_cast<i32>(kSaveThumbnailHeight)};
  if (Failed(CopySurfacePixels(thumbnail, &r, &p->pixels))) return;
  for (const auto& q : g_prepared)
    if (q->pixels == p->pixels) return;
  auto job = std::make_unique<CThreadJob_EncodeThumbnailPng>(p);
  // Without a worker (or with its queue full) nothing is prepared and the
  // save codes the PNG itself: nothing to report.
  p->worker = g_ThreadWorker.GetThreadId();
  // The job is added before the oldest entry is dropped, so a refused job costs no prepared
  // picture. On refusal the unique_ptr still owns the job and frees it.
  if (p->worker == kNoWorkerThread || g_ThreadWorker.AddJob(&p->job, job.get(), kPrepareBoostAfterMs) != twr::kOk) return;
  job.release();  // the worker's now
  if (g_prepared.size() >= kPreparedPngs) DropPrepared(0);
  g_prepared.push_back(std::move(p));
}

// Answers true only with finished bytes for exactly these pixels; false means the caller has to
// code the PNG. It doesn't wait for the worker.
bool TakePreparedThumbnailPng(const SurfacePixels& pixels, std::vector<u8>* png) {
  if (!png) return false;
  for (size_t i = 0; i < g_prepared.size(); ++i) {
    PreparedPng& p = *g_prepared[i];
    if (!(p.pixels == pixels)) continue;
    if (!p.ready) {
      u32 result = kJobFailed;
      i32 detail = 0;
      // A job lost with its worker is treated like a failed one, so its entry is removed below and
      // the same picture can be prepared again.
      if (!JobStillKnown(p) || g_ThreadWorker.GetJobState(p.job, &result, &detail) != twr::kOk) result = kJobFailed;
      // The entry stays in the list, so a later call with the same pixels can still collect it.
      if (result == kJobPending) return false;  // still being coded: the save codes it
      // With the id cleared, DropPrepared won't try to cancel a job that has already been
      // collected.
      p.job = kNoThreadJob;                     // collected
      if (result != kJobSucceeded) {
        g_prepared.erase(g_prepared.begin() + static_cast<std::ptrdiff_t>(i));
        return false;
      }
      // From here on the job is not asked again. The bytes are copied out rather than moved, so
      // further saves of the same picture can take them too.
      p.ready = true;
    }
    *png = p.png;
    ++g_preparedTaken;
    return true;
  }
  return false;
}

// Drops from the back, so no remaining entry has to move.
void DropPreparedThumbnailPngs() {
  while (!g_prepared.empty()) DropPrepared(g_prepared.size() - 1);
}

u32 PreparedThumbnailPngsTaken() { return g_preparedTaken; }

HRESULT CreateThumbnailSurface(CSurface* surface) {
  if (!surface) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  const HRESULT h = MakeBlack(surface, kSaveThumbnailWidth, kSaveThumbnailHeight);
  if (Failed(h)) LogHResultError(LW_HERE, h);
  return h;
}

// Made black on first use. A failed creation isn't stored, so the next call tries again.
CSurface* GetCurrentSaveThumbnail() {
  if (!g_thumbnail) {
    auto made = std::make_unique<CSSurface>();
    if (Failed(CreateThumbnailSurface(made.get()))) return nullptr;
    g_thumbnail = std::move(made);
  }
  return g_thumbnail.get();
}

CSurface* GetSaveCaptureSurface() { return g_capture.get(); }
HRESULT GetSaveCaptureResult() { return g_captureResult; }
COxMosaicArea* GetSaveCaptureMosaic() { return g_captureMosaic.get(); }

// Only registers the copy; the picture isn't in the surface yet on return. Everything that can
// fail without the controller is created first, so such a failure leaves the previous capture
// registered and in place.
HRESULT CaptureSaveScreen() {
  auto capture = std::make_unique<CSSurface>();
  HRESULT h = CSurface::CreateSystemSurface(capture.get(), &TheGraphics(), kSaveThumbnailScreenWidth, kSaveThumbnailScreenHeight, 0);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  auto mosaic = std::make_unique<COxMosaicArea>();
  if (mosaic->Create(kCaptureMosaicPool, kSaveThumbnailScreenWidth, kSaveThumbnailScreenHeight) != 0)
    return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  CTaskController* controller = GetTaskController();
  if (!controller) return TraceLogHr(hr::NotReady, LW_HERE, kTraceError, u"error");
  // The controller was given the old surface's raw pointer, so it must let go before the
  // assignment below frees that surface.
  if (g_capture) controller->RemoveSurfaceCopyTarget(g_capture.get());
  if (Failed(h = controller->AddSurfaceCopyTarget(capture.get(), mosaic.get(), &g_captureResult))) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  // Moving the owners doesn't move the objects, so the addresses registered above stay valid.
  g_capture = std::move(capture);
  g_captureMosaic = std::move(mosaic);
  return hr::Ok;
}

// Answers Ok even when a step fails: errors are logged and the save goes on with whatever the
// target holds. A null target means the current thumbnail.
HRESULT MakeSaveThumbnails(CSurface* target, bool wholePicture) {
  if (!target) target = GetCurrentSaveThumbnail();
  if (!target) return hr::Ok;
  // hr::False is not a failure code, so only a real copy error takes this branch.
  if (g_capture && Failed(g_captureResult)) {
    // The screen could not be copied: the thumbnail is black, and says why.
    LogHResultError(LW_HERE, g_captureResult);
    MakeBlack(target, kSaveThumbnailWidth, kSaveThumbnailHeight);
  } else if (g_capture) {
    const HRESULT h = CreateTumbDownscale(target, kSaveThumbnailWidth, kSaveThumbnailHeight, g_capture.get(),
                                          g_captureMosaic.get(), kThumbnailBlock, wholePicture);
    if (Failed(h)) LogHResultError(LW_HERE, h);
  } else {
    MakeBlack(target, kSaveThumbnailWidth, kSaveThumbnailHeight);
  }
  // Must come last, as it copies the pixels as they are now; a black picture is prepared like any
  // other.
  PrepareThumbnailPng(target);
  return hr::Ok;
}

bool IsGameMovieFlagSet() {
  CGame* game = GetGameObject();
  return game && game->IsMovieFlagSet();
}

// Averages each n by n square into one target pixel. Columns and rows beyond the last full square
// are ignored: 1280 wide with n = 3 gives 426 pixels and leaves out 2 columns. Values pass through
// 8 bits, so the two formats may differ.
HRESULT ThumbnailBoxFilter(CSurface* target, CSurface* source, u32 n) {
  if (!target || !source || n == 0) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  const u32 w = source->Width() / n, h = source->Height() / n;
  if (target->Width() < w || target->Height() < h) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  PixelLayout ls, lt;
  if (!LayoutOf(source->Format(), &ls) || !LayoutOf(target->Format(), &lt))
    return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  Locked s(source, true), t(target, false);
  if (Failed(s.Result()) || Failed(t.Result())) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x) {
      u32 sum[3] = {};
      for (u32 j = 0; j < n; ++j)
        for (u32 i = 0; i < n; ++i) {
          const u32 p = s.Get(x * n + i, y * n + j, ls.bytes);
          sum[0] += ls.r.Read(p), sum[1] += ls.g.Read(p), sum[2] += ls.b.Read(p);
        }
      t.Put(x, y, lt.bytes, lt.r.Write(sum[0] / (n * n)) | lt.g.Write(sum[1] / (n * n)) | lt.b.Write(sum[2] / (n * n)));
    }
  return hr::Ok;
}

// Replaces each full block by its average, in place. Partial blocks at the right and bottom keep
// their detail: at width 162 with blocks of 5, the last 2 columns stay. At the 255 by 255 limit
// the sums still fit 32 bits.
HRESULT ThumbnailMosaic(CSurface* surface, u32 bw, u32 bh) {
  if (!surface || bw < 1 || bw > 255 || bh < 1 || bh > 255) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  PixelLayout l;
  if (!LayoutOf(surface->Format(), &l)) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  Locked s(surface, false);
  if (Failed(s.Result())) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
  // Blocks are written fully opaque. The box filter leaves alpha at 0, and MaskBlend weighs by
  // source alpha, so without these bits the mosaic wouldn't show in formats that have alpha.
  const u32 alphaBits = l.a.mask;
  for (u32 by = 0; by + bh <= surface->Height(); by += bh)
    for (u32 bx = 0; bx + bw <= surface->Width(); bx += bw) {
      u32 sum[3] = {};
      for (u32 y = by; y < by + bh; ++y)
        for (u32 x = bx; x < bx + bw; ++x) {
          const u32 p = s.Get(x, y, l.bytes);
          sum[0] += l.r.Read(p), sum[1] += l.g.Read(p), sum[2] += l.b.Read(p);
        }
      const u32 area = bw * bh;
      const u32 out = l.r.Write(sum[0] / area) | l.g.Write(sum[1] / area) | l.b.Write(sum[2] / area) | alphaBits;
      for (u32 y = by; y < by + bh; ++y)
        for (u32 x = bx; x < bx + bw; ++x) s.Put(x, y, l.bytes, out);
    }
  return hr::Ok;
}

// The order matters: shrink, pixelate a copy, blend the copy back inside the ellipses, then
// pixelate everything if wholePicture asks for it. A source with no width or height leaves the
// target black.
HRESULT CreateTumbDownscale(CSurface* target, u32 width, u32 height, CSurface* source, COxMosaicArea* mosaic,
                            u32 block, bool wholePicture) {
  if (!target || !source) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  HRESULT h = MakeBlack(target, width, height);
  if (Failed(h)) return h;
  u32 n = 1;
  if (source->Width() && source->Height()) {
    // The larger ratio keeps the proportions: 1280x720 into 320x240 gives max(4, 3) = 4, a 320x180
    // picture at the top left with black below. A source smaller than the target both ways gives
    // 0, which the filter refuses.
    n = std::max(source->Width() / width, source->Height() / height);
    if (Failed(h = ThumbnailBoxFilter(target, source, n))) return h;
  }
  if (mosaic && mosaic->GetAreaCount() > 0) {
    CAlphaSurface mask;
    if (!mask.Create(width, height, 0, false)) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"error");
    CSSurface blocks;
    if (Failed(h = CSurface::CreateSystemSurface(&blocks, &TheGraphics(), width, height, target->Format()))) return h;
    // The mosaic works in place, so it gets its own copy; the target must keep the sharp pixels
    // outside the ellipses.
    if (Failed(h = CopySurfaceRect(blocks.DeviceSurface(), 0, 0, target->DeviceSurface(), nullptr))) return h;
    if (Failed(h = DrawMask(&mask, mosaic, std::max(n, 1u)))) return h;
    if (Failed(h = ThumbnailMosaic(&blocks, block, block))) return h;
    if (Failed(h = MaskBlend(target, &blocks, &mask))) return h;
  }
  if (wholePicture && Failed(h = ThumbnailMosaic(target, block, block))) return h;
  return hr::Ok;
}

// The controller is told to forget the capture before the surface and mosaic it points to are
// freed. Later calls can build everything anew.
void ReleaseSaveThumbnails() {
  if (g_capture)
    if (CTaskController* controller = GetTaskController()) controller->RemoveSurfaceCopyTarget(g_capture.get());
  g_capture.reset();
  g_captureMosaic.reset();
  g_thumbnail.reset();
  DropPreparedThumbnailPngs();
}
