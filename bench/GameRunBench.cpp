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
//   bench_game_run road [--extras]
//     a new game played through the demo scene to its end, back to the title
//     (with --extras on into the CG gallery, its viewer on both pictures
//     seen, the scene replay's scene played and back to the title) and out;
//     the game process's peak resident memory (getrusage of the
//     waited child) and its wall time, and where the peak came: the highest
//     resident size sampled once a frame, with what the screen showed and the
//     step the script waited for, the heap in use and held free and the
//     device's video-memory bytes then, the kernel's resident kinds and the
//     device's pixel blocks (held, resident); and the highest per screen.
//   bench_game_run frames [--slowest N]
//     a new game played through the demo scene to its end (the movie
//     watched to its own end, not clicked away), back to the title and out;
//     the main thread's processor time of each frame (from the end of one
//     frame's work to the end of the next's: moving, drawing, presenting),
//     grouped by what the screen shows: per screen the frames, their
//     median and worst time and the frames over 16.7 ms, then the slowest
//     N frames (12) with the screen, the screen of the frame before and the
//     main thread's page faults in the frame (a frame whose time went to
//     backing fresh memory has thousands). Run it under `taskset -c 0` for
//     one core. An unchanged click-wait frame is neither drawn nor shown,
//     so every second one is drawn whole all the same (the back buffer is
//     marked written at the end of the frame before, as a changed frame
//     would find it): "click wait (drawn whole)" is the frame the player
//     sees when it does change, and the blur frame is set against it, both
//     from the same run.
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
#include "Common/EffectControl/ScreenEffect/FocusLineTask.h"
#include "Common/EffectControl/ScreenEffect/Smooth.h"
#include "Common/EffectControl/Transition/Fade.h"
#include "Common/EffectControl/Transition/TransitionBase.h"
#include "Common/Tasks/Movie2Task.h"
#include "Game/StaffRole/StaffRole.h"
#include "e2e/ExtrasScripts.h"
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
      char one[96];
      std::snprintf(one, sizeof one, " %.1f/%.1f(%ux%u%s%s)", in, mb, blocks[i].width, blocks[i].height,
                    blocks[i].pool == g::pool::Default ? "" : blocks[i].pool == g::pool::Managed ? " managed" : " system",
                    blocks[i].holders > 1 ? " shared" : "");
      largest += one;
    }
  }
  char head[160];
  std::snprintf(head, sizeof head, "%zu pixel blocks: %.1f MB held, %.1f MB resident; largest (resident/held MB (size, pool, shared)):",
                blocks.size(), held, resident);
  return head + largest;
}

constexpr char kClickWait[] = "click wait";
constexpr char kClickWaitDrawn[] = "click wait (drawn whole)";
constexpr char kBlurScreen[] = "blur and focus lines";

// What the story's screen shows in a frame.
std::string StoryScreen() {
  if (FindWorkOf<CTWork_Movie2>()) return "movie";
  if (FindWorkOf<CTWork_TransitionBase>()) return "transition";
  if (FindWorkOf<CTaskWork_Smooth>() || FindWorkOf<CTWork_FocusLine>()) return kBlurScreen;
  if (FindWorkOf<CTWrok_FieldMap>()) return "field map";
  if (FindWorkOf<StaffRole::CTWork_StaffRole>()) return "staff roll";
  if (FindTask(&FadeMove)) return "fade";
  if (AtTitleMenu()) return "title";
  if (FindWorkOf<TitlePart::CTWork_Title>()) return "title (opening)";
  if (FindTask(&LogoPart::LogoTaskMain)) return "logo";
  if (Question()) return "question";
  if (AtPageEnd()) return kClickWait;
  if (Adventure()) return "adventure (typing, other)";
  return "other";
}

// What the screen shows in a frame, for grouping frame times; the extras'
// screens by name, a scene of the replay as the story's screen it shows.
std::string Screen() {
  if (AppendixPart::CTWork_AppendixRm* r = Replay())
    return r->AdventureTask() ? "replay: " + StoryScreen() : "replay grid";
  if (Viewer()) return "CG viewer";
  if (Gallery()) return "CG gallery";
  return StoryScreen();
}

