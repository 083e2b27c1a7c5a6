#pragma once
// The recordset of a report: the fields its records offer, each with the data field it takes
// its value from. It belongs to the report, not to one template, so fields set up before a
// template is loaded (or reloaded) stay; the designer offers them to field boxes and columns.

#include <memory>
#include <string>
#include <vector>

namespace report_engine {

// Field types (AddField).
enum class FieldType { String = 1 };

class RecordsetField {
 public:
  RecordsetField(std::string name, FieldType type) : name_(std::move(name)), type_(type) {}
  const std::string& Name() const { return name_; }
  FieldType Type() const { return type_; }
  const std::string& DBFieldName() const { return db_field_name_; }
  void DBFieldName(std::string data_field_name) { db_field_name_ = std::move(data_field_name); }
  // The data field a template binds to for this field: DBFieldName, or the name while unset.
  const std::string& DataFieldName() const { return db_field_name_.empty() ? name_ : db_field_name_; }

 private:
  std::string name_;
  FieldType type_;
  std::string db_field_name_;
};

class Recordset {
 public:
  void RemoveAllFields() { fields_.clear(); }
  // Adds a field even when one of the same name exists (both are kept, in order). Throws
  // platform::Error(Argument) for an empty name or a type other than 1 (string), the only
  // type our records hold.
  std::shared_ptr<RecordsetField> AddField(const std::string& name, int type);
  // The first field of that name (exact match), or nullptr.
  std::shared_ptr<RecordsetField> FieldByName(const std::string& name) const;
  const std::vector<std::shared_ptr<RecordsetField>>& Fields() const { return fields_; }
  // The data fields the fields take their values from, each once, in field order.
  std::vector<std::string> DataFieldNames() const;

 private:
  std::vector<std::shared_ptr<RecordsetField>> fields_;
};

}  // namespace report_engine
