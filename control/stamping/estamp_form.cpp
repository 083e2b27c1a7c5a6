/*
 * Loads the EStamp component library from the system directory and binds its four functions to
 * typed pointers when the object is made, so a component that exists always holds all four. Each
 * wrapper passes its UTF-8 texts as C strings and turns a null answer into an empty string.
 * character_count gives the lengths these calls take, in characters rather than bytes.
 */
#include "control/stamping/estamp_form.h"

#include <limits>

#include "platform/base/error.h"
#include "platform/paths/paths.h"

namespace vellum::stamping {

namespace {

// Looks `name` up as a function of type Fn. When it is absent, raises a Library error that names
// the loaded path and the function, so the constructor never stores a null pointer.
template <class Fn>
Fn* required(const platform::DynLib& library, const char* name) {
  Fn* fn = library.function<Fn>(name);
  if (!fn) {
    throw platform::Error(platform::ErrorKind::Library,
                          std::string("the EStamp component ") + library.loaded_path() + " has no function " + name);
  }
  return fn;
}

std::string text_of(const char* answer) { return answer ? std::string(answer) : std::string(); }

}  // namespace

std::unique_ptr<EStampComponent> EStampComponent::load() {
  try {
    return std::unique_ptr<EStampComponent>(
        new EStampComponent(platform::DynLib::load(kEStampLibrary, platform::machine().system_dir)));
  } catch (const platform::Error& e) {
    // Keeps the kind of the load failure, but puts the component's own message and the library
    // name in front of the reason.
    throw platform::Error(e.kind(), std::string("印章组件EStamp未安装或不可用(") + kEStampLibrary + "): " + e.what());
  }
}

EStampComponent::EStampComponent(platform::DynLib library) : library_(std::move(library)) {
  set_server_url_ = required<int32_t(const char*)>(library_, "OCX_CSS_SetServerUrl");
  sign_data_ =
      required<const char*(const char*, int32_t, const char*, const char*, const char*)>(library_, "OCX_CSS_SignData");
  verify_data_ = required<const char*(const char*, int32_t, const char*, int32_t)>(library_, "OCX_CSS_VerifyDataEx");
  last_error_ = required<const char*()>(library_, "OCX_CSS_UK_GetLastError");
}

int32_t EStampComponent::OCX_CSS_SetServerUrl(const std::string& address) const {
  return set_server_url_(address.c_str());
}

std::string EStampComponent::OCX_CSS_SignData(const std::string& data, int32_t chars, const std::string& seal_id,
                                              const std::string& address, const std::string& cert_verify) const {
  return text_of(sign_data_(data.c_str(), chars, seal_id.c_str(), address.c_str(), cert_verify.c_str()));
}

std::string EStampComponent::OCX_CSS_VerifyDataEx(const std::string& data, int32_t chars, const std::string& seal,
                                                  int32_t seal_chars) const {
  return text_of(verify_data_(data.c_str(), chars, seal.c_str(), seal_chars));
}

std::string EStampComponent::OCX_CSS_UK_GetLastError() const { return text_of(last_error_()); }

int32_t character_count(const std::string& utf8) {
  size_t count = 0;
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "aé", three bytes,
  // counts 2. The total is clamped to the int32_t maximum instead of wrapping.
  for (unsigned char c : utf8) count += (c & 0xC0) != 0x80;
  return count > static_cast<size_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                          : static_cast<int32_t>(count);
}

}  // namespace vellum::stamping
