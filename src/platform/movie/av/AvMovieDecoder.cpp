// The movie decoder over FFmpeg's libraries: libavformat finds the container
// by the bytes alone (through our own reader, so no protocol, URL or second
// file is ever opened), libavcodec decodes, libswscale writes pictures into
// the caller's memory and libswresample turns sound into 16-bit stereo.
#include <dlfcn.h>
#if defined(__SANITIZE_ADDRESS__)
#define LW_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LW_LEAK_CHECKED 1
#endif
#endif
#ifdef LW_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/LastError.h"
#include "platform/movie/MovieDecoder.h"
#include "platform/posix/File.h"
#include "platform/posix/Thread.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace plat::movie {

namespace {

// FFmpeg's libraries are opened when the first movie is, not when the program
// starts: loading them (a hundred libraries with what they depend on) costs
// start-up time that a player who sees no movie never needs back.
enum AvLib { kUtil, kResample, kCodec, kFormat, kScale, kAvLibCount };

#define LW_STR2(x) #x
#define LW_STR(x) LW_STR2(x)
const char* const kAvLibNames[kAvLibCount] = {
    "libavutil.so." LW_STR(LIBAVUTIL_VERSION_MAJOR), "libswresample.so." LW_STR(LIBSWRESAMPLE_VERSION_MAJOR),
    "libavcodec.so." LW_STR(LIBAVCODEC_VERSION_MAJOR), "libavformat.so." LW_STR(LIBAVFORMAT_VERSION_MAJOR),
    "libswscale.so." LW_STR(LIBSWSCALE_VERSION_MAJOR)};
#undef LW_STR
#undef LW_STR2

#define LW_AV_FUNCTIONS(X) \
  X(kUtil, av_channel_layout_compare) \
  X(kUtil, av_channel_layout_copy) \
  X(kUtil, av_channel_layout_uninit) \
  X(kUtil, av_dict_free) \
  X(kUtil, av_dict_set) \
  X(kFormat, av_find_best_stream) \
  X(kUtil, av_frame_alloc) \
  X(kUtil, av_frame_free) \
  X(kUtil, av_frame_move_ref) \
  X(kUtil, av_frame_unref) \
  X(kUtil, av_free) \
  X(kUtil, av_freep) \
  X(kUtil, av_log_set_level) \
  X(kUtil, av_malloc) \
  X(kUtil, av_opt_set_int) \
  X(kCodec, av_packet_alloc) \
  X(kCodec, av_packet_free) \
  X(kCodec, av_packet_move_ref) \
  X(kCodec, av_packet_unref) \
  X(kFormat, av_read_frame) \
  X(kUtil, av_rescale) \
  X(kUtil, av_rescale_q) \
  X(kUtil, av_strerror) \
  X(kCodec, avcodec_alloc_context3) \
  X(kCodec, avcodec_find_decoder) \
  X(kCodec, avcodec_flush_buffers) \
  X(kCodec, avcodec_free_context) \
  X(kCodec, avcodec_get_name) \
  X(kCodec, avcodec_open2) \
  X(kCodec, avcodec_parameters_to_context) \
  X(kCodec, avcodec_receive_frame) \
  X(kCodec, avcodec_send_packet) \
  X(kFormat, avformat_alloc_context) \
  X(kFormat, avformat_close_input) \
  X(kFormat, avformat_find_stream_info) \
  X(kFormat, avformat_open_input) \
  X(kFormat, avformat_seek_file) \
  X(kFormat, avio_alloc_context) \
  X(kFormat, avio_context_free) \
  X(kFormat, avio_seek) \
  X(kResample, swr_alloc_set_opts2) \
  X(kResample, swr_convert) \
  X(kResample, swr_free) \
  X(kResample, swr_get_out_samples) \
  X(kResample, swr_init) \
  X(kScale, sws_alloc_context) \
  X(kScale, sws_init_context) \
  X(kScale, sws_scale) \
  X(kScale, sws_freeContext)

struct AvApi {
#define X(lib, name) decltype(&::name) name = nullptr;
  LW_AV_FUNCTIONS(X)
#undef X
};

AvApi g_av;
std::atomic<bool> g_avLoaded{false};
// Tests: the loader's text of a library that fails to load, or empty.
std::mutex g_simulatedLock;
std::string g_simulatedFailure;

const AvApi& Av() { return g_av; }

// The blocks FFmpeg's libraries and what they bring along make as they are
// loaded and unloaded (their start-up: OpenMP's settings, pixman's table of
// routines, a C++ library's statics) are theirs, and some are never given
// back, not even by the library's unload: after the last movie they are lost
// with its memory, from no module the leak check can name. The sanitizer
// build's leak check passes over the blocks made on this thread while the
// loader runs, and only those: a block made while a movie plays is checked.
void* OpenLibrary(const char* name) {
#ifdef LW_LEAK_CHECKED
  const __lsan::ScopedDisabler loaderBlocks;
#endif
  return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

void CloseLibrary(void* library) {
#ifdef LW_LEAK_CHECKED
  const __lsan::ScopedDisabler loaderBlocks;
#endif
  dlclose(library);
}

// The libraries' handles while they are open, and the decoders using them.
std::mutex g_avLock;
void* g_avLibs[kAvLibCount] = {};
bool g_avTried = false, g_avOk = false;
std::string g_avWhy, g_avFailedLibrary;
HRESULT g_avFailure = hr::Ok;
u32 g_avUsers = 0;

// Closing the libraries unmaps about a hundred of them and runs their
// finalisers: 20-50 ms that the player would see as a stalled frame if the
// thread that closed the last movie did it. The close is handed to a thread
// of its own instead. A movie opened before that thread took the handles
// keeps them (nothing is closed); one opened while they are being closed
// opens them anew, which the loader orders against the close.
std::condition_variable g_unloadCv;
bool g_unloadWanted = false, g_unloading = false, g_unloaderQuit = false;
MovieLibraryUnloadObserver g_unloadObserver = nullptr;

// The unloading thread, started at the first close and stopped (after any
// close it was asked for) when the program ends.
struct Unloader {
  std::thread thread;
  ~Unloader() {
    {
      std::lock_guard<std::mutex> g(g_avLock);
      g_unloaderQuit = true;
    }
    g_unloadCv.notify_all();
    if (thread.joinable()) thread.join();
  }
};

Unloader& TheUnloader() {
  static Unloader unloader;
  return unloader;
}

void UnloadWhenWanted() {
  std::unique_lock<std::mutex> g(g_avLock);
  for (;;) {
    g_unloadCv.wait(g, [] { return g_unloadWanted || g_unloaderQuit; });
    if (!g_unloadWanted) return;
    g_unloadWanted = false;
    // A movie opened since the close asked for this keeps the libraries.
    if (g_avUsers > 0 || !g_avOk) {
      g_unloadCv.notify_all();
      continue;
    }
    void* libs[kAvLibCount];
    std::copy(std::begin(g_avLibs), std::end(g_avLibs), libs);
    std::fill(std::begin(g_avLibs), std::end(g_avLibs), nullptr);
    g_av = AvApi{};
    g_avTried = g_avOk = false;
    g_unloading = true;
    const MovieLibraryUnloadObserver observer = g_unloadObserver;
    g.unlock();
    if (observer) observer();
    for (int i = kAvLibCount - 1; i >= 0; --i)
      if (libs[i]) CloseLibrary(libs[i]);
    g.lock();
    g_unloading = false;
    g_unloadCv.notify_all();
  }
}

constexpr HRESULT kLibraryNotLoaded = static_cast<HRESULT>(0x8007007Eu);  // the module was not found

// What the loader's text says of a library that did not load: its name (the
// one it was asked for, or a library that one needs) and the code the
// failure is told with. The loader maps a library's segments into memory;
// when the system refuses that, memory (the address space a limit leaves
// the process) ran short, and the library itself is whole.
HRESULT LibraryFailure(const char* loaderText, const char* asked, std::string* library) {
  const std::string text = loaderText ? loaderText : "";
  const size_t colon = text.find(": ");
  *library = colon != std::string::npos && colon > 0 ? text.substr(0, colon) : std::string(asked);
  const bool unmapped = text.find("failed to map segment") != std::string::npos ||
                        text.find("cannot map zero-fill pages") != std::string::npos ||
                        text.find("Cannot allocate memory") != std::string::npos;
  return unmapped ? hr::OutOfMemory : kLibraryNotLoaded;
}

// Opens the libraries unless they are open, for one decoder more; the
// failure's code with the reason, and the library when one did not load
// (the movies are then skipped).
HRESULT AcquireAv(std::string* reason, std::string* library) {
  {
    std::lock_guard<std::mutex> g(g_simulatedLock);
    if (!g_simulatedFailure.empty()) {
      *reason = "FFmpeg's libraries cannot be loaded (" + g_simulatedFailure + ")";
      return LibraryFailure(g_simulatedFailure.c_str(), kAvLibNames[0], library);
    }
  }
  std::lock_guard<std::mutex> g(g_avLock);
  if (!g_avTried) {
    g_avTried = true;
    void** libs = g_avLibs;
    bool ok = true;
    g_avFailedLibrary.clear();
    for (int i = 0; i < kAvLibCount && ok; ++i) {
      libs[i] = OpenLibrary(kAvLibNames[i]);
      if (!libs[i]) {
        const char* e = dlerror();
        g_avWhy = std::string("FFmpeg's libraries cannot be loaded (") + (e ? e : kAvLibNames[i]) + ")";
        g_avFailure = LibraryFailure(e, kAvLibNames[i], &g_avFailedLibrary);
        ok = false;
      }
    }
    // Each function is looked up in its own library first, then in the others.
    auto find = [&](int first, const char* name) -> void* {
      if (void* f = dlsym(libs[first], name)) return f;
      for (int i = 0; i < kAvLibCount; ++i)
        if (void* f = dlsym(libs[i], name)) return f;
      return nullptr;
    };
#define X(lib, name)                                                     \
  if (ok) {                                                              \
    g_av.name = reinterpret_cast<decltype(g_av.name)>(find(lib, #name)); \
    if (!g_av.name) {                                                    \
      g_avWhy = std::string("FFmpeg's libraries lack ") + #name;         \
      g_avFailure = hr::NotImpl;                                         \
      ok = false;                                                        \
    }                                                                    \
  }
    LW_AV_FUNCTIONS(X)
#undef X
    g_avOk = ok;
    if (!ok) {
      // What did load is given back: it would hold its memory for the rest
      // of the run and play nothing.
      g_av = AvApi{};
      for (int i = kAvLibCount - 1; i >= 0; --i)
        if (libs[i]) CloseLibrary(std::exchange(libs[i], nullptr));
      // Another attempt would find a library missing or lacking the same;
      // memory may be there for the next movie.
      if (g_avFailure == hr::OutOfMemory) g_avTried = false;
    }
  }
  if (!g_avOk) {
    *reason = g_avWhy;
    *library = g_avFailedLibrary;
    return g_avFailure;
  }
  ++g_avUsers;
  g_avLoaded.store(true);
  return hr::Ok;
}

// One decoder fewer. With the last one gone the libraries are closed: with
// what they load they hold about 16 MB resident that would otherwise stay
// for the rest of the game (the staff roll after the closing movie needs
// that room); the next movie opens them again. The close itself is left to
// the unloading thread.
void ReleaseAv() {
  Unloader& unloader = TheUnloader();
  std::lock_guard<std::mutex> g(g_avLock);
  if (g_avUsers == 0 || --g_avUsers > 0 || !g_avOk) return;
  g_avLoaded.store(false);
  g_unloadWanted = true;
  if (!unloader.thread.joinable() && !StartThread(&unloader.thread, UnloadWhenWanted)) {
    // No thread to be had: the libraries stay open for the next movie.
    g_unloadWanted = false;
    return;
  }
  g_unloadCv.notify_all();
}

}  // namespace

bool MovieLibrariesLoaded() { return g_avLoaded.load(); }

void WaitForMovieLibraryUnload() {
  std::unique_lock<std::mutex> g(g_avLock);
  g_unloadCv.wait(g, [] { return !g_unloadWanted && !g_unloading; });
}

void SetMovieLibraryUnloadObserver(MovieLibraryUnloadObserver observer) {
  std::lock_guard<std::mutex> g(g_avLock);
  g_unloadObserver = observer;
}
void SimulateMovieLibraryFailure(const char* loaderText) {
  std::lock_guard<std::mutex> g(g_simulatedLock);
  g_simulatedFailure = loaderText ? loaderText : "";
}


namespace {

constexpr HRESULT kNotAMovie = static_cast<HRESULT>(0x8007000Du);
constexpr int kIoBufferSize = 32 * 1024;
// A pass of a movie lasts at most this long; times beyond count as damage.
constexpr i64 kMaxPassUs = 6ll * 3600 * 1000000;
// How far a timestamp may jump ahead before it counts as damage.
constexpr i64 kMaxJumpUs = 10ll * 1000000;
// Queues: pictures the worker decodes ahead, and sound in milliseconds.
constexpr size_t kPictureQueue = 6;
constexpr size_t kPictureBytesCap = 96u << 20;
constexpr i64 kAudioFullMs = 1000, kAudioCapMs = 4000;
// The picture packets read on the way to the sound while the picture queue
// is full wait undecoded, up to this many bytes: a packet is a small part
// of the picture it decodes to.
constexpr size_t kHeldPacketBytesCap = 16u << 20;
// Consecutive failures that end the movie.
constexpr u32 kMaxConsecutiveErrors = 64;
constexpr u32 kMaxRetries = 1000;
// How far short of the length a file states its pictures and sound may end
// (streams of a whole file end within a picture or a sound packet of it).
constexpr i64 kShortPassSlackUs = 250000;

std::string AvErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  Av().av_strerror(code, text, sizeof text);
  return text;
}

int ReadPacketBytes(void* opaque, uint8_t* buffer, int size) {
  const i64 got = static_cast<ByteSource*>(opaque)->Read(buffer, static_cast<u32>(std::max(size, 0)));
  if (got < 0) return AVERROR(EIO);
  return got == 0 ? AVERROR_EOF : static_cast<int>(got);
}

int64_t SeekBytes(void* opaque, int64_t offset, int whence) {
  auto* source = static_cast<ByteSource*>(opaque);
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return source->Size();
  const u32 method = whence == SEEK_SET ? kSeekBegin : whence == SEEK_CUR ? kSeekCurrent : kSeekEnd;
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return AVERROR(EINVAL);
  const i64 position = source->Seek(offset, method);
  return position < 0 ? AVERROR(EIO) : position;
}

// A container that names another file (a playlist, a concatenation list, a
// reference movie) gets nothing: only the bytes we were handed are read.
int RefuseOtherFiles(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

AVPixelFormat DestinationFormat(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::Bgra8888: return AV_PIX_FMT_BGRA;
    default: return AV_PIX_FMT_BGRA;
  }
}

struct QueuedPicture {
  AVFrame* frame = nullptr;
  i64 timeUs = 0;
  size_t bytes = 0;
};

struct QueuedSound {
  std::vector<i16> samples;  // interleaved stereo
  u64 startFrame = 0;        // on the timeline, in frames of the output rate
  size_t used = 0;           // stereo frames already taken
  u64 Frames() const { return samples.size() / 2; }
};

class AvMovieDecoder : public MovieDecoder {
 public:
  AvMovieDecoder(std::unique_ptr<ByteSource> source, const DecoderOptions& options)
      : source_(std::move(source)), options_(options) {}
  ~AvMovieDecoder() override {
    StopWorker();
    ClearQueues();
    Av().av_frame_free(&picture_);
    Av().sws_freeContext(sws_);
    Av().swr_free(&swr_);
    Av().avcodec_free_context(&video_);
    Av().avcodec_free_context(&audio_);
    Av().avformat_close_input(&format_);
    if (io_) Av().av_freep(&io_->buffer);
    Av().avio_context_free(&io_);
    ReleaseAv();
  }

  HRESULT Open(std::string* reason);

  const MovieInfo& Info() const override { return info_; }
  bool AdvanceVideo(i64 timeUs) override;
  bool HasPicture() const override { return picture_ != nullptr; }
  i64 PictureTime() const override { return pictureUs_; }
  bool ConvertPicture(u8* dst, u32 pitch, u32 width, u32 height, PixelLayout layout) override;
  u32 ReadAudio(u64 fromFrame, i16* out, u32 frames) override;
  bool IsFinishedAt(i64 timeUs) override;
  HRESULT SeekTo(i64 timeUs) override;
  u32 ErrorCount() const override { return errors_.load(); }
  std::string LastError() const override {
    std::lock_guard<std::mutex> lock(m_);
    return lastError_;
  }
  u32 MostPicturesQueued() const override {
    std::lock_guard<std::mutex> lock(m_);
    return mostPictures_;
  }

 private:
  HRESULT OpenCodec(int index, AVCodecContext** out, std::string* reason);
  // The conversion for these sizes and formats, made once while they stay.
  bool Converter(int srcW, int srcH, int srcFormat, u32 width, u32 height, PixelLayout layout);
  // Decoding from the file's position, whose time is about `fromUs`. False,
  // with the last error set, when no thread could be made for it.
  bool StartWorker(i64 fromUs);
  void StopWorker();
  void ClearQueues();
  void Run();
  // The worker's steps.
  enum class Step { Quit, Read, DecodeHeld, EndPass };
  // Waits until one step can be taken and answers it.
  Step WaitForRoom();
  // Keeps a picture packet until the picture queue has room for it.
  void HoldVideo(AVPacket* packet);
  void DecodeHeldVideo();
  void DecodeVideo(const AVPacket* packet);
  void DecodeAudio(const AVPacket* packet);
  void PushPicture(AVFrame* frame);
  void PushSound(AVFrame* frame);
  bool StartNextPass();
  // A pass that ends well before the length the file states: its bytes
  // broke off (a cut file), which the libraries take for the end.
  void NoteShortPass();
  void NoteError(const std::string& what, int code);
  void End();
  i64 StreamTimeUs(const AVStream* stream, int64_t ts) const;
  u64 UsToFrames(i64 us) const { return static_cast<u64>(std::max<i64>(us, 0)) * info_.sampleRate / 1000000; }
  i64 QueuedAudioMs() const {
    u64 frames = 0;
    for (const QueuedSound& s : sound_) frames += s.Frames() - s.used;
    return info_.sampleRate ? static_cast<i64>(frames * 1000 / info_.sampleRate) : 0;
  }

  std::unique_ptr<ByteSource> source_;
  DecoderOptions options_;
  MovieInfo info_;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  int videoIndex_ = -1, audioIndex_ = -1;
  i64 startUs_ = 0;        // the file's first time
  i64 frameUs_ = 40000;    // one picture's length
  SwsContext* sws_ = nullptr;
  std::vector<u32> scratch_;  // 32-bit pixels on the way to a 16-bit layout
  int swsKey_[6] = {};
  SwrContext* swr_ = nullptr;
  AVChannelLayout swrInLayout_{};
  int swrInFormat_ = -1, swrInRate_ = 0;

  // Worker-side pass state (only the worker touches these while it runs).
  i64 passOffsetUs_ = 0;
  i64 lastPictureUs_ = -1;
  i64 nextPictureUs_ = 0;
  u64 nextSoundFrame_ = 0;
  bool passHadOutput_ = false;
  u32 consecutiveErrors_ = 0;
  // Picture packets read but not decoded yet, in the file's order, and
  // whether the pass's packets have all been read.
  std::deque<AVPacket*> heldVideo_;
  size_t heldVideoBytes_ = 0;
  bool inputEnded_ = false;

  std::thread worker_;
  std::atomic<bool> quit_{false};
  std::atomic<u32> errors_{0};
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::deque<QueuedPicture> pictures_;
  size_t pictureBytes_ = 0;
  u32 mostPictures_ = 0;
  std::deque<QueuedSound> sound_;
  bool ended_ = false;
  bool blocked_ = false;  // the worker waits for room the caller alone can make
  i64 endUs_ = 0;         // the end of everything decoded so far
  std::string lastError_;

  AVFrame* picture_ = nullptr;  // the one shown (caller's thread)
  i64 pictureUs_ = 0;
};

int InterruptRequested(void* opaque) { return static_cast<std::atomic<bool>*>(opaque)->load() ? 1 : 0; }

HRESULT AvMovieDecoder::OpenCodec(int index, AVCodecContext** out, std::string* reason) {
  const AVStream* stream = format_->streams[index];
  const AVCodec* codec = Av().avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) {
    *reason = std::string("no decoder for ") + Av().avcodec_get_name(stream->codecpar->codec_id);
    return kNotAMovie;
  }
  AVCodecContext* context = Av().avcodec_alloc_context3(codec);
  if (!context) return hr::OutOfMemory;
  *out = context;
  int r = Av().avcodec_parameters_to_context(context, stream->codecpar);
  // One thread keeps the work of a movie on its own worker; the decode is
  // the same either way.
  context->thread_count = 1;
  if (r >= 0) r = Av().avcodec_open2(context, codec, nullptr);
  if (r < 0) {
    *reason = std::string(codec->name) + ": " + AvErrorText(r);
    return kNotAMovie;
  }
  return hr::Ok;
}

HRESULT AvMovieDecoder::Open(std::string* reason) {
  Av().av_log_set_level(AV_LOG_QUIET);
  auto* buffer = static_cast<u8*>(Av().av_malloc(kIoBufferSize));
  if (!buffer) return hr::OutOfMemory;
  io_ = Av().avio_alloc_context(buffer, kIoBufferSize, 0, source_.get(), &ReadPacketBytes, nullptr, &SeekBytes);
  if (!io_) {
    Av().av_free(buffer);
    return hr::OutOfMemory;
  }
  format_ = Av().avformat_alloc_context();
  if (!format_) return hr::OutOfMemory;
  format_->pb = io_;
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  format_->io_open = &RefuseOtherFiles;
  format_->interrupt_callback = AVIOInterruptCB{&InterruptRequested, &quit_};
  AVDictionary* settings = nullptr;
  Av().av_dict_set(&settings, "protocol_whitelist", "none", 0);
  int r = Av().avformat_open_input(&format_, nullptr, nullptr, &settings);
  Av().av_dict_free(&settings);
  if (r < 0) {
    // The context is freed by the failed open; our reader is not.
    *reason = AvErrorText(r);
    return kNotAMovie;
  }
  if ((r = Av().avformat_find_stream_info(format_, nullptr)) < 0) {
    *reason = AvErrorText(r);
    return kNotAMovie;
  }
  videoIndex_ = Av().av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (videoIndex_ < 0) {
    *reason = "no picture";
    return kNotAMovie;
  }
  const AVCodecParameters* vp = format_->streams[videoIndex_]->codecpar;
  if (vp->width <= 0 || vp->height <= 0 || static_cast<u32>(vp->width) > kMaxMovieSide ||
      static_cast<u32>(vp->height) > kMaxMovieSide ||
      static_cast<u64>(vp->width) * static_cast<u64>(vp->height) > kMaxMoviePixels) {
    *reason = "picture size " + std::to_string(vp->width) + "x" + std::to_string(vp->height) + " out of bounds";
    return kNotAMovie;
  }
  HRESULT h = OpenCodec(videoIndex_, &video_, reason);
  if (Failed(h)) return h;
  info_.width = static_cast<u32>(vp->width);
  info_.height = static_cast<u32>(vp->height);
  const AVStream* vs = format_->streams[videoIndex_];
  AVRational rate = vs->avg_frame_rate.num > 0 && vs->avg_frame_rate.den > 0 ? vs->avg_frame_rate : vs->r_frame_rate;
  if (rate.num > 0 && rate.den > 0) frameUs_ = std::clamp<i64>(Av().av_rescale(1000000, rate.den, rate.num), 1000, 1000000);

  if (options_.wantAudio) {
    audioIndex_ = Av().av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, videoIndex_, nullptr, 0);
    if (audioIndex_ >= 0) {
      const AVCodecParameters* ap = format_->streams[audioIndex_]->codecpar;
      const bool fits = ap->ch_layout.nb_channels >= 1 &&
                        static_cast<u32>(ap->ch_layout.nb_channels) <= kMaxMovieChannels &&
                        static_cast<u32>(ap->sample_rate) >= kMinMovieRate &&
                        static_cast<u32>(ap->sample_rate) <= kMaxMovieRate;
      std::string why;
      if (!fits || Failed(OpenCodec(audioIndex_, &audio_, &why))) {
        // A picture without its sound still plays, silent.
        Av().avcodec_free_context(&audio_);
        audioIndex_ = -1;
        lastError_ = fits ? why : "sound format out of bounds";
      } else {
        info_.hasAudio = true;
        info_.sampleRate = static_cast<u32>(ap->sample_rate);
      }
    }
  }
  startUs_ = format_->start_time != AV_NOPTS_VALUE ? format_->start_time : 0;
  if (format_->duration > 0 && format_->duration <= kMaxPassUs) info_.durationUs = format_->duration;
  info_.description = std::string(format_->iformat->name) + " " + video_->codec->name +
                      (audio_ ? std::string(" ") + audio_->codec->name : std::string());
  if (!StartWorker(0)) {
    *reason = "no thread for the decoder";
    return HResultFromLastError();
  }
  return hr::Ok;
}

bool AvMovieDecoder::StartWorker(i64 fromUs) {
  quit_ = false;
  ended_ = false;
  blocked_ = false;
  passOffsetUs_ = 0;
  lastPictureUs_ = -1;
  nextPictureUs_ = fromUs;
  nextSoundFrame_ = UsToFrames(fromUs);
  passHadOutput_ = false;
  consecutiveErrors_ = 0;
  inputEnded_ = false;
  return StartThread(&worker_, [this] { Run(); });
}

void AvMovieDecoder::StopWorker() {
  {
    std::lock_guard<std::mutex> lock(m_);
    quit_ = true;
  }
  cv_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void AvMovieDecoder::ClearQueues() {
  for (QueuedPicture& p : pictures_) Av().av_frame_free(&p.frame);
  pictures_.clear();
  pictureBytes_ = 0;
  sound_.clear();
  for (AVPacket*& p : heldVideo_) Av().av_packet_free(&p);
  heldVideo_.clear();
  heldVideoBytes_ = 0;
}

i64 AvMovieDecoder::StreamTimeUs(const AVStream* stream, int64_t ts) const {
  if (ts == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
  return Av().av_rescale_q(ts, stream->time_base, AVRational{1, 1000000}) - startUs_ + passOffsetUs_;
}

void AvMovieDecoder::NoteError(const std::string& what, int code) {
  ++errors_;
  ++consecutiveErrors_;
  std::lock_guard<std::mutex> lock(m_);
  lastError_ = what + ": " + AvErrorText(code);
}

void AvMovieDecoder::NoteShortPass() {
  if (info_.durationUs <= 0) return;
  i64 reached = 0;
  {
    std::lock_guard<std::mutex> lock(m_);
    reached = endUs_ - passOffsetUs_;
  }
  if (reached + kShortPassSlackUs >= info_.durationUs) return;
  ++errors_;
  std::lock_guard<std::mutex> lock(m_);
  lastError_ = "reading: the file ends after " + std::to_string(reached / 1000) + " ms of its " +
               std::to_string(info_.durationUs / 1000) + " ms";
}

void AvMovieDecoder::End() {
  {
    std::lock_guard<std::mutex> lock(m_);
    ended_ = true;
  }
  cv_.notify_all();
}

AvMovieDecoder::Step AvMovieDecoder::WaitForRoom() {
  std::unique_lock<std::mutex> lock(m_);
  for (;;) {
    if (quit_) return Step::Quit;
    const bool pictureRoom = pictures_.size() < kPictureQueue;
    // Held packets go first, so that pictures come in the file's order.
    if (!heldVideo_.empty() && pictureRoom) return Step::DecodeHeld;
    // A looping movie's next pass is read at once, as its sound follows
    // on: what the pass still holds is decoded first, room or not.
    if (inputEnded_) {
      if (heldVideo_.empty() || options_.loop) return Step::EndPass;
    } else {
      const bool overCap = pictureBytes_ >= kPictureBytesCap || QueuedAudioMs() >= kAudioCapMs ||
                           heldVideoBytes_ >= kHeldPacketBytesCap;
      const bool wantsSound = audio_ && QueuedAudioMs() < kAudioFullMs;
      if (!overCap && (pictureRoom || wantsSound)) return Step::Read;
    }
    blocked_ = true;
    cv_.notify_all();
    cv_.wait(lock);
  }
}

void AvMovieDecoder::HoldVideo(AVPacket* packet) {
  AVPacket* held = Av().av_packet_alloc();
  if (!held) return;
  Av().av_packet_move_ref(held, packet);
  heldVideoBytes_ += static_cast<size_t>(std::max(held->size, 0));
  heldVideo_.push_back(held);
}

void AvMovieDecoder::DecodeHeldVideo() {
  AVPacket* packet = heldVideo_.front();
  heldVideo_.pop_front();
  heldVideoBytes_ -= static_cast<size_t>(std::max(packet->size, 0));
  DecodeVideo(packet);
  Av().av_packet_free(&packet);
}

void AvMovieDecoder::PushPicture(AVFrame* frame) {
  if (frame->width <= 0 || frame->height <= 0 || static_cast<u32>(frame->width) > kMaxMovieSide ||
      static_cast<u32>(frame->height) > kMaxMovieSide ||
      static_cast<u64>(frame->width) * static_cast<u64>(frame->height) > kMaxMoviePixels) {
    NoteError("picture size out of bounds", AVERROR_INVALIDDATA);
    return;
  }
  // Damaged or missing timestamps take the next picture's place; the
  // pictures' times always grow. A time that does not grow is damaged too:
  // pulled up to a microsecond after the last picture, a file whose pictures
  // all say the same time would play them all at once, and a looping one
  // would start a pass every few microseconds.
  i64 t = StreamTimeUs(format_->streams[videoIndex_], frame->best_effort_timestamp);
  if (t == AV_NOPTS_VALUE || t <= lastPictureUs_ || t < nextPictureUs_ - kMaxJumpUs || t > nextPictureUs_ + kMaxJumpUs)
    t = nextPictureUs_;
  t = std::max(t, lastPictureUs_ + 1);
  if (t - passOffsetUs_ > kMaxPassUs) {
    NoteError("picture time out of bounds", AVERROR_INVALIDDATA);
    return;
  }
  QueuedPicture p;
  p.frame = Av().av_frame_alloc();
  if (!p.frame) return;
  Av().av_frame_move_ref(p.frame, frame);
  p.timeUs = t;
  for (AVBufferRef* b : p.frame->buf)
    if (b) p.bytes += b->size;
  lastPictureUs_ = t;
  nextPictureUs_ = t + frameUs_;
  passHadOutput_ = true;
  consecutiveErrors_ = 0;
  {
    std::lock_guard<std::mutex> lock(m_);
    pictureBytes_ += p.bytes;
    pictures_.push_back(p);
    mostPictures_ = std::max(mostPictures_, static_cast<u32>(pictures_.size()));
    endUs_ = std::max(endUs_, nextPictureUs_);
  }
  cv_.notify_all();
}

void AvMovieDecoder::PushSound(AVFrame* frame) {
  const int channels = frame->ch_layout.nb_channels;
  if (channels < 1 || static_cast<u32>(channels) > kMaxMovieChannels || frame->sample_rate < int(kMinMovieRate) ||
      frame->sample_rate > int(kMaxMovieRate) || frame->nb_samples <= 0) {
    NoteError("sound format out of bounds", AVERROR_INVALIDDATA);
    return;
  }
  if (!swr_ || Av().av_channel_layout_compare(&swrInLayout_, &frame->ch_layout) != 0 || swrInFormat_ != frame->format ||
      swrInRate_ != frame->sample_rate) {
    Av().swr_free(&swr_);
    Av().av_channel_layout_uninit(&swrInLayout_);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    int r = Av().swr_alloc_set_opts2(&swr_, &stereo, AV_SAMPLE_FMT_S16, static_cast<int>(info_.sampleRate),
                                &frame->ch_layout, static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                nullptr);
    if (r >= 0) r = Av().swr_init(swr_);
    if (r < 0) {
      Av().swr_free(&swr_);
      NoteError("sound conversion", r);
      return;
    }
    Av().av_channel_layout_copy(&swrInLayout_, &frame->ch_layout);
    swrInFormat_ = frame->format;
    swrInRate_ = frame->sample_rate;
  }
  const int room = Av().swr_get_out_samples(swr_, frame->nb_samples);
  if (room <= 0 || room > (1 << 20)) {
    NoteError("sound block out of bounds", AVERROR_INVALIDDATA);
    return;
  }
  QueuedSound s;
  s.samples.resize(static_cast<size_t>(room) * 2);
  u8* out = reinterpret_cast<u8*>(s.samples.data());
  const int got = Av().swr_convert(swr_, &out, room, const_cast<const u8**>(frame->extended_data), frame->nb_samples);
  if (got < 0) {
    NoteError("sound conversion", got);
    return;
  }
  if (got == 0) return;
  s.samples.resize(static_cast<size_t>(got) * 2);
  // Sound follows on from the last block unless its time says otherwise by
  // more than a little (a gap is silence; damage is ignored).
  const i64 t = StreamTimeUs(format_->streams[audioIndex_], frame->best_effort_timestamp);
  const i64 nextUs = static_cast<i64>(nextSoundFrame_ * 1000000 / info_.sampleRate);
  u64 start = nextSoundFrame_;
  if (t != AV_NOPTS_VALUE && t >= passOffsetUs_ && t <= nextUs + kMaxJumpUs && (t > nextUs + 20000 || t < nextUs - 20000))
    start = UsToFrames(t);
  if (static_cast<i64>(start * 1000000 / info_.sampleRate) - passOffsetUs_ > kMaxPassUs) {
    NoteError("sound time out of bounds", AVERROR_INVALIDDATA);
    return;
  }
  s.startFrame = start;
  nextSoundFrame_ = start + s.Frames();
  passHadOutput_ = true;
  consecutiveErrors_ = 0;
  {
    std::lock_guard<std::mutex> lock(m_);
    sound_.push_back(std::move(s));
    endUs_ = std::max(endUs_, static_cast<i64>(nextSoundFrame_ * 1000000 / info_.sampleRate));
  }
  cv_.notify_all();
}

void AvMovieDecoder::DecodeVideo(const AVPacket* packet) {
  int r = Av().avcodec_send_packet(video_, packet);
  if (r < 0 && r != AVERROR_EOF) {
    NoteError("picture", r);
    return;
  }
  AVFrame* frame = Av().av_frame_alloc();
  if (!frame) return;
  while ((r = Av().avcodec_receive_frame(video_, frame)) >= 0) {
    PushPicture(frame);
    Av().av_frame_unref(frame);
  }
  if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) NoteError("picture", r);
  Av().av_frame_free(&frame);
}

void AvMovieDecoder::DecodeAudio(const AVPacket* packet) {
  int r = Av().avcodec_send_packet(audio_, packet);
  if (r < 0 && r != AVERROR_EOF) {
    NoteError("sound", r);
    return;
  }
  AVFrame* frame = Av().av_frame_alloc();
  if (!frame) return;
  while ((r = Av().avcodec_receive_frame(audio_, frame)) >= 0) {
    PushSound(frame);
    Av().av_frame_unref(frame);
  }
  if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) NoteError("sound", r);
  Av().av_frame_free(&frame);
}

bool AvMovieDecoder::StartNextPass() {
  // A pass that gave nothing would only spin.
  if (!options_.loop || !passHadOutput_) return false;
  i64 end = 0;
  {
    std::lock_guard<std::mutex> lock(m_);
    end = endUs_;
  }
  if (Av().avformat_seek_file(format_, -1, INT64_MIN, format_->start_time != AV_NOPTS_VALUE ? format_->start_time : 0,
                         INT64_MAX, AVSEEK_FLAG_BACKWARD) < 0 &&
      Av().avio_seek(format_->pb, 0, SEEK_SET) < 0)
    return false;
  Av().avcodec_flush_buffers(video_);
  if (audio_) Av().avcodec_flush_buffers(audio_);
  passOffsetUs_ = end;
  nextPictureUs_ = end;
  if (audio_) nextSoundFrame_ = std::max(nextSoundFrame_, UsToFrames(end));
  passHadOutput_ = false;
  return true;
}

void AvMovieDecoder::Run() {
  AVPacket* packet = Av().av_packet_alloc();
  if (!packet) {
    End();
    return;
  }
  u32 retries = 0;
  for (;;) {
    const Step step = WaitForRoom();
    if (step == Step::Quit) break;
    if (step == Step::DecodeHeld) {
      DecodeHeldVideo();
      if (consecutiveErrors_ >= kMaxConsecutiveErrors) break;
      continue;
    }
    if (step == Step::EndPass) {
      // What the decoders still hold, then the next pass or the end.
      while (!heldVideo_.empty()) DecodeHeldVideo();
      DecodeVideo(nullptr);
      if (audio_) DecodeAudio(nullptr);
      NoteShortPass();
      if (!StartNextPass()) break;
      inputEnded_ = false;
      continue;
    }
    const int r = Av().av_read_frame(format_, packet);
    if (r == AVERROR(EAGAIN) && ++retries < kMaxRetries) continue;
    retries = 0;
    if (r < 0) {
      if (quit_) break;
      if (r != AVERROR_EOF) NoteError("reading", r);
      inputEnded_ = true;
      continue;
    }
    // A picture packet waits its turn undecoded: the sound read on ahead
    // of a full picture queue never fills it with pictures decoded early.
    if (packet->stream_index == videoIndex_)
      HoldVideo(packet);
    else if (packet->stream_index == audioIndex_)
      DecodeAudio(packet);
    Av().av_packet_unref(packet);
    if (consecutiveErrors_ >= kMaxConsecutiveErrors) break;
  }
  Av().av_packet_free(&packet);
  End();
}

bool AvMovieDecoder::AdvanceVideo(i64 timeUs) {
  std::unique_lock<std::mutex> lock(m_);
  bool changed = false;
  for (;;) {
    while (!pictures_.empty() && pictures_.front().timeUs <= timeUs) {
      Av().av_frame_free(&picture_);
      picture_ = pictures_.front().frame;
      pictureUs_ = pictures_.front().timeUs;
      pictureBytes_ -= pictures_.front().bytes;
      pictures_.pop_front();
      changed = true;
      blocked_ = false;
    }
    if (changed) cv_.notify_all();
    if (!options_.stepMode || !pictures_.empty() || ended_ || blocked_) return changed;
    cv_.wait(lock);
  }
}

bool AvMovieDecoder::Converter(int srcW, int srcH, int srcFormat, u32 width, u32 height, PixelLayout layout) {
  const int key[6] = {srcW, srcH, srcFormat, static_cast<int>(width), static_cast<int>(height),
                      static_cast<int>(layout)};
  if (sws_ && std::equal(key, key + 6, swsKey_)) return true;
  Av().sws_freeContext(sws_);
  sws_ = Av().sws_alloc_context();
  if (!sws_) return false;
  Av().av_opt_set_int(sws_, "srcw", srcW, 0);
  Av().av_opt_set_int(sws_, "srch", srcH, 0);
  Av().av_opt_set_int(sws_, "src_format", srcFormat, 0);
  Av().av_opt_set_int(sws_, "dstw", static_cast<int>(width), 0);
  Av().av_opt_set_int(sws_, "dsth", static_cast<int>(height), 0);
  Av().av_opt_set_int(sws_, "dst_format", DestinationFormat(layout), 0);
  Av().av_opt_set_int(sws_, "sws_flags", SWS_BILINEAR, 0);
  if (Av().sws_init_context(sws_, nullptr, nullptr) < 0) {
    Av().sws_freeContext(sws_);
    sws_ = nullptr;
    return false;
  }
  std::copy(key, key + 6, swsKey_);
  return true;
}

bool AvMovieDecoder::ConvertPicture(u8* dst, u32 pitch, u32 width, u32 height, PixelLayout layout) {
  const u32 pixelBytes = layout == PixelLayout::Bgra8888 ? 4 : 2;
  if (!picture_ || !dst || width == 0 || height == 0 || width > kMaxMovieSide || height > kMaxMovieSide ||
      pitch < width * pixelBytes)
    return false;
  if (layout == PixelLayout::Bgra8888) {
    if (!Converter(picture_->width, picture_->height, picture_->format, width, height, layout)) return false;
    u8* planes[4] = {dst, nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(pitch), 0, 0, 0};
    return Av().sws_scale(sws_, picture_->data, picture_->linesize, 0, picture_->height, planes, strides) > 0;
  }
  // The 16-bit layouts are packed from 32-bit pixels here: the library's
  // own 16-bit output dithers, which would speckle flat areas.
  if (!Converter(picture_->width, picture_->height, picture_->format, width, height, PixelLayout::Bgra8888))
    return false;
  scratch_.resize(static_cast<size_t>(width) * height);
  u8* planes[4] = {reinterpret_cast<u8*>(scratch_.data()), nullptr, nullptr, nullptr};
  int strides[4] = {static_cast<int>(width * 4), 0, 0, 0};
  if (Av().sws_scale(sws_, picture_->data, picture_->linesize, 0, picture_->height, planes, strides) <= 0) return false;
  for (u32 y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<u16*>(dst + static_cast<size_t>(y) * pitch);
    const u32* from = scratch_.data() + static_cast<size_t>(y) * width;
    for (u32 x = 0; x < width; ++x) {
      const u32 c = from[x], r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
      switch (layout) {
        case PixelLayout::Rgb565: row[x] = static_cast<u16>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3); break;
        case PixelLayout::Argb1555: row[x] = static_cast<u16>(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3); break;
        default: row[x] = static_cast<u16>(0xF000 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4); break;
      }
    }
  }
  return true;
}

