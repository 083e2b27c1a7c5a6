#pragma once
// An object a library keeps for the rest of the process on purpose: never destroyed, because
// other static objects may still use it while the process exits. The pointer to it lives in the
// library, and once the library is unloaded the sanitizer build's leak checker cannot see that
// pointer any more; kept_for_process() tells the checker the object is kept, not lost. Outside
// the sanitizer build it only returns the object.
//
//   static auto* table = platform::kept_for_process(new std::map<Key, Value>);

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLATFORM_LEAK_CHECKER 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define PLATFORM_LEAK_CHECKER 1
#endif
#ifdef PLATFORM_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace platform {

template <typename T>
T* kept_for_process(T* object) {
#ifdef PLATFORM_LEAK_CHECKER
  __lsan_ignore_object(object);
#endif
  return object;
}

}  // namespace platform
