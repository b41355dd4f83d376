#pragma once
// Synthetic input to an X server through its test extension, as if a user
// moved the mouse, clicked and typed. Kept apart so that the X headers'
// macros never meet the program's headers.
#include <string>

namespace lwtest {

class FakeXInput {
 public:
  FakeXInput() = default;
  ~FakeXInput();
  FakeXInput(const FakeXInput&) = delete;
  FakeXInput& operator=(const FakeXInput&) = delete;

  // False when the display cannot be opened or lacks the test extension.
  bool Open(const std::string& display);
  void MoveTo(int screenX, int screenY);
  // The pointer put somewhere at once, as a remote desktop or xdotool does:
  // the window sees the move, but no device moved.
  void WarpTo(int screenX, int screenY);
  // X button numbers: 1 left, 2 middle, 3 right, 4 and 5 the wheel.
  void Button(int button, bool down);
  // A key by its X keysym name ("a", "Shift_L", "Return").
  void Key(const char* keysym, bool down);
  // The server's key repeat (on by default): a key held while a slow frame
  // runs would otherwise arrive again.
  void SetAutoRepeat(bool on);
  void Type(const char* keysym) {
    Key(keysym, true);
    Key(keysym, false);
  }

 private:
  void* display_ = nullptr;
};

}  // namespace lwtest
