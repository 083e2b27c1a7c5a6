#pragma once
// Where the Windows folders and drives the products expect live on this machine.
//
// The products name files the Windows way: "d:/stampInfoMesg.txt", "C:\Windows\system32",
// "\Vellum_Client_log\2026-01-31.txt". Here every drive letter is a configured folder and the
// path below the letter is looked up inside that folder; a letter with no folder behaves like
// a drive the machine does not have, so writing there fails with a clear error.
//
// Environment (read once, on the first call of machine(); an empty value counts as unset;
// relative paths are made absolute against the current directory at that moment):
//   VOUCHER_ROOT           base folder              default $HOME/.local/share/voucher-client
//   VOUCHER_SYSTEM_DIR     the system directory     default <root>/system
//   VOUCHER_DOCUMENTS_DIR  the documents folder     default <root>/documents
//   VOUCHER_REGISTRY_ROOT  the registry's files     default <root>/registry
//   VOUCHER_DRIVES         "c=/some/dir;d=/other"   default: only drive C, at <root>/drive_c
// When VOUCHER_DRIVES is set it is the complete list of drives (drive C is then present only if
// listed). Entries are separated by ';', spaces around them are ignored, letters are
// case-insensitive; a malformed entry or a letter given twice throws platform::Error(Argument).
// No folder is created by this layer.

#include <filesystem>
#include <map>
#include <string_view>

namespace platform {

struct MachineLayout {
  std::filesystem::path root;
  std::filesystem::path system_dir;
  std::filesystem::path documents_dir;
  std::filesystem::path registry_root;
  // Drive letter (lower case, 'a'..'z') -> the folder that stands for the drive's root.
  std::map<char, std::filesystem::path> drives;

  // The layout described by the environment variables above. Throws platform::Error(Argument)
  // for a malformed VOUCHER_DRIVES and platform::Error(System) when no home folder is known
  // and VOUCHER_ROOT is not set.
  static MachineLayout from_environment();
};

// The process-wide layout: the one given to set_machine(), or else the one read from the
// environment on the first call. Thread-safe. A reference once returned stays valid for the
// life of the process, also after a later set_machine() (which only changes what later calls
// return).
const MachineLayout& machine();

// Replaces the process-wide layout (tests, hosts that configure the machine themselves).
void set_machine(MachineLayout layout);

// Maps a Windows path to the path on this machine, inside `layout`:
//   "c:\x\y", "C:/x/y", "c:\x/y"  -> drives['c'] / "x" / "y"   (letters case-insensitive,
//                                    '\' and '/' both separate, repeated separators count once)
//   "\x\y", "/x/y"                -> on the current drive, which is always C
//   "c:x"                         -> drives['c'] / "x" (a drive's current folder is its root)
//   "x\y", "..\y"                 -> "x/y", "../y": relative to the current directory, as on
//                                    Windows (".." kept)
// "." components are dropped. In a rooted path (a drive letter or a leading separator) ".."
// never climbs above the drive's root ("c:\..\etc" is drives['c'] / "etc"), so such a path can
// never leave its drive folder. A trailing separator is dropped. Throws platform::Error:
//   System       "drive D: is not present on this machine ..." for a letter with no folder;
//   Unsupported  for network and device paths ("\\server\share", "\\?\c:\x");
//   Argument     for an empty path or one containing a NUL character.
std::filesystem::path resolve_windows_path(std::string_view path, const MachineLayout& layout);

// resolve_windows_path(path, machine()).
std::filesystem::path resolve_windows_path(std::string_view path);

}  // namespace platform