// The game process's resident memory, sampled once a frame while a step
// waits; each new peak is written down with the step it came in and the
// device's video-memory textures and surfaces at that moment.
struct Peak {
  std::string path;
  long pages = 0;
  // The highest per screen, in the order the screens first came.
  std::vector<std::pair<std::string, long>> screens;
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
double PagesMb(long pages) { return static_cast<double>(pages) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20); }
void Sample(const std::string& what, Peak* peak) {
  const long pages = ResidentPages();
  const std::string screen = Screen();
  auto at = std::find_if(peak->screens.begin(), peak->screens.end(), [&](const auto& s) { return s.first == screen; });
  if (at == peak->screens.end()) at = peak->screens.insert(peak->screens.end(), {screen, 0});
  if (pages > at->second) {
    at->second = pages;
    std::ofstream out(peak->path + ".screens");
    for (const auto& [name, most] : peak->screens) {
      char line[160];
      std::snprintf(line, sizeof line, "  %s: %.1f MB\n", name.c_str(), PagesMb(most));
      out << line;
    }
  }
  if (pages <= peak->pages) return;
  peak->pages = pages;
  g::Device* d = TheGraphics().GetDevice();
  const double video = d ? static_cast<double>(kVideoBudget - d->GetAvailableTextureMem()) / (1 << 20) : 0;
  const struct mallinfo2 heap = mallinfo2();
  const double heapMb = static_cast<double>(heap.uordblks + heap.hblkhd) / (1 << 20);
  const double heapFreeMb = static_cast<double>(heap.fordblks) / (1 << 20);
  std::ofstream(peak->path) << PagesMb(pages) << ' ' << heapMb << ' ' << heapFreeMb << ' ' << video << ' ' << Frame()
                            << ' ' << screen << " (" << what << ")\n"
                            << ResidentKinds() << '\n'
                            << PixelCensus(d) << '\n';
}

int Road(bool extras) {
  Install install;
  std::vector<Step> script = ToNewGame();
  script.push_back(ReadOn("the scene's end", [] { return Adventure() == nullptr; }));
  if (extras) Append(script, DemoExtras());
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
  std::string screens;
  {
    std::ifstream in(std::string(path) + ".screens");
    for (std::string line; std::getline(in, line);) screens += line + '\n';
  }
  std::remove(path);
  std::remove((std::string(path) + ".screens").c_str());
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
  std::printf("highest sampled: %s (resident MB, heap MB in use, heap MB held free, device memory MB in use, frame, screen (step))\n", peakLine.c_str());
  std::printf("then: %s\n%s\n", kinds.c_str(), census.c_str());
  std::printf("highest sampled per screen:\n%s", screens.c_str());
  return 0;
}

struct FrameTime {
  std::string screen;
  double ms;
  u32 frame;
  long faults;  // the main thread's page faults in the frame
};

double ThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return Seconds(t) * 1e3;
}

// Page faults of the calling thread so far (the kernel's minor and major
// ones): a frame whose time goes to backing fresh memory shows them.
long ThreadFaults() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_minflt + u.ru_majflt;
}

// The player reading on as ReadOn does, but leaving a movie to play to its end.
Step ReadOnWatchingMovies(std::string what, std::function<bool()> done) {
  auto last = std::make_shared<u32>(0);
  auto map = std::make_shared<MapPlayer>();
  return {std::move(what), [=] {
            if (done()) return true;
            if (map->Act()) return false;
            if (FindWorkOf<CTWork_Movie2>() || Frame() - *last < 30) return false;
            *last = Frame();
            if (CTWork_QueryDialog* q = Question())
              ClickCentre(q->Button(0).item->ScreenRect());
            else if (CTWork_Dest* d = Choice(); d && d->Count() > 0)
              ClickCentre(d->EntryAt(0).item->ScreenRect());
            else
              Click(640, 360);
            return false;
          },
          {}};
}

