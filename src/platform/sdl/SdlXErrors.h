#pragma once
// The X server's answers that the program lets pass instead of ending on them.
//
// SDL wakes a wait for events, when another thread pushes one, by sending
// the X server a message addressed to the window the waiting thread named;
// it sends it from the pushing thread, over a display connection of its
// own. A window destroyed in between (a dialog's, or the game's own at the
// end) makes the server answer that the window does not exist, and Xlib's
// default answer to any error is to end the process.

namespace plat::sdl {

// Installs, once for the process, an X error handler that lets that answer
// pass (a missing window to a sent event: nothing is lost, the waiting
// thread is awake or about to be) and hands every other error to the
// handler it replaced. Called before SDL's video starts, so that SDL's own
// handler, which it puts over the one it finds and puts back when its video
// ends, hands its errors on to this one. Nothing where Xlib is not found.
void PassAnswersToWakesOfGoneWindows();

// Whether an error with `errorCode` to a request of `majorOpcode` is one
// the handler lets pass.
bool IsAnswerToWakeOfGoneWindow(int errorCode, int majorOpcode);

}  // namespace plat::sdl
