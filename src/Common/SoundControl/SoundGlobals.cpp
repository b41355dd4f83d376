// The sound subsystem's long-lived objects, defined in one place so that
// they are built in this order and destroyed in the reverse order: the live
// sound manager, then the sound state stack that serves it. Their
// constructors do no work; start-up binds them.
#include "Common/SoundControl/SndManager.h"
#include "Common/SoundControl/SoundStack.h"

AdvSound::CSndManager g_SndManager;
AdvSound::CSoundStack g_SoundStack;
