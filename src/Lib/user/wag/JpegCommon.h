#pragma once
// The error manager the JPEG reader and writer share: libjpeg's standard one
// with its messages sent to the debugger output and its fatal errors turned
// into a jump back to the running operation (which then fails with 33).
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

struct JpegErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

// Fills `err` and answers the pointer to hand to the object, or null.
jpeg_error_mgr* SetUpJpegErrorManager(JpegErrorManager* err);
