#pragma once
// Files written whole: readers see the earlier file or the new one, never a part of the new one.
//
// The bytes go to a temporary file in the target's folder (so the rename stays on one file
// system), are flushed to the disk, and the temporary file is renamed over the target; the folder
// is flushed after the rename. A failure at any step removes the temporary file and leaves the
// target as it was. Temporary files are named ".pending.<pid>.<n>.<random>"; one left behind by a
// process that was killed outright is never taken for a finished file.

#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace platform {

// Replaces (or creates) `path` with `bytes`. A new file gets `mode` less the umask. Throws
// platform::Error(System) naming the path and the system's reason (a missing folder, a full disk,
// a directory in the way, ...).
void write_file_atomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0666);

// The folder `path` names its file in: its parent, or "." for a bare file name.
std::filesystem::path folder_of(const std::filesystem::path& path);

// A file written in pieces that appears under its name only when finished. Dropping it unfinished
// removes what was written.
class PendingFile {
 public:
  // Creates the temporary file in `folder`. Throws platform::Error(System).
  explicit PendingFile(const std::filesystem::path& folder, mode_t mode = 0666);
  // Creates the temporary file next to `target`; errors name the target. Throws
  // platform::Error(System).
  static PendingFile next_to(const std::filesystem::path& target, mode_t mode = 0666);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&&) = delete;

  // Appends bytes. Throws platform::Error(System).
  void write(std::string_view bytes);
  // Flushes, closes and renames the file to `target`, which must be in the folder given at
  // construction (platform::Error(Argument) otherwise). Throws platform::Error(System); after a
  // failure the temporary file is gone. Nothing more may be written afterwards.
  void commit(const std::filesystem::path& target);

  const std::filesystem::path& temporary_path() const noexcept { return temporary_; }

 private:
  PendingFile(const std::filesystem::path& folder, const std::filesystem::path& shown, mode_t mode);
  void discard() noexcept;
  [[noreturn]] void fail(int error);

  std::filesystem::path folder_;
  std::filesystem::path shown_;  // the name errors give: the target, or else the folder
  std::filesystem::path temporary_;
  int fd_ = -1;
};

}  // namespace platform
