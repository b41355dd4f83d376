/*
 * Measures the time of each pass of the main loop, counts frames per second, keeps a processor
 * feature word and holds a table of bit flags. The frame timer works on clock readings taken in
 * turn: EndFrame stamps the end of a frame, and the next Tick takes the distance from that frame's
 * start to the stamp, less the time boxes were up. Processor queries go through a replaceable
 * source, and DetectCpuFeatures stores the result that later feature tests read. The flag table
 * needs Allocate before it accepts a bit or its rows can be loaded.
 */
#include "Lib/app/FrameTimer.h"

#include <algorithm>
#include <cstring>

#include "Lib/app/Trace.h"
#include "platform/posix/Clock.h"
#include "platform/ui/Host.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

constinit FrameTimer g_FrameTimer{};
constinit FpsCounter g_FpsCounter{};
u32 FrameIntervalOverride = 0;
// A reference to the timer's own field, not a copy: a write under either name is the same request,
// and the next Tick clears it.
u32& FullRedrawRequest = g_FrameTimer.resetRequest;

// ---- frame timer ----

u32 FrameTimer::Tick() {
  const u32 now = plat::TickMs();
  const u32 modalNow = plat::ui::ModalUpMs();
  // Start and end are made equal, so the first difference is 0 and not the clock's whole reading.
  if (firstTick) {
    firstTick = 0;
    tickTime = endTime = now;
    modalAtTick = modalAtEnd = modalNow;
  }
  // From the start of the previous frame to its end, pacing sleep included.
  const u32 diff = endTime - tickTime;
  // The minimum keeps the subtraction below from wrapping under zero. With 250 ms measured and a
  // box up for 180 of them the frame time is 70; with no box it is cut to 100.
  const u32 boxes = std::min(modalAtEnd - modalAtTick, diff);
  rawElapsed = diff;
  cappedElapsed = std::min(diff - boxes, kElapsedCap);
  if (resetRequest) {
    resetRequest = 0;
    cappedElapsed = 0;
  }
  // With no time measured the tick time stays, so the next measurement spans both frames.
  if (diff != 0) {
    totalRaw += diff;
    totalCapped += cappedElapsed;
    tickTime = now;
    modalAtTick = modalNow;
  }
  return cappedElapsed;
}

void FrameTimer::EndFrame() {
  endTime = plat::TickMs();
  modalAtEnd = plat::ui::ModalUpMs();
}

u32 SceneClockMs() { return plat::TickMs() - plat::ui::ModalUpMs(); }

// Sets both values past the cap and leaves the totals alone; the next Tick overwrites them.
void FrameTimer::SetElapsed(u32 ms) { rawElapsed = cappedElapsed = ms; }

// ---- frame-rate counter ----

void FpsCounter::Reset() { *this = FpsCounter{}; }

void FpsCounter::Tick() {
  ++frameCount;
  const u32 now = plat::TickMs();
  lastTick = now;
  const u32 span = now - lastUpdate;
  if (span >= 1000) {
    // Scaled by the real span, which is seldom exactly 1000: 61 frames in 1016 ms give 61000 /
    // 1016 = 60 in whole numbers.
    fps = (frameCount - frameCountAtUpdate) * 1000 / span;
    lastUpdate = now;
    frameCountAtUpdate = frameCount;
  }
}

// ---- processor identification ----

namespace {

bool NativeAvailable() {
#if defined(__i386__) || defined(__x86_64__)
  return __get_cpuid_max(0, nullptr) != 0;
#else
  return false;
#endif
}

void NativeQuery(u32 leaf, u32 regs[4]) {
  // On other processors these zeros are the whole answer.
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
#if defined(__i386__) || defined(__x86_64__)
  __cpuid(leaf, regs[0], regs[1], regs[2], regs[3]);
#else
  (void)leaf;
#endif
}

// Every x86 system this program runs on executes MMX code.
bool NativeMmxUsable() { return true; }

constexpr CpuidSource kNativeSource{&NativeAvailable, &NativeQuery, &NativeMmxUsable};
const CpuidSource* g_source = &kNativeSource;
u32 g_features = 0;

}  // namespace

// Only the pointer is kept, so the source must live as long as it is set. The stored feature word
// does not change until DetectCpuFeatures runs again.
void SetCpuidSource(const CpuidSource* source) { g_source = source ? source : &kNativeSource; }

bool IsCpuidAvailable() { return g_source->available(); }
bool IsMmxUsable() { return g_source->mmxUsable(); }
bool IsSseUsable() { return false; }
bool IsSse2Usable() { return false; }
bool Is3DNowUsable() { return false; }
bool Is3DNowExtUsable() { return false; }

