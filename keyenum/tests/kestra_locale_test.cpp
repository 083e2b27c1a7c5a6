// The trace of libkestra.so in a GBK locale, compiled into a private folder by localedef (a
// child process).

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "keyenum/tests/kestra_fixture.h"

namespace kestra::testing {
namespace {

TEST_F(Kestra, TraceFollowsTheLocaleEncoding) {
  // A GBK locale compiled into a private folder (LOCPATH) for this test.
  testkit::TempDir locales;
  const std::string command = "localedef -i zh_CN -f GBK " + (locales / "zh_CN.GBK").string() +
                              " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "no zh_CN locale source to compile";
  const char* old_path = std::getenv("LOCPATH");
  const std::string saved_path = old_path ? old_path : "";
  setenv("LOCPATH", locales.path().c_str(), 1);
  const std::string saved_locale = setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(setlocale(LC_CTYPE, "zh_CN.GBK"), nullptr);

  Listing result = list("1234");  // no provider installed
  setlocale(LC_CTYPE, saved_locale.c_str());
  if (old_path) setenv("LOCPATH", saved_path.c_str(), 1); else unsetenv("LOCPATH");

  EXPECT_EQ(result.rc, 1);
  EXPECT_EQ(result.trace,
            platform::utf8_to_gbk(banner(1, "获取Provider") + "获取注册表中的Provider失败\n"));
}

}  // namespace
}  // namespace kestra::testing
