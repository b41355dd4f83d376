// lwfixture: writes the data formats of the game from text sources, for the
// tests and the demo data. The table of sub-commands is in the library.
#include "lwfixture/lib/Commands.h"

// The demo data's labels reach fontconfig, which keeps a few allocations for
// the life of the process; they are not ours (sanitizer builds only ask).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

int main(int argc, char** argv) { return lwfix::RunFixtureWriter(argc, argv); }
