#pragma once
// The loads of WagUtility.h run on the background job worker: a job decodes
// one image of a set into a system texture or surface on the worker thread
// while the main thread goes on drawing.
//
//   u32 jobId;
//   LoadWagFileToTextureAsync(&tex, size, u"bg0001.wag", 3, true, 0, 0, 0, nullptr, 0, &jobId, 1000);
//   ... each frame: g_ThreadWorker.GetJobState(jobId, &result, &detail)
//   result 1 pending, 0 the picture is in the texture, 13 failed (detail: the
//   HRESULT), 2 cancelled; g_ThreadWorker.CancelJob(jobId) drops it.
//
// The starters run on the main thread only (others get 0x80040202). Until
// the job has ended the target, the size array and the id belong to the job:
// the caller neither reads nor changes them, and attaches no video texture to
// the target. A job that created its target and then fails or is cancelled
// releases it, so no half-filled texture is ever handed out.
#include <atomic>
#include <string>

#include "Common/Utilitys/WagUtility.h"
#include "Lib/app/ThreadWorker.h"

// The common part of the texture and surface jobs.
class CThreadJob_Load4agBase : public IThreadJob {
 public:
  ~CThreadJob_Load4agBase() override;
  u32 Run(IThreadJobHandlerInterface* entry) override;
  void Cancel() override { cancelRequested_.store(1); }
  HRESULT GetInfo(char16_t* text, u32 count) override;

  // Filled by the starters before the job is queued. The job owns `file`.
  HRESULT Fill(plat::FileHandle file, u32* size, u32 index, bool create, i32 x, i32 y, D3DFORMAT format,
               const char16_t* setName, const char16_t* keyName, const u8* key, u32 keyLength);
  // The name the set is shown to the player by; a failure of the set's own
  // bytes goes to whoever takes the job's failure with it. `isPath`: the
  // name is the set file's path (what stands there is looked at), else an
  // archive's entry, which is broken.
  void ShowSetAs(std::u16string name, bool isPath) {
    shownAs_ = std::move(name);
    shownIsPath_ = isPath;
  }
  // The set's length where it is a window of its file (an archive's entry):
  // nothing after it is read as the set's.
  void LimitSetTo(u64 length) { setLength_ = length; }
  void FitTexture(bool fitted) { target_.fitted = fitted; }
  void BackTiles(u32 side, D3DFORMAT format) {
    target_.backTileSide = side;
    backTileFormat_ = format;
  }

 protected:
  explicit CThreadJob_Load4agBase(const WagImageTarget& target) : target_(target) {}

 private:
  static int IsCancelled(void* self);

  WagImageTarget target_;
  u32* size_ = nullptr;
  plat::FileHandle file_ = plat::kInvalidFile;
  u32 index_ = 0;
  char16_t setName_[kWagNameUnits] = {};
  u8 key_[kWagKeyCapacity] = {};
  u32 keyLength_ = 0;
  std::atomic<u8> cancelRequested_{0};
  D3DFORMAT backTileFormat_ = 0;
  std::u16string shownAs_;
  bool shownIsPath_ = false;
  u64 setLength_ = kGaf004ToFileEnd;
};

class CThreadJob_Load4agForSTexture : public CThreadJob_Load4agBase {
 public:
  explicit CThreadJob_Load4agForSTexture(CSTexture* texture)
      : CThreadJob_Load4agBase({texture, nullptr, nullptr, false, 0, 0, 0}) {}
};

class CThreadJob_Load4agForSSurface : public CThreadJob_Load4agBase {
 public:
  explicit CThreadJob_Load4agForSSurface(CSurface* surface)
      : CThreadJob_Load4agBase({nullptr, surface, nullptr, false, 0, 0, 0}) {}
};

// On a duplicate of `file` (positioned at the set's first byte); the caller
// may close its handle at once but must not read through it until the job
// has ended (the two share one position).
// `fitted`: a texture made for the picture is fitted to it where the device
// takes any side (TextureSideFor), for an owner that draws only from inside
// the picture.
HRESULT LoadWagToTextureAsync(CSTexture* texture, u32* size, plat::FileHandle file, u32 index, bool create, i32 x,
                              i32 y, D3DFORMAT format, const char16_t* setName, const u8* key, u32 keyLength,
                              u32* jobId, u32 boostAfterMs, bool fitted = false);
// The same on an opened data file: an empty one is refused at once, and a
// failure of the set's bytes in the job carries the file (IRFile::ShownAs).
Result LoadWagToTextureAsync(CSTexture* texture, u32* size, IRFile& file, u32 index, bool create, i32 x, i32 y,
                             D3DFORMAT format, const char16_t* setName, const u8* key, u32 keyLength, u32* jobId,
                             u32 boostAfterMs, bool fitted = false);
// Opens the set under the data root itself; the job's failure names it by its path.
// `backTileSide` as in WagImageTarget.
Result LoadWagFileToTextureAsync(CSTexture* texture, u32* size, const char16_t* name, u32 index, bool create, i32 x,
                                 i32 y, D3DFORMAT format, const u8* key, u32 keyLength, u32* jobId,
                                 u32 boostAfterMs, bool fitted = false, u32 backTileSide = 0);
HRESULT LoadWagToSurfaceAsync(CSurface* surface, u32* size, plat::FileHandle file, u32 index, bool create, i32 x,
                              i32 y, D3DFORMAT format, const char16_t* setName, const u8* key, u32 keyLength,
                              u32* jobId, u32 boostAfterMs);
Result LoadWagToSurfaceAsync(CSurface* surface, u32* size, IRFile& file, u32 index, bool create, i32 x, i32 y,
                             D3DFORMAT format, const char16_t* setName, const u8* key, u32 keyLength, u32* jobId,
                             u32 boostAfterMs);
Result LoadWagFileToSurfaceAsync(CSurface* surface, u32* size, const char16_t* name, u32 index, bool create, i32 x,
                                 i32 y, D3DFORMAT format, const u8* key, u32 keyLength, u32* jobId,
                                 u32 boostAfterMs);

// The bounded print of a job's information text: a null text or a zero
// capacity is refused, a text that does not fit fails (logged).
HRESULT PrintJobInfo(char16_t* text, u32 count, const char16_t* format, ...);

// Queues a job on the program's worker: the worker's code as an HRESULT,
// and the job deleted on a refusal unless the worker already did so.
HRESULT QueueImageJob(IThreadJob* job, u32* jobId, u32 boostAfterMs);
