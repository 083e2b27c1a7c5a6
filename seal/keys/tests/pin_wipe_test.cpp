// PINs do not outlive their use in heap memory: every block released through operator delete
// while a test watches is searched for the PIN's bytes. The operators below replace the global
// ones for this test program only.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "platform/base/secret_text.h"
#include "platform/csp/pkcs11_module.h"
#include "seal/keys/gzip_buffer.h"
#include "seal/keys/pin_cache.h"

namespace {

// Each block carries its size in front, so a release can be searched whole.
constexpr std::size_t kHeader = alignof(std::max_align_t);
std::string_view g_watched;
int g_blocks_holding_it = 0;

void* allocate(std::size_t size) {
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &size, sizeof size);
  return block + kHeader;
}

void release(void* address) noexcept {
  if (address == nullptr) return;
  unsigned char* block = static_cast<unsigned char*>(address) - kHeader;
  std::size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  if (!g_watched.empty() && memmem(address, size, g_watched.data(), g_watched.size()) != nullptr)
    ++g_blocks_holding_it;
  std::free(block);
}

// Counts the released blocks that still hold `pin` while it lives.
class WatchReleases {
 public:
  explicit WatchReleases(std::string_view pin) {
    g_watched = pin;
    g_blocks_holding_it = 0;
  }
  ~WatchReleases() { g_watched = {}; }
  int blocks_holding_the_pin() const { return g_blocks_holding_it; }
};

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace seal::keys {
namespace {

// Longer than a string's inline buffer, so every copy of it lives on the heap.
constexpr std::string_view kPin = "PIN-4711-0123456789";

TEST(PinWiping, TheWatchSeesAPinLeftInAReleasedBlock) {
  WatchReleases watch(kPin);
  { std::string copy(kPin); }
  EXPECT_EQ(watch.blocks_holding_the_pin(), 1);
}

TEST(PinWiping, WipedTypesAndThePinCacheReleaseNoBlockHoldingThePin) {
  WatchReleases watch(kPin);
  {
    platform::SecretText text(kPin);
    text.assign("another");  // the PIN's block is released here
  }
  { platform::csp::SecretBytes bytes(kPin); }
  // The PIN cache's record: gzip streams (zlib's working memory included), triple DES, base64.
  const PinRecord record = make_pin_record(MiddlewareKind::Bjca, "BJCA-0001", 1'700'000'000, kPin);
  const std::string scrambled = ScramblePinRecord(record, 7);
  const std::optional<PinRecord> back = UnscramblePinRecord(scrambled);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, record);
  const GzipBuffer plain = GzipDecompress(GzipCompress(record));
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(plain.data() + 32), kPin.size()), kPin);
  EXPECT_EQ(watch.blocks_holding_the_pin(), 0);
}

}  // namespace
}  // namespace seal::keys
