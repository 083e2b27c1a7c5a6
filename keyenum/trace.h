#pragma once
// Kestra's progress trace on standard output.

#include <string>

namespace kestra {

// Writes UTF-8 text to standard output in the encoding of the process's locale: GBK when
// LC_CTYPE names GBK, GB2312, GB18030 or CP936, otherwise UTF-8. Flushed at once, so the trace
// interleaves correctly with the host's own output.
void trace(const std::string& utf8);

// "\n**<n>**" + 33 hyphens + title + 31 hyphens + "\n".
std::string stage_banner(int stage, const std::string& title);

}  // namespace kestra