u32 AvMovieDecoder::ReadAudio(u64 fromFrame, i16* out, u32 frames) {
  if (!info_.hasAudio || !out) return 0;
  u64 position = fromFrame;
  u32 written = 0;
  std::unique_lock<std::mutex> lock(m_);
  bool took = false;
  while (written < frames) {
    if (sound_.empty()) {
      if (ended_ || (options_.stepMode && blocked_)) {
        // Past the end (or stuck behind damage): silence.
        std::fill(out + written * 2, out + frames * 2, i16{0});
        written = frames;
        break;
      }
      if (!options_.stepMode) break;
      if (took) cv_.notify_all();
      took = false;
      cv_.wait(lock);
      continue;
    }
    QueuedSound& s = sound_.front();
    const u64 begin = s.startFrame + s.used, end = s.startFrame + s.Frames();
    if (end <= position) {
      sound_.pop_front();
      took = true;
      blocked_ = false;
      continue;
    }
    if (begin > position) {
      const u32 gap = static_cast<u32>(std::min<u64>(frames - written, begin - position));
      std::fill(out + written * 2, out + (written + gap) * 2, i16{0});
      written += gap;
      position += gap;
      continue;
    }
    s.used += static_cast<size_t>(position - begin);
    const u32 n = static_cast<u32>(std::min<u64>(frames - written, end - position));
    std::copy_n(s.samples.data() + s.used * 2, static_cast<size_t>(n) * 2, out + written * 2);
    s.used += n;
    written += n;
    position += n;
    if (s.used >= s.Frames()) sound_.pop_front();
    took = true;
    blocked_ = false;
  }
  if (took) {
    lock.unlock();
    cv_.notify_all();
  }
  return written;
}

