// vellum-host: the native messaging host a browser starts for one page connection.
//
// The browser passes the caller's identity as arguments (an extension origin, or a manifest
// path and an extension id); the host does not rely on them: the allow-list decides on the
// page origin the extension reports in hello. Standard output carries only frames: the host
// keeps its own copy of the descriptor and points descriptor 1 at standard error, so a library
// that prints (the key enumeration traces to standard output) cannot break the stream.

#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

#include <filesystem>

#include "bridge/host/first_use_layout.h"
#include "bridge/host/host_control.h"
#include "bridge/host/host_paths.h"
#include "bridge/host/session.h"

int main() {
  std::signal(SIGPIPE, SIG_IGN);
  const int in_fd = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
  const int out_fd = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  if (in_fd < 0 || out_fd < 0) return 2;
  ::dup2(2, 1);
  if (int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); null_fd >= 0) {
    ::dup2(null_fd, 0);
    ::close(null_fd);
  }
  try {
    const bridge::HostPaths paths = bridge::HostPaths::from_environment();
    bridge::LayoutLibraries libraries;
    // Installed, the stand-ins sit beside the host; in a build tree, in their build folder.
    libraries.standin_dirs.push_back(std::filesystem::read_symlink("/proc/self/exe").parent_path());
#ifdef VELLUM_BUILD_STANDIN_DIR
    libraries.standin_dirs.push_back(VELLUM_BUILD_STANDIN_DIR);
    libraries.standin_dirs.push_back(VELLUM_BUILD_PDFVIEWER_DIR);
#endif
    bridge::use_user_machine(paths.user_data, libraries);
    bridge::SessionSettings settings;
    settings.allow.add_file(paths.system_origins());
    settings.allow.add_file(paths.user_origins());
    settings.confirmed_origins = paths.confirmed_origins();
    settings.make_control = [paths] { return bridge::make_host_control(paths); };
    bridge::Session session(in_fd, out_fd, std::move(settings));
    return session.run();
  } catch (const std::exception& e) {
    std::cerr << "vellum-host: " << e.what() << "\n";
    return 2;
  }
}
