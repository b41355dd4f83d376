/*
 * Passes the command line to LanternwakeMain and returns its exit code.
 */
#include "Game/Main/Program.h"

int main(int argc, char** argv) { return LanternwakeMain(argc, argv); }
