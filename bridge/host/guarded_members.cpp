/*
 * Answers which members need a sign or stamp confirmation by an exact, case-sensitive name match
 * in a fixed six-entry table; any other name gives nullptr.
 */
#include "bridge/host/guarded_members.h"

#include <array>

namespace bridge {

namespace {

constexpr std::array<GuardedMember, 6> kGuarded{{
    {"PKCS7SignData", "sign", "签名数据 (PKCS#7)"},
    {"getVoucherSignXml", "sign", "凭证签名"},
    {"GetVoucherSign", "sign", "凭证签名"},
    {"stampMV", "stamp", "数据签章"},
    {"getVoucherStampXml", "stamp", "凭证签章"},
    {"GetVoucherStamp", "stamp", "凭证签章"},
}};

}  // namespace

const GuardedMember* guarded_member(std::string_view name) {
  for (const GuardedMember& m : kGuarded) {
    if (name == m.name) return &m;
  }
  return nullptr;
}

}  // namespace bridge
