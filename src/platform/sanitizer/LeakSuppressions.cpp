// The system libraries under SDL (D-Bus, X11) and fontconfig keep a few
// allocations for the life of the process; they are not ours. The game's
// sanitizer build and the tests that reach those libraries link this one
// list, so that a leak report at exit, and the exit code it sets, is ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1\nleak:libX11\nleak:libxcb\nleak:libSDL2\nleak:libubsan\nleak:libGL\nleak:libEGL\nleak:libLLVM\n"
         "leak:libfontconfig\n";
}

// Nor is the table of the suppressions used, which would otherwise end every
// clean run's output.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
