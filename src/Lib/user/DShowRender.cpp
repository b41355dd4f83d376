/*
 * Plays a movie file into a rectangle of the device's back buffer by driving a movie object that
 * decodes and keeps the clock. Open must succeed before Play; Render then moves the clock on and
 * copies the picture due, once a frame. Suspend notes place, volume and sound, and Resume goes
 * through Open again, seeks and plays. hr::False means "nothing done" and is not a failure to
 * Failed().
 */
#include "Lib/user/DShowRender.h"

#include <algorithm>

#include "Lib/app/Trace.h"
#include "platform/gfx/Device.h"
#include "platform/posix/FileSystem.h"

namespace g = plat::gfx;

HRESULT CDShowRender::SetOwner(void* window, const Rect& rect) {
  owner_ = window;
  rect_ = rect;
  return hr::Ok;
}

Result CDShowRender::Open(const char16_t* fileName, bool withAudio) {
  // The old movie goes first, so even a null or missing name leaves the player closed.
  if (open_) {
    if (running_) Stop();
    Release();
  }
  resumeFailure_ = hr::Ok;
  if (!fileName) return hr::FileNotFound;
  if (!plat::FileExists(fileName)) return DataFileFailure(fileName, hr::FileNotFound);
  fileName_ = fileName;
  const Result r = movie_.Open(fileName, false, withAudio);
  if (Failed(r)) {
    LogHResultError(LW_HERE, r.Code());
    Release();
    return r;
  }
  // What the movie turned out to have, not what was asked for; SetVolume and Suspend go by it.
  audio_ = movie_.HasSound();
  TraceLog(LW_HERE, kTraceInfo, audio_ ? u"audio interface exist." : u"audio interface not found.");
  earliest_ = 0;
  latest_ = movie_.Decoder()->Info().durationUs;
  open_ = true;
  return hr::Ok;
}

HRESULT CDShowRender::Play() {
  if (!open_) return hr::False;
  movie_.Play();
  running_ = true;
  return hr::Ok;
}

HRESULT CDShowRender::Stop() {
  movie_.Stop();
  running_ = false;
  return hr::Ok;
}

HRESULT CDShowRender::SetVolume(i32 millibels) {
  if (!audio_) return hr::False;
  movie_.SetVolume(millibels);
  return hr::Ok;
}

// Keeps its notes in members that Open and Release do not touch, so they outlast the reopening in
// Resume.
void CDShowRender::Suspend() {
  if (!open_) return;
  Stop();
  suspendedAudio_ = audio_;
  suspendedVolume_ = audio_ ? movie_.Volume() : 0;
  current_ = movie_.ClockUs();
  stop_ = latest_;
}

Result CDShowRender::Resume() {
  if (!open_) return hr::Ok;
  // Open assigns fileName_, so it is given a copy and not the member's own characters.
  const std::u16string name = fileName_;
  const i64 current = current_, stop = stop_;
  Result r = Open(name.c_str(), suspendedAudio_);
  if (Failed(r)) {
    LogHResultError(LW_HERE, r.Code());
    // Stored after Open returns, because Open clears it at its start.
    resumeFailure_ = r;
    return r;
  }
  current_ = current;
  stop_ = stop;
  if (const HRESULT h = movie_.SeekTo(current); Failed(h)) {
    LogHResultError(LW_HERE, h);
    Release();
    return h;
  }
  SetVolume(suspendedVolume_);
  return Play();
}

u32 CDShowRender::Release() {
  movie_.Close();
  open_ = false;
  running_ = false;
  audio_ = false;
  return 0;
}

HRESULT CDShowRender::Render(g::Device* device, u32 elapsedMs) {
  if (!open_ || !running_) return hr::False;
  // The movie's time goes on whether or not it can be shown.
  movie_.Advance(elapsedMs);
  if (!device) return TraceLogHr(hr::InvalidArg, LW_HERE, kTraceError, u"error");
  if (!movie_.Decoder()->HasPicture()) return hr::False;
  g::Ref<g::Surface> back;
  HRESULT h = device->GetBackBuffer(0, 0, 0, back.Out());
  if (Failed(h)) return h;
  g::SurfaceDesc desc;
  if (Failed(h = back->GetDesc(&desc))) return h;
  // Clips the rectangle to the back buffer: left 1200 and right 1400 on a buffer 1280 wide give
  // 1200 to 1280, a picture 80 wide. Nothing left means nothing drawn.
  const Rect area{std::max(rect_.left, 0), std::max(rect_.top, 0),
                  std::min(rect_.right, static_cast<i32>(desc.width)),
                  std::min(rect_.bottom, static_cast<i32>(desc.height))};
  if (area.left >= area.right || area.top >= area.bottom) return hr::False;
  plat::movie::PixelLayout layout{};
  if (!MovieLayoutOf(desc.format, &layout))
    return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"movie : no picture for a back buffer of format %u",
                      desc.format);
  // A surface of the device's own memory for one frame only: a reset of the
  // device (a change of the screen mode) never finds one of ours alive.
  g::Ref<g::Surface> picture;
  const u32 width = static_cast<u32>(area.Width()), height = static_cast<u32>(area.Height());
  if (Failed(h = device->CreateOffscreenPlainSurface(width, height, desc.format, g::pool::Default, picture.Out())))
    return h;
  g::LockedRect locked;
  if (Failed(h = picture->LockRect(&locked, nullptr, 0))) return h;
  const bool converted = movie_.Decoder()->ConvertPicture(static_cast<u8*>(locked.bits),
                                                          static_cast<u32>(locked.pitch), width, height, layout);
  // Unlocked before the result is looked at, so a failed conversion does not leave the surface
  // locked.
  picture->UnlockRect();
  if (!converted) return TraceLogHr(hr::Fail, LW_HERE, kTraceError, u"movie : picture not converted");
  // Source and target have the same size and format, so this is a plain copy without filtering.
  return device->StretchRect(picture.Get(), nullptr, back.Get(), &area, g::filter::None);
}
