/*
 * Encodes a movie held as parameters into the bytes of a container file, wholly in memory, and
 * gives the test colour and tone that stand in when no painter or samples are supplied. The
 * encoder runs through a table of FFmpeg functions found at run time, so a failed load is an
 * ordinary error return. One encode opens the container, then the picture and sound encoders,
 * writes the header, feeds sound and pictures in time order, flushes both encoders and writes the
 * trailer. Writer holds all FFmpeg objects of that run and frees them on every way out.
 */
#include "lwfixture/lib/movie/MovieWriter.h"

#include <cmath>
#include <cstring>

#if LW_HAVE_FFMPEG
#include <dlfcn.h>

#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswscale/swscale.h>
}
#endif

namespace lwfix {

// Index 0 gives 0xFF204060 and index 1 gives 0xFF5B5FA7. At index 4 the sum passes 24 bits
// (0x10CBD7C) and the mask cuts it to 0x0CBD7C, so the alpha byte stays 0xFF.
u32 FixtureMovieColor(u32 index) {
  // Far apart for neighbouring frames, and never the same for the first 64.
  return 0xFF000000u | ((index * 0x3B1F47u + 0x204060u) & 0xFFFFFFu);
}

// Computed from the sample's index alone, so block borders leave no jump in the tone. At 44100
// samples a second a 441 Hz tone repeats every 100 samples, and sample 25 is its peak, equal to
// `amplitude`.
i16 FixtureToneSample(const FixtureMovie& movie, u64 i) {
  const double t = static_cast<double>(i) / movie.sampleRate;
  return static_cast<i16>(std::lround(movie.amplitude * std::sin(2.0 * M_PI * movie.toneHz * t)));
}

#if LW_HAVE_FFMPEG

namespace {

// FFmpeg's libraries are opened by the first movie a test writes and kept
// for the rest of the process, not linked: a linked library is in every
// test process from its start, and a game run there would then neither load
// FFmpeg's libraries with its first movie nor give them back after its last,
// as the program does.
enum AvLib { kUtil, kCodec, kFormat, kScale, kAvLibCount };

#define LW_STR2(x) #x
// The second step lets the version macro expand to its number first; # applied directly would
// quote the macro's name.
#define LW_STR(x) LW_STR2(x)
// In the order of AvLib, which indexes it. The major versions come from the headers compiled
// against, because the code below sets FFmpeg's struct fields directly and their layout must match
// the loaded library.
const char* const kAvLibNames[kAvLibCount] = {
    "libavutil.so." LW_STR(LIBAVUTIL_VERSION_MAJOR), "libavcodec.so." LW_STR(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." LW_STR(LIBAVFORMAT_VERSION_MAJOR), "libswscale.so." LW_STR(LIBSWSCALE_VERSION_MAJOR)};
#undef LW_STR
#undef LW_STR2

// Expanded twice: into the members of AvApi and into their lookup in Av. An FFmpeg function called
// through `av` needs its entry here, with the library that exports it.
#define LW_AV_ENCODE_FUNCTIONS(X) \
  X(kUtil, av_channel_layout_copy) \
  X(kUtil, av_channel_layout_default) \
  X(kUtil, av_frame_alloc) \
  X(kUtil, av_frame_free) \
  X(kUtil, av_frame_get_buffer) \
  X(kUtil, av_frame_unref) \
  X(kUtil, av_free) \
  X(kFormat, av_interleaved_write_frame) \
  X(kCodec, av_packet_alloc) \
  X(kCodec, av_packet_free) \
  X(kCodec, av_packet_rescale_ts) \
  X(kUtil, av_strerror) \
  X(kFormat, av_write_trailer) \
  X(kCodec, avcodec_alloc_context3) \
  X(kCodec, avcodec_find_encoder) \
  X(kCodec, avcodec_free_context) \
  X(kCodec, avcodec_open2) \
  X(kCodec, avcodec_parameters_from_context) \
  X(kCodec, avcodec_receive_packet) \
  X(kCodec, avcodec_send_frame) \
  X(kFormat, avformat_alloc_output_context2) \
  X(kFormat, avformat_free_context) \
  X(kFormat, avformat_new_stream) \
  X(kFormat, avformat_write_header) \
  X(kFormat, avio_close_dyn_buf) \
  X(kFormat, avio_open_dyn_buf) \
  X(kScale, sws_freeContext) \
  X(kScale, sws_getCachedContext) \
  X(kScale, sws_scale)

struct AvApi {
// decltype only takes the type from the header and creates no link dependency; the :: picks the
// global function over the member of the same name.
#define X(lib, name) decltype(&::name) name = nullptr;
  LW_AV_ENCODE_FUNCTIONS(X)
#undef X
};

// The functions, or null with `error` set when a library or a function is missing.
const AvApi* Av(std::string* error) {
  static std::once_flag once;
  static AvApi api;
  static std::string why;
  // Runs once even when threads race. A failure counts as the one run too, so later calls report
  // the same reason without another try.
  std::call_once(once, [] {
    void* libs[kAvLibCount] = {};
    for (int i = 0; i < kAvLibCount; ++i) {
      // The handles are never closed, which keeps the function pointers valid for the rest of the
      // process.
      libs[i] = dlopen(kAvLibNames[i], RTLD_NOW | RTLD_LOCAL);
      if (!libs[i]) {
        const char* e = dlerror();
        why = std::string("FFmpeg's libraries cannot be loaded (") + (e ? e : kAvLibNames[i]) + ")";
        return;
      }
    }
// The return leaves the lambda at the first function not found. The table is then half filled, but
// Av does not hand it out while `why` is set.
#define X(lib, name)                                                       \
  api.name = reinterpret_cast<decltype(api.name)>(dlsym(libs[lib], #name)); \
  if (!api.name) {                                                         \
    why = std::string("FFmpeg's libraries lack ") + #name;                 \
    return;                                                                \
  }
    LW_AV_ENCODE_FUNCTIONS(X)
#undef X
  });
  if (!why.empty()) {
    if (error) *error = why;
    return nullptr;
  }
  return &api;
}

// Owns the FFmpeg objects of one encode, except the two streams, which belong to `out`.
struct Writer {
  explicit Writer(const AvApi& api) : av(api) {}
  const AvApi& av;
  AVFormatContext* out = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* sws = nullptr;
  std::string error;

  // Works after a stop at any step, since FFmpeg's free functions accept null for objects not yet
  // made.
  ~Writer() {
    av.sws_freeContext(sws);
    av.av_packet_free(&packet);
    av.av_frame_free(&frame);
    av.avcodec_free_context(&video);
    av.avcodec_free_context(&audio);
    if (out) {
      // avformat_free_context does not free the memory buffer, so it is closed first. After a
      // finished encode `pb` is already null.
      if (out->pb) {
        u8* bytes = nullptr;
        av.avio_close_dyn_buf(out->pb, &bytes);
        av.av_free(bytes);
      }
      av.avformat_free_context(out);
    }
  }
  // Returns false so that a caller can record the error and return in one statement.
  bool Fail(const char* what, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av.av_strerror(code, text, sizeof text);
    error = std::string(what) + ": " + text;
    return false;
  }
  // Sends a frame (null flushes) and writes every packet it gives.
  bool Encode(AVCodecContext* codec, AVStream* stream, const AVFrame* f) {
    int r = av.avcodec_send_frame(codec, f);
    if (r < 0) return Fail("encode", r);
    while ((r = av.avcodec_receive_packet(codec, packet)) >= 0) {
      // The header may change a stream's time base: picture 3 at 10 fps has time 3 in tenths, but
      // 300 in a container counting milliseconds.
      av.av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // The muxer takes over the packet's data and leaves the packet blank, ready for the next
      // receive.
      if ((r = av.av_interleaved_write_frame(out, packet)) < 0) return Fail("write", r);
    }
    // EAGAIN means the encoder wants another frame and EOF that a flush is complete; both end the
    // loop normally.
    return r == AVERROR(EAGAIN) || r == AVERROR_EOF ? true : Fail("encode", r);
  }
};

}  // namespace

// `result` is written only on success. `fps` is a divisor and must not be zero.
bool EncodeFixtureMovie(const FixtureMovie& m, std::vector<u8>* result, std::string* error) {
  const AvApi* api = Av(error);
  if (!api) return false;
  const AvApi& av = *api;
  Writer w(av);
  // Each exit after this point passes through here; on success the empty text clears the caller's
  // `error`.
  auto done = [&](bool ok) {
    if (error) *error = w.error;
    return ok;
  };
  int r = av.avformat_alloc_output_context2(&w.out, nullptr, m.container.c_str(), nullptr);
  if (r < 0 || !w.out) return done(w.Fail("container", r));
  w.out->flags |= AVFMT_FLAG_BITEXACT;
  if ((r = av.avio_open_dyn_buf(&w.out->pb)) < 0) return done(w.Fail("buffer", r));
  // Such containers keep codec headers apart from the packets, and the encoders must be told
  // before they are opened.
  const bool globalHeader = (w.out->oformat->flags & AVFMT_GLOBALHEADER) != 0;

  const bool lossless = m.picture == MoviePicture::Lossless;
  const AVCodec* vc = av.avcodec_find_encoder(lossless ? AV_CODEC_ID_FFV1 : AV_CODEC_ID_MPEG4);
  if (!vc || !(w.video = av.avcodec_alloc_context3(vc))) return done(w.Fail("picture encoder", AVERROR_ENCODER_NOT_FOUND));
  w.video->width = static_cast<int>(m.width);
  w.video->height = static_cast<int>(m.height);
  // One tick is one picture, so a frame's pts is simply its number.
  w.video->time_base = AVRational{1, static_cast<int>(m.fps)};
  w.video->framerate = AVRational{static_cast<int>(m.fps), 1};
  w.video->pix_fmt = lossless ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_YUV420P;
  w.video->gop_size = 12;
  w.video->bit_rate = lossless ? 0 : 4000000;
  w.video->thread_count = 1;
  w.video->flags |= AV_CODEC_FLAG_BITEXACT | (globalHeader ? AV_CODEC_FLAG_GLOBAL_HEADER : 0);
  if ((r = av.avcodec_open2(w.video, vc, nullptr)) < 0) return done(w.Fail("picture encoder", r));
  w.videoStream = av.avformat_new_stream(w.out, nullptr);
  if (!w.videoStream) return done(w.Fail("stream", AVERROR(ENOMEM)));
  // Copied after the open, because opening fills in the codec's header data.
  av.avcodec_parameters_from_context(w.videoStream->codecpar, w.video);
  w.videoStream->time_base = w.video->time_base;

  const u16 channels = m.channels ? m.channels : 1;
  // Counted per channel, and given samples win over the tone. Six pictures at 10 fps and 44100 Hz
  // make 26460; five samples in two channels make 2, the odd one being dropped.
  const u64 soundFrames = !m.samples.empty() ? m.samples.size() / channels
                          : m.toneHz         ? u64{m.frames} * m.sampleRate / m.fps
                                             : 0;
  if (soundFrames) {
    const AVCodec* ac = av.avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    if (!ac || !(w.audio = av.avcodec_alloc_context3(ac))) return done(w.Fail("sound encoder", AVERROR_ENCODER_NOT_FOUND));
    w.audio->sample_fmt = AV_SAMPLE_FMT_S16;
    w.audio->sample_rate = static_cast<int>(m.sampleRate);
    av.av_channel_layout_default(&w.audio->ch_layout, channels);
    w.audio->time_base = AVRational{1, static_cast<int>(m.sampleRate)};
    w.audio->flags |= AV_CODEC_FLAG_BITEXACT | (globalHeader ? AV_CODEC_FLAG_GLOBAL_HEADER : 0);
    if ((r = av.avcodec_open2(w.audio, ac, nullptr)) < 0) return done(w.Fail("sound encoder", r));
    w.audioStream = av.avformat_new_stream(w.out, nullptr);
    if (!w.audioStream) return done(w.Fail("stream", AVERROR(ENOMEM)));
    av.avcodec_parameters_from_context(w.audioStream->codecpar, w.audio);
    w.audioStream->time_base = w.audio->time_base;
  }
  // Both streams must exist by now, as the header describes them.
  if ((r = av.avformat_write_header(w.out, nullptr)) < 0) return done(w.Fail("header", r));
  w.frame = av.av_frame_alloc();
  w.packet = av.av_packet_alloc();
  if (!w.frame || !w.packet) return done(w.Fail("frame", AVERROR(ENOMEM)));

  std::vector<u32> pixels(size_t{m.width} * m.height);
  constexpr u32 kSoundBlock = 1024;
  u64 soundDone = 0;
  // One turn more than there are pictures: the last writes only the remaining sound. At 10 fps and
  // 44100 Hz, picture 1 follows 4410 samples, sent as four blocks of 1024 and one of 314.
  for (u32 i = 0; i <= m.frames; ++i) {
    // The sound up to this picture's time first, so the two interleave.
    const u64 soundUntil = i == m.frames ? soundFrames : std::min<u64>(soundFrames, u64{i} * m.sampleRate / m.fps);
    while (soundDone < soundUntil) {
      const u32 n = static_cast<u32>(std::min<u64>(kSoundBlock, soundUntil - soundDone));
      // Sound and pictures share this frame, so the old fields are cleared. A new buffer is taken
      // each time, since an encoder may still hold the last one; its size follows from the fields
      // set before the call.
      av.av_frame_unref(w.frame);
      w.frame->format = AV_SAMPLE_FMT_S16;
      w.frame->sample_rate = static_cast<int>(m.sampleRate);
      av.av_channel_layout_copy(&w.frame->ch_layout, &w.audio->ch_layout);
      w.frame->nb_samples = static_cast<int>(n);
      if ((r = av.av_frame_get_buffer(w.frame, 0)) < 0) return done(w.Fail("sound frame", r));
      auto* s = reinterpret_cast<i16*>(w.frame->data[0]);
      for (u32 k = 0; k < n; ++k)
        for (u16 c = 0; c < channels; ++c)
          s[k * channels + c] = !m.samples.empty() ? m.samples[(soundDone + k) * channels + c]
                                                   : FixtureToneSample(m, soundDone + k);
      // Sound time counts samples, matching the encoder's time base of 1 / sampleRate.
      w.frame->pts = static_cast<i64>(soundDone);
      if (!w.Encode(w.audio, w.audioStream, w.frame)) return done(false);
      soundDone += n;
    }
    if (i == m.frames) break;
    if (m.paint)
      m.paint(i, pixels.data(), m.width, m.height, m.paintContext);
    else
      std::fill(pixels.begin(), pixels.end(), FixtureMovieColor(i));
    av.av_frame_unref(w.frame);
    w.frame->format = w.video->pix_fmt;
    w.frame->width = w.video->width;
    w.frame->height = w.video->height;
    if ((r = av.av_frame_get_buffer(w.frame, 0)) < 0) return done(w.Fail("picture frame", r));
    // Packed pixels fill only the first of four planes. A 0xAARRGGBB value lies in little-endian
    // memory as B, G, R, A, hence the BGRA source format below.
    const u8* src[4] = {reinterpret_cast<const u8*>(pixels.data()), nullptr, nullptr, nullptr};
    const int srcStride[4] = {static_cast<int>(m.width * 4), 0, 0, 0};
    // Returns the same context while sizes and formats stay equal, so it is built for the first
    // picture only.
    w.sws = av.sws_getCachedContext(w.sws, w.video->width, w.video->height, AV_PIX_FMT_BGRA, w.video->width,
                                 w.video->height, w.video->pix_fmt, SWS_BILINEAR | SWS_BITEXACT, nullptr, nullptr,
                                 nullptr);
    if (!w.sws) return done(w.Fail("picture conversion", AVERROR(EINVAL)));
    av.sws_scale(w.sws, src, srcStride, 0, w.video->height, w.frame->data, w.frame->linesize);
    // Pictures beyond the end of `pictureTimes` use their number: {0, 2, 2} with six pictures
    // gives 0, 2, 2, 3, 4, 5. The sound's pacing ignores these times.
    w.frame->pts = i < m.pictureTimes.size() ? m.pictureTimes[i] : i;
    if (!w.Encode(w.video, w.videoStream, w.frame)) return done(false);
  }
  // A null frame drains what the encoders still hold, which must reach the muxer before the
  // trailer.
  if (!w.Encode(w.video, w.videoStream, nullptr)) return done(false);
  if (w.audio && !w.Encode(w.audio, w.audioStream, nullptr)) return done(false);
  if ((r = av.av_write_trailer(w.out)) < 0) return done(w.Fail("trailer", r));
  u8* bytes = nullptr;
  const int size = av.avio_close_dyn_buf(w.out->pb, &bytes);
  // Closing handed the buffer to `bytes`; the null keeps the destructor from closing it again.
  w.out->pb = nullptr;
  result->assign(bytes, bytes + std::max(size, 0));
  av.av_free(bytes);
  return done(true);
}

#else

// Lets callers build without FFmpeg; the result is left untouched.
bool EncodeFixtureMovie(const FixtureMovie&, std::vector<u8>*, std::string* error) {
  if (error) *error = "this build has no movie encoder";
  return false;
}

#endif

}  // namespace lwfix
