#include "Common/AdvObject/Module/PictAnimModule.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "Common/AdvObject/Manager.h"
#include "Common/AdvObject/Module/ModuleSupport.h"
#include "Common/AdvObject/Object.h"
#include "Common/DirectGraphics/DividedTexture.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/FaultNotice.h"
#include "Common/SaveControl/SystemInf.h"
#include "Common/Utilitys/PngSetJob.h"
#include "Common/Utilitys/PngUtility.h"
#include "Common/Utilitys/Utility.h"
#include "Lib/app/CRC.h"
#include "Lib/app/DataFault.h"
#include "Lib/app/DataRoot.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/app/Trace.h"
#include "platform/base/Format.h"
#include "platform/base/Text.h"

namespace AdvObject {
namespace {

constexpr const char16_t* kFrameArchive = u"ef.arc";
constexpr u32 kBoostAfterMs = 1000;

template <class P>
u32 SavedBlocks(P& p, ByteBlock* b) {
  const ByteBlock blocks[] = {{&p.flags, 4},    {p.prefix, kPictAnimSavedPrefixUnits * 2},
                              {&p.first, 4},    {&p.last, 4},
                              {&p.interval, 4}, {&p.current, 4},
                              {&p.elapsed, 4}};
  std::memcpy(b, blocks, sizeof(blocks));
  return 7;
}

// A frame that could not be loaded because its data is broken: the frame
// archive (missing, cut, broken, empty, not a file, a link out of the data
// folder) or the frame's picture in a readable archive (missing from it,
// cut, overwritten, empty), or the loose file that stands for it. The
// player is told once in a run for the archive, naming the file the failure
// read and what ails it, and the animation goes on without the frames:
// without any when the archive itself failed, with its good ones when a
// picture in it did.
void TellFrameFault(const Result& failure) {
  static constexpr FaultNotice kArchiveNotice{u"アニメーション画像ファイルを読み込めませんでした。",
                                              u"アニメーションを表示せずにゲームを続けます。", mb::IconWarning};
  static constexpr FaultNotice kPictureNotice{u"アニメーション画像ファイルを読み込めませんでした。",
                                              u"読み込めなかった画像を飛ばしてアニメーションを続けます。",
                                              mb::IconWarning};
  const std::u16string archive = std::u16string(GetDataRoot()) + kFrameArchive;
  const DataFault* fault = failure.Fault();
  const bool wholeArchive = !fault || fault->file == archive;
  TellFaultOnce(wholeArchive ? kArchiveNotice : kPictureNotice, failure, archive);
}

}  // namespace

void PackPictAnimState(const PictAnimParams& p, u8* out) {
  PictAnimParams copy = p;
  ByteBlock b[7];
  u32 remaining = kPictAnimSavedBytes;
  WriteBlocksWithCrc(b, SavedBlocks(copy, b), &out, &remaining, nullptr);
}

CModule_Animation_PictAnim::~CModule_Animation_PictAnim() {
  Finish();
  ReleaseAnimationFrames();
}

HRESULT CModule_Animation_PictAnim::ReadParams(const u8** cursor, u32* remaining, u16* crc) {
  PictAnimParams read = params_;
  ByteBlock b[7];
  const HRESULT h = ReadModuleFields(LW_HERE, b, SavedBlocks(read, b), cursor, remaining, crc);
  if (Failed(h)) return h;
  // Each frame is an object and a job when the animation starts: a range
  // past the numbered pictures is broken data.
  if (read.last > kPictAnimLastNumber) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return kHrBrokenData;
  }
  params_ = read;
  return hr::Ok;
}

HRESULT CModule_Animation_PictAnim::WriteParams(u8** cursor, u32* remaining, u16* crc) {
  ByteBlock b[7];
  return WriteModuleFields(LW_HERE, b, SavedBlocks(params_, b), cursor, remaining, crc);
}

bool CModule_Animation_PictAnim::Describe(char16_t* text) {
  if (text == nullptr) return false;
  plat::Format(text, kModuleDescribeUnits, u"Option=0x%08x", params_.flags);
  return true;
}

