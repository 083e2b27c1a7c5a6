// Kind 8: choosing the reader and container of the HaiTai key.

#include <cstring>

#include "seal/keys/middleware_discovery.h"

namespace seal::keys {
namespace {

// The capacity of each container-name buffer, also passed in as the length argument.
constexpr uint32_t kContainerNameCapacity = 128;

// Container classes: 2 when both bits of 0x30000 are set, else 1 when both bits of 3 are set.
int container_class(uint32_t flags) {
  // With flags 0x30003 the class is 2, because the first test wins. 0x10003 gives class 1, and
  // 0x10001 gives 0, which means unusable.
  if ((flags & 0x30000) == 0x30000) return 2;
  if ((flags & 3) == 3) return 1;
  return 0;
}

// A reader, one of its containers and that container's index in the reader's list.
struct Candidate {
  std::string reader;
  std::string container;
  int32_t index = -1;
};

}  // namespace

// On success, reader_choice holds the reader, container and index returned. A failed step-1 check
// clears the choice before the scan, so any later nullopt leaves it empty. A missing entry point
// returns before that, leaving the choice unchanged.
std::optional<std::string> MiddlewareDiscovery::SelectReader() {
  const HsTable& hs = state_.hs;
  if (!hs.HSGetDevState || !hs.HSConnectDev || !hs.HSDisconnectDev || !hs.HSGetContainerName ||
      !hs.HSListReaders)
    return std::nullopt;
  ReaderChoice& choice = state_.reader_choice;

  // 1. The remembered choice, verified with one container query.
  if (!choice.reader.empty() && !choice.container.empty() && choice.index >= 0) {
    uint32_t device_state = 0;
    // The result is ignored; on failure device_state stays 0, which counts as no key.
    hs.HSGetDevState(choice.reader.c_str(), &device_state);
    HsHandle device = nullptr;
    bool connected = false;
    // Only the exact value 0x20 counts as present: a state of 0x21 does not.
    if (device_state == kHsKeyPresent) connected = hs.HSConnectDev(choice.reader.c_str(), &device) == 0;
    if (connected) {
      char name[kContainerNameCapacity] = {};
      uint32_t length = kContainerNameCapacity;
      uint32_t flags = 0;
      // The remembered choice is kept only if the query succeeds, the name is terminated within
      // the buffer, and the same index still holds the same name. A container moved to another
      // index leads to a full scan.
      bool same = hs.HSGetContainerName(device, static_cast<uint32_t>(choice.index), name, &length,
                                        &flags) == 0 &&
                  strnlen(name, sizeof name) < sizeof name && choice.container == name;
      hs.HSDisconnectDev(device);
      if (same) return choice.reader;
    }
  }

  // 2. A full scan.
  choice = ReaderChoice{};
  uint32_t size = 0, count = 0;
  // The first call asks for the buffer size only; a size of 0 means there are no readers.
  if (hs.HSListReaders(nullptr, &size, &count) != 0 || size == 0) return std::nullopt;
  std::vector<char> list(size + 1, '\0');  // one spare zero bounds the walk below
  if (hs.HSListReaders(list.data(), &size, &count) != 0) return std::nullopt;

  // 3. The first reader (in the middleware's order) with a usable container wins; within it a
  // class-2 container beats a class-1 one.
  std::optional<Candidate> chosen;
  // The walk ends at the empty name that closes the list, at the buffer's end, or once a reader is
  // chosen. offset is advanced before any continue, so a skipped reader is never revisited.
  for (size_t offset = 0; offset < list.size() && list[offset] != '\0' && !chosen;) {
    std::string reader(&list[offset]);
    offset += reader.size() + 1;
    uint32_t device_state = 0;
    hs.HSGetDevState(reader.c_str(), &device_state);
    if (device_state != kHsKeyPresent) continue;
    HsHandle device = nullptr;
    if (hs.HSConnectDev(reader.c_str(), &device) != 0) continue;
    // Without HSBeginTransaction, every reader is skipped.
    if (!hs.HSBeginTransaction || hs.HSBeginTransaction(device) != 0) {
      hs.HSDisconnectDev(device);
      continue;
    }
    uint32_t containers = 0;
    if (hs.HSGetContainerNum && hs.HSGetContainerNum(device, &containers) == 0) {
      Candidate accepted;
      int accepted_class = 0;
      // The first class-1 container is kept unless a class-2 one follows, and a class-2 container
      // stops the search. For example, with index 0 of class 1 and index 2 of class 2, index 2
      // wins.
      for (uint32_t index = 0; index < containers && accepted_class != 2; ++index) {
        char name[kContainerNameCapacity] = {};
        uint32_t length = kContainerNameCapacity;
        uint32_t flags = 0;
        if (hs.HSGetContainerName(device, index, name, &length, &flags) != 0) continue;
        // Termination is forced, since the returned length is not relied on.
        name[kContainerNameCapacity - 1] = '\0';
        int cls = container_class(flags);
        if (cls == 0) continue;
        if (accepted_class == 0 || (accepted_class == 1 && cls == 2)) {
          accepted = {reader, name, static_cast<int32_t>(index)};
          accepted_class = cls;
        }
      }
      if (accepted_class != 0) chosen = accepted;
    }
    if (hs.HSEndTransaction) hs.HSEndTransaction(device);
    hs.HSDisconnectDev(device);
  }

  // 4.
  if (!chosen) return std::nullopt;
  // The reader name is cut to 255 bytes; the container name is kept whole, and the index is stored
  // so that step 1 can check it next time.
  choice.reader = chosen->reader.substr(0, 255);
  choice.container = chosen->container;
  choice.index = chosen->index;
  if (choice.reader.empty()) return std::nullopt;
  return choice.reader;
}

}  // namespace seal::keys
