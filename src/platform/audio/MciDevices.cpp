/*
 * Parses command strings, keeps open wave devices by alias and carries out their commands.
 * SendString splits the text into tokens, then either opens a device or looks one up and passes it
 * to Command. Each device owns a sound buffer filled from its file and a watcher thread that turns
 * the buffer's stop event into a notification. The registry's mutex guards the alias map and the
 * fallback sound device; each device's own mutex guards its pending notification, which is cleared
 * by whoever sends it, so it goes out once.
 */
#include "platform/audio/MciDevices.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/EventSet.h"
#include "platform/audio/SoundDevice.h"
#include "platform/audio/WaveFile.h"
#include "platform/base/Format.h"
#include "platform/base/TextCompare.h"
#include "platform/posix/AppQueue.h"
#include "platform/posix/Thread.h"

namespace plat::mci {
namespace {

void PostNotify(void* window, u32 flags, u32 deviceId) {
  ProgramQueue().Post(kNotifyMessage, flags, static_cast<intptr_t>(deviceId));
  (void)window;
}

std::atomic<NotifyHandler> g_handler{&PostNotify};

constexpr u32 kEventQuit = 0;
constexpr u32 kEventStopped = 1;

// An open wave-audio device: its buffer, and a thread that turns the end of
// a play into the notification.
struct WaveDevice {
  u32 id = 0;
  std::u16string alias;
  std::unique_ptr<audio::VoiceBuffer> buffer;
  std::shared_ptr<audio::EventSet> events;
  std::thread watcher;
  std::mutex m;
  void* notifyWindow = nullptr;
  bool notifyPending = false;
  u32 rate = 0;
  u32 frameSize = 0;
  u32 frames = 0;

  // The watcher uses buffer and events through a plain pointer, so it has to be joined here,
  // before the members are destroyed.
  ~WaveDevice() {
    if (watcher.joinable()) {
      events->Signal(kEventQuit);
      watcher.join();
    }
  }

  void Watch() {
    for (;;) {
      const u32 e = events->WaitAny();
      // Quit has the lowest index, so WaitAny hands it out ahead of a stop event that is pending
      // at the same time.
      if (e == kEventQuit) break;
      u32 status = 0;
      buffer->GetStatus(&status);
      void* window = nullptr;
      bool send = false;
      {
        std::lock_guard<std::mutex> lock(m);
        // A stop event may be left over from an earlier play. If the buffer is playing again by
        // now, the notification belongs to the new play and stays pending.
        if (!(status & audio::kStatusPlaying) && notifyPending) {
          notifyPending = false;
          window = notifyWindow;
          send = true;
        }
      }
      // Called without m held, so a command on another thread is not blocked in Supersede while
      // the handler runs.
      if (send) g_handler.load()(window, kNotifySuccessful, id);
      // Comes after the handler, so a producer blocked in WaitHandled goes on only once the
      // notification has been delivered.
      events->Acknowledge();
    }
    events->Close();
  }

  // A pending notification is replaced: tell its window why.
  void Supersede(u32 flags) {
    void* window = nullptr;
    bool send = false;
    {
      std::lock_guard<std::mutex> lock(m);
      if (notifyPending) {
        notifyPending = false;
        window = notifyWindow;
        send = true;
      }
    }
    if (send) g_handler.load()(window, flags, id);
  }
};

struct Registry {
  std::mutex m;
  std::map<std::u16string, std::shared_ptr<WaveDevice>> byAlias;  // upper-cased alias
  u32 nextId = 1;
  std::unique_ptr<audio::SoundDevice> ownDevice;  // when no program device is open
};

Registry& Reg() {
  static Registry r;
  return r;
}

// Folds ASCII letters only. Keys of byAlias are stored and looked up through this function, which
// makes aliases case-insensitive.
std::u16string Upper(std::u16string s) {
  for (char16_t& c : s) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  }
  return s;
}

bool Is(const std::u16string& a, const char16_t* b) { return EqualsNoCase(a, b); }

// Splits at spaces, but a token that starts with a quote runs to the closing quote, or to the end
// of the text if there is none. For example, open "my song.wav" alias x gives four tokens: open,
// my song.wav, alias and x.
std::vector<std::u16string> Tokens(const char16_t* command) {
  std::vector<std::u16string> out;
  const std::u16string s = command;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == u' ') ++i;
    if (i >= s.size()) break;
    if (s[i] == u'"') {
      const size_t end = s.find(u'"', i + 1);
      out.push_back(s.substr(i + 1, (end == std::u16string::npos ? s.size() : end) - i - 1));
      i = end == std::u16string::npos ? s.size() : end + 1;
    } else {
      size_t end = s.find(u' ', i);
      if (end == std::u16string::npos) end = s.size();
      out.push_back(s.substr(i, end - i));
      i = end;
    }
  }
  return out;
}

