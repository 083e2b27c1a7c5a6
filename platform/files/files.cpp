/*
 * Replaces files whole with POSIX calls. PendingFile creates an exclusively opened temporary file
 * in the target's folder and write appends to it. commit flushes the data, closes the file,
 * renames it over the target, then flushes the folder. fd_ is the state every member checks: at
 * least zero while the temporary file is open, and -1 once it is committed, discarded or moved
 * away. The destructor runs discard, so an uncommitted file does not outlive its object, and
 * write_file_atomically chains next_to, one write and commit.
 */
#include "platform/files/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <utility>

#include "platform/base/error.h"

namespace platform {

namespace {

// Builds the System error text as: what "path": reason, e.g. cannot write "/a/x.txt": No such file
// or directory.
[[noreturn]] void throw_system(const char* what, const std::filesystem::path& path, int error) {
  throw Error(ErrorKind::System, std::string(what) + " \"" + path.string() + "\": " + std::strerror(error));
}

// The pid separates processes and the counter separates calls within one. The random part keeps a
// process that reuses an old pid from colliding with names left by its predecessor. Any remaining
// clash is caught by O_EXCL in the constructor.
std::filesystem::path temporary_name(const std::filesystem::path& folder) {
  static std::atomic<unsigned> counter{0};
  // thread_local gives each thread its own generator, so random() needs no lock.
  thread_local std::mt19937_64 random{std::random_device{}()};
  return folder / (".pending." + std::to_string(::getpid()) + "." + std::to_string(counter++) + "." +
                   std::to_string(random()));
}

}  // namespace

// For example, "report.pdf" gives ".", so the temporary file and the rename use the current folder
// rather than an empty path.
std::filesystem::path folder_of(const std::filesystem::path& path) {
  std::filesystem::path folder = path.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

// Without a target, errors name the folder.
PendingFile::PendingFile(const std::filesystem::path& folder, mode_t mode)
    : PendingFile(folder, folder, mode) {}

PendingFile PendingFile::next_to(const std::filesystem::path& target, mode_t mode) {
  return PendingFile(folder_of(target), target, mode);
}

PendingFile::PendingFile(const std::filesystem::path& folder, const std::filesystem::path& shown, mode_t mode)
    : folder_(folder), shown_(shown) {
  // O_EXCL makes open fail with EEXIST when the name is taken, so two writers never share a file.
  // Only that error retries, with a fresh name, up to 100 times; any other error, such as a
  // missing folder, throws at once.
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    temporary_ = temporary_name(folder_);
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_ < 0 && errno != EEXIST) throw_system("cannot write", shown_, errno);
  }
  // All 100 names were taken.
  if (fd_ < 0) throw_system("cannot write", shown_, EEXIST);
}

// The source's fd_ becomes -1, so its destructor neither closes nor unlinks the file now owned
// here.
PendingFile::PendingFile(PendingFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      shown_(std::move(other.shown_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::exchange(other.fd_, -1)) {}

PendingFile::~PendingFile() { discard(); }

// Acts only while the file is open, so a second call, or the destructor after a commit or a move,
// does nothing.
void PendingFile::discard() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    ::unlink(temporary_.c_str());
  }
}

// Removes the temporary file before throwing, so a failed write leaves the target untouched and no
// temporary file behind.
void PendingFile::fail(int error) {
  discard();
  throw_system("cannot write", shown_, error);
}

void PendingFile::write(std::string_view bytes) {
  if (fd_ < 0) throw Error(ErrorKind::Argument, "write to a finished file \"" + shown_.string() + "\"");
  // ::write may take fewer bytes than offered. The loop drops what was written and retries the
  // rest, and EINTR retries without progress. An error such as EFBIG from a file size limit goes
  // to fail.
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

void PendingFile::commit(const std::filesystem::path& target) {
  if (fd_ < 0) throw Error(ErrorKind::Argument, "commit of a finished file \"" + shown_.string() + "\"");
  // From here on, errors name the target rather than the folder.
  shown_ = target;
  std::error_code ec;
  // The rename must stay within folder_, so a target elsewhere is refused. equivalent compares the
  // actual folders, so "dir" and "dir/." match. When it cannot compare (ec set) it yields false,
  // and the target is refused too.
  if (!std::filesystem::equivalent(folder_of(target), folder_, ec)) {
    discard();
    throw Error(ErrorKind::Argument,
                "\"" + target.string() + "\" is not in the folder \"" + folder_.string() + "\"");
  }
  // The data must reach the disk before the rename publishes it, or a crash could leave the
  // target's name on an empty or partial file.
  if (::fsync(fd_) != 0) fail(errno);
  // fd_ becomes -1 before close reports, so discard never closes it twice. On a close error the
  // temporary file is therefore removed here by hand.
  if (::close(std::exchange(fd_, -1)) != 0) {
    const int error = errno;
    ::unlink(temporary_.c_str());
    throw_system("cannot write", target, error);
  }
  // rename replaces an existing target in one step, which is what lets readers see only the old or
  // the new file.
  if (::rename(temporary_.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary_.c_str());
    throw_system("cannot write", target, error);
  }
  // The new name is on the disk once the folder is flushed too.
  const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

// If write fails, fail has already discarded the temporary file; if an exception skips commit, the
// destructor does.
void write_file_atomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
  PendingFile file = PendingFile::next_to(path, mode);
  file.write(bytes);
  file.commit(path);
}

}  // namespace platform
