/*
 * Routes libjpeg's messages to the debugger output and its fatal errors to a longjmp.
 */
#include "Lib/user/wag/JpegCommon.h"

#include <string>

#include "platform/base/Text.h"
#include "platform/posix/DebugOut.h"

namespace {

void OutputJpegMessage(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  cinfo->err->format_message(cinfo, text);
  plat::DebugOutput(u"libjpeg : ");
  std::string line(text);
  if (line.size() > 260) line.resize(260);
  line += "\n";
  plat::DebugOutput(plat::Cp932ToUtf16(line));
}

// libjpeg requires that error_exit does not return. The cast holds because pub is the first member
// of JpegErrorManager, and the jump needs a setjmp whose function is still running.
[[noreturn]] void ExitJpeg(j_common_ptr cinfo) {
  cinfo->err->output_message(cinfo);
  longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

}  // namespace

jpeg_error_mgr* SetUpJpegErrorManager(JpegErrorManager* err) {
  jpeg_error_mgr* mgr = jpeg_std_error(&err->pub);
  if (!mgr) return nullptr;
  mgr->output_message = OutputJpegMessage;
  mgr->error_exit = ExitJpeg;
  return mgr;
}
