// StampStore on PKCS#11 tokens (kinds 1 and 2): one CKO_DATA token object per seal, labelled
// "Pelor", named by CKA_APPLICATION. Every call goes through platform/csp (Pkcs11Module,
// Pkcs11Session); a connection is a session kept in KeyMiddleware::pkcs11_sessions.
//
// Replacing a seal never leaves the key without it: the new object is created first and the
// old ones are destroyed after. Each object this store writes carries a generation in
// CKA_OBJECT_ID, one more than the highest of its name on the token, so that when an
// interrupted replacement left two objects of one name, readers take the newer one and the
// listing shows the name once. Objects written before generations (or by other writers) count
// as generation 0.

#include <algorithm>
#include <cstring>
#include <optional>

#include "seal/include/pelorfin.h"
#include "seal/keys/stamp_store.h"

namespace seal::keys {
namespace csp = platform::csp;
namespace {

// The generation is written as the object identifier 2.25.<generation> (DER: tag 6, length,
// first byte 40 * 2 + 25, then the generation in base-128 digits).
constexpr uint8_t kOidTag = 0x06;
constexpr uint8_t kGenerationArc = 0x69;

std::vector<uint8_t> generation_oid(uint64_t generation) {
  std::vector<uint8_t> digits;
  do {
    digits.insert(digits.begin(), static_cast<uint8_t>((generation & 0x7F) | (digits.empty() ? 0 : 0x80)));
    generation >>= 7;
  } while (generation != 0);
  std::vector<uint8_t> der{kOidTag, static_cast<uint8_t>(digits.size() + 1), kGenerationArc};
  der.insert(der.end(), digits.begin(), digits.end());
  return der;
}

// 0 for an object without a generation of ours.
uint64_t generation_of(const std::vector<uint8_t>& der) {
  if (der.size() < 4 || der.size() > 13 || der[0] != kOidTag || der[1] != der.size() - 2 ||
      der[2] != kGenerationArc)
    return 0;
  uint64_t generation = 0;
  for (size_t i = 3; i < der.size(); ++i) {
    generation = (generation << 7) | (der[i] & 0x7F);
    if ((der[i] & 0x80) != 0 && i + 1 == der.size()) return 0;
  }
  return generation;
}

struct StampObject {
  CK_OBJECT_HANDLE handle;
  std::string name;
  uint64_t generation;
};

std::optional<std::string> text_attribute(const csp::Pkcs11Session& session, CK_OBJECT_HANDLE object,
                                          CK_ATTRIBUTE_TYPE type) {
  auto value = session.attribute(object, type);
  if (!value) return std::nullopt;
  return std::string(value->begin(), value->end());
}

// The seal objects on the token, in the token's order: data objects labelled "Pelor". Objects
// whose label or name cannot be read are skipped; a token that cannot be searched has none.
std::vector<StampObject> stamp_objects(const csp::Pkcs11Session& session) {
  const CK_OBJECT_CLASS data_class = CKO_DATA;
  const CK_BBOOL on_token = CK_TRUE;
  std::vector<CK_OBJECT_HANDLE> found;
  try {
    found = session.find({csp::attribute_of(CKA_CLASS, data_class), csp::attribute_of(CKA_TOKEN, on_token)});
  } catch (const csp::Pkcs11Error&) {
    return {};
  }
  std::vector<StampObject> stamps;
  for (CK_OBJECT_HANDLE object : found) {
    try {
      auto label = text_attribute(session, object, CKA_LABEL);
      auto application = text_attribute(session, object, CKA_APPLICATION);
      if (!label || !application || *label != kStampLabel) continue;
      // A name stored with a terminating NUL (as C writers do) is the name before it, for
      // listing, reading and deleting alike.
      application->resize(std::min(application->size(), application->find('\0')));
      auto oid = session.attribute(object, CKA_OBJECT_ID);
      stamps.push_back({object, std::move(*application), oid ? generation_of(*oid) : 0});
    } catch (const csp::Pkcs11Error&) {
      continue;
    }
  }
  return stamps;
}

// The objects of one name, newest first (equal generations keep the token's order).
std::vector<StampObject> objects_named(const std::vector<StampObject>& stamps, std::string_view name) {
  std::vector<StampObject> named;
  for (const StampObject& stamp : stamps)
    if (stamp.name == name) named.push_back(stamp);
  std::stable_sort(named.begin(), named.end(),
                   [](const StampObject& a, const StampObject& b) { return a.generation > b.generation; });
  return named;
}

}  // namespace

const csp::Pkcs11Session* StampStore::pkcs11_session(int32_t device) const {
  const auto& sessions = keys_.state().pkcs11_sessions;
  auto it = sessions.find(device);
  return it == sessions.end() ? nullptr : &it->second;
}

int32_t StampStore::connect_pkcs11(int32_t& device) {
  KeyMiddleware& state = keys_.state();
  if (!state.library || state.pkcs11_module.empty()) return CSS_ERR_NO_DRIVER;
  std::shared_ptr<csp::Pkcs11Module> module;
  try {
    module = csp::Pkcs11Module::load(state.pkcs11_module);
  } catch (const platform::Error&) {
    return CSS_ERR_NO_DRIVER;
  }
  std::vector<csp::KeyToken> keys;
  try {
    keys = module->key_tokens();
  } catch (const csp::Pkcs11Error&) {
    return CSS_ERR_NO_KEY;
  }
  if (keys.empty()) return CSS_ERR_NO_KEY;
  if (keys.size() > 1) return CSS_ERR_SEVERAL_KEYS;
  write_key_serial(keys.front().info, state.key_serial);
  try {
    csp::Pkcs11Session session(std::move(module), keys.front().slot, true);
    device = static_cast<int32_t>(session.handle());
    state.pkcs11_sessions.erase(device);
    state.pkcs11_sessions.emplace(device, std::move(session));
  } catch (const csp::Pkcs11Error& e) {
    return static_cast<int32_t>(e.rv());
  }
  return 0;
}

int32_t StampStore::DisconnectDev(int32_t device) {
  KeyMiddleware& state = keys_.state();
  if (state.kind == MiddlewareKind::Bjca || state.kind == MiddlewareKind::HaiTaiFile) return 0;
  // A connection is closed (and its share of the module's initialisation given back) even when
  // the middleware was unloaded since.
  if (state.pkcs11_sessions.erase(device) != 0) return 0;
  if (!state.library) return CSS_ERR_NO_DRIVER;
  if (device == 0) return CSS_ERR_NO_KEY;
  return 0;
}

int32_t StampStore::write_pkcs11(int32_t device, std::string_view name, std::span<const uint8_t> data,
                                 bool replace) {
  if (!keys_.state().library) return CSS_ERR_NO_DRIVER;
  if (device == 0) return CSS_ERR_NO_KEY;
  const csp::Pkcs11Session* session = pkcs11_session(device);
  if (session == nullptr) return static_cast<int32_t>(CKR_SESSION_HANDLE_INVALID);

  const std::vector<StampObject> previous = objects_named(stamp_objects(*session), name);
  const uint64_t generation = previous.empty() ? 1 : previous.front().generation + 1;
  const CK_OBJECT_CLASS data_class = CKO_DATA;
  const CK_BBOOL on_token = CK_TRUE;
  const CK_BBOOL is_private = CK_FALSE;
  const std::vector<uint8_t> value(data.begin(), data.end());
  const std::vector<uint8_t> oid = generation_oid(generation);
  std::vector<CK_ATTRIBUTE> attributes = {
      csp::attribute_of(CKA_CLASS, data_class),   csp::attribute_of(CKA_TOKEN, on_token),
      csp::attribute_of(CKA_LABEL, kStampLabel),  csp::attribute_of(CKA_APPLICATION, name),
      csp::attribute_of(CKA_VALUE, value),        csp::attribute_of(CKA_PRIVATE, is_private),
      csp::attribute_of(CKA_OBJECT_ID, oid)};
  try {
    try {
      session->create(attributes);
    } catch (const csp::Pkcs11Error& e) {
      // A token that keeps no object identifier on data objects still stores the seal.
      if (e.rv() != CKR_ATTRIBUTE_TYPE_INVALID) throw;
      attributes.pop_back();
      session->create(attributes);
    }
  } catch (const csp::Pkcs11Error& e) {
    return static_cast<int32_t>(e.rv());
  }
  // The new seal is on the key; only now do the replaced ones go. One that cannot be destroyed
  // stays hidden behind the newer generation until the next write or delete of the name.
  if (replace) {
    for (const StampObject& old : previous) {
      try {
        session->destroy(old.handle);
      } catch (const csp::Pkcs11Error&) {
      }
    }
  }
  return 0;
}

int32_t StampStore::read_pkcs11(int32_t device, std::string_view name, std::vector<uint8_t>& out) {
  if (!keys_.state().library) return CSS_ERR_NO_DRIVER;
  const csp::Pkcs11Session* session = pkcs11_session(device);
  if (session == nullptr) return CSS_ERR_NO_SEAL_ON_KEY;
  for (const StampObject& stamp : objects_named(stamp_objects(*session), name)) {
    try {
      if (auto value = session->attribute(stamp.handle, CKA_VALUE)) {
        out = std::move(*value);
        return 0;
      }
    } catch (const csp::Pkcs11Error&) {
    }
  }
  return CSS_ERR_NO_SEAL_ON_KEY;
}

int32_t StampStore::list_pkcs11(int32_t device, std::string& names, int32_t& count) {
  if (!keys_.state().library) return CSS_ERR_NO_DRIVER;
  const csp::Pkcs11Session* session = pkcs11_session(device);
  if (session == nullptr) return CSS_ERR_NO_SEAL_ON_KEY;
  const std::vector<StampObject> stamps = stamp_objects(*session);
  std::vector<std::string_view> listed;
  for (const StampObject& stamp : stamps) {
    if (std::find(listed.begin(), listed.end(), stamp.name) != listed.end()) continue;
    if (!append_stamp_name(names, stamp.name)) break;
    listed.push_back(stamp.name);
    ++count;
  }
  return stamps.empty() ? CSS_ERR_NO_SEAL_ON_KEY : 0;
}

int32_t StampStore::delete_pkcs11(int32_t device, std::string_view name) {
  if (!keys_.state().library) return CSS_ERR_NO_DRIVER;
  const csp::Pkcs11Session* session = pkcs11_session(device);
  if (session == nullptr) return 0;
  // Every object of the name goes, so that no older seal comes back into view.
  for (const StampObject& stamp : objects_named(stamp_objects(*session), name)) {
    try {
      session->destroy(stamp.handle);
    } catch (const csp::Pkcs11Error&) {
    }
  }
  return 0;
}

}  // namespace seal::keys