int Frames(size_t slowest) {
  Install install;
  char path[] = "/tmp/lw-frames-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 2;
  close(fd);
  const std::string out = path;
  // Each frame's time under the screen it ended on, written out as the run ends.
  auto times = std::make_shared<std::vector<FrameTime>>();
  auto last = std::make_shared<double>(-1);
  auto lastFaults = std::make_shared<long>(0);
  // Whether the frame now running was made to draw whole, and whether the
  // click-wait frame before it was.
  auto forced = std::make_shared<bool>(false);
  auto forcedBefore = std::make_shared<bool>(false);
  std::vector<Step> script = {{"the logo",
                               [times, last, lastFaults, forced, forcedBefore] {
                                 OnFrameEnd([times, last, lastFaults, forced, forcedBefore] {
                                   const double now = ThreadMs();
                                   const long faults = ThreadFaults();
                                   std::string screen = Screen();
                                   const bool clickWait = screen == kClickWait;
                                   if (clickWait && *forced) screen = kClickWaitDrawn;
                                   if (*last >= 0) times->push_back({screen, now - *last, Frame(), faults - *lastFaults});
                                   *forced = false;
                                   if (clickWait) {
                                     // Every second click-wait frame drawn whole.
                                     *forcedBefore = !*forcedBefore;
                                     if (*forcedBefore) {
                                       g::Ref<g::Surface> back;
                                       if (g::Device* d = TheGraphics().GetDevice();
                                           d && Succeeded(d->GetBackBuffer(0, 0, 0, back.Out()))) {
                                         back->Touch();
                                         *forced = true;
                                       }
                                     }
                                   }
                                   // The screen's own look-up is not the frame's.
                                   *last = ThreadMs();
                                   *lastFaults = ThreadFaults();
                                 });
                                 return true;
                               },
                               {}}};
  Append(script, ToNewGame());
  script.push_back(ReadOnWatchingMovies("the scene's end", [] { return Adventure() == nullptr; }));
  Append(script, QuitFromTheTitle());
  script.push_back({"writing the frame times", [times, out] {
                      std::ofstream f(out);
                      for (const FrameTime& t : *times)
                        f << t.frame << '\t' << t.ms << '\t' << t.faults << '\t' << t.screen << '\n';
                      return true;
                    },
                    {}});
  const Outcome o = install.Play(script);
  std::vector<FrameTime> frames;
  {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      FrameTime t;
      const size_t a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1);
      if (a == std::string::npos || b == std::string::npos || c == std::string::npos) continue;
      t.frame = static_cast<u32>(std::stoul(line.substr(0, a)));
      t.ms = std::stod(line.substr(a + 1, b - a - 1));
      t.faults = std::stol(line.substr(b + 1, c - b - 1));
      t.screen = line.substr(c + 1);
      frames.push_back(t);
    }
  }
  std::remove(path);
  if (!o.failure.empty() || frames.empty()) {
    std::fprintf(stderr, "the run failed (exit %d): %s\n%s\n%s", o.exitCode, o.failure.c_str(), o.output.c_str(),
                 o.TraceTail().c_str());
    return 1;
  }
  constexpr double kFrameBudgetMs = 16.7;
  std::vector<std::string> order;
  for (const FrameTime& t : frames)
    if (std::find(order.begin(), order.end(), t.screen) == order.end()) order.push_back(t.screen);
  std::printf("main-thread processor time per frame, %zu frames\n", frames.size());
  std::printf("%-28s %7s %10s %10s %8s\n", "screen", "frames", "median ms", "worst ms", ">16.7ms");
  for (const std::string& screen : order) {
    std::vector<double> ms;
    for (const FrameTime& t : frames)
      if (t.screen == screen) ms.push_back(t.ms);
    std::sort(ms.begin(), ms.end());
    const size_t over = static_cast<size_t>(std::count_if(ms.begin(), ms.end(), [](double m) { return m > kFrameBudgetMs; }));
    std::printf("%-28s %7zu %10.2f %10.2f %8zu\n", screen.c_str(), ms.size(), ms[ms.size() / 2], ms.back(), over);
  }
  // The blur frame against the click-wait frame drawn whole, medians of this run.
  auto median = [&](const char* screen) {
    std::vector<double> ms;
    for (const FrameTime& t : frames)
      if (t.screen == screen) ms.push_back(t.ms);
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0.0 : ms[ms.size() / 2];
  };
  const double blur = median(kBlurScreen), drawn = median(kClickWaitDrawn);
  if (blur > 0 && drawn > 0)
    std::printf("blur and focus lines / click wait drawn whole (medians): %.2f ms / %.2f ms = %.2fx\n", blur, drawn,
                blur / drawn);
  std::vector<size_t> slow(frames.size());
  for (size_t i = 0; i < slow.size(); ++i) slow[i] = i;
  std::sort(slow.begin(), slow.end(), [&](size_t a, size_t b) { return frames[a].ms > frames[b].ms; });
  std::printf("slowest frames (frame, ms, page faults, screen, the screen of the frame before):\n");
  for (size_t i = 0; i < std::min(slowest, slow.size()); ++i) {
    const FrameTime& t = frames[slow[i]];
    std::printf("  %6u %8.2f %7ld  %s  (after: %s)\n", t.frame, t.ms, t.faults, t.screen.c_str(),
                slow[i] > 0 ? frames[slow[i] - 1].screen.c_str() : "-");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  bool cold = false, extras = false;
  int runs = 1;
  size_t slowest = 12;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--cold") == 0) cold = true;
    else if (std::strcmp(argv[i], "--extras") == 0) extras = true;
    else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--slowest") == 0 && i + 1 < argc)
      slowest = static_cast<size_t>(std::max(1, std::atoi(argv[++i])));
  }
  if (mode == "title") return Title(cold, runs);
  if (mode == "road") return Road(extras);
  if (mode == "frames") return Frames(slowest);
  std::fprintf(stderr, "usage: bench_game_run title [--cold] [--runs N] | road [--extras] | frames [--slowest N]\n");
  return 2;
}