// Prefers the program's own device and otherwise opens a fallback, which is kept until the last
// alias closes. The caller must hold the registry's mutex, as SendString does during an open.
audio::SoundDevice* Device() {
  if (audio::SoundDevice* d = audio::CurrentDevice()) return d;
  Registry& r = Reg();
  if (!r.ownDevice) {
    auto d = std::make_unique<audio::SoundDevice>();
    if (Failed(d->Open(audio::ConfiguredSink()))) return nullptr;
    r.ownDevice = std::move(d);
  }
  return r.ownDevice.get();
}

u32 OpenWave(const std::u16string& path, const std::u16string& alias) {
  File file;
  if (!file.Open(path, kAccessRead, kShareRead, FileDisposition::OpenExisting)) return err::FileNotFound;
  audio::WaveInfo info;
  if (!audio::ReadWaveHeader(file.Get(), &info) || info.dataSize < info.format.blockAlign) return err::InvalidFile;
  audio::SoundDevice* device = Device();
  if (!device) return err::Hardware;
  auto dev = std::make_shared<WaveDevice>();
  // The size is cut to whole frames: 10 data bytes with a block of 4 make an 8-byte buffer, so the
  // frame count below is exact.
  const audio::BufferDesc desc{audio::bufflag::kCtrlPositionNotify | audio::bufflag::kCtrlVolume |
                                   audio::bufflag::kGlobalFocus,
                               info.dataSize - info.dataSize % info.format.blockAlign, &info.format};
  if (Failed(device->CreateBuffer(desc, &dev->buffer))) return err::InvalidFile;
  void* p = nullptr;
  u32 n = 0, got = 0;
  dev->buffer->Lock(0, dev->buffer->Size(), &p, &n, nullptr, nullptr);
  if (!ReadFile(file.Get(), p, n, &got) || got != n) return err::InvalidFile;
  dev->events = std::make_shared<audio::EventSet>(2);
  const audio::NotifyPosition stop{audio::kOffsetStop, dev->events, kEventStopped};
  dev->buffer->SetNotificationPositions(1, &stop);
  dev->rate = info.format.samplesPerSec;
  dev->frameSize = info.format.blockAlign;
  dev->frames = dev->buffer->Size() / dev->frameSize;
  dev->alias = alias;
  // The thread gets a plain pointer on purpose. A shared_ptr would keep the device alive from
  // inside its own thread, and the destructor that ends the thread would never run.
  WaveDevice* raw = dev.get();
  if (!StartThread(&dev->watcher, [raw] { raw->Watch(); })) return err::OutOfMemory;
  Registry& r = Reg();
  // The watcher is already running, but it reads id only for a pending notification, and none can
  // be pending before the alias is registered.
  dev->id = r.nextId++;
  r.byAlias[Upper(alias)] = std::move(dev);
  return err::Ok;
}

u32 Open(const std::vector<std::u16string>& t) {
  if (t.size() < 2) return err::MissingParameter;
  std::u16string alias, type;
  // Options come as keyword and value pairs after the verb and the name; a last word without a
  // partner is not looked at.
  for (size_t i = 2; i + 1 < t.size(); i += 2) {
    if (Is(t[i], u"alias")) {
      alias = t[i + 1];
    } else if (Is(t[i], u"type")) {
      type = t[i + 1];
    } else {
      return err::UnrecognizedKeyword;
    }
  }
  // With a type, the second token is a file and the type names the device. Without one, the second
  // token is the device itself, so "open cdaudio" is judged by that word and "open waveaudio"
  // lacks its file.
  const bool isFile = !type.empty();
  const std::u16string kind = isFile ? type : t[1];
  if (alias.empty()) alias = t[1];
  if (Reg().byAlias.count(Upper(alias))) return err::DuplicateAlias;
  if (Is(kind, u"waveaudio")) {
    if (!isFile) return err::MissingParameter;
    return OpenWave(t[1], alias);
  }
  // No CD drive, MIDI sequencer or video player: their drivers are missing.
  if (Is(kind, u"cdaudio") || Is(kind, u"sequencer") || Is(kind, u"avivideo") || Is(kind, u"mpegvideo")) {
    return err::CannotLoadDriver;
  }
  return err::InvalidDeviceName;
}

// Without a buffer the answer is dropped and the command still succeeds. The terminator counts:
// "playing" needs 8 characters, and with fewer ret is left untouched.
u32 Reply(char16_t* ret, u32 retChars, const std::u16string& text) {
  if (!ret || retChars == 0) return err::Ok;
  if (text.size() + 1 > retChars) return err::ParamOverflow;
  for (size_t i = 0; i < text.size(); ++i) ret[i] = text[i];
  ret[text.size()] = 0;
  return err::Ok;
}

