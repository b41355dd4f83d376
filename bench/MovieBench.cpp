// Playing a 1280x720 MPEG-4 movie: every picture decoded and written as
// 32-bit BGRA into texture memory at the texture's pitch. Ours is the movie
// decoder the game plays through (its worker thread decoding ahead, the
// caller converting into a locked system-memory texture); the peer is
// FFmpeg's own decode and swscale conversion at its best settings (the
// decoder's automatic threads) into the same pitch, with the same bilinear
// scaler, so the pixels are the same. Both read the same bytes from memory
// and open the file in each pass. After the run the ratio of the two is
// printed ("ours / FFmpeg").
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "lwfixture/lib/movie/MovieWriter.h"
#include "platform/gfx/Device.h"
#include "platform/movie/MovieDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

namespace g = plat::gfx;
namespace mv = plat::movie;

constexpr u32 kWidth = 1280, kHeight = 720, kFrames = 60, kFps = 30, kTextureSide = 2048;

// A moving picture with detail everywhere, so the codec has work in every
// block: a diagonal gradient sliding across a fixed grain.
void Paint(u32 index, u32* pixels, u32 width, u32 height, void*) {
  u32 seed = 12345;
  for (u32 y = 0; y < height; ++y)
    for (u32 x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      const u32 grain = seed >> 27;
      const u32 r = (x + index * 8) & 0xFF, gr = (y + index * 4) & 0xFF, b = ((x + y) / 2 + grain) & 0xFF;
      pixels[y * width + x] = 0xFF000000u | r << 16 | gr << 8 | b;
    }
}

const std::vector<u8>& Movie() {
  static std::vector<u8> bytes;
  if (bytes.empty()) {
    lwfix::FixtureMovie m;
    m.width = kWidth;
    m.height = kHeight;
    m.frames = kFrames;
    m.fps = kFps;
    m.picture = lwfix::MoviePicture::Mpeg4;
    m.paint = &Paint;
    std::string error;
    if (!lwfix::EncodeFixtureMovie(m, &bytes, &error)) std::fprintf(stderr, "movie not encoded: %s\n", error.c_str());
  }
  return bytes;
}

void Ours(benchmark::State& state) {
  const std::vector<u8>& bytes = Movie();
  g::Ref<g::System> system = g::CreateSoftSystem({});
  g::PresentParams p;
  p.backBufferWidth = kWidth;
  p.backBufferHeight = kHeight;
  p.backBufferFormat = g::fmt::X8R8G8B8;
  p.windowed = true;
  g::Ref<g::Device> device;
  g::Ref<g::Texture> texture;
  if (Failed(system->CreateDevice(0, g::DeviceType::Hal, nullptr, g::createflag::SoftwareVertexProcessing, &p,
                                  device.Out())) ||
      Failed(device->CreateTexture(kTextureSide, kTextureSide, 1, 0, g::fmt::A8R8G8B8, g::pool::SystemMem,
                                   texture.Out()))) {
    state.SkipWithError("no device");
    return;
  }
  // Every picture is waited for, as the tests' step mode does.
  mv::SetMovieStepMode(true);
  mv::DecoderOptions options;
  options.wantAudio = false;
  for (auto _ : state) {
    std::unique_ptr<mv::MovieDecoder> decoder;
    if (Failed(mv::OpenMovieDecoder(mv::MakeMemorySource(bytes.data(), bytes.size()), options, &decoder, nullptr))) {
      state.SkipWithError("not opened");
      break;
    }
    u32 shown = 0;
    for (u32 i = 0; i < kFrames; ++i) {
      // Half a picture late: the container keeps milliseconds.
      if (!decoder->AdvanceVideo((2 * i64{i} + 1) * 1000000 / (2 * kFps))) continue;
      g::LockedRect locked;
      texture->LockRect(0, &locked, nullptr, 0);
      shown += decoder->ConvertPicture(static_cast<u8*>(locked.bits), static_cast<u32>(locked.pitch), kWidth, kHeight,
                                       mv::PixelLayout::Bgra8888);
      texture->UnlockRect(0);
      texture->AddDirtyRect(nullptr);
    }
    if (shown != kFrames) state.SkipWithError("pictures missing");
  }
  mv::SetMovieStepMode(false);
  state.SetItemsProcessed(state.iterations() * kFrames);
}