bool AvMovieDecoder::IsFinishedAt(i64 timeUs) {
  std::unique_lock<std::mutex> lock(m_);
  if (options_.stepMode)
    cv_.wait(lock, [&] { return ended_ || blocked_ || quit_; });
  return ended_ && timeUs >= endUs_;
}

HRESULT AvMovieDecoder::SeekTo(i64 timeUs) {
  StopWorker();
  ClearQueues();
  Av().av_frame_free(&picture_);
  const i64 target = std::clamp<i64>(timeUs, 0, kMaxPassUs) + startUs_;
  if (Av().avformat_seek_file(format_, -1, INT64_MIN, target, target, AVSEEK_FLAG_BACKWARD) < 0 &&
      Av().avformat_seek_file(format_, -1, INT64_MIN, startUs_, INT64_MAX, AVSEEK_FLAG_BACKWARD) < 0) {
    return StartWorker(0) ? kNotAMovie : HResultFromLastError();
  }
  Av().avcodec_flush_buffers(video_);
  if (audio_) Av().avcodec_flush_buffers(audio_);
  {
    std::lock_guard<std::mutex> lock(m_);
    endUs_ = 0;
  }
  // Sound and pictures before the asked time are dropped as they are read.
  return StartWorker(std::clamp<i64>(timeUs, 0, kMaxPassUs)) ? hr::Ok : HResultFromLastError();
}

}  // namespace

HRESULT OpenMovieDecoder(std::unique_ptr<ByteSource> source, const DecoderOptions& options,
                         std::unique_ptr<MovieDecoder>* out, std::string* reason, std::string* library) {
  std::string why, which;
  if (!reason) reason = &why;
  if (!library) library = &which;
  library->clear();
  if (!out) return hr::Pointer;
  out->reset();
  if (!source) {
    *reason = "no source";
    return hr::InvalidArg;
  }
  if (const HRESULT h = AcquireAv(reason, library); Failed(h)) return h;
  DecoderOptions o = options;
  o.stepMode = o.stepMode || MovieStepMode();
  auto decoder = std::make_unique<AvMovieDecoder>(std::move(source), o);
  const HRESULT h = decoder->Open(reason);
  if (Failed(h)) return h;
  *out = std::move(decoder);
  return hr::Ok;
}

bool HaveMovieDecoder() { return true; }

}  // namespace plat::movie
