#pragma once
// A whole machine layout (system directory, documents folder, registry files and drive
// folders) inside a private temporary folder, installed as the process-wide layout with
// platform::set_machine() for the life of the object. The VOUCHER_* environment variables
// are set to the same layout, so child processes started meanwhile see it too. On
// destruction the earlier layout and environment come back and the folders are removed.

#include <filesystem>
#include <string_view>

#include "platform/paths/paths.h"
#include "testkit/core/scoped_env.h"
#include "testkit/core/temp_dir.h"

namespace testkit {

class ScopedMachine {
 public:
  // drive_letters: the drives this machine has ("cd": C and D), each an empty folder named
  // drive_<letter> under the root. A letter left out is a drive the machine lacks. The system,
  // documents and registry folders are created empty.
  explicit ScopedMachine(std::string_view drive_letters = "cd");
  ~ScopedMachine();
  ScopedMachine(const ScopedMachine&) = delete;
  ScopedMachine& operator=(const ScopedMachine&) = delete;

  const platform::MachineLayout& layout() const { return layout_; }
  const std::filesystem::path& root() const { return layout_.root; }
  // The folder standing for a drive's root; throws platform::Error(Argument) for a drive this
  // machine lacks.
  const std::filesystem::path& drive(char letter) const;

 private:
  TempDir dir_;
  ScopedEnv env_;
  platform::MachineLayout previous_;
  platform::MachineLayout layout_;
};

}  // namespace testkit
