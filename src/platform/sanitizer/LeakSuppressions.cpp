// The blocks the system libraries keep for the life of the process, which
// are not ours: D-Bus's (under SDL) and fontconfig's loaded configuration.
// The game's sanitizer build and the test programs link this one list, so
// that a leak report at exit, and the exit code it sets, is ours.
//
// A pattern passes over every leak whose recorded stack has a frame in the
// library it names, and the stack of a block our code loses on a thread the
// library runs (SDL's audio thread, its event watch) has the library's frame
// below ours: the list names only the libraries whose own blocks were found
// kept (by the SDL and font tests and a game run with the list empty), and
// none whose threads call our code.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1\nleak:libfontconfig\n"; }

// Nor is the table of the suppressions used, which would otherwise end every
// clean run's output.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