bool CModule_Animation_PictAnim::SetParams(const void* block, u32 size) {
  const auto* p = static_cast<const PictAnimParams*>(block);
  if (size != sizeof(PictAnimParams) || p == nullptr || p->interval == 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  params_ = *p;
  params_.prefix[kPictAnimPrefixUnits - 1] = 0;
  return true;
}

bool CModule_Animation_PictAnim::GetParams(void* block, u32 size) {
  return CopyModuleRecord(LW_HERE, block, &params_, size, sizeof(PictAnimParams));
}

void CModule_Animation_PictAnim::SetRunning(bool running) {
  params_.flags = running ? (params_.flags | kPictAnimRunning) : (params_.flags & ~kPictAnimRunning);
}

void CModule_Animation_PictAnim::MarkOwnerImage() {
  if (owner_ != nullptr) owner_->MarkDirty(nullptr);
}

void CModule_Animation_PictAnim::MarkOwnerTransform() {
  if (owner_ != nullptr) owner_->SetRuntimeFlags(kRtChanged);
}

HRESULT CModule_Animation_PictAnim::FrameFileName(u32 index, char16_t* out) const {
  char16_t prefix[kPictAnimPrefixUnits];
  std::memcpy(prefix, params_.prefix, sizeof(prefix));
  prefix[kPictAnimPrefixUnits - 1] = 0;
  const size_t n = plat::Format(out, kPictAnimFileUnits, u"%s%03u.%s", prefix, params_.first + index, u"jpg");
  if (n + 1 >= kPictAnimFileUnits) {
    LogHResultError(LW_HERE, hr::InsufficientBuffer);
    return hr::InsufficientBuffer;
  }
  return hr::Ok;
}

HRESULT CModule_Animation_PictAnim::LoadFrameNow(CMaPictAnimImage* frame, const char16_t* name) {
  CPartialFile file;
  Result r = OpenArchiveEntry(&file, kFrameArchive, name, nullptr);
  if (Succeeded(r)) r = LoadJpegToTexture(&frame->texture, frame->size, file, 0, 1, nullptr, nullptr);
  file.Close();
  if (Failed(r)) {
    LogHResultError(LW_HERE, r.Code());
    frame->failed = true;
    TellFrameFault(r);
    // A frame whose file failed is told and left out, as a frame loaded as
    // a job is: the animation starts and plays its good frames.
    if (r.Fault() != nullptr) return hr::Ok;
  }
  return r.Code();
}

void CModule_Animation_PictAnim::FrameFailed(u32 index, const Result& failure) {
  frames_[index]->failed = true;
  TellFrameFault(failure);
}

HRESULT CModule_Animation_PictAnim::LoadAnimationFrame(u32 index, bool background) {
  if (index >= frames_.size()) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  CMaPictAnimImage* frame = frames_[index].get();
  if (frame->IsLoaded() || frame->jobId >= 0 || frame->failed) return hr::Ok;
  char16_t name[kPictAnimFileUnits];
  HRESULT h = FrameFileName(index, name);
  if (h < 0) return h;
  if (!background) return LoadFrameNow(frame, name);
  std::unique_ptr<CThreadJob_LoadJpegSetForSTexture> job(new (std::nothrow) CThreadJob_LoadJpegSetForSTexture());
  if (!job) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::OutOfMemory;
  }
  h = job->AddRequest(kFrameArchive, name, &frame->texture, frame->size, 1, 0);
  if (h < 0) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  // The first frame that reaches the canvas is written into tiles of their
  // own (the uploaded ones keep showing until the next upload; a canvas
  // that held nothing takes fresh ones, CDividedTexture::HoldsNothing):
  // fresh memory the frame that shows it would fault in page by page. A
  // worker that decodes a frame the start asked for backs them too; every
  // later frame finds the tiles it writes backed. So it does the rows of
  // the shared texture that a scaled or turned draw assembles the picture
  // in, which the first such draw would back (large pages, several
  // milliseconds each).
  Size base;
  if (backCanvas_ && owner_ != nullptr && owner_->GetBaseTexture(&base) != nullptr) {
    job->BackTiles(static_cast<u32>(base.cx), static_cast<u32>(base.cy), TheGraphics().ResolveTextureFormat(0));
    CManager* manager = owner_->GetManager();
    CTexture* composite = manager != nullptr ? manager->GetCompositeTexture() : nullptr;
    if (composite != nullptr && composite->DeviceTexture() != nullptr) {
      const plat::gfx::PixelBuffer& p = composite->DeviceTexture()->Level(0)->Pixels();
      // The picture's rows and the cleared one below them (AssemblyInset).
      const u32 rows = std::min(static_cast<u32>(std::max(base.cy, 0)) + 2, p.Height());
      job->BackRange(p.Block(), static_cast<size_t>(rows) * static_cast<size_t>(p.Pitch()));
    }
  }
  u32 id = 0;
  h = AddThreadJob(&id, job.get(), kBoostAfterMs);
  if (h < 0) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  job.release();  // the worker owns it now
  frame->jobId = static_cast<i32>(id);
  return hr::Ok;
}

