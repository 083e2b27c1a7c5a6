#pragma once
// A private temporary folder for one test, removed with everything in it when the object dies.

#include <filesystem>

namespace testkit {

class TempDir {
 public:
  // Creates a fresh folder under $TMPDIR (or /tmp) with mkdtemp; throws platform::Error(System)
  // when it cannot be made. Every instance gets its own folder, so tests running in parallel
  // never share paths.
  TempDir();
  ~TempDir();
  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // path() / name, for brevity in tests.
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  void remove() noexcept;
  std::filesystem::path path_;
};

}  // namespace testkit