struct MemoryReader {
  const u8* data;
  size_t size, pos;
};

int ReadMemory(void* opaque, uint8_t* buffer, int size) {
  auto* m = static_cast<MemoryReader*>(opaque);
  const size_t n = std::min(static_cast<size_t>(size), m->size - m->pos);
  if (n == 0) return AVERROR_EOF;
  std::memcpy(buffer, m->data + m->pos, n);
  m->pos += n;
  return static_cast<int>(n);
}

int64_t SeekMemory(void* opaque, int64_t offset, int whence) {
  auto* m = static_cast<MemoryReader*>(opaque);
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return static_cast<int64_t>(m->size);
  const int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<int64_t>(m->pos)
                                            : static_cast<int64_t>(m->size);
  if (base + offset < 0 || base + offset > static_cast<int64_t>(m->size)) return AVERROR(EINVAL);
  m->pos = static_cast<size_t>(base + offset);
  return static_cast<int64_t>(m->pos);
}

// One pass of FFmpeg's own decode and conversion; the pictures written.
u32 PeerPass(const std::vector<u8>& bytes, std::vector<u8>& texture) {
  MemoryReader reader{bytes.data(), bytes.size(), 0};
  auto* buffer = static_cast<u8*>(av_malloc(32 * 1024));
  AVIOContext* io = avio_alloc_context(buffer, 32 * 1024, 0, &reader, &ReadMemory, nullptr, &SeekMemory);
  AVFormatContext* format = avformat_alloc_context();
  format->pb = io;
  u32 written = 0;
  if (avformat_open_input(&format, nullptr, nullptr, nullptr) >= 0 && avformat_find_stream_info(format, nullptr) >= 0) {
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* context = stream >= 0 ? avcodec_alloc_context3(codec) : nullptr;
    if (context && avcodec_parameters_to_context(context, format->streams[stream]->codecpar) >= 0) {
      context->thread_count = 0;  // as many as the machine offers
      if (avcodec_open2(context, codec, nullptr) >= 0) {
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        SwsContext* sws = nullptr;
        uint8_t* planes[4] = {texture.data(), nullptr, nullptr, nullptr};
        const int strides[4] = {static_cast<int>(kTextureSide * 4), 0, 0, 0};
        auto receive = [&] {
          while (avcodec_receive_frame(context, frame) >= 0) {
            sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                       kWidth, kHeight, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (sws && sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides) > 0) ++written;
            av_frame_unref(frame);
          }
        };
        while (av_read_frame(format, packet) >= 0) {
          if (packet->stream_index == stream && avcodec_send_packet(context, packet) >= 0) receive();
          av_packet_unref(packet);
        }
        avcodec_send_packet(context, nullptr);
        receive();
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_packet_free(&packet);
      }
    }
    avcodec_free_context(&context);
  }
  avformat_close_input(&format);
  av_freep(&io->buffer);
  avio_context_free(&io);
  return written;
}

void FFmpegDecodeAndSwscale(benchmark::State& state) {
  const std::vector<u8>& bytes = Movie();
  std::vector<u8> texture(size_t{kTextureSide} * kTextureSide * 4);
  for (auto _ : state)
    if (PeerPass(bytes, texture) != kFrames) state.SkipWithError("pictures missing");
  state.SetItemsProcessed(state.iterations() * kFrames);
}

BENCHMARK(Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FFmpegDecodeAndSwscale)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const std::string ours = "Ours/real_time", peer = "FFmpegDecodeAndSwscale/real_time";
  return bench::RunPaired(
      argc, argv,
      [&](const std::string& name, const std::vector<std::string>&) {
        return name == ours ? std::vector<std::string>{peer} : std::vector<std::string>{};
      },
      [&](const bench::PassTimes& times, std::FILE* to) {
        double o[2], p[2];
        if (times.Median(ours, o) && times.Median(peer, p) && p[0] > 0)
          std::fprintf(to, "ours / FFmpeg: %.2f (%.2f ms against %.2f ms a 60-picture pass)\n", o[0] / p[0], o[0],
                       p[0]);
      });
}
