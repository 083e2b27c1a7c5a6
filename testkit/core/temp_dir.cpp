/*
 * Owns one folder made by mkdtemp, which replaces the XXXXXX of the template in place, so templ
 * holds the created path afterwards. An empty path_ marks an object that owns nothing: moves hand
 * the path over and leave the source empty, and remove() returns at once for such an object.
 */
#include "testkit/core/temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "platform/base/error.h"

namespace testkit {

TempDir::TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::filesystem::path base = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  std::string templ = (base / "testkit-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) {
    throw platform::Error(platform::ErrorKind::System,
                          "cannot create a temporary folder under " + base.string() + ": " +
                              std::strerror(errno));
  }
  path_ = templ;
}

TempDir::~TempDir() { remove(); }

TempDir::TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
  if (this != &other) {
    // The current folder is removed first so that it is not leaked when another path is moved in;
    // the self-check stops an object from deleting its own folder.
    remove();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

void TempDir::remove() noexcept {
  if (path_.empty()) return;
  std::error_code ignored;
  // Tests may leave read-only files or folders behind; make them writable so removal succeeds.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       !ignored && it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
  path_.clear();
}

}  // namespace testkit
