/*
 * Checks write_file_atomically and PendingFile against a real folder: the contents after each
 * write, the error text of refused writes, and that no temporary file remains after success,
 * failure or a dropped PendingFile. names_in lets each test assert the exact set of names in a
 * folder, which catches leftover ".pending." files. FileSizeLimit forces a failure part way
 * through a write by lowering RLIMIT_FSIZE for one scope.
 */
#include "platform/files/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/base/error.h"
#include "testkit/core/temp_dir.h"

namespace {

std::string content_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Lists only the file names, so expected sets can be written literally.
std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// Files may grow to `limit` bytes; a write beyond fails with EFBIG instead of killing the test.
class FileSizeLimit {
 public:
  // By default SIGXFSZ kills the process when a write passes the limit. Ignoring it makes write
  // fail with EFBIG instead. The old limit and handler are kept for the destructor.
  explicit FileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    // Only the soft limit is lowered, so the destructor can raise it back.
    lowered.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  // Restores the limit before the handler, so SIGXFSZ regains its default action only once the
  // lowered limit is gone.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, saved_handler_);
  }

 private:
  rlimit saved_{};
  void (*saved_handler_)(int) = nullptr;
};

TEST(PlatformFiles, WritesAndReplacesWholeFilesLeavingNothingElse) {
  testkit::TempDir dir;
  // A 1 MiB body followed by an empty one shows that replacement both grows and shrinks the file.
  const std::string big(1 << 20, 'x');
  platform::write_file_atomically(dir / "MyReport.pdf", "first");
  EXPECT_EQ(content_of(dir / "MyReport.pdf"), "first");
  platform::write_file_atomically(dir / "MyReport.pdf", big);
  EXPECT_EQ(content_of(dir / "MyReport.pdf"), big);
  // An empty body still replaces the file, leaving it at zero bytes.
  platform::write_file_atomically(dir / "MyReport.pdf", "");
  EXPECT_EQ(std::filesystem::file_size(dir / "MyReport.pdf"), 0u);
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"MyReport.pdf"});
}

TEST(PlatformFiles, FailedWriteKeepsTheEarlierFileAndRemovesTheTemporary) {
  testkit::TempDir dir;
  platform::write_file_atomically(dir / "copy.txt", "earlier");
  {
    // 8192 bytes against a 4096-byte limit: the write fails part way with EFBIG, whose reason text
    // is "File too large".
    FileSizeLimit limit(4096);
    try {
      platform::write_file_atomically(dir / "copy.txt", std::string(8192, 'n'));
      ADD_FAILURE() << "a write beyond the file size limit succeeded";
    } catch (const platform::Error& e) {
      EXPECT_EQ(e.kind(), platform::ErrorKind::System);
      EXPECT_NE(std::string(e.what()).find("File too large"), std::string::npos) << e.what();
    }
  }
  // The earlier contents and the lone name prove the partial temporary file was removed and never
  // renamed.
  EXPECT_EQ(content_of(dir / "copy.txt"), "earlier");
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"copy.txt"});
}

TEST(PlatformFiles, RefusalsNameThePathAndLeaveNoTemporary) {
  testkit::TempDir dir;
  std::filesystem::create_directory(dir / "taken");
  struct Case {
    std::filesystem::path target;
    std::string reason;
  };
  // Renaming over a directory fails with EISDIR, while a missing folder fails when the temporary
  // file is created (ENOENT). Both messages must name the target, not its folder.
  for (const Case& c :
       {Case{dir / "taken", "Is a directory"}, Case{dir / "missing" / "x.xls", "No such file"}}) {
    SCOPED_TRACE(c.target);
    try {
      platform::write_file_atomically(c.target, "bytes");
      ADD_FAILURE() << "no error";
    } catch (const platform::Error& e) {
      EXPECT_EQ(e.kind(), platform::ErrorKind::System);
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("cannot write \"" + c.target.string() + "\""), std::string::npos)
          << e.what();
    }
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir / "taken"));
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"taken"});
}

TEST(PlatformFiles, PendingFileAppearsOnlyWhenCommitted) {
  testkit::TempDir dir;
  std::filesystem::create_directory(dir / "other");
  {
    // Dropped without a commit, so the destructor must unlink the half-written file.
    platform::PendingFile dropped(dir.path());
    dropped.write("half");
  }
  EXPECT_TRUE(names_in(dir.path()) == std::set<std::string>{"other"});

  platform::PendingFile elsewhere(dir.path());
  elsewhere.write("job");
  // The target's folder differs from the one given at construction, so commit refuses it and
  // nothing appears in "other".
  EXPECT_THROW(elsewhere.commit(dir / "other" / "job.pdf"), platform::Error);
  EXPECT_TRUE(names_in(dir / "other").empty());

  platform::PendingFile job(dir.path());
  job.write("page 1,");
  job.write("page 2");
  // Pieces are appended in order, and the temporary file can be read by its path before the
  // commit.
  EXPECT_EQ(content_of(job.temporary_path()), "page 1,page 2");
  job.commit(dir / "job-0001.pdf");
  EXPECT_EQ(content_of(dir / "job-0001.pdf"), "page 1,page 2");
  // The committed file replaces the temporary name; only it and the earlier folder remain.
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"job-0001.pdf", "other"}));
}

}  // namespace
