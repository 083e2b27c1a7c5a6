/*
 * Checks the operation table from operations() and its lookup find_operation. One test fixes the
 * table's size, its 1-based numbering, unique operation and parameter names, and its first and
 * last entries; another fixes which operations answer a Map; a third compares the declared
 * parameter names, parameter types and result types of selected operations with literal
 * expectations. The tests only read the table, so they do not depend on each other or on call
 * order.
 */
#include "control/service/operations.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vellum::service {
namespace {

TEST(ServiceOperations, TableIsInInterfaceOrderWithUniqueNames) {
  const auto table = operations();
  // 67 is the count the table must hold; adding or removing an operation means changing this count
  // and, if the last entry moves, the name checked at the end.
  ASSERT_EQ(table.size(), 67u);
  std::set<std::string> names;
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].name);
    // Numbers follow table position starting at 1, so entry i carries i + 1: getDate, first, is 1,
    // and getErrModeFlag, last, is 67.
    EXPECT_EQ(table[i].number, static_cast<int>(i) + 1);
    // set::insert reports false in .second when the name was already present, so any duplicate
    // operation name fails here.
    EXPECT_TRUE(names.insert(table[i].name).second);
    // The pointer comparison requires find_operation to return the address of the table entry
    // itself, not of an equal copy.
    EXPECT_EQ(find_operation(table[i].name), &table[i]);
    std::set<std::string> parameters;
    // Parameter names need only be unique within one operation; the set is rebuilt for each entry,
    // so two operations may share a parameter name.
    for (const Parameter& p : table[i].parameters) EXPECT_TRUE(parameters.insert(p.name).second);
  }
  EXPECT_STREQ(table.front().name, "getDate");
  EXPECT_STREQ(table.back().name, "getErrModeFlag");
  // Lookup is case-sensitive: a name that differs from getDate only in letter case finds nothing.
  EXPECT_EQ(find_operation("getdate"), nullptr);  // names are exact
}

TEST(ServiceOperations, ExactlyTheFifteenMapOperationsAnswerAMap) {
  const std::set<std::string> expected = {"verfiySignWithoutPosition",
                                          "saveStampVoucher",
                                          "saveStampBill",
                                          "saveSignVoucher",
                                          "saveSignBill",
                                          "writeVoucher",
                                          "saveAndSendVoucher",
                                          "signStampByNos",
                                          "signStampByNosAndSend",
                                          "queryVoucherType",
                                          "queryStampPositionWithName",
                                          "signByNos",
                                          "signByNosAndSend",
                                          "batchQuerySentVoucherStatus",
                                          "batchQueryAllBillStatus"};
  std::set<std::string> actual;
  for (const Operation& op : operations()) {
    // Only operations whose declared result is SoapType::Map are collected; comparing whole sets
    // catches both a missing and an extra Map operation.
    if (op.result == SoapType::Map) actual.insert(op.name);
  }
  EXPECT_EQ(actual, expected);
  // The return element is the operation name with "Return" appended, as this example fixes.
  EXPECT_EQ(find_operation("saveSignVoucher")->return_element(), "saveSignVoucherReturn");
}

TEST(ServiceOperations, CalledOperationsHaveTheirDeclaredSignatures) {
  // Each case pairs every expected parameter name with its SoapType, in declaration order, plus
  // the expected result type.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, SoapType>> parameters;
    SoapType result;
  };
  const Case cases[] = {
      {"getVoucherAndSign",
       {{"admDivCode", SoapType::String},
        {"stYear", SoapType::Int},
        {"vtCode", SoapType::String},
        {"voucherNo", SoapType::String}},
       SoapType::Bytes},
      {"getVoucherModel", {{"rgCode", SoapType::String}, {"voucherType", SoapType::String}}, SoapType::Bytes},
      {"lookVoucherByNo",
       {{"certID", SoapType::String},
        {"admDivCode", SoapType::String},
        {"stYear", SoapType::Int},
        {"vtCode", SoapType::String},
        {"voucherNo", SoapType::StringArray}},
       SoapType::Bytes},
      {"addPrintTimes",
       {{"admDivCode", SoapType::String},
        {"stYear", SoapType::Int},
        {"vtCode", SoapType::String},
        {"voucherNo", SoapType::String}},
       SoapType::None},
      {"getSureConfFile", {}, SoapType::String},
      {"getStampInfo",
       {{"certID", SoapType::String},
        {"admDivCode", SoapType::String},
        {"stYear", SoapType::Int},
        {"orgType", SoapType::String}},
       SoapType::AnyTypeArray},
      {"getVoucherStatement",
       {{"certID", SoapType::String},
        {"seYear", SoapType::Int},
        {"admDivCode", SoapType::String},
        {"voucherNo", SoapType::String},
        {"checkXML", SoapType::Bytes}},
       SoapType::Bytes},
      {"getErrModeFlag", {}, SoapType::Int},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Operation* op = find_operation(c.name);
    ASSERT_NE(op, nullptr);
    // ASSERT ends the case when the counts differ, so the loop below never indexes past the
    // shorter of the two vectors.
    ASSERT_EQ(op->parameters.size(), c.parameters.size());
    for (size_t i = 0; i < c.parameters.size(); ++i) {
      EXPECT_EQ(op->parameters[i].name, c.parameters[i].first);
      EXPECT_EQ(op->parameters[i].type, c.parameters[i].second);
    }
    EXPECT_EQ(op->result, c.result);
  }
}

}  // namespace
}  // namespace vellum::service
