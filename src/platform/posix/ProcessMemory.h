#pragma once
// The process's memory use, for the start-up log, and which pages of a block
// of memory the kernel has had to back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/Types.h"

namespace plat {

// Bytes of the process held in memory (the resident set); 0 when unknown.
u64 ProcessResidentBytes();

// The pages of a range of private anonymous memory (as every pixel block is)
// that were ever touched: in memory or swapped out, by the kernel's page map.
// A page never touched holds zero and is backed only once it is touched, even
// by a read: a copy that skips it saves the kernel backing it. Where the page
// map cannot be read every page counts as touched.
class TouchedPages {
 public:
  TouchedPages(const void* start, size_t bytes);
  // Whether the page map was read.
  bool Known() const { return known_; }
  // Whether any page that [p, p + n) overlaps was touched; inside the range.
  bool Any(const void* p, size_t n) const;

 private:
  bool known_ = false;
  uintptr_t first_ = 0;  // the first page's address
  size_t pageBytes_ = 4096;
  std::vector<bool> touched_;
};

}  // namespace plat
