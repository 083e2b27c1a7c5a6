/*
 * Checks that testkit::ScopedEnv, on destruction, puts each variable it touched back as it was: an
 * earlier value returns and a variable that was absent is removed again, even after several
 * changes, an unset, or a set to the empty string.
 */
#include "testkit/core/scoped_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Gives nullopt for an unset variable, so the tests can tell it apart from one set to the empty
// string, as the last block needs.
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

}  // namespace

TEST(ScopedEnv, RestoresEarlierValuesAndAbsence) {
  ::setenv("TESTKIT_ENV_PRESENT", "before", 1);
  ::unsetenv("TESTKIT_ENV_ABSENT");
  {
    testkit::ScopedEnv scoped;
    scoped.set("TESTKIT_ENV_PRESENT", "first")
        .set("TESTKIT_ENV_PRESENT", "second")  // a second change must not forget "before"
        .set("TESTKIT_ENV_ABSENT", "now here");
    EXPECT_EQ(env("TESTKIT_ENV_PRESENT"), "second");
    EXPECT_EQ(env("TESTKIT_ENV_ABSENT"), "now here");
  }
  EXPECT_EQ(env("TESTKIT_ENV_PRESENT"), "before");
  EXPECT_EQ(env("TESTKIT_ENV_ABSENT"), std::nullopt);

  {
    testkit::ScopedEnv scoped;
    scoped.unset("TESTKIT_ENV_PRESENT");
    EXPECT_EQ(env("TESTKIT_ENV_PRESENT"), std::nullopt);
  }
  EXPECT_EQ(env("TESTKIT_ENV_PRESENT"), "before");

  {
    testkit::ScopedEnv scoped("TESTKIT_ENV_PRESENT", "");
    EXPECT_EQ(env("TESTKIT_ENV_PRESENT"), "");
  }
  EXPECT_EQ(env("TESTKIT_ENV_PRESENT"), "before");
  ::unsetenv("TESTKIT_ENV_PRESENT");
}
