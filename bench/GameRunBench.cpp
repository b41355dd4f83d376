// Whole-game figures of the optimised build, measured on the whole-game
// harness (the program's own body in a process of its own, on a fresh copy
// of the demo data, headless, on the fake clock that each frame's sleep
// moves on, so frames run back to back as fast as the machine draws them):
//   bench_game_run title [--cold] [--runs N]
//     start to the first frame of the title, the logo cut short by a key in
//     its second frame; the wall and processor time from just before the
//     game's process starts (it is forked) to the end of the first frame the
//     title draws. --cold drops the kernel's page cache first (as root), so
//     the data, the fonts and the libraries the program opens come from disk.
//     Run it under `taskset -c 0` for one core.
//   bench_game_run road
//     a new game played through the demo scene to its end, back to the title
//     and out; the game process's peak resident memory (getrusage of the
//     waited child) and its wall time, and where the peak came: the highest
//     resident size sampled once a frame, with the step the script waited
//     for, the heap in use and the device's video-memory bytes then, the
//     kernel's resident kinds and the device's pixel blocks (held, resident).
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "e2e/GameRun.h"
#include "Common/DirectGraphics/Graphics.h"
#include "e2e/Scripts.h"
#include "platform/gfx/Device.h"

namespace {

using namespace e2e;
namespace g = plat::gfx;

double Seconds(const timespec& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9; }

double Now(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return Seconds(t);
}

// Empties the page cache so that the next start reads from disk; the reason
// when it cannot.
std::string DropPageCache() {
  sync();
  FILE* f = std::fopen("/proc/sys/vm/drop_caches", "w");
  if (!f) return std::string("cannot open /proc/sys/vm/drop_caches: ") + std::strerror(errno);
  const bool written = std::fputs("3\n", f) >= 0;
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) return std::string("cannot write /proc/sys/vm/drop_caches: ") + std::strerror(errno);
  return {};
}

int Title(bool cold, int runs) {
  std::vector<double> walls, cpus;
  for (int run = 0; run < runs; ++run) {
    Install install;
    char path[] = "/tmp/lw-title-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 2;
    close(fd);
    if (cold) {
      if (std::string why = DropPageCache(); !why.empty()) {
        std::fprintf(stderr, "cold start not measured: %s\n", why.c_str());
        std::remove(path);
        return 2;
      }
    }
    const std::string out = path;
    const double wall0 = Now(CLOCK_MONOTONIC);
    // The title's task is there: the frame after it is the first the title has drawn.
    const std::vector<Step> script = {
        WaitLogo(),
        WaitFrames(1, [] { PressKey(plat::vk::kReturn); }),
        {"the title", [] { return FindWorkOf<TitlePart::CTWork_Title>() != nullptr; }, {}},
        WaitFrames(1,
                   [out, wall0] {
                     // The game's process started at the fork, its processor
                     // time from zero.
                     const double wall = Now(CLOCK_MONOTONIC) - wall0;
                     const double cpu = Now(CLOCK_PROCESS_CPUTIME_ID);
                     std::ofstream(out) << wall << ' ' << cpu << ' ' << Frame() << '\n';
                   }),
        {"the title's menu", &AtTitleMenu, [] { ClickTitleButton(4); }},
        {"the quit question", [] { return Question() != nullptr; },
         [] { ClickCentre(Question()->Button(0).item->ScreenRect()); }},
    };
    const Outcome o = install.Play(script);
    double wall = 0, cpu = 0;
    u32 frames = 0;
    std::ifstream in(path);
    const bool read = static_cast<bool>(in >> wall >> cpu >> frames);
    std::remove(path);
    if (!o.failure.empty() || o.exitCode != 0 || !read) {
      std::fprintf(stderr, "the run failed (exit %d): %s\n%s", o.exitCode, o.failure.c_str(), o.output.c_str());
      return 1;
    }
    std::printf("%s start to the first title frame: %.3f s wall, %.3f s processor (all threads), frame %u\n",
                cold ? "cold" : "warm", wall, cpu, frames);
    walls.push_back(wall);
    cpus.push_back(cpu);
  }
  if (runs > 1) {
    double best = walls[0], sum = 0;
    for (double w : walls) {
      best = std::min(best, w);
      sum += w;
    }
    std::printf("%s over %d runs: best %.3f s, mean %.3f s wall\n", cold ? "cold" : "warm", runs, best,
                sum / runs);
  }
  return 0;
}

// The resident bytes of a block of memory (mincore counts the pages of
// anonymous memory too).
double ResidentMb(const void* start, size_t bytes) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = reinterpret_cast<uintptr_t>(start) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + bytes + page - 1) & ~(page - 1);
  std::vector<unsigned char> in((end - first) / page);
  if (mincore(reinterpret_cast<void*>(first), end - first, in.data()) != 0) return 0;
  size_t pages = 0;
  for (unsigned char c : in) pages += c & 1;
  return static_cast<double>(pages * page) / (1 << 20);
}

