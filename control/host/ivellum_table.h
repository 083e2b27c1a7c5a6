#pragma once
// The IVellum dispatch interface as data: every function entry (each property accessor counts
// as one) with its DISPID, name, kind, parameters and result, plus the event interface
// IVellumEvents and the enumerations of the type library.
//
// Order rules:
//  - function_table() lists the 113 entries in DISPID order; for a property the getter comes
//    before the setter and the Font setter before its by-reference setter.
//  - The vtable of the dual interface follows the type library's own order, which differs from
//    the DISPID order in three places: Caption, Color and Font (in that order) follow
//    BorderWidth; Enabled follows UseDockManager; Refresh follows GetPageCount and precedes
//    ResetContent. vtable_slot() gives each entry's slot; slots 0..6 are IUnknown and
//    IDispatch, so the first IVellum entry is slot 7.
// The dispatcher, the type-library description and the tests all read these tables.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "control/host/variant.h"

namespace vellum::host {

enum class InvokeKind : unsigned {
  Method = 1,
  PropertyGet = 2,
  PropertyPut = 4,
  PropertyPutRef = 8,
};
const char* invoke_kind_name(InvokeKind kind) noexcept;

// A declared type: its automation type and the name the type library gives it ("BSTR",
// "VARIANT_BOOL", "OLE_COLOR", "TxPrintScale", "void", ...).
struct TypeRef {
  VarType vt;
  const char* name;
  bool is_void() const { return std::string_view(name) == "void"; }
};

struct ParamDecl {
  const char* name;
  TypeRef type;
  bool in_out = false;  // only the event OnKeyPress has one
};

struct FunctionEntry {
  int32_t dispid;
  const char* name;
  InvokeKind kind;
  std::vector<ParamDecl> params;  // a property setter has one parameter, "Value"
  TypeRef result;                 // "void" for setters and methods without result
};

struct EnumDecl {
  const char* name;
  std::vector<std::pair<const char*, int32_t>> members;
};

// The 113 function entries of IVellum, in DISPID order.
std::span<const FunctionEntry> function_table();
// The entries in vtable order.
std::vector<const FunctionEntry*> vtable_order();
// The vtable slot of an entry of function_table() (7 for the first IVellum entry).
int vtable_slot(const FunctionEntry& entry);
// The ten events of IVellumEvents (all without result).
std::span<const FunctionEntry> event_table();
// The four enumerations of the type library.
std::span<const EnumDecl> enumerations();

// Identity of the type library and its parts.
struct TypeLibraryIdentity {
  const char* library_name = "Orvex_Vellum";
  int major = 1;
  int minor = 0;
  uint32_t lcid = 0x409;
  const char* library_guid = "{6D1A4C2E-5B7F-4E10-9C3A-2F8B7D0E4A11}";
  const char* interface_name = "IVellum";
  const char* interface_guid = "{6D1A4C2E-5B7F-4E10-9C3A-2F8B7D0E4A12}";
  const char* interface_help = "Dispatch interface for Vellum Control";
  const char* events_name = "IVellumEvents";
  const char* events_guid = "{6D1A4C2E-5B7F-4E10-9C3A-2F8B7D0E4A13}";
  const char* events_help = "Events interface for Vellum Control";
  const char* coclass_name = "Vellum";
  const char* coclass_guid = "{6D1A4C2E-5B7F-4E10-9C3A-2F8B7D0E4A14}";
  const char* coclass_help = "Vellum Control";
  uint32_t misc_status = 0x12000;  // OLEMISC_SIMPLEFRAME | OLEMISC_ACTSLIKELABEL
  const char* threading_model = "Apartment";
};
inline constexpr TypeLibraryIdentity kTypeLibrary{};

}  // namespace vellum::host
