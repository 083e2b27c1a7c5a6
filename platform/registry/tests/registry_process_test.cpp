// Registry behaviour across processes: values written by a process that has exited are read
// back, and writers racing on one value never let a reader see a torn value.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "testkit/core/temp_dir.h"

// Declared here for posix_spawn, so each helper gets this process's environment.
extern char** environ;

namespace {

using platform::Hive;
using platform::Registry;

// Runs the helper program named by REGISTRY_TEST_HELPER, with that name as argv[0]; the argument
// strings live in the by-value vector until posix_spawn returns. A failed spawn records a test
// failure and returns -1.
pid_t start_helper(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), REGISTRY_TEST_HELPER);
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, REGISTRY_TEST_HELPER, nullptr, nullptr, argv.data(), environ);
  EXPECT_EQ(rc, 0) << "cannot start " << REGISTRY_TEST_HELPER;
  return rc == 0 ? pid : -1;
}

// Exit status of the child, or -1 when it did not exit normally.
int wait_for(pid_t pid) {
  int status = 0;
  // pid <= 0 is refused first, because waitpid with -1 would wait for any child rather than the
  // one that failed to start.
  if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The helper writes and exits before anything is read. This process then reads using other
// spellings of the key and value names, so the values can only have come from the files on disk.
TEST(RegistryProcesses, ValuesSurviveTheWritingProcess) {
  testkit::TempDir dir;
  ASSERT_EQ(wait_for(start_helper({"write-sample", dir.path().string()})), 0);

  const Registry registry(dir.path());
  EXPECT_EQ(registry.read_string(Hive::CurrentUser,
                                 "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                                 "personal"),
            "C:\\Users\\\xE5\x87\xBA\xE7\xBA\xB3\\Documents");
  EXPECT_EQ(registry.read_dword(Hive::LocalMachine, "software\\voucher\\server", "PORT"), 0xA1B2C3D4u);
  EXPECT_EQ(registry.read_binary(Hive::CurrentUser, "Software\\Voucher", "Blob"),
            (std::vector<std::uint8_t>{0x00, 0xFF, 0x00, 0x7F}));
  EXPECT_EQ(registry.subkeys(Hive::CurrentUser, "Software"),
            (std::vector<std::string>{"Microsoft", "Voucher"}));
}

// Two helpers each rewrite one value 300 times, one with A-filled and one with B-filled strings,
// while this loop reads it. A read that is neither whole value counts as torn.
TEST(RegistryProcesses, RacingWritersNeverShowATornValue) {
  testkit::TempDir dir;
  // Values of different sizes and fillings: any mix of the two, any cut, shows up.
  const std::string first(65536, 'A');
  const std::string second(40000, 'B');
  pid_t writers[] = {
      start_helper({"hammer", dir.path().string(), "A", std::to_string(first.size()), "300"}),
      start_helper({"hammer", dir.path().string(), "B", std::to_string(second.size()), "300"}),
  };

  const Registry registry(dir.path());
  int exit_status[] = {-1, -1};
  // A helper that failed to start counts as finished, so the loop still ends.
  bool finished[] = {writers[0] <= 0, writers[1] <= 0};
  int torn = 0;
  while (!finished[0] || !finished[1]) {
    std::optional<std::string> seen = registry.read_string(Hive::CurrentUser, "Software\\Race", "Shared");
    // nullopt is accepted, because the first write may not have landed yet.
    if (seen && *seen != first && *seen != second) ++torn;
    for (int i = 0; i < 2; ++i) {
      int status = 0;
      // WNOHANG lets the loop keep reading while the helpers are still running.
      if (!finished[i] && waitpid(writers[i], &status, WNOHANG) == writers[i]) {
        finished[i] = true;
        exit_status[i] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
  }
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(exit_status[0], 0);
  EXPECT_EQ(exit_status[1], 0);

  std::optional<std::string> last = registry.read_string(Hive::CurrentUser, "Software\\Race", "Shared");
  ASSERT_TRUE(last.has_value());
  EXPECT_TRUE(*last == first || *last == second);
  EXPECT_EQ(registry.value_names(Hive::CurrentUser, "Software\\Race"), std::vector<std::string>{"Shared"});
  // Once both writers have exited, no tmp. file may remain anywhere under the root.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    EXPECT_NE(entry.path().filename().string().rfind("tmp.", 0), 0u) << "left behind: " << entry.path();
  }
}

}  // namespace