// The resident sizes the kernel sums up for the process: its anonymous
// memory and the files it maps (program, libraries, fonts, data).
std::string ResidentKinds() {
  std::ifstream in("/proc/self/smaps_rollup");
  std::string line, out;
  while (std::getline(in, line)) {
    for (const char* key : {"Rss:", "Anonymous:", "AnonHugePages:", "Shared_Clean:", "Private_Clean:"})
      if (line.rfind(key, 0) == 0) {
        long kb = 0;
        if (std::sscanf(line.c_str() + std::strlen(key), "%ld", &kb) == 1)
          out += std::string(key) + ' ' + std::to_string(kb / 1024) + " MB  ";
      }
  }
  return out;
}

// The device's pixel blocks: held (each once however many textures share
// it) and resident, the largest listed.
std::string PixelCensus(g::Device* d) {
  if (!d) return "no device";
  auto blocks = d->Testing().PixelBlocks();
  std::sort(blocks.begin(), blocks.end(), [](const auto& a, const auto& b) { return a.bytes > b.bytes; });
  double held = 0, resident = 0;
  std::string largest;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const double mb = static_cast<double>(blocks[i].bytes) / (1 << 20);
    const double in = ResidentMb(blocks[i].start, blocks[i].bytes);
    held += mb;
    resident += in;
    if (i < 40) {
      char one[64];
      std::snprintf(one, sizeof one, " %.1f/%.1f%s", in, mb, blocks[i].holders > 1 ? "(shared)" : "");
      largest += one;
    }
  }
  char head[160];
  std::snprintf(head, sizeof head, "%zu pixel blocks: %.1f MB held, %.1f MB resident; largest (resident/held MB):",
                blocks.size(), held, resident);
  return head + largest;
}

// The game process's resident memory, sampled once a frame while a step
// waits; each new peak is written down with the step it came in and the
// device's video-memory textures and surfaces at that moment.
struct Peak {
  std::string path;
  long pages = 0;
};
// The game leaves the software device its default texture memory budget.
const u64 kVideoBudget = g::SoftOptions{}.textureMemoryBudget;
long ResidentPages() {
  long size = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident;
}
void Sample(const std::string& what, Peak* peak) {
  const long pages = ResidentPages();
  if (pages <= peak->pages) return;
  peak->pages = pages;
  const double mb = static_cast<double>(pages) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
  g::Device* d = TheGraphics().GetDevice();
  const double video = d ? static_cast<double>(kVideoBudget - d->GetAvailableTextureMem()) / (1 << 20) : 0;
  const struct mallinfo2 heap = mallinfo2();
  const double heapMb = static_cast<double>(heap.uordblks + heap.hblkhd) / (1 << 20);
  std::ofstream(peak->path) << mb << ' ' << heapMb << ' ' << video << ' ' << Frame() << ' ' << what << '\n'
                            << ResidentKinds() << '\n'
                            << PixelCensus(d) << '\n';
}

int Road() {
  Install install;
  std::vector<Step> script = ToNewGame();
  script.push_back(ReadOn("the scene's end", [] { return Adventure() == nullptr; }));
  Append(script, QuitFromTheTitle());
  char path[] = "/tmp/lw-peak-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 2;
  close(fd);
  auto peak = std::make_shared<Peak>();
  peak->path = path;
  script = SampledEachFrame(std::move(script), [peak](const std::string& what) { Sample(what, peak.get()); });
  const double wall0 = Now(CLOCK_MONOTONIC);
  const Outcome o = install.Play(script);
  std::string peakLine, kinds, census;
  {
    std::ifstream in(path);
    std::getline(in, peakLine);
    std::getline(in, kinds);
    std::getline(in, census);
  }
  std::remove(path);
  const double wall = Now(CLOCK_MONOTONIC) - wall0;
  if (!o.failure.empty() || o.exitCode != 0) {
    std::fprintf(stderr, "the run failed (exit %d): %s\n%s\n%s", o.exitCode, o.failure.c_str(), o.output.c_str(),
                 o.TraceTail().c_str());
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  std::printf("demo scene played through: %u frames in %.2f s wall, %.2f s processor; peak resident %.1f MB\n",
              o.frames, wall,
              Seconds({usage.ru_utime.tv_sec, usage.ru_utime.tv_usec * 1000}) +
                  Seconds({usage.ru_stime.tv_sec, usage.ru_stime.tv_usec * 1000}),
              static_cast<double>(usage.ru_maxrss) / 1024.0);
  std::printf("highest sampled: %s (resident MB, heap MB in use, device memory MB in use, frame, step)\n", peakLine.c_str());
  std::printf("then: %s\n%s\n", kinds.c_str(), census.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  bool cold = false;
  int runs = 1;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--cold") == 0) cold = true;
    else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
  }
  if (mode == "title") return Title(cold, runs);
  if (mode == "road") return Road();
  std::fprintf(stderr, "usage: bench_game_run title [--cold] [--runs N] | road\n");
  return 2;
}
