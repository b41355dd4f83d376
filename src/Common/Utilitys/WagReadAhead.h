#pragma once
// One image of an archive's image set read into a system texture on the
// background worker, for a screen that would otherwise decode it between
// two of its frames. One reading at a time per object, on the main thread:
//
//   CWagReadAhead read;
//   read.Start(&texture, u"gd.arc", u"TitleParts.wag", 0);  // queued; a failure is kept
//   each frame: if (!read.Done()) wait another frame
//   u32 size[2];
//   HRESULT h = read.Take(size);  // S_OK: the picture is in the texture
//
// Until the read has ended the texture belongs to the worker: the caller
// neither reads, draws nor releases it and attaches no video texture to it.
// A read that fails leaves the texture released. A read the worker no longer
// knows (the worker was stopped and started again, or the job was cancelled
// elsewhere) is lost, never taken for another job's: Take answers S_FALSE and
// the caller loads the picture itself, as it would without the worker.
#include <string>

#include "Common/DirectGraphics/Texture.h"
#include "Common/Utilitys/WorkerJobWatch.h"

class CWagReadAhead {
 public:
  CWagReadAhead() = default;
  CWagReadAhead(const CWagReadAhead&) = delete;
  CWagReadAhead& operator=(const CWagReadAhead&) = delete;

  // Opens the entry and queues the read of image `image` into `texture`
  // (made for the picture, `fitted` as for LoadWagToTexture). A failure to
  // open the entry is kept for Take, which the caller reports as it would its
  // own load's; no worker to queue on makes the read lost.
  void Start(CSTexture* texture, const char16_t* archive, const char16_t* entry, u32 image, bool fitted = false);
  bool Started() const { return watch_.Started(); }
  bool Lost() const { return watch_.Lost(); }
  // True once the read has ended (or failed to start, or was lost).
  bool Done() { return watch_.Done(); }
  // S_OK with the picture's width and height, the read's failure (with the
  // file it failed on), or S_FALSE for a lost read; waits for a read still
  // running. The reading is over either way.
  Result Take(u32 size[2]);
  // The file the read opened, as the player is shown it (empty before one
  // was opened): a failure of what is made of its picture later names it.
  const std::u16string& ShownAs() const { return shownAs_; }
  // Cancels a read still queued or running (waiting for a running one to
  // stop) and forgets the reading.
  void Cancel();

 private:
  CWorkerJobWatch watch_;
  u32 size_[2] = {};
  std::u16string shownAs_;
};
