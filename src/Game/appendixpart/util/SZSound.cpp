/*
 * Plays one sound of a pack at the volume of a settings channel. Set names the pack and the
 * channel, Open selects the sound by number and opens its stream, and Play starts it. Volume and
 * mute are taken from the settings at the time of a call, so a later change there needs another
 * call to reach the sound.
 */
#include "Game/appendixpart/util/SZSound.h"

#include "Common/SaveControl/SystemInf.h"
#include "Common/SoundControl/SoundStartup.h"
#include "Common/SoundControl/SoundUtility.h"
#include "Common/Utilitys/Utility.h"
#include "Lib/app/Trace.h"

namespace {

HRESULT SZSoundTraced(const SourcePos* where, HRESULT h) {
  LogHResultError(where, h);
  return h;
}

}  // namespace

CSZSound::~CSZSound() { Free(); }

void CSZSound::Set(const char16_t* archive, const char16_t* entry, i32 channel) {
  // Both names are needed; with either one null, Open refuses.
  named_ = archive && entry;
  archive_ = archive ? archive : u"";
  entry_ = entry ? entry : u"";
  ApplyVolume(channel);
}

Result CSZSound::Open(u32 entry) {
  if (!named_) return SZSoundTraced(LW_HERE, hr::InvalidArg);
  CPartialFile file;
  Result r = OpenArchiveEntry(&file, archive_.c_str(), entry_.c_str(), nullptr);
  // Each stage runs only if the one before it succeeded, and the first failure is the one
  // reported.
  if (Succeeded(r)) r = SelectSoundPackEntry(&file, entry);
  if (Succeeded(r)) r = OpenStream(&file, 1);
  if (Failed(r)) return LogResultError(LW_HERE, r);
  // Applied again because Set did so before this stream was opened.
  ApplyVolume(channel_);
  return hr::Ok;
}

void CSZSound::ApplyVolume(i32 channel) {
  // Remembered so that Open can apply the same channel again. The mute flag is not touched here.
  channel_ = channel;
  SetVolume(VolumeToMillibel(g_SystemInf.GetVolume(static_cast<u32>(channel))));
}

HRESULT CSZSound::Play() {
  // Silence counts as success, so callers need not tell it from a started sound.
  if (!IsSoundRunning() || muted_) return hr::Ok;
  if (HRESULT h = CLumoraAudioPlayer::Play(false); Failed(h)) return SZSoundTraced(LW_HERE, h);
  return hr::Ok;
}

void CSZSound::Stop() { CLumoraAudioPlayer::Stop(true); }

HRESULT CSZSound::Rewind() {
  if (HRESULT h = SetPlayPosition(0); Failed(h)) return SZSoundTraced(LW_HERE, h);
  return hr::Ok;
}

void CSZSound::UseChannel(i32 channel, bool enabled) {
  ApplyVolume(channel);
  // Only Play looks at this flag, so muting does not stop a sound that is already running.
  muted_ = enabled ? 0 : 1;
}

void CSZSound::UseBgmChannel() { UseChannel(kVolumeBgm, g_SystemInf.IsBgmEnabled()); }
void CSZSound::UseSeChannel() { UseChannel(kVolumeSe, g_SystemInf.IsSeEnabled()); }
void CSZSound::UseVoiceChannel() { UseChannel(kVolumeVoice, g_SystemInf.IsVoiceEnabled()); }
void CSZSound::UseSystemChannel() { UseChannel(kVolumeSystemSound, g_SystemInf.IsSystemSoundEnabled()); }

bool CSZSound::IsPlaying() const { return CLumoraAudioPlayer::IsPlaying(); }

void CSZSound::Close() { Free(); }
