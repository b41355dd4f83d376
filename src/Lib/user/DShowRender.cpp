#include "Lib/user/DShowRender.h"

#include "Lib/app/Trace.h"
#include "platform/posix/FileSystem.h"

HRESULT CDShowRender::SetOwner(void* window, const Rect& rect) {
  owner_ = window;
  rect_ = rect;
  return hr::Ok;
}

HRESULT CDShowRender::Open(const char16_t* fileName, bool withAudio) {
  if (open_) {
    if (running_) Stop();
    Release();
  }
  if (!fileName || !plat::FileExists(fileName)) return hr::FileNotFound;
  (void)withAudio;
  // No filter graph can be built for any movie here.
  return TraceLogHr(hr::NotImpl, LW_HERE, kTraceError, u"movie : no decoder on this system : %s", fileName);
}

HRESULT CDShowRender::Play() {
  if (!open_) return hr::False;
  running_ = true;
  return hr::Ok;
}

HRESULT CDShowRender::Stop() {
  running_ = false;
  return hr::Ok;
}

HRESULT CDShowRender::SetVolume(i32 millibels) {
  if (!audio_) return hr::False;
  volume_ = millibels;
  return hr::Ok;
}

void CDShowRender::Suspend() {
  if (!open_) return;
  Stop();
  suspendedAudio_ = audio_;
  suspendedVolume_ = audio_ ? volume_ : 0;
}

HRESULT CDShowRender::Resume() {
  if (!open_) return hr::Ok;
  const std::u16string name = fileName_;
  const i64 current = current_, stop = stop_;
  const HRESULT h = Open(name.c_str(), suspendedAudio_);
  if (Failed(h)) {
    LogHResultError(LW_HERE, h);
    return h;
  }
  current_ = current;
  stop_ = stop;
  SetVolume(suspendedVolume_);
  return Play();
}

u32 CDShowRender::Release() {
  open_ = false;
  running_ = false;
  audio_ = false;
  return 0;
}
