// The C entry points of libkestra.so. Every body runs inside the one guard of
// platform/base/c_guard.h, so no exception leaves them.

#include <cstring>
#include <string>

#include "keyenum/kestra.h"
#include "keyenum/key_list.h"
#include "platform/base/c_guard.h"

namespace {

bool fits(const std::string& text, uint32_t capacity) { return text.size() < capacity; }

// list_keys maps every provider failure itself; anything it throws beyond those (memory, say)
// is a provider that cannot be used. The lists keep what was appended before.
int32_t guarded_list(kestra::KeyLists& lists, const char* pin) {
  return platform::guard_c_call<int32_t>(KESTRA_PROVIDER_UNAVAILABLE,
                                         [&] { return kestra::list_keys(lists, pin ? pin : ""); });
}

}  // namespace

extern "C" KESTRA_EXPORT int32_t initUkey(void) {
  return platform::guard_c_call<int32_t>(KESTRA_NO_KEY, [] { return kestra::probe_key(); });
}

extern "C" KESTRA_EXPORT int32_t getKeyList(char* names, char* serials, const char* pin) {
  kestra::KeyLists lists;
  const int32_t rc = guarded_list(lists, pin);
  if (names) std::memcpy(names, lists.names.c_str(), lists.names.size() + 1);
  if (serials) std::memcpy(serials, lists.serials.c_str(), lists.serials.size() + 1);
  return rc;
}

extern "C" KESTRA_EXPORT int32_t getKeyListSized(char* names, uint32_t names_size, char* serials,
                                                 uint32_t serials_size, const char* pin) {
  kestra::KeyLists lists;
  const int32_t rc = guarded_list(lists, pin);
  if (!fits(lists.names, names ? names_size : 0) || !fits(lists.serials, serials ? serials_size : 0)) {
    if (names && names_size) names[0] = '\0';
    if (serials && serials_size) serials[0] = '\0';
    return rc == KESTRA_OK ? KESTRA_LIST_TOO_LONG : rc;
  }
  std::memcpy(names, lists.names.c_str(), lists.names.size() + 1);
  std::memcpy(serials, lists.serials.c_str(), lists.serials.size() + 1);
  return rc;
}