void CModule_Animation_PictAnim::ReleaseAnimationFrames() {
  for (auto& frame : frames_) {
    if (frame->jobId >= 0) CancelThreadJob(static_cast<u32>(frame->jobId));
  }
  frames_.clear();
}

bool CModule_Animation_PictAnim::IsAnimationFrameLoading() const {
  return std::any_of(frames_.begin(), frames_.end(), [](const auto& f) { return f->jobId >= 0; });
}

HRESULT CModule_Animation_PictAnim::Start() {
  if (params_.interval == 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::NotReady;
  }
  // A last number more than one below the first would make a negative
  // count (and a huge allocation): refused.
  const i64 count = static_cast<i64>(params_.last) - static_cast<i64>(params_.first) + 1;
  if (count < 0 || params_.last > kPictAnimLastNumber) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::InvalidArg;
  }
  ReleaseAnimationFrames();
  shown_ = false;
  if (count == 0) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::False;
  }
  try {
    frames_.reserve(static_cast<size_t>(count));
    for (i64 i = 0; i < count; ++i) frames_.push_back(std::make_unique<CMaPictAnimImage>());
  } catch (const std::bad_alloc&) {
    frames_.clear();
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::OutOfMemory;
  } catch (const std::exception& e) {
    frames_.clear();
    TraceLog(LW_HERE, kTraceError, u"%s", plat::Utf8ToUtf16(e.what()).c_str());
    return hr::Fail;
  }
  const u32 n = static_cast<u32>(count);
  if (params_.current >= n) params_.current = n - 1;
  HRESULT h = hr::Ok;
  // The start's last background load backs the canvas tiles: the pictures
  // the loads before it make cannot give them back before they are taken
  // (KeptBlocks.h).
  if (params_.flags & kPictAnimStream) {
    h = LoadAnimationFrame(params_.current, false);
    backCanvas_ = true;
    if (h >= 0) h = LoadAnimationFrame((params_.current + 1) % n, true);
  } else {
    const bool now = (params_.flags & kPictAnimRunning) != 0;
    for (u32 i = 0; i < n && h >= 0; ++i) {
      backCanvas_ = !now && i + 1 == n;
      h = LoadAnimationFrame(i, !now);
    }
  }
  backCanvas_ = false;
  if (h < 0) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  // A picture loaded at once is composed with the object in this frame.
  shown_ = frames_[params_.current]->IsLoaded();
  MarkOwnerImage();
  return hr::Ok;
}

void CModule_Animation_PictAnim::ShowFrame(u32 index) {
  params_.current = index;
  params_.elapsed = 0;
  shown_ = frames_[index]->IsLoaded();
  MarkOwnerImage();
}

bool CModule_Animation_PictAnim::Update(u32 elapsed) {
  // The time since the last frame is the picture's only when it stood on
  // screen through it: a picture goes on screen in the frame that composes
  // it, after this update.
  const bool wasShown = shown_;
  // Whether a script that looked before this update found the start's loads
  // ended (and so has placed the object); one that looks after it in the
  // same frame finds them ended only now, and places the object after this
  // frame's update.
  const bool loadsEndedBefore = !IsAnimationFrameLoading();
  bool collected = true;
  for (u32 i = 0; i < frames_.size(); ++i) {
    CMaPictAnimImage* frame = frames_[i].get();
    if (frame->jobId < 0) continue;
    const Result h = QueryThreadJob(static_cast<u32>(frame->jobId));
    if (h == hr::False || h == hr::Cancelled) continue;
    // A collected job is gone from the worker, finished or failed; a failed
    // frame stays unloaded and the animation goes on without it (the other
    // jobs are collected all the same, and the time runs on).
    frame->jobId = -1;
    if (Failed(h)) {
      LogHResultError(LW_HERE, h.Code());
      FrameFailed(i, h);
      collected = false;
    }
  }
  if (IsFinished()) return collected;
  const u32 count = GetFrameCount();
  if (!g_SystemInf.IsEffectOptionEnabled(2, false)) {
    if ((params_.flags & kPictAnimLoop) == 0) Finish();
    return collected;
  }
  if (count == 0) return collected;
  const bool running = (params_.flags & kPictAnimRunning) != 0;
  // (A record set after the start may name a frame past those it made.)
  const CMaPictAnimImage* current = params_.current < count ? frames_[params_.current].get() : nullptr;
  // The picture the start loaded as a job goes on the canvas in the update
  // after the one that found every load of the start ended: a script that
  // waits for them places the object in the frame it finds them ended,
  // before or after this update, and the picture must not be drawn for a
  // frame where the object stood before (the last load also backed the
  // tiles it is written into). Once the animation plays it goes on as soon
  // as it is there.
  if (!shown_ && current != nullptr && current->IsLoaded() && (running || loadsEndedBefore)) {
    shown_ = true;
    MarkOwnerImage();
  }
  if (running && wasShown) params_.elapsed += elapsed;
  // A picture whose load failed takes none of the time: the next good one
  // comes at once.
  if (running && (current == nullptr || current->failed)) params_.elapsed = std::max(params_.elapsed, params_.interval);
  // An ended animation stands where it ended (on its last frame, or on the
  // one it showed when the last could not be loaded).
  if (params_.elapsed >= params_.interval && (params_.flags & kPictAnimEnded) == 0) {
    // Frames whose load failed are left out.
    u32 next = params_.current;
    for (u32 step = 0; step < count; ++step) {
      if (++next >= count) {
        if ((params_.flags & kPictAnimLoop) == 0) {
          params_.flags |= kPictAnimEnded;
          Finish();
          MarkOwnerTransform();
          return collected;
        }
        next = 0;
      }
      if (!frames_[next]->failed) break;
    }
    CMaPictAnimImage* frame = frames_[next].get();
    if (frame->IsLoaded()) {
      ShowFrame(next);
      HRESULT h = LoadAnimationFrame((params_.current + 1) % count, true);
      if (h < 0) {
        LogHResultError(LW_HERE, h);
        return false;
      }
    } else {
      params_.elapsed = params_.interval;  // wait on this frame
      // A frame past one left out may not have been asked for yet.
      if (!frame->failed && frame->jobId < 0) {
        HRESULT h = LoadAnimationFrame(next, true);
        if (h < 0) {
          LogHResultError(LW_HERE, h);
          return false;
        }
      }
    }
  }
  MarkOwnerTransform();
  return collected;
}

