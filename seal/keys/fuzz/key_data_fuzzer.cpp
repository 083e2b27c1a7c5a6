// Fuzz target for the data the library reads back from keys and the registry: the HaiTai index
// text and the scrambled PIN cache value. Every input must be handled without a fault; an entry
// read from the index holds a name that the index text contains.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "seal/keys/pin_cache.h"
#include "seal/keys/stamp_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const seal::keys::StampIndexEntry& entry : seal::keys::parse_stamp_index(text)) {
    if (text.find("<" + entry.name + "V,V") == std::string_view::npos) std::abort();
    (void)seal::keys::format_stamp_index_entry(entry);
  }
  if (auto record = seal::keys::UnscramblePinRecord(text)) {
    if (record->size() != 64) std::abort();
  }
  return 0;
}