void ReadCpuid(u32* features, u32* model, u32* family, u32* type, char* vendor) {
  u32 r[4];
  g_source->query(0, r);
  if (vendor) {
    std::memcpy(vendor, &r[1], 4);      // EBX
    std::memcpy(vendor + 4, &r[3], 4);  // EDX
    std::memcpy(vendor + 8, &r[2], 4);  // ECX
    vendor[12] = 0;
    if (r[0] == 0) return;  // no further leaves
  }
  g_source->query(1, r);
  if (features) *features = r[3];
  // Only the base fields are taken: EAX 0x000306A9 gives model 0xA, family 6 and type 0, and the
  // extended model 3 in bits 16 to 19 is left out.
  if (model) *model = (r[0] >> 4) & 0xF;
  if (family) *family = (r[0] >> 8) & 0xF;
  if (type) *type = (r[0] >> 12) & 3;
}

bool GetCpuInfo(u32* features, u32* model, u32* family, u32* type, char* vendor) {
  if (!IsCpuidAvailable()) return false;
  ReadCpuid(features, model, family, type, vendor);
  return true;
}

int DetectCpuFeatures() {
  if (!IsCpuidAvailable()) return 0;
  u32 f = 0;
  ReadCpuid(&f, nullptr, nullptr, nullptr, nullptr);
  if ((f & cpufeature::kMmx) && !IsMmxUsable()) f &= ~cpufeature::kMmx;
  if (!IsSseUsable()) f &= ~cpufeature::kSse;
  if (!IsSse2Usable()) f &= ~cpufeature::kSse2;
  if (!Is3DNowUsable()) f &= ~cpufeature::k3DNow;
  if (!Is3DNowExtUsable()) f &= ~cpufeature::k3DNowExt;
  g_features = f;
  return 1;
}

u32 GetCpuFeatures() { return g_features; }
// Every bit of the mask must be present, so a mask of 0 answers true. Before detection the word is
// 0.
bool HasCpuFeature(u32 mask) { return (g_features & mask) == mask; }

// ---- bit flag table ----

u32 BitFlagTable::RowWords(u32 row) {
  if (row >= kRows) return 0;
  // Row 0 holds 82 * 32 = 2624 bits and each other row 224, together 82 + 199 * 7 = 1475 words.
  // Files written by Write depend on this shape.
  return row == 0 ? 82 : 7;
}

void BitFlagTable::Allocate() {
  Free();
  rowCount_ = kRows;
  for (u32 r = 0; r < kRows; ++r) {
    u32 n = RowWords(r);
    rows_[r] = n ? new u32[n]() : nullptr;
    totalWords_ += n;
  }
}

void BitFlagTable::Free() {
  for (u32 r = 0; r < kRows; ++r) {
    delete[] rows_[r];
    rows_[r] = nullptr;
  }
  rowCount_ = 0;
  totalWords_ = 0;
}

u32* BitFlagTable::Word(u32 row, u32 bit) const {
  // Bit 70 lies in word 2 of its row, as bit 6. Before Allocate the row count is 0, so every
  // access ends here.
  if (row >= rowCount_ || !rows_[row] || (bit >> 5) >= RowWords(row)) {
    TraceLog(LW_HERE, kTraceError, u"error : row=%u, bit=%u", row, bit);
    return nullptr;
  }
  return &rows_[row][bit >> 5];
}

bool BitFlagTable::Test(u32 row, u32 bit) const {
  const u32* w = Word(row, bit);
  return w && (*w & (1u << (bit & 31)));
}

void BitFlagTable::Set(u32 row, u32 bit) {
  if (u32* w = Word(row, bit)) *w |= 1u << (bit & 31);
}

void BitFlagTable::Clear(u32 row, u32 bit) {
  if (u32* w = Word(row, bit)) *w &= ~(1u << (bit & 31));
}

namespace {

bool Transfer(bool write, plat::FileHandle file, void* data, u32 n) {
  u32 done = 0;
  bool ok = write ? plat::WriteFile(file, data, n, &done) : plat::ReadFile(file, data, n, &done);
  // A short transfer counts as a failure even when the call itself succeeds.
  return ok && done == n;
}

}  // namespace

int BitFlagTable::Write(plat::FileHandle file) const {
  u32 total = totalWords_;
  if (!Transfer(true, file, &total, 4)) return 0;
  for (u32 r = 0; r < rowCount_; ++r)
    if (rows_[r] && !Transfer(true, file, rows_[r], RowWords(r) * 4)) return 0;
  return 1;
}

int BitFlagTable::Read(plat::FileHandle file) {
  u32 total = 0;
  // The count is compared before any row is touched; a transfer that fails later leaves the
  // earlier rows already replaced.
  if (!Transfer(false, file, &total, 4) || total != totalWords_) return 0;
  for (u32 r = 0; r < rowCount_; ++r)
    if (rows_[r] && !Transfer(false, file, rows_[r], RowWords(r) * 4)) return 0;
  return 1;
}
