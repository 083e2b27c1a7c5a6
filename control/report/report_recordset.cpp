/*
 * Keeps the report's field list in insertion order. Lookups and the data-field list scan it
 * linearly.
 */
#include "control/report/report_recordset.h"

#include <algorithm>

#include "platform/base/error.h"

namespace report_engine {

using platform::Error;
using platform::ErrorKind;

std::shared_ptr<RecordsetField> Recordset::AddField(const std::string& name, int type) {
  if (name.empty()) throw Error(ErrorKind::Argument, "AddField: a field needs a name");
  // Every type except 1 is refused with ErrorKind::Unsupported, so each stored field is a string
  // field.
  if (type != static_cast<int>(FieldType::String))
    throw Error(ErrorKind::Unsupported, "AddField: field type " + std::to_string(type) + " of \"" + name +
                                            "\" is not supported (1, string, is)");
  fields_.push_back(std::make_shared<RecordsetField>(name, FieldType::String));
  return fields_.back();
}

std::shared_ptr<RecordsetField> Recordset::FieldByName(const std::string& name) const {
  auto found = std::find_if(fields_.begin(), fields_.end(), [&](const auto& f) { return f->Name() == name; });
  return found == fields_.end() ? nullptr : *found;
}

std::vector<std::string> Recordset::DataFieldNames() const {
  std::vector<std::string> names;
  for (const auto& f : fields_)
    if (std::find(names.begin(), names.end(), f->DataFieldName()) == names.end())
      names.push_back(f->DataFieldName());
  return names;
}

}  // namespace report_engine
