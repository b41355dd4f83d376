// The address sanitizer's options every program of the sanitizer build
// starts with (ASAN_OPTIONS, read after these, still changes them).
//
// detect_stack_use_after_return: a local's frame stays poisoned after its
// function returns, so a write through a pointer kept to it is reported
// where it happens. Without it the write lands in whatever frame took the
// place (a task's cell on a finished test body's stack, cleared when the
// fixture released the task, overwrote a saved pointer of the tear-down).
extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=1"; }
