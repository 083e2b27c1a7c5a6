/*
 * Loads the signing client library once per process and resolves its four entry points into a
 * SignServerApi table. load_client opens the library from the system directory and fails through
 * required if any function is absent. sign_server_api caches the result under a mutex and returns
 * a reference that stays valid for the rest of the process.
 */
#include "control/signing/sign_server_client.h"

#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/base/error.h"
#include "platform/dynlib/dynlib.h"
#include "platform/paths/paths.h"

namespace vellum::signing {

namespace {

template <class Fn>
Fn* required(const platform::DynLib& library, const char* name) {
  Fn* fn = library.function<Fn>(name);
  if (!fn) {
    throw platform::Error(platform::ErrorKind::Library,
                          std::string(kSignServerLibrary) + " has no function " + name);
  }
  return fn;
}

// Keeps the library open for as long as the function pointers in api are in use.
struct LoadedClient {
  platform::DynLib library;
  SignServerApi api;
};

LoadedClient load_client() {
  platform::DynLib library = platform::DynLib::load(kSignServerLibrary, platform::machine().system_dir);
  SignServerApi api{};
  // Removing the pointer from the field's type lets required look up each entry with exactly the
  // signature that field declares.
  api.SVS_InitServerConnect =
      required<std::remove_pointer_t<decltype(api.SVS_InitServerConnect)>>(library, "SVS_InitServerConnect");
  api.SVS_FinalizeServerConnect =
      required<std::remove_pointer_t<decltype(api.SVS_FinalizeServerConnect)>>(library, "SVS_FinalizeServerConnect");
  api.SVS_PKCS7SignData =
      required<std::remove_pointer_t<decltype(api.SVS_PKCS7SignData)>>(library, "SVS_PKCS7SignData");
  api.SVS_PKCS7VerifyData =
      required<std::remove_pointer_t<decltype(api.SVS_PKCS7VerifyData)>>(library, "SVS_PKCS7VerifyData");
  return LoadedClient{std::move(library), api};
}

}  // namespace

const SignServerApi& sign_server_api() {
  // A failed load is retried on the next use (the library may be installed meanwhile).
  static std::optional<LoadedClient> client;
  static std::mutex guard;
  // The lock also makes concurrent first calls load the library only once.
  std::lock_guard lock(guard);
  if (!client) client.emplace(load_client());
  return client->api;
}

}  // namespace vellum::signing
