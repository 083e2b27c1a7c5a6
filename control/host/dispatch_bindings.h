#pragma once
// The member bodies behind the IVellum entries: one handler per (DISPID, kind) that the control
// implements, each bound in dispatch_bindings.cpp to its table row by member name:
//
//   VELLUM_BIND_MEMBER(Initialize)                         // bind<"Initialize">(&TVellum::Initialize)
//   bind<"Font", InvokeKind::PropertyPut>(&put_font)       // a free function (TVellum&, ...)
//   bind_property<"Caption">(&FormProperties::Caption)     // getter, and setter if the row has one
//
// The DISPID comes from the row named; the argument count and each parameter's automation type
// are derived from the handler's signature and checked against the row when the binding is
// compiled, as is the result type, so a handler can never answer for the wrong member. A row
// without a binding answers the "not available yet" safe-call failure. Arguments arrive already
// coerced to the declared parameter types.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "control/host/ivellum_table.h"
#include "control/host/tvellum.h"
#include "control/host/variant.h"
#include "platform/base/fixed_name.h"

namespace vellum::host {

using MemberHandler = std::function<Variant(TVellum&, const std::vector<Variant>&)>;

// The handler of an entry, or nullptr when the member is not available yet.
const MemberHandler* find_handler(int32_t dispid, InvokeKind kind);

// A handler with the row it answers for.
struct Binding {
  const FunctionEntry* row;
  MemberHandler handler;
};

namespace binding {

// The automation types a C++ parameter or result type stands for.
template <class T>
struct Automation {
  static constexpr bool known = false;
};
template <>
struct Automation<std::string> {
  static constexpr bool known = true;
  static constexpr bool accepts(VarType vt) { return vt == VarType::Bstr; }
  static std::string from(const Variant& v) { return v.as_bstr(); }
};
template <>
struct Automation<int32_t> {  // "long", "int" and the enumerations
  static constexpr bool known = true;
  static constexpr bool accepts(VarType vt) { return vt == VarType::I4 || vt == VarType::Int; }
  static int32_t from(const Variant& v) { return v.as_i4(); }
};
template <>
struct Automation<int16_t> {
  static constexpr bool known = true;
  static constexpr bool accepts(VarType vt) { return vt == VarType::I2; }
  static int16_t from(const Variant& v) { return v.as_i2(); }
};
template <>
struct Automation<uint32_t> {
  static constexpr bool known = true;
  static constexpr bool accepts(VarType vt) { return vt == VarType::UI4; }
  static uint32_t from(const Variant& v) { return v.as_ui4(); }
};
template <>
struct Automation<bool> {
  static constexpr bool known = true;
  static constexpr bool accepts(VarType vt) { return vt == VarType::Bool; }
  static bool from(const Variant& v) { return v.as_bool(); }
};
template <>
struct Automation<std::shared_ptr<OleFont>> {
  static constexpr bool known = true;
  static constexpr bool accepts(VarType vt) { return vt == VarType::Dispatch; }
  static std::shared_ptr<OleFont> from(const Variant& v) { return v.as_font(); }
};

// The signature of a handler: a member function of TVellum (const or not) or a free function
// whose first parameter is TVellum&.
template <class F>
struct Signature;
template <class R, class... A>
struct Signature<R (TVellum::*)(A...)> {
  using Result = R;
  using Args = std::tuple<std::remove_cvref_t<A>...>;
};
template <class R, class... A>
struct Signature<R (TVellum::*)(A...) const> : Signature<R (TVellum::*)(A...)> {};
template <class R, class... A>
struct Signature<R (*)(TVellum&, A...)> : Signature<R (TVellum::*)(A...)> {};

template <size_t Row, class Args, size_t... I>
consteval bool parameters_match(std::index_sequence<I...>) {
  return ((Automation<std::tuple_element_t<I, Args>>::known &&
           Automation<std::tuple_element_t<I, Args>>::accepts(kIVellumFunctions[Row].params[I].type.vt)) &&
          ...);
}

template <size_t Row, class R>
consteval bool result_matches() {
  constexpr TypeRef result = kIVellumFunctions[Row].result;
  if constexpr (std::is_void_v<R>) {
    return result.is_void();
  } else {
    return !result.is_void() && Automation<R>::known && Automation<R>::accepts(result.vt);
  }
}

// The result as the row declares it ("int" results travel as VT_INT).
template <size_t Row, class R>
Variant to_variant(R&& value) {
  if constexpr (kIVellumFunctions[Row].result.vt == VarType::Int) {
    return Variant::of_int(value);
  } else {
    return Variant(std::forward<R>(value));
  }
}

template <size_t Row, class F, size_t... I>
Variant call(F handler, TVellum& object, const std::vector<Variant>& a, std::index_sequence<I...>) {
  using S = Signature<F>;
  using Args = typename S::Args;
  auto invoke = [&]() -> decltype(auto) {
    if constexpr (std::is_member_function_pointer_v<F>) {
      return (object.*handler)(Automation<std::tuple_element_t<I, Args>>::from(a[I])...);
    } else {
      return handler(object, Automation<std::tuple_element_t<I, Args>>::from(a[I])...);
    }
  };
  if constexpr (std::is_void_v<typename S::Result>) {
    invoke();
    return Variant();
  } else {
    return to_variant<Row>(invoke());
  }
}

// Refuses an enumeration-typed value outside its enumeration (a type that names no enumeration
// takes any value).
void check_enumeration_value(std::string_view type_name, int32_t value);

}  // namespace binding

// The TVellum member of the same name as its IVellum method: name and handler come from one
// spelling, so they cannot disagree.
#define VELLUM_BIND_MEMBER(member) ::vellum::host::bind<#member>(&::vellum::host::TVellum::member)

// The binding of `handler` to the row of IVellum named `Name` with kind `Kind`.
template <platform::FixedName Name, InvokeKind Kind = InvokeKind::Method, class F>
Binding bind(F handler) {
  static_assert(has_member(Name.view()), "IVellum has no member of this name");
  constexpr size_t row = find_function_index(Name.view(), Kind);
  static_assert(row < kIVellumFunctions.size(), "the IVellum member of this name is not of this kind");
  using S = binding::Signature<F>;
  constexpr size_t count = std::tuple_size_v<typename S::Args>;
  static_assert(count == kIVellumFunctions[row].params.size(),
                "the handler takes a different number of arguments than the member");
  static_assert(binding::parameters_match<row, typename S::Args>(std::make_index_sequence<count>()),
                "a parameter of the handler differs from the member's declared type");
  static_assert(binding::result_matches<row, typename S::Result>(),
                "the handler's result differs from the member's declared result");
  return {&kIVellumFunctions[row], [handler](TVellum& object, const std::vector<Variant>& args) {
            return binding::call<row>(handler, object, args, std::make_index_sequence<count>());
          }};
}

// The bindings of the form property `Name` held in `field`: its getter, and its setter when
// IVellum has one; the field's type is checked against both rows.
template <platform::FixedName Name, class T>
std::vector<Binding> bind_property(T FormProperties::*field) {
  using A = binding::Automation<T>;
  constexpr size_t get_row = find_function_index(Name.view(), InvokeKind::PropertyGet);
  static_assert(get_row < kIVellumFunctions.size(), "IVellum has no property of this name");
  static_assert(A::known && A::accepts(kIVellumFunctions[get_row].result.vt),
                "the field's type differs from the property's declared type");
  std::vector<Binding> out;
  out.push_back({&kIVellumFunctions[get_row], [field](TVellum& object, const std::vector<Variant>&) {
                   return binding::to_variant<get_row>(T(object.properties.*field));
                 }});
  constexpr size_t put_row = find_function_index(Name.view(), InvokeKind::PropertyPut);
  if constexpr (put_row < kIVellumFunctions.size()) {
    static_assert(kIVellumFunctions[put_row].params.size() == 1 &&
                      A::accepts(kIVellumFunctions[put_row].params[0].type.vt),
                  "the field's type differs from the property setter's declared type");
    out.push_back({&kIVellumFunctions[put_row], [field](TVellum& object, const std::vector<Variant>& args) {
                     T value = A::from(args[0]);
                     if constexpr (std::is_same_v<T, int32_t>) {
                       binding::check_enumeration_value(kIVellumFunctions[put_row].params[0].type.name, value);
                     }
                     object.properties.*field = std::move(value);
                     return Variant();
                   }});
  }
  return out;
}

}  // namespace vellum::host
