// lwlogdump: prints a binary trace log as text (UTF-8), one record a line.
// Exit status: 0 when every record was read and checked, 1 when reading
// stopped early (bad header, a record cut short or failing its check),
// 2 for a usage error or a file that cannot be read.
#include <cstdio>
#include <string>

#include "lwfixture/lib/LogReader.h"
#include "platform/base/Text.h"

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: lwlogdump <trace log>\n");
    return 2;
  }
  lwfix::TraceLogContents log;
  bool whole = lwfix::ReadTraceLogFile(plat::Utf8ToUtf16(argv[1]), &log);
  std::string text = lwfix::FormatTraceLog(log);
  std::fwrite(text.data(), 1, text.size(), log.stop == lwfix::LogStop::NoFile ? stderr : stdout);
  if (log.stop == lwfix::LogStop::NoFile) return 2;
  return whole ? 0 : 1;
}
