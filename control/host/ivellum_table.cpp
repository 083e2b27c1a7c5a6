/*
 * Derives the runtime views of the IVellum tables: the event interface, the vtable position of
 * each function entry, and the enumerations with their lookup. vtable_slot, event_table and
 * enumerations each build their data once, on first use.
 */
#include "control/host/ivellum_table.h"

#include <algorithm>

namespace vellum::host {

namespace {

using namespace ivellum_types;

std::vector<FunctionEntry> build_event_table() {
  std::vector<FunctionEntry> events;
  const char* names[] = {"OnActivate", "OnClick",   "OnCreate",     "OnDblClick",   "OnDestroy",
                         "OnDeactivate", "OnKeyPress", "OnMouseEnter", "OnMouseLeave", "OnPaint"};
  // DISPIDs follow the array order from 201, so OnActivate is 201, OnKeyPress is 207 and OnPaint
  // is 210. Reordering the names renumbers the events.
  int32_t dispid = 201;
  for (const char* name : names) {
    const bool key_press = std::string_view(name) == "OnKeyPress";
    events.push_back({dispid++, name, InvokeKind::Method, key_press ? ParamList{{"Key", kShort, true}} : ParamList{},
                      kVoid});
  }
  return events;
}

std::span<const FunctionEntry> functions() { return kIVellumFunctions; }

// Members whose vtable place differs from their DISPID place: each moves to just after the
// last entry of the anchor member, in this order.
struct Move {
  const char* member;
  const char* after;
};
// The order matters. Color is anchored on Caption, so Caption must already follow BorderWidth when
// Color moves.
constexpr Move kVtableMoves[] = {
    {"Caption", "BorderWidth"}, {"Color", "Caption"},        {"Font", "Color"},
    {"Enabled", "UseDockManager"}, {"Refresh", "GetPageCount"},
};

}  // namespace

const char* invoke_kind_name(InvokeKind kind) noexcept {
  switch (kind) {
    case InvokeKind::Method: return "method";
    case InvokeKind::PropertyGet: return "propget";
    case InvokeKind::PropertyPut: return "propput";
    case InvokeKind::PropertyPutRef: return "propputref";
  }
  return "?";
}

std::span<const FunctionEntry> function_table() { return functions(); }

std::vector<const FunctionEntry*> vtable_order() {
  std::vector<const FunctionEntry*> order;
  for (const FunctionEntry& e : functions()) order.push_back(&e);
  for (const Move& move : kVtableMoves) {
    auto is_member = [&](const FunctionEntry* e) { return std::string_view(e->name) == move.member; };
    std::vector<const FunctionEntry*> moved;
    // Copying before removing keeps a member's getter and setters together, in table order. base()
    // on the reverse match points just past the anchor's last entry; if there is no match, it
    // yields order.begin().
    std::copy_if(order.begin(), order.end(), std::back_inserter(moved), is_member);
    order.erase(std::remove_if(order.begin(), order.end(), is_member), order.end());
    auto anchor_end = std::find_if(order.rbegin(), order.rend(), [&](const FunctionEntry* e) {
                        return std::string_view(e->name) == move.after;
                      }).base();
    order.insert(anchor_end, moved.begin(), moved.end());
  }
  return order;
}

int vtable_slot(const FunctionEntry& entry) {
  // Entries are matched by address, so anything that is not an element of function_table() gives
  // -1. Once the four form properties have moved, Visible's getter comes first and gets slot 7.
  static const std::vector<const FunctionEntry*> order = vtable_order();
  auto it = std::find(order.begin(), order.end(), &entry);
  return it == order.end() ? -1 : 7 + static_cast<int>(it - order.begin());
}

std::span<const FunctionEntry> event_table() {
  static const std::vector<FunctionEntry> table = build_event_table();
  return table;
}

std::span<const EnumDecl> enumerations() {
  static const std::vector<EnumDecl> table = {
      {"TxActiveFormBorderStyle", {{"afbNone", 0}, {"afbSingle", 1}, {"afbSunken", 2}, {"afbRaised", 3}}},
      {"TxPrintScale", {{"poNone", 0}, {"poProportional", 1}, {"poPrintToFit", 2}}},
      {"TxMouseButton", {{"mbLeft", 0}, {"mbRight", 1}, {"mbMiddle", 2}}},
      {"TxPopupMode", {{"pmNone", 0}, {"pmAuto", 1}, {"pmExplicit", 2}}},
  };
  return table;
}

const EnumDecl* find_enumeration(std::string_view name) {
  for (const EnumDecl& e : enumerations()) {
    if (name == e.name) return &e;
  }
  return nullptr;
}

}  // namespace vellum::host
