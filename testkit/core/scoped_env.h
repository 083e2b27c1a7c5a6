#pragma once
// Sets or removes environment variables for the life of the object and puts back the values
// (or the absence) they had before, in reverse order, when it dies.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testkit {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  // Shorthand for ScopedEnv{} followed by set(name, value).
  ScopedEnv(const std::string& name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // Sets name=value; the value before the first change of this object is restored later.
  ScopedEnv& set(const std::string& name, const std::string& value);
  // Removes name from the environment until the object dies.
  ScopedEnv& unset(const std::string& name);

 private:
  void remember(const std::string& name);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace testkit
