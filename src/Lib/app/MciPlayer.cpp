/*
 * Drives one media device by formatting command strings around an alias. An alias must be set
 * before a device can be opened, and an open must succeed before playing. The owner passes the
 * device's notifications to the CD or file handler, which starts playback again or stops and
 * closes. playing_ links these steps: it blocks a second play and makes the handlers ignore
 * notices when nothing plays.
 */
#include "Lib/app/MciPlayer.h"

#include <cstdarg>
#include <new>

#include "platform/audio/MciDevices.h"
#include "platform/base/Format.h"

namespace {
constexpr const char16_t* kTypeNames[] = {u"waveaudio", u"sequencer", u"avivideo"};
constexpr size_t kCommandChars = 1024;
constexpr u32 kLengthChars = 128;
}  // namespace

u32 CMciPlayer::Send(const char16_t* format, ...) {
  char16_t command[kCommandChars];
  va_list ap;
  va_start(ap, format);
  plat::FormatV(command, kCommandChars, format, ap);
  va_end(ap);
  return plat::mci::SendString(command, nullptr, 0, window_);
}

bool CMciPlayer::SetAlias(const char16_t* name) {
  if (!name) return false;
  size_t n = 0;
  while (name[n]) ++n;
  std::unique_ptr<char16_t[]> copy(new (std::nothrow) char16_t[n + 1]);
  if (!copy) return false;
  // Runs to n inclusive so that the terminator is copied too. The old alias is replaced only once
  // the copy exists.
  for (size_t i = 0; i <= n; ++i) copy[i] = name[i];
  alias_ = std::move(copy);
  return true;
}

bool CMciPlayer::OpenCdAudio() {
  if (!alias_) return false;
  if (Send(u"open cdaudio Alias %s", alias_.get()) != 0) return false;
  deviceId_ = plat::mci::GetDeviceId(alias_.get());
  // PlayWholeTrack gives its positions as track:minute:second:frame, which needs this time format.
  // If it cannot be set, the device is closed again.
  if (deviceId_ == 0 || Send(u"set %s time format tmsf", alias_.get()) != 0) {
    Send(u"close %s", alias_.get());
    deviceId_ = 0;
    return false;
  }
  return true;
}

bool CMciPlayer::OpenFile(const char16_t* path, u32 type) {
  if (!alias_ || !path || type > kMciTypeAviVideo) return false;
  if (Send(u"open \"%s\" Alias %s type %s", path, alias_.get(), kTypeNames[type]) != 0) return false;
  deviceId_ = plat::mci::GetDeviceId(alias_.get());
  if (deviceId_ == 0) {
    Send(u"close %s", alias_.get());
    return false;
  }
  return true;
}

bool CMciPlayer::PlayWholeTrack() {
  char16_t command[kCommandChars];
  plat::Format(command, kCommandChars, u"status %s length track %d", alias_.get(), track_);
  char16_t length[kLengthChars] = {};
  if (plat::mci::SendString(command, length, kLengthChars, window_) != 0) return false;
  // The track's own length serves as the end position: track 3 with length 04:10:20 plays from 3
  // to 3:04:10:20.
  playing_ = Send(u"play %s notify from %d to %d:%s", alias_.get(), track_, track_, length) == 0;
  return playing_ != 0;
}

bool CMciPlayer::PlayTrack(u32 track, void* window) {
  if (playing_ || !alias_) return false;
  window_ = window;
  track_ = track;
  return PlayWholeTrack();
}

bool CMciPlayer::Play(void* window) {
  if (playing_ || !alias_) return false;
  window_ = window;
  if (Send(u"play %s notify", alias_.get()) != 0) return false;
  playing_ = 1;
  return true;
}

void CMciPlayer::OnNotifyCd(u32 device) {
  if (device != deviceId_ || !playing_) return;
  if (repeat) {
    PlayWholeTrack();
    return;
  }
  playing_ = 0;
  Stop();
}

void CMciPlayer::OnNotifyFile(u32 device) {
  if (device != deviceId_ || !playing_) return;
  if (repeat) {
    // After playing through, the position is at the end. The wait flag makes the seek finish
    // before play is sent.
    Send(u"seek %s to start wait", alias_.get());
    Send(u"play %s notify", alias_.get());
    return;
  }
  // Cleared before Stop, so a notification arriving while the device stops fails the check at the
  // top.
  playing_ = 0;
  Stop();
}

void CMciPlayer::StopIfPlaying() {
  if (!playing_) return;
  playing_ = 0;
  Stop();
}

u32 CMciPlayer::Stop() {
  if (!alias_) return plat::mci::err::MissingParameter;
  u32 e = Send(u"stop %s", alias_.get());
  // Close is sent only after a successful stop, and deviceId_ is kept if either command fails.
  if (e == 0) e = Send(u"close %s", alias_.get());
  if (e == 0) deviceId_ = 0;
  return e;
}

void CMciPlayer::Release() {
  if (!alias_) return;
  Stop();
  alias_.reset();
}
