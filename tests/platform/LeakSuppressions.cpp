// The system libraries under SDL (D-Bus, X11) and fontconfig keep a few
// allocations for the life of the process; they are not ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1\nleak:libX11\nleak:libxcb\nleak:libSDL2\nleak:libubsan\nleak:libGL\nleak:libEGL\nleak:libLLVM\n"
         "leak:libfontconfig\n";
}
