#pragma once
// VellumDispatch: the control as a page drives it, in place of COM automation.
//
// A page (or a test) looks members up by name (GetIDsOfNames, case-insensitive) and invokes
// them by DISPID with variant arguments in declaration order. Arguments are coerced to the
// declared parameter types; a wrong count gives DISP_E_BADPARAMCOUNT, an unconvertible value
// DISP_E_TYPEMISMATCH (or DISP_E_OVERFLOW), an unknown DISPID or an access the member does not
// have (putting a read-only property) DISP_E_MEMBERNOTFOUND.
//
// Safe call: the member body runs inside a handler that catches every exception. A caught
// exception becomes the call's result: the code an OleSysError carries when it is negative,
// otherwise E_UNEXPECTED, plus error information whose description is the exception's message.
// The same error information is set for the calling thread (GetErrorInfo). The object stays
// usable; its fields keep what they held when the exception was raised. Members whose behaviour
// belongs to later work of the control answer with a safe-call failure whose description says
// the member is not available yet; none of them pretends to succeed.
//
// Events: one container sink may be connected (Advise/Unadvise, single connection); the control
// keeps it in FEvents and raises no events.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control/host/common_names.h"
#include "control/host/ivellum_table.h"
#include "control/host/tvellum.h"
#include "control/host/variant.h"

namespace vellum::host {

// Invoke flags (the DISPATCH_* numbers); a page calling `obj.Member()` passes Method|PropertyGet.
inline constexpr unsigned DISPATCH_METHOD = 1;
inline constexpr unsigned DISPATCH_PROPERTYGET = 2;
inline constexpr unsigned DISPATCH_PROPERTYPUT = 4;
inline constexpr unsigned DISPATCH_PROPERTYPUTREF = 8;

inline constexpr HRESULT CONNECT_E_ADVISELIMIT = static_cast<HRESULT>(0x80040201u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);

struct ErrorInfo {
  std::string source;       // "Orvex_Vellum.Vellum"
  std::string description;  // the exception's message
};

struct InvokeResult {
  HRESULT hr = S_OK;
  Variant value;    // the out/retval value; meaningless when hr is a failure
  ErrorInfo error;  // filled on failure
  bool ok() const { return !failed(hr); }
};

// Takes the error information set for the calling thread by the last failed call (if any).
std::optional<ErrorInfo> GetErrorInfo();

class VellumDispatch {
 public:
  explicit VellumDispatch(std::unique_ptr<TVellum> object);
  ~VellumDispatch();

  HRESULT GetIDsOfNames(std::string_view name, int32_t& dispid) const;
  InvokeResult Invoke(int32_t dispid, unsigned flags, std::vector<Variant> args);

  // Shorthands a page's script would produce: a method call or property read, a property write.
  InvokeResult call(std::string_view name, std::vector<Variant> args = {});
  InvokeResult get(std::string_view name) { return call(name); }
  InvokeResult put(std::string_view name, Variant value);
  InvokeResult put_ref(std::string_view name, Variant value);

  HRESULT Advise(std::shared_ptr<IVellumEvents> sink, uint32_t& cookie);
  HRESULT Unadvise(uint32_t cookie);

  TVellum& object() { return *object_; }

 private:
  InvokeResult invoke_named(std::string_view name, unsigned flags, std::vector<Variant> args);

  std::unique_ptr<TVellum> object_;
  uint32_t next_cookie_ = 1;
  uint32_t connected_cookie_ = 0;
};

// The class factory: a new control with its form created.
std::unique_ptr<VellumDispatch> create_vellum(ControlSettings settings = {});

}  // namespace vellum::host
