// The application library's long-lived global objects, defined in one place
// so that they are built in this order and destroyed in the reverse order.
// Their constructors do no work; start-up binds them. (The dirty-rectangle
// scratch list is constant-initialised beside CDirtyArea.)
#include "Lib/app/InputPlus.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/dx/DsBaseBufferList.h"

CInputPlus g_InputPlus;
CThreadWorker g_ThreadWorker;
CDsBaseBufferList g_DsBaseBufferList;
