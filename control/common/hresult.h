#pragma once
// Result codes of the dispatch layer and the error that carries one through a safe call.
//
// Every IVellum member runs as a safe call: an exception leaving it becomes a failure result.
// An OleSysError with a negative code gives that code; any other exception gives E_UNEXPECTED.
// Either way the exception's message becomes the description of the call's error information.

#include <cstdint>
#include <string>

#include "platform/base/error.h"

namespace vellum::common {

using HRESULT = int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
inline constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000Au);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
inline constexpr HRESULT CONNECT_E_NOCONNECTION = static_cast<HRESULT>(0x80040200u);

inline bool failed(HRESULT hr) { return hr < 0; }

// An error that carries an OLE result code. Thrown by the dispatch layer itself (argument
// coercion) and by code that wants the caller to see a specific code instead of E_UNEXPECTED.
class OleSysError : public platform::Error {
 public:
  OleSysError(HRESULT code, const std::string& message)
      : platform::Error(platform::ErrorKind::Argument, message), code_(code) {}
  HRESULT code() const noexcept { return code_; }

 private:
  HRESULT code_;
};

}  // namespace vellum::common
