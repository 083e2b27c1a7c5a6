/*
 * Turns a page's request by name or DISPID into a call on the owned TVellum. A name resolves to a
 * DISPID through the shared function table. Invoke then picks the row that matches both the DISPID
 * and the requested access, checks the argument count, coerces the arguments and runs that row's
 * handler. Every failure leaves through failure(), which also records the error for the calling
 * thread, and a success clears that record. Advise and Unadvise keep at most one sink and pass it
 * to the object.
 */
#include "control/host/dispatch.h"

#include <exception>

#include "control/host/dispatch_bindings.h"
#include "platform/base/error.h"

namespace vellum::host {

namespace {

constexpr const char* kErrorSource = "Orvex_Vellum.Vellum";

// Each thread holds one pending error. failure() sets it, and a successful Invoke or a
// GetErrorInfo call clears it, so it describes the latest failed call on that thread.
thread_local std::optional<ErrorInfo> thread_error_info;

// Only A–Z are folded, so "caption" matches "Caption" but non-ASCII bytes must be identical.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The error is copied into the thread's record, so GetErrorInfo reports the same source and
// description as the returned result.
InvokeResult failure(HRESULT hr, std::string description) {
  InvokeResult result;
  result.hr = hr;
  result.error = {kErrorSource, std::move(description)};
  thread_error_info = result.error;
  return result;
}

// The entry for a DISPID that accepts one of the requested kinds. A method is also reached
// with PROPERTYGET (and a getter with METHOD), as script engines call both ways.
const FunctionEntry* find_entry(int32_t dispid, unsigned flags) {
  // A property's getter and setters share one DISPID, so the first row whose kind bit appears in
  // flags wins. Because the InvokeKind values equal the DISPATCH_* bits, a put on Caption passes
  // 4: the getter (kind 2) is skipped and the setter (kind 4) is chosen.
  const FunctionEntry* found = nullptr;
  for (const FunctionEntry& e : function_table()) {
    if (e.dispid != dispid) continue;
    unsigned kind = static_cast<unsigned>(e.kind);
    bool getter_like = e.kind == InvokeKind::Method || e.kind == InvokeKind::PropertyGet;
    if ((flags & kind) || (getter_like && (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)))) {
      found = &e;
      break;
    }
  }
  return found;
}

// This only chooses the failure text. A DISPID that exists but lacks the requested kind, such as a
// put on the read-only Active, is reported as a forbidden access rather than as an unknown member.
bool dispid_exists(int32_t dispid) {
  for (const FunctionEntry& e : function_table()) {
    if (e.dispid == dispid) return true;
  }
  return false;
}

}  // namespace

std::optional<ErrorInfo> GetErrorInfo() {
  // Moving out leaves the optional engaged with a moved-from value, so the reset is what makes a
  // second call return nothing.
  std::optional<ErrorInfo> info = std::move(thread_error_info);
  thread_error_info.reset();
  return info;
}

VellumDispatch::VellumDispatch(std::unique_ptr<TVellum> object) : object_(std::move(object)) {}

VellumDispatch::~VellumDispatch() = default;

HRESULT VellumDispatch::GetIDsOfNames(std::string_view name, int32_t& dispid) const {
  for (const FunctionEntry& e : function_table()) {
    if (equals_ignoring_ascii_case(e.name, name)) {
      dispid = e.dispid;
      return S_OK;
    }
  }
  dispid = -1;  // DISPID_UNKNOWN
  return DISP_E_UNKNOWNNAME;
}

InvokeResult VellumDispatch::Invoke(int32_t dispid, unsigned flags, std::vector<Variant> args) {
  const FunctionEntry* entry = find_entry(dispid, flags);
  if (!entry) {
    return failure(DISP_E_MEMBERNOTFOUND,
                   dispid_exists(dispid) ? "the member does not allow this access"
                                         : "no member with DISPID " + std::to_string(dispid));
  }
  if (args.size() != entry->params.size()) {
    return failure(DISP_E_BADPARAMCOUNT, std::string(entry->name) + " takes " +
                                             std::to_string(entry->params.size()) + " argument(s), " +
                                             std::to_string(args.size()) + " given");
  }

  // Safe call: coercion, the member body and the result conversion all run inside the guard.
  try {
    // Coercion runs inside the try, so a value that cannot be converted becomes a failed result in
    // the same way as an exception from the member.
    for (size_t i = 0; i < args.size(); ++i) args[i] = args[i].change_type(entry->params[i].type.vt);
    const MemberHandler* handler = find_handler(entry->dispid, entry->kind);
    if (!handler) {
      throw platform::Error(platform::ErrorKind::Unsupported,
                            std::string(entry->name) + " is not available yet in this build of the control");
    }
    InvokeResult result;
    result.value = (*handler)(*object_, args);
    thread_error_info.reset();
    return result;
  } catch (const OleSysError& e) {
    // Only a negative code is a failure HRESULT. A zero or positive code would read as success, so
    // E_UNEXPECTED replaces it.
    return failure(e.code() < 0 ? e.code() : E_UNEXPECTED, e.what());
  } catch (const std::exception& e) {
    return failure(E_UNEXPECTED, e.what());
  } catch (...) {
    return failure(E_UNEXPECTED, "unknown exception");
  }
}

InvokeResult VellumDispatch::invoke_named(std::string_view name, unsigned flags, std::vector<Variant> args) {
  int32_t dispid = 0;
  if (HRESULT hr = GetIDsOfNames(name, dispid); failed(hr)) {
    return failure(hr, "unknown member name " + std::string(name));
  }
  return Invoke(dispid, flags, std::move(args));
}

InvokeResult VellumDispatch::call(std::string_view name, std::vector<Variant> args) {
  // Passing both bits lets one shorthand reach either a method or a property getter, whichever the
  // name resolves to.
  return invoke_named(name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(args));
}

InvokeResult VellumDispatch::put(std::string_view name, Variant value) {
  return invoke_named(name, DISPATCH_PROPERTYPUT, {std::move(value)});
}

InvokeResult VellumDispatch::put_ref(std::string_view name, Variant value) {
  return invoke_named(name, DISPATCH_PROPERTYPUTREF, {std::move(value)});
}

HRESULT VellumDispatch::Advise(std::shared_ptr<IVellumEvents> sink, uint32_t& cookie) {
  cookie = 0;
  if (!sink) return E_POINTER;
  if (connected_cookie_ != 0) return CONNECT_E_ADVISELIMIT;
  // Cookies keep rising, so a cookie from a connection that has already ended never matches a
  // later one.
  connected_cookie_ = next_cookie_++;
  cookie = connected_cookie_;
  object_->EventSinkChanged(std::move(sink));
  return S_OK;
}

HRESULT VellumDispatch::Unadvise(uint32_t cookie) {
  // Cookie 0 is refused because connected_cookie_ is 0 exactly when no sink is connected.
  if (cookie == 0 || cookie != connected_cookie_) return CONNECT_E_NOCONNECTION;
  connected_cookie_ = 0;
  object_->EventSinkChanged(nullptr);
  return S_OK;
}

std::unique_ptr<VellumDispatch> create_vellum(ControlSettings settings) {
  return std::make_unique<VellumDispatch>(std::make_unique<TVellum>(std::move(settings)));
}

}  // namespace vellum::host
