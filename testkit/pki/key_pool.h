#pragma once
// The process-wide pool of RSA 2048 keys behind DemoPki.
//
// Generating an RSA 2048 key takes a noticeable fraction of a second, and every test process
// needs a few, so pool keys are also kept on disk and shared by the processes of a build:
// in $TESTKIT_KEY_CACHE when set (an empty value turns the disk cache off), else in the build
// tree's "testkit-key-cache" folder. A key file that is missing, unreadable
// or not an RSA 2048 private key is replaced by a freshly generated key (written to a scratch
// file, then renamed, so a reader never sees half a file). A failure to write the cache only
// costs speed. Within one process a slot always gives the same key.

#include <filesystem>
#include <optional>

#include "testkit/pki/demo_pki.h"

namespace testkit::detail {

// The key in pool slot `slot` (0, 1, 2, ...); made or read on first use.
PrivateKey pooled_key(int slot);

// The cache folder: $TESTKIT_KEY_CACHE, or `build_default` when the variable is not set;
// nothing when the variable is set but empty or the default is empty.
std::optional<std::filesystem::path> key_cache_folder(const std::filesystem::path& build_default);

// Reads the cached key of `slot` from `folder`, or generates it and stores it there.
PrivateKey cached_key(const std::filesystem::path& folder, int slot);

}  // namespace testkit::detail
