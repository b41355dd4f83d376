#pragma once
// Requests that the X server refuses, made on a connection of the test's
// own, and the errors that reach the handler a test put in place before
// anything else did. Kept apart so that the X headers' macros never meet the
// program's headers.
#include <ostream>
#include <string>
#include <vector>

namespace lwtest {

// An error as the handler saw it: the error code and the request's major opcode.
struct XErrorSeen {
  int error = 0;
  int request = 0;
  bool operator==(const XErrorSeen&) const = default;
};
inline void PrintTo(const XErrorSeen& e, std::ostream* os) { *os << "error " << e.error << " to request " << e.request; }

// The X protocol's numbers of what the probe provokes.
constexpr int kXBadWindow = 3;
constexpr int kXMapWindow = 8;
constexpr int kXSendEvent = 25;

// Puts a handler in place that records every error that reaches it and
// lets the process go on; what it replaced is not called.
void RecordXErrors();
std::vector<XErrorSeen> RecordedXErrors();

class XErrorProbe {
 public:
  XErrorProbe() = default;
  ~XErrorProbe();
  XErrorProbe(const XErrorProbe&) = delete;
  XErrorProbe& operator=(const XErrorProbe&) = delete;

  // Opens the connection and makes a window there and destroys it again;
  // false when the display cannot be opened.
  bool Open(const std::string& display);
  // A message sent to the window gone (as SDL's wake-up to one is), and the
  // window gone mapped; each waits for the server's answer, which reaches
  // the process's handler.
  void SendToGoneWindow();
  void MapGoneWindow();

 private:
  void* display_ = nullptr;
  unsigned long gone_ = 0;
};

}  // namespace lwtest
