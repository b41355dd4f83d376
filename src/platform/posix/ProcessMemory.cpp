#include "platform/posix/ProcessMemory.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace plat {

u64 ProcessResidentBytes() {
  // /proc/self/statm: total and resident size in pages.
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long long total = 0, resident = 0;
  const int n = std::fscanf(f, "%llu %llu", &total, &resident);
  std::fclose(f);
  const long page = ::sysconf(_SC_PAGESIZE);
  if (n != 2 || page <= 0) return 0;
  return resident * static_cast<u64>(page);
}

namespace {

// The page map stays open for the program's life: a copy that asks it runs
// in a frame, and opening it each time would cost more than reading it.
int PageMap() {
  static const int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  return fd;
}

// A page map entry: bit 63 the page is in memory, bit 62 swapped out.
constexpr u64 kPresentOrSwapped = u64{3} << 62;

}  // namespace

TouchedPages::TouchedPages(const void* start, size_t bytes) {
  const long page = ::sysconf(_SC_PAGESIZE);
  const int fd = PageMap();
  if (!start || bytes == 0 || page <= 0 || fd < 0) return;
  pageBytes_ = static_cast<size_t>(page);
  const auto from = reinterpret_cast<uintptr_t>(start);
  first_ = from / pageBytes_ * pageBytes_;
  const size_t pages = (from + bytes - 1) / pageBytes_ - first_ / pageBytes_ + 1;
  touched_.assign(pages, true);
  u64 entries[512];
  for (size_t done = 0; done < pages;) {
    const size_t n = std::min<size_t>(pages - done, sizeof entries / sizeof entries[0]);
    const off_t at = static_cast<off_t>((first_ / pageBytes_ + done) * sizeof(u64));
    if (::pread(fd, entries, n * sizeof(u64), at) != static_cast<ssize_t>(n * sizeof(u64))) return;
    for (size_t i = 0; i < n; ++i) touched_[done + i] = (entries[i] & kPresentOrSwapped) != 0;
    done += n;
  }
  known_ = true;
}

bool TouchedPages::Any(const void* p, size_t n) const {
  if (!known_ || n == 0) return true;
  const auto at = reinterpret_cast<uintptr_t>(p);
  if (at < first_) return true;
  const size_t a = (at - first_) / pageBytes_, b = (at + n - 1 - first_) / pageBytes_;
  if (b >= touched_.size()) return true;
  for (size_t i = a; i <= b; ++i)
    if (touched_[i]) return true;
  return false;
}

}  // namespace plat
