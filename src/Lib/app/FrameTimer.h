#pragma once
// Program-wide services of the main loop: the frame timer whose capped
// elapsed milliseconds are the frame time of all game code, the frame-rate
// counter, and the processor identification made once at start-up.
// All of it runs on the main thread.
#include "platform/base/Types.h"
#include "platform/posix/File.h"

// A box over the game (a modal loop of the dialog host, plat::ui::ModalUpMs)
// takes no time from the game behind it: the frame time leaves out the time
// boxes were up during the frame, so every animation, wait and timer that
// runs on it stands still behind a box.
struct FrameTimer {
  static constexpr u32 kElapsedCap = 100;

  u32 firstTick = 1;      // set until the first tick
  u32 resetRequest = 0;   // set by any code after a long operation: the next tick counts 0
  u32 tickTime = 0;       // tick of the last measurement that saw time pass (start of this frame)
  u32 rawElapsed = 0;     // milliseconds measured by the last tick, boxes included
  u32 cappedElapsed = 0;  // raw less the boxes' time, capped at 100, or 0 after a reset request: the frame time
  u32 endTime = 0;        // tick at the end of the previous frame (EndFrame)
  u32 modalAtTick = 0;    // the boxes' time so far, at the tick time
  u32 modalAtEnd = 0;     // the same at the end of the previous frame (EndFrame)
  u32 totalRaw = 0;
  u32 totalCapped = 0;

  // Once per frame, first thing after the device test; answers the capped time.
  u32 Tick();
  // Last thing of the frame, after its pacing sleep.
  void EndFrame();
  void SetElapsed(u32 ms);
};

// The program's clock (plat::TickMs) less the time boxes were up: what runs
// by real milliseconds of its own (the staff roll's scroll) reads it, so that
// a box takes no time from it either.
u32 SceneClockMs();

struct FpsCounter {
  u32 fps = 0;
  u32 frameCount = 0;
  u32 frameCountAtUpdate = 0;
  u32 lastTick = 0;
  u32 lastUpdate = 0;

  void Reset();
  // Once per frame after present; the rate is updated at most once a second.
  void Tick();
};

extern constinit FrameTimer g_FrameTimer;
extern constinit FpsCounter g_FpsCounter;

// Pacing of the main loop by a fixed interval in ms instead of the frame-rate
// setting (0: none); the staff roll keeps 16 while it runs.
extern u32 FrameIntervalOverride;
// The frame timer's reset request under the name the game code uses: set, the
// next frame measures 0 ms and runs without pacing.
extern u32& FullRedrawRequest;

// ---- processor identification ----

// CPUID leaf 1 feature bits (EDX) that the feature word keeps or clears.
namespace cpufeature {
constexpr u32 kMmx = 1u << 23;
constexpr u32 kSse = 1u << 25;
constexpr u32 kSse2 = 1u << 26;
constexpr u32 k3DNowExt = 1u << 30;  // where the extended leaf keeps them
constexpr u32 k3DNow = 1u << 31;
}  // namespace cpufeature

// Fills the feature word from CPUID leaf 1: MMX is cleared unless the system
// runs MMX code, and SSE, SSE2 and bits 30 and 31 are always cleared (their
// probes answer 0). Answers 1, or 0 when CPUID is unavailable.
int DetectCpuFeatures();
u32 GetCpuFeatures();
bool HasCpuFeature(u32 mask);

bool IsCpuidAvailable();
// Any output may be null; `vendor` needs 13 characters.
void ReadCpuid(u32* features, u32* model, u32* family, u32* type, char* vendor);
bool IsMmxUsable();
bool GetCpuInfo(u32* features, u32* model, u32* family, u32* type, char* vendor);
bool IsSseUsable();
bool IsSse2Usable();
bool Is3DNowUsable();
bool Is3DNowExtUsable();

// Where the identification gets its answers; tests replace it.
struct CpuidSource {
  bool (*available)();
  void (*query)(u32 leaf, u32 regs[4]);  // EAX, EBX, ECX, EDX
  bool (*mmxUsable)();
};
// nullptr restores the processor's own answers.
void SetCpuidSource(const CpuidSource* source);

// ---- a fixed-shape table of bit flags ----

class BitFlagTable {
 public:
  static constexpr u32 kRows = 200;
  static u32 RowWords(u32 row);

  BitFlagTable() = default;
  ~BitFlagTable() { Free(); }
  BitFlagTable(const BitFlagTable&) = delete;
  BitFlagTable& operator=(const BitFlagTable&) = delete;

  void Allocate();
  void Free();
  // A row or bit outside the table is refused (traced).
  bool Test(u32 row, u32 bit) const;
  void Set(u32 row, u32 bit);
  void Clear(u32 row, u32 bit);
  // The total word count, then every row's words. 1 on success, 0 on a
  // count that differs or a failed transfer.
  int Write(plat::FileHandle file) const;
  int Read(plat::FileHandle file);
  u32 TotalWords() const { return totalWords_; }

 private:
  u32* Word(u32 row, u32 bit) const;

  u32 rowCount_ = 0;
  u32* rows_[kRows] = {};
  u32 totalWords_ = 0;
};