bool CModule_Animation_PictAnim::WaitFrame(u32 index) {
  CMaPictAnimImage* frame = frames_[index].get();
  Result h = WaitThreadJob(static_cast<u32>(frame->jobId));
  if (Succeeded(h)) h = QueryThreadJob(static_cast<u32>(frame->jobId));
  frame->jobId = -1;
  if (Failed(h)) {
    LogHResultError(LW_HERE, h.Code());
    FrameFailed(index, h);
    return false;
  }
  return true;
}

bool CModule_Animation_PictAnim::Finish() {
  if (!IsRunning() || (owner_ == nullptr && IsFinished()) || (params_.flags & kPictAnimLoop)) return true;
  const u32 count = GetFrameCount();
  if (count == 0) return true;
  if (params_.current != count - 1) {
    CMaPictAnimImage* last = frames_[count - 1].get();
    if (last->jobId >= 0) {
      WaitFrame(count - 1);
    } else if (!last->IsLoaded()) {
      LoadAnimationFrame(count - 1, false);
    }
    // A last frame that cannot be loaded ends the animation on the picture
    // it shows, which is not left blank.
    if (last->IsLoaded()) {
      params_.current = count - 1;
      shown_ = true;
      MarkOwnerImage();
    }
  }
  params_.elapsed = params_.interval;
  params_.flags = (params_.flags & ~kPictAnimRunning) | kPictAnimEnded;
  MarkOwnerTransform();
  return true;
}

bool CModule_Animation_PictAnim::Apply(CDividedTexture* canvas, void*, const Rect* imageRect, const DirtyList* dirty) {
  if (canvas == nullptr || imageRect == nullptr || params_.current >= frames_.size()) return true;
  CMaPictAnimImage* frame = frames_[params_.current].get();
  if (!frame->IsLoaded()) return true;
  const Rect whole{0, 0, static_cast<i32>(frame->size[0]), static_cast<i32>(frame->size[1])};
  if (dirty == nullptr) {
    HRESULT h = canvas->CopyFromTexture(imageRect->left, imageRect->top, &frame->texture, &whole);
    if (h < 0) LogHResultError(LW_HERE, h);
    return true;
  }
  for (u32 i = 0; i < dirty->count; ++i) {
    const Rect& d = dirty->rects[i];
    Rect r{std::max(d.left, whole.left), std::max(d.top, whole.top), std::min(d.right, whole.right),
           std::min(d.bottom, whole.bottom)};
    if (r.right <= r.left || r.bottom <= r.top) continue;
    HRESULT h = canvas->CopyFromTexture(imageRect->left + r.left, imageRect->top + r.top, &frame->texture, &r);
    if (h < 0) LogHResultError(LW_HERE, h);
  }
  return true;
}

}  // namespace AdvObject
