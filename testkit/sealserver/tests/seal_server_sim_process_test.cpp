/*
 * Starts the seal-server-sim executable as a child process and reads its announced verify address.
 * It posts to two known pages and one unknown one, checking each reply and the log line the child
 * prints, then closes the child's input and expects exit status 0.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/http/http_client.h"

extern char** environ;

namespace {

// Runs seal-server-sim with pipes on its standard input and output.
class SimulatorProcess {
 public:
  explicit SimulatorProcess(std::vector<std::string> args) {
    int to_child[2];
    int from_child[2];
    EXPECT_EQ(pipe(to_child), 0);
    EXPECT_EQ(pipe(from_child), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    // The child must not hold the write end: with its own copy open, its standard input would
    // never reach end of file and it would never stop.
    posix_spawn_file_actions_addclose(&actions, to_child[1]);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    args.insert(args.begin(), SEAL_SERVER_SIM_PATH);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, SEAL_SERVER_SIM_PATH, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends so that read_line sees end of file once the child has
    // exited.
    close(to_child[0]);
    close(from_child[1]);
    stdin_ = to_child[1];
    stdout_ = fdopen(from_child[0], "r");
  }
  // Input is closed before waiting because the child serves until its standard input closes.
  ~SimulatorProcess() {
    close_input();
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    if (stdout_) fclose(stdout_);
  }

  std::string read_line() {
    std::string line;
    for (int c = fgetc(stdout_); c != EOF && c != '\n'; c = fgetc(stdout_)) line += static_cast<char>(c);
    return line;
  }
  void close_input() {
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
  }
  int wait_exit_code() {
    close_input();
    int status = 0;
    waitpid(pid_, &status, 0);
    // Cleared so the destructor does not wait a second time; a child ended by a signal reports -1.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  FILE* stdout_ = nullptr;
};

TEST(SealServerSimProcess, AnnouncesItsAddressLogsRequestsAndStopsWhenInputCloses) {
  // --time fixes the time verifyStamp.jsp reports, and --reject-sign makes verifySign.jsp answer
  // failure code 1 with this message.
  SimulatorProcess process({"--time", "2025-01-02 03:04:05", "--reject-sign", "签章无效"});
  const std::string announcement = process.read_line();
  const std::string prefix = "verify address: ";
  ASSERT_EQ(announcement.substr(0, prefix.size()), prefix);
  const std::string address = announcement.substr(prefix.size());
  // 13 is the length of "/Seal/testCZ/".
  EXPECT_EQ(address.substr(address.size() - 13), "/Seal/testCZ/");

  platform::HttpClient client;
  EXPECT_EQ(client.post(address + "verifyStamp.jsp", "StampData=AA==", {}).body,
            "DataBegin::0::DataEnd::2025-01-02 03:04:05");
  // The child prints this line from on_request before the reply goes back, so it is already
  // readable when post returns.
  EXPECT_EQ(process.read_line(), "verifyStamp.jsp StampData=AA==");
  EXPECT_EQ(client.post(address + "verifySign.jsp", "OriData=&SignData=", {}).body,
            "DataBegin::1::签章无效::DataEnd");
  EXPECT_EQ(process.read_line(), "verifySign.jsp OriData=&SignData=");
  EXPECT_EQ(client.post(address + "other.jsp", "", {}).status, 404);
  EXPECT_EQ(process.wait_exit_code(), 0);
}

}  // namespace
