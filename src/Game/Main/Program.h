#pragma once
// The program entry's body: the process-wide set-up around GameMain (the
// game object, fonts, the dialog host, message boxes, signals) and what
// follows the loop.
int LanternwakeMain(int argc, char** argv);
