/*
 * Keeps named nodes linked to their parents and writes their names and paths into caller-supplied
 * buffers, and wraps a lock in a small state machine. The text methods clear the buffer first and
 * then append piece by piece, each piece cut to the room left. The path methods climb the parent
 * links, which end because SetParent refuses loops.
 */
#include "Lib/app/Hierarchy.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Lib/app/Trace.h"
#include "platform/base/Text.h"

namespace {

// Appends `text` to the terminated text in buffer[0..size), cut to the room left.
void AppendCut(char16_t* buffer, u32 size, std::u16string_view text) {
  size_t len = plat::StrLen16(buffer);
  // The buffer must already hold a terminator within `size`, or this would wrap; CheckBuffer's
  // clearing provides it. With size 8 and "abcde" inside, room is 2.
  size_t room = size - 1 - len;
  size_t n = std::min(room, text.size());
  std::memcpy(buffer + len, text.data(), n * sizeof(char16_t));
  buffer[len + n] = 0;
}

// The caller passes its own position, so the trace names the method that got the bad buffer.
bool CheckBuffer(const SourcePos* where, char16_t* buffer, u32 size) {
  if (!buffer || size == 0) {
    TraceLog(where, kTraceError, u"error");
    return false;
  }
  std::memset(buffer, 0, size * sizeof(char16_t));
  return true;
}

}  // namespace

bool CHierarchy::SetName(const char16_t* name) {
  if (!name) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  size_t n = 0;
  while (n < kNameChars && name[n]) ++n;
  std::memcpy(name_, name, n * sizeof(char16_t));
  name_[n] = 0;
  return true;
}

bool CHierarchy::SetParent(CHierarchy* parent) {
  if (parent == this) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  if (parent == parent_) return true;
  if (!parent) {
    parent_ = nullptr;
    return true;
  }
  // The second test prevents a loop: with B under A, giving A the parent B is refused because B
  // already has A as ancestor.
  if (HasAncestor(parent) || parent->HasAncestor(this)) {
    TraceLog(LW_HERE, kTraceError, u"error");
    return false;
  }
  // The node does not own its parent; the parent must outlive the link.
  parent_ = parent;
  return true;
}

bool CHierarchy::HasAncestor(const CHierarchy* node) const {
  for (const CHierarchy* p = parent_; p; p = p->parent_)
    if (p == node) return true;
  return false;
}

bool CHierarchy::GetName(char16_t* buffer, u32 size) const {
  if (!CheckBuffer(LW_HERE, buffer, size)) return false;
  AppendCut(buffer, size, name_);
  return true;
}

bool CHierarchy::GetPath(char16_t* buffer, u32 size) const {
  if (!CheckBuffer(LW_HERE, buffer, size)) return false;
  std::vector<const CHierarchy*> chain;
  for (const CHierarchy* p = parent_; p; p = p->parent_) chain.push_back(p);
  // The chain was gathered from the parent upwards, so it is read backwards to start at the root.
  // No separator follows the last name.
  for (size_t i = chain.size(); i-- > 0;) {
    AppendCut(buffer, size, chain[i]->name_);
    if (i > 0) AppendCut(buffer, size, u" : ");
  }
  return true;
}

bool CHierarchy::GetDebugText(char16_t* buffer, u32 size) const {
  if (!CheckBuffer(LW_HERE, buffer, size)) return false;
  AppendCut(buffer, size, name_);
  // Addresses here are wider than 32 bits; all of it is shown.
  char address[32];
  std::snprintf(address, sizeof(address), "(%08llx)",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
  AppendCut(buffer, size, plat::Utf8ToUtf16(address));
  AppendCut(buffer, size, u" @ ");
  char16_t path[1024];
  GetPath(path, 1024);
  AppendCut(buffer, size, path);
  return true;
}

void CCriticalSection::Init() {
  if (state_ != kNotInitialised) return;
  section_ = std::make_unique<plat::CriticalSection>();
  state_ = kInitialised;
}

void CCriticalSection::Delete() {
  // While the section is entered this does nothing, and the section stays.
  if (state_ != kInitialised) return;
  section_.reset();
  state_ = kNotInitialised;
}

void CCriticalSection::Enter() {
  if (state_ != kInitialised) return;
  section_->Enter();
  state_ = kEntered;
}

void CCriticalSection::Leave() {
  if (state_ != kEntered) return;
  // Set back while the section is still held, so that this write cannot overwrite the state of a
  // following Enter.
  state_ = kInitialised;
  section_->Leave();
}
