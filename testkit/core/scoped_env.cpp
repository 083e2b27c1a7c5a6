/*
 * Records each variable's earlier value, or its absence, once before the first change, then
 * applies setenv or unsetenv and throws platform::Error with errno's text on failure. The
 * destructor replays the saved entries newest first, calling setenv for saved values and unsetenv
 * for variables that were absent.
 */
#include "testkit/core/scoped_env.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/base/error.h"

namespace testkit {

namespace {

void check(int rc, const char* what, const std::string& name) {
  if (rc != 0) {
    throw platform::Error(platform::ErrorKind::System,
                          std::string(what) + " " + name + ": " + std::strerror(errno));
  }
}

}  // namespace

ScopedEnv::ScopedEnv(const std::string& name, const std::string& value) { set(name, value); }

ScopedEnv::~ScopedEnv() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      ::unsetenv(it->first.c_str());
    }
  }
}

ScopedEnv& ScopedEnv::set(const std::string& name, const std::string& value) {
  // remember runs before the change so that the saved value is the one from before; if setenv then
  // fails, the name stays saved and is still restored at destruction.
  remember(name);
  check(::setenv(name.c_str(), value.c_str(), 1), "cannot set", name);
  return *this;
}

ScopedEnv& ScopedEnv::unset(const std::string& name) {
  remember(name);
  check(::unsetenv(name.c_str()), "cannot unset", name);
  return *this;
}

void ScopedEnv::remember(const std::string& name) {
  for (const auto& entry : saved_) {
    if (entry.first == name) return;  // keep the value from before our first change
  }
  const char* old = std::getenv(name.c_str());
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
}

}  // namespace testkit
