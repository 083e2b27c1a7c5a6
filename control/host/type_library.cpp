/*
 * Builds the XML description of the type library from the identity constant kTypeLibrary,
 * enumerations(), function_table() and event_table(), and returns it as UTF-8 text. The root
 * element carries the library identity, and its children come in a fixed order: one element per
 * enumeration, the dual interface, the event dispinterface, then the coclass. Elements appear in
 * the order the tables yield them. write_function serves both the interface and the dispinterface;
 * its with_slot flag is the only difference between them.
 */
#include "control/host/type_library.h"

#include <cstdio>

#include "control/host/ivellum_table.h"
#include "platform/xml/xml.h"

namespace vellum::host {

namespace {

// Formats the value as uppercase hexadecimal with a "0x" prefix, so 255 becomes "0xFF". The
// longest result, "0xFFFFFFFF", is 10 characters plus the terminator, which fits the 16-byte
// buffer.
std::string hex32(uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%X", value);
  return buffer;
}

// Parameters are written in declaration order. Each param's vt is the numeric automation code, so
// VarType::I4 is written as "3". The inout attribute is written only when it is true and is absent
// otherwise.
void write_function(xmlNodePtr parent, const FunctionEntry& entry, bool with_slot) {
  xmlNodePtr f = platform::add_child(parent, "function");
  platform::set_attribute(f, "dispid", std::to_string(entry.dispid));
  platform::set_attribute(f, "name", entry.name);
  platform::set_attribute(f, "kind", invoke_kind_name(entry.kind));
  if (with_slot) platform::set_attribute(f, "vtable-slot", std::to_string(vtable_slot(entry)));
  platform::set_attribute(f, "result", entry.result.name);
  for (const ParamDecl& p : entry.params) {
    xmlNodePtr param = platform::add_child(f, "param");
    platform::set_attribute(param, "name", p.name);
    platform::set_attribute(param, "type", p.type.name);
    platform::set_attribute(param, "vt", std::to_string(static_cast<int>(p.type.vt)));
    if (p.in_out) platform::set_attribute(param, "inout", "true");
  }
}

}  // namespace

std::string type_library_description() {
  const TypeLibraryIdentity& id = kTypeLibrary;
  platform::XmlDocument doc = platform::XmlDocument::create("typelib");
  xmlNodePtr root = doc.root();
  platform::set_attribute(root, "name", id.library_name);
  // Both parts are decimal and joined with a dot, so major 1 and minor 0 give "1.0".
  platform::set_attribute(root, "version", std::to_string(id.major) + "." + std::to_string(id.minor));
  platform::set_attribute(root, "lcid", hex32(id.lcid));
  platform::set_attribute(root, "uuid", id.library_guid);

  for (const EnumDecl& e : enumerations()) {
    xmlNodePtr node = platform::add_child(root, "enum");
    platform::set_attribute(node, "name", e.name);
    for (const auto& [name, value] : e.members) {
      xmlNodePtr m = platform::add_child(node, "member");
      platform::set_attribute(m, "name", name);
      platform::set_attribute(m, "value", std::to_string(value));
    }
  }

  xmlNodePtr iface = platform::add_child(root, "interface");
  platform::set_attribute(iface, "name", id.interface_name);
  platform::set_attribute(iface, "uuid", id.interface_guid);
  platform::set_attribute(iface, "help", id.interface_help);
  platform::set_attribute(iface, "flags", "dual oleautomation");
  // Interface functions get a vtable-slot attribute, computed by vtable_slot() for each entry.
  for (const FunctionEntry& entry : function_table()) write_function(iface, entry, true);

  xmlNodePtr events = platform::add_child(root, "dispinterface");
  platform::set_attribute(events, "name", id.events_name);
  platform::set_attribute(events, "uuid", id.events_guid);
  platform::set_attribute(events, "help", id.events_help);
  // Event entries are written without a vtable slot.
  for (const FunctionEntry& entry : event_table()) write_function(events, entry, false);

  xmlNodePtr coclass = platform::add_child(root, "coclass");
  platform::set_attribute(coclass, "name", id.coclass_name);
  platform::set_attribute(coclass, "uuid", id.coclass_guid);
  platform::set_attribute(coclass, "help", id.coclass_help);
  platform::set_attribute(coclass, "flags", "creatable control");
  // The misc-status bits are written in hexadecimal, like the lcid.
  platform::set_attribute(coclass, "misc-status", hex32(id.misc_status));
  platform::set_attribute(coclass, "threading-model", id.threading_model);
  xmlNodePtr main = platform::add_child(coclass, "implements");
  platform::set_attribute(main, "name", id.interface_name);
  platform::set_attribute(main, "default", "true");
  // The events dispinterface is listed a second time as the default source, which is what marks it
  // as the outgoing interface.
  xmlNodePtr source = platform::add_child(coclass, "implements");
  platform::set_attribute(source, "name", id.events_name);
  platform::set_attribute(source, "default", "true");
  platform::set_attribute(source, "source", "true");

  return doc.to_utf8();
}

}  // namespace vellum::host
