/*
 * Steps a sound object's volume from begin_ to end_ as elapsed milliseconds add up in progress_.
 * Parameters come in through LoadState or SetParameters; Start then needs an owner, sets the begin
 * volume and resets the progress, and each Update sets the volume for the time reached. The update
 * that reaches time_ sets the exact end value, marks the module finished and may stop the sound.
 */
#include "Common/SoundControl/Module/SndModuleFxFade.h"

#include <new>

#include "Common/SoundControl/SndObject.h"
#include "Lib/app/SourcePos.h"
#include "Lib/app/Trace.h"
#include "platform/base/Format.h"

namespace AdvSound {

HRESULT CSndModule_FX_Fade::LoadState(SndReadCursor& c, u16* crc) {
  // Read into locals first, so a short state leaves the four parameters as they were.
  u32 v[4];
  for (u32& x : v) {
    if (!SndGetU32(c, &x, crc)) {
      TraceLog(LW_HERE, kTraceError, u"error");
      return hr::Fail;
    }
  }
  begin_ = static_cast<i32>(v[0]);
  end_ = static_cast<i32>(v[1]);
  time_ = v[2];
  flags_ = v[3];
  return hr::Ok;
}

HRESULT CSndModule_FX_Fade::SaveState(SndWriteCursor& c, u16* crc) {
  if (!SndPutU32(c, static_cast<u32>(begin_), crc) || !SndPutU32(c, static_cast<u32>(end_), crc) ||
      !SndPutU32(c, time_, crc) || !SndPutU32(c, flags_, crc)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::Fail;
  }
  return hr::Ok;
}

HRESULT CSndModule_FX_Fade::Start() {
  CSndObject* owner = Owner();
  if (!owner) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return hr::NotReady;
  }
  progress_ = 0;
  status_ = 0;
  owner->SetVolume(begin_);
  return hr::Ok;
}

bool CSndModule_FX_Fade::Describe(char16_t* out) {
  if (!out) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  plat::Format(out, 256, u"Begin=%d, End=%d, Time=%u, Progress=%u", begin_, end_, time_, progress_);
  return true;
}

bool CSndModule_FX_Fade::Update(u32 elapsedMs) {
  CSndObject* owner = Owner();
  if (!owner) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  const u32 t = progress_ + elapsedMs;
  // A time_ of 0 fails this test at once, so the division below never sees a zero divisor and the
  // volume jumps to the end.
  if (t < time_) {
    progress_ = t;
    // f is the elapsed share in 256ths. From 0 to 100 over 1000 ms, t = 500 gives f = 128 and step
    // = 12800 >> 8 = 50; from 100 to 0 the step is -50, since the cast to i32 brings the sign back
    // before the shift.
    const u32 f = (t * 256u) / time_;
    const i32 step = static_cast<i32>(f * static_cast<u32>(end_ - begin_)) >> 8;
    owner->SetVolume(step + begin_);
    return true;
  }
  owner->SetVolume(end_);
  status_ |= kSndModuleFinished;
  if (flags_ & kSndFadeStopAtEnd) owner->Stop(false);
  return true;
}

bool CSndModule_FX_Fade::SetParameters(const SndFadeParameters* p) {
  if (!p) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  begin_ = p->begin;
  end_ = p->end;
  time_ = p->timeMs;
  flags_ = p->flags;
  return true;
}

bool CSndModule_FX_Fade::GetParameters(SndFadeParameters* out) const {
  if (!out) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  *out = {begin_, end_, time_, flags_};
  return true;
}

CSndModule* CSndModule_FX_Fade::Factory(CSndModule* module) {
  if (module) {
    delete module;
    return nullptr;
  }
  return new (std::nothrow) CSndModule_FX_Fade();
}

HRESULT LoadFadeParameters(CSndModule* fade, const SndFadeParameters& p) {
  if (!fade) return hr::InvalidArg;
  u8 bytes[kSndFadeStateBytes];
  // Four words of 4 bytes fill the buffer exactly, so the puts need no check.
  SndWriteCursor w{bytes, sizeof bytes};
  SndPutU32(w, static_cast<u32>(p.begin), nullptr);
  SndPutU32(w, static_cast<u32>(p.end), nullptr);
  SndPutU32(w, p.timeMs, nullptr);
  SndPutU32(w, p.flags, nullptr);
  SndReadCursor r{bytes, sizeof bytes};
  return fade->LoadState(r, nullptr);
}

}  // namespace AdvSound