u32 Command(WaveDevice& d, const std::vector<std::u16string>& t, char16_t* ret, u32 retChars, void* window) {
  const std::u16string& verb = t[0];
  // Starts after the verb and the alias, so a device whose alias is "notify" does not switch the
  // option on.
  auto has = [&](const char16_t* word) {
    for (size_t i = 2; i < t.size(); ++i) {
      if (Is(t[i], word)) return true;
    }
    return false;
  };
  if (Is(verb, u"play")) {
    if (has(u"from") || has(u"to")) return err::UnsupportedFunction;
    // Any new play ends the earlier notification, with or without "notify". This must come before
    // the new one is armed, and arming must come before Play, or the end of a very short sound
    // could find nothing pending.
    d.Supersede(kNotifySuperseded);
    if (has(u"notify")) {
      std::lock_guard<std::mutex> lock(d.m);
      d.notifyPending = true;
      d.notifyWindow = window;
    }
    return Failed(d.buffer->Play(0)) ? err::Hardware : err::Ok;
  }
  if (Is(verb, u"stop")) {
    // Cleared before Stop, so that a stop event caused by it finds nothing pending and is not
    // reported as a successful end.
    d.Supersede(kNotifyAborted);
    d.buffer->Stop();
    return err::Ok;
  }
  if (Is(verb, u"seek")) {
    if (t.size() < 4 || !Is(t[2], u"to")) return err::MissingParameter;
    d.Supersede(kNotifyAborted);
    d.buffer->Stop();
    if (Is(t[3], u"start")) return Failed(d.buffer->SetCurrentPosition(0)) ? err::Hardware : err::Ok;
    // Seeks to the last frame, not past it: 1000 frames of 4 bytes give offset 3996. OpenWave
    // refuses files with less than one frame, so the subtraction cannot wrap.
    if (Is(t[3], u"end")) return Failed(d.buffer->SetCurrentPosition((d.frames - 1) * d.frameSize)) ? err::Hardware : err::Ok;
    return err::UnrecognizedKeyword;
  }
  if (Is(verb, u"set")) {
    if (t.size() >= 5 && Is(t[2], u"time") && Is(t[3], u"format")) {
      return Is(t[4], u"milliseconds") || Is(t[4], u"ms") ? err::Ok : err::BadTimeFormat;
    }
    return err::UnrecognizedKeyword;
  }
  if (Is(verb, u"status")) {
    if (t.size() < 3) return err::MissingParameter;
    if (Is(t[2], u"length")) {
      if (t.size() > 3) return err::UnsupportedFunction;  // tracks belong to CD audio
      char16_t ms[24];
      // Widened to 64 bits because the product passes 32 bits after 4294967 frames, about 97
      // seconds at 44100 Hz. 66150 frames at that rate answer 1500.
      Format(ms, 24, u"%u", static_cast<u32>(static_cast<u64>(d.frames) * 1000 / d.rate));
      return Reply(ret, retChars, ms);
    }
    if (Is(t[2], u"mode")) {
      u32 status = 0;
      d.buffer->GetStatus(&status);
      return Reply(ret, retChars, status & audio::kStatusPlaying ? u"playing" : u"stopped");
    }
    return err::UnrecognizedKeyword;
  }
  return err::UnrecognizedCommand;
}

}  // namespace

void SetNotifyHandler(NotifyHandler handler) { g_handler = handler ? handler : &PostNotify; }

u32 GetDeviceId(const char16_t* alias) {
  if (!alias) return 0;
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.m);
  auto it = r.byAlias.find(Upper(alias));
  return it == r.byAlias.end() ? 0 : it->second->id;
}

u32 SendString(const char16_t* command, char16_t* ret, u32 retChars, void* notifyWindow) {
  if (!command) return err::MissingCommandString;
  const std::vector<std::u16string> t = Tokens(command);
  if (t.empty()) return err::MissingCommandString;
  Registry& r = Reg();
  std::unique_lock<std::mutex> lock(r.m);
  if (Is(t[0], u"open")) return Open(t);
  if (t.size() < 2) return err::MissingParameter;
  auto it = r.byAlias.find(Upper(t[1]));
  if (it == r.byAlias.end()) return err::InvalidDeviceName;
  // This copy keeps the device alive through the command even if another thread closes the alias
  // meanwhile.
  std::shared_ptr<WaveDevice> d = it->second;
  if (Is(t[0], u"close")) {
    r.byAlias.erase(it);
    const bool last = r.byAlias.empty();
    // Released first, because the handler may call back into SendString or GetDeviceId, and
    // destroying the device waits for a watcher that may be inside that handler.
    lock.unlock();
    d->Supersede(kNotifyAborted);
    d.reset();
    if (last) {
      std::lock_guard<std::mutex> again(r.m);
      // Checked again, since another thread may have opened a device while the lock was free.
      if (r.byAlias.empty()) r.ownDevice.reset();
    }
    return err::Ok;
  }
  lock.unlock();
  return Command(*d, t, ret, retChars, notifyWindow);
}

}  // namespace plat::mci
