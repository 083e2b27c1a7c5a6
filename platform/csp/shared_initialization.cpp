#include "platform/csp/shared_initialization.h"

#include <map>
#include <mutex>

#include "platform/base/kept_for_process.h"

namespace platform::csp {
namespace {

struct Users {
  int count = 0;
  bool initialised_by_us = false;
};

// Keyed by the module's C_Initialize entry: one address per loaded module. Never destroyed, so
// that a module released by another static object while the process exits is still counted.
std::map<CK_C_Initialize, Users>& users() {
  static auto* table = kept_for_process(new std::map<CK_C_Initialize, Users>);
  return *table;
}

std::mutex& users_mutex() {
  static auto* mutex = kept_for_process(new std::mutex);
  return *mutex;
}

}  // namespace

CK_RV shared_initialize(CK_C_Initialize initialize) {
  if (!initialize) return CKR_ARGUMENTS_BAD;
  std::lock_guard lock(users_mutex());
  Users& entry = users()[initialize];
  if (entry.count == 0) {
    CK_RV rv = initialize(nullptr);
    if (rv != CKR_OK && rv != CKR_CRYPTOKI_ALREADY_INITIALIZED) {
      users().erase(initialize);
      return rv;
    }
    entry.initialised_by_us = rv == CKR_OK;
  }
  ++entry.count;
  return CKR_OK;
}

CK_RV shared_finalize(CK_C_Initialize initialize, CK_C_Finalize finalize) {
  std::lock_guard lock(users_mutex());
  auto it = users().find(initialize);
  if (it == users().end()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if (--it->second.count > 0) return CKR_OK;
  bool ours = it->second.initialised_by_us;
  users().erase(it);
  return ours && finalize ? finalize(nullptr) : CKR_OK;
}

}  // namespace platform::csp
