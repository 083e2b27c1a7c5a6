/*
 * Writes the progress trace and builds the stage banners, which the tests compare byte for byte.
 */
#include "keyenum/trace.h"

#include <langinfo.h>
#include <strings.h>

#include <clocale>
#include <cstdio>

#include "platform/codepage/codepage.h"

namespace kestra {
namespace {

bool locale_is_gbk() {
  const char* codeset = nl_langinfo(CODESET);
  if (!codeset) return false;
  for (const char* name : {"GBK", "GB2312", "GB18030", "CP936"})
    if (strcasecmp(codeset, name) == 0) return true;
  return false;
}

}  // namespace

void trace(const std::string& utf8) {
  // The locale is checked on every call, so a setlocale between calls changes the encoding of the
  // next trace line.
  std::string out = locale_is_gbk() ? platform::utf8_to_gbk(utf8) : utf8;
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

std::string stage_banner(int stage, const std::string& title) {
  return "\n**" + std::to_string(stage) + "**" + std::string(33, '-') + title +
         std::string(31, '-') + "\n";
}

}  // namespace kestra
