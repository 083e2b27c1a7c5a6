#pragma once
// The machine-readable description of the control's type library, generated from the same
// tables the dispatcher uses (ivellum_table.h): the library identity, the four enumerations,
// IVellum with every function entry (DISPID, name, kind, vtable slot, parameters, result),
// IVellumEvents and the coclass. The program vellum-typelib writes it at build time.
//
// Layout (UTF-8 XML):
//   <typelib name version lcid uuid>
//     <enum name><member name value/>...</enum>
//     <interface name uuid help flags="dual oleautomation">
//       <function dispid name kind vtable-slot result><param name type vt [inout]/>...</function>
//     </interface>
//     <dispinterface name uuid help><function .../>...</dispinterface>
//     <coclass name uuid help flags="creatable control" misc-status threading-model>
//       <implements name default [source]/>
//     </coclass>
//   </typelib>

#include <string>

namespace vellum::host {

std::string type_library_description();

}  // namespace vellum::host
