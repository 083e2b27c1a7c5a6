/*
 * Checks guard_c_call's three forms against a sample mapping: results pass through, mapped
 * exceptions give their code, and anything else gives the fallback.
 */
#include "platform/base/c_guard.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

namespace {

struct CodedError {
  int code;
};

// A library's mapping: its own error to its code, allocation failure to -3; the rest escapes.
int map_like_a_library() {
  try {
    // Rethrows the exception being handled; this works only because guard_c_call calls the mapping
    // inside its catch block.
    throw;
  } catch (const CodedError& e) {
    return e.code;
  } catch (const std::bad_alloc&) {
    return -3;
  }
}

TEST(CGuard, AnswersTheBodysResultOrMapsWhatItThrows) {
  struct Case {
    const char* name;
    std::function<int()> body;
    int mapped, unmapped;  // with the library's mapping, and without any
  };
  // Exceptions the mapping does not catch, such as runtime_error and the thrown int, escape it and
  // end in the fallback -1.
  const Case cases[] = {
      {"result passes through", [] { return 7; }, 7, 7},
      {"coded error", []() -> int { throw CodedError{-51}; }, -51, -1},
      {"allocation failure", []() -> int { throw std::bad_alloc(); }, -3, -1},
      {"other exception", []() -> int { throw std::runtime_error("x"); }, -1, -1},
      {"not an exception class", []() -> int { throw 5; }, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::guard_c_call(-1, c.body, map_like_a_library), c.mapped);
    EXPECT_EQ(platform::guard_c_call(-1, c.body), c.unmapped);
  }
}

TEST(CGuard, AMappingThatThrowsAnswersTheFallback) {
  const int rc = platform::guard_c_call(
      -2, []() -> int { throw CodedError{4}; }, []() -> int { throw std::logic_error("mapping failed"); });
  EXPECT_EQ(rc, -2);
}

TEST(CGuard, ExportsWithoutAResultDropTheException) {
  bool ran = false;
  platform::guard_c_call_void([&] {
    ran = true;
    throw std::runtime_error("dropped");
  });
  EXPECT_TRUE(ran);
}

}  // namespace
