// Every export that writes into a caller's buffer, walked through its copy rule as a C caller
// meets it: a null buffer, a buffer one byte short, the exact size, and one byte more. Each
// buffer is followed by guard bytes that no export may touch. The key is a SoftHSM2 token; this
// program hosts the PIN dialog (exported for the library to find), so stamping needs no person.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/codepage/codepage.h"
#include "seal/include/pelorfin.h"
#include "testkit/keyrig/key_rig.h"

namespace {
std::string g_pin;
}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t pelorfin_pin_dialog(const char*, const char*, char* pin,
                                                                               int32_t capacity) {
  if (g_pin.empty() || capacity <= 0) return 0;
  std::snprintf(pin, static_cast<size_t>(capacity), "%s", g_pin.c_str());
  return 1;
}

namespace seal::signing::testing {
namespace {

constexpr unsigned char kGuard = 0xA5;
constexpr std::size_t kGuardBytes = 16;

// A caller's buffer of `capacity` bytes (none: a null pointer) followed by guard bytes.
struct CallerBuffer {
  explicit CallerBuffer(std::int32_t capacity)
      : capacity(capacity), bytes(static_cast<std::size_t>(std::max(capacity, 0)) + kGuardBytes, kGuard) {}
  unsigned char* data() { return bytes.data(); }
  // The first n bytes.
  Bytes head(std::int32_t n) const { return Bytes(bytes.begin(), bytes.begin() + n); }
  // True when nothing from `from` on was written.
  bool untouched_from(std::int32_t from) const {
    return std::all_of(bytes.begin() + from, bytes.end(), [](unsigned char b) { return b == kGuard; });
  }
  std::int32_t capacity;
  Bytes bytes;
};

using Export = std::function<std::int32_t(unsigned char* buffer, std::int32_t* length)>;

enum class Rule {
  SizeQuery,  // null: length only; short: needed length and -3; enough: copied
  Picture,    // as SizeQuery, but a null buffer is refused with -1
  CutText,    // text items: at most *length bytes of text and terminator, length lowered to fit
  TimeText,   // validity items: 15 bytes needed (else -3), the start also reports 15
};

struct Row {
  std::string name;
  Rule rule;
  Export call;
  Bytes expected;              // the bytes (texts: without terminator)
  bool reports_length = true;  // TimeText: the end of validity leaves *length as it was
  // Picture: the check's answer. A failed local check is answered as such also when the
  // picture does not fit (its length still reported, nothing written).
  std::int32_t answer = CSS_OK;
};

void walk(const Row& row) {
  SCOPED_TRACE(row.name);
  const auto size = static_cast<std::int32_t>(row.expected.size());
  const bool text = row.rule == Rule::CutText || row.rule == Rule::TimeText;
  const std::int32_t exact = text ? size + 1 : size;

  std::int32_t length = exact;
  const std::int32_t null_result = row.call(nullptr, &length);
  if (row.rule == Rule::SizeQuery) {
    EXPECT_EQ(null_result, CSS_OK);
    EXPECT_EQ(length, size);
  } else {
    EXPECT_EQ(null_result, CSS_ERR_GENERAL);
  }

  {
    SCOPED_TRACE("one byte short");
    CallerBuffer buffer(exact - 1);
    length = buffer.capacity;
    const std::int32_t result = row.call(buffer.data(), &length);
    if (row.rule == Rule::CutText) {
      EXPECT_EQ(result, CSS_OK);
      EXPECT_EQ(length, size);
      EXPECT_EQ(buffer.head(size), row.expected);  // the text without its terminator
      EXPECT_TRUE(buffer.untouched_from(size));
    } else if (row.answer != CSS_OK) {
      EXPECT_EQ(result, row.answer);
      EXPECT_EQ(length, size);
      EXPECT_TRUE(buffer.untouched_from(0));
    } else {
      EXPECT_EQ(result, CSS_ERR_NO_MEMORY);
      EXPECT_EQ(length, row.rule == Rule::TimeText ? exact - 1 : size);
      EXPECT_TRUE(buffer.untouched_from(0));
    }
  }
  for (const std::int32_t extra : {0, 1}) {
    SCOPED_TRACE(extra == 0 ? "exact" : "one byte more");
    CallerBuffer buffer(exact + extra);
    length = buffer.capacity;
    ASSERT_EQ(row.call(buffer.data(), &length), row.answer);
    EXPECT_EQ(length, row.reports_length ? exact : exact + extra);
    EXPECT_EQ(buffer.head(size), row.expected);
    if (text) {
      EXPECT_EQ(buffer.bytes[static_cast<std::size_t>(size)], '\0');
    }
    EXPECT_TRUE(buffer.untouched_from(exact));
  }
}

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes der_of(const X509* certificate) {
  unsigned char* der = nullptr;
  const int length = i2d_X509(certificate, &der);
  Bytes out(der, der + length);
  OPENSSL_free(der);
  return out;
}

// A picture export, called once with room to spare for the picture it answers.
Bytes roomy_picture(const Export& call, std::int32_t answer = CSS_OK) {
  CallerBuffer buffer(1 << 20);
  std::int32_t length = buffer.capacity;
  EXPECT_EQ(call(buffer.data(), &length), answer);
  return buffer.head(std::max(length, 0));
}

TEST(BufferRules, EveryExportWithABufferFollowsItsCopyRule) {
  KeyRig rig(KeyKind::SoftHsmWatchData);
  g_pin = rig.pin();
  const Bytes seal = make_seal_bytes(rig.pki(), "SEAL-0001");
  const std::string info = "unit 110000; operator 007";
  int32_t device = 0;
  ASSERT_EQ(CSS_UK_ConnectDev(&device), 0);
  ASSERT_EQ(CSS_UK_AddStamp(device, seal.data(), static_cast<int32_t>(seal.size())), 0);
  ASSERT_EQ(CSS_UK_SetAdditionalInfo(device, reinterpret_cast<const unsigned char*>(info.data()),
                                     static_cast<int32_t>(info.size())),
            0);

  // CSS_SignData: the size query, then the signed seal in exactly that room.
  const std::string voucher = "<Voucher><No>1</No></Voucher>";
  int32_t signed_length = 0;
  ASSERT_EQ(CSS_SignData(voucher.data(), static_cast<int32_t>(voucher.size()), "SEAL-0001", "", nullptr, nullptr,
                         &signed_length),
            CSS_OK);
  ASSERT_EQ(signed_length, static_cast<int32_t>(sizeof(SignedSeal)));
  CallerBuffer signed_buffer(signed_length);
  ASSERT_EQ(CSS_SignData(voucher.data(), static_cast<int32_t>(voucher.size()), "SEAL-0001", "", nullptr,
                         signed_buffer.data(), &signed_length),
            CSS_OK);
  ASSERT_GT(signed_length, 0);
  ASSERT_LE(signed_length, static_cast<int32_t>(sizeof(SignedSeal)));
  EXPECT_TRUE(signed_buffer.untouched_from(static_cast<int32_t>(sizeof(SignedSeal))));
  const Bytes signed_seal = signed_buffer.head(signed_length);
  auto parsed = std::make_unique<SignedSeal>();
  ASSERT_EQ(CSS_GetSignInfo(signed_seal.data(), signed_length, parsed.get()), signed_length);
  const Bytes signature(parsed->signature, parsed->signature + parsed->signature_length);

  const auto* data = reinterpret_cast<const unsigned char*>(voucher.data());
  const auto data_length = static_cast<int32_t>(voucher.size());
  const Export verify_ex = [&](unsigned char* image, std::int32_t* length) {
    return CSS_VerifyDataEx(data, data_length, signed_seal.data(), signed_length, image, length);
  };
  const Export verify_2 = [&](unsigned char* image, std::int32_t* length) {
    return CSS_VerifyData2(data, data_length, signed_seal.data(), signed_length, image, length, 10, 10, 150, 40, "",
                           255);
  };
  const std::string other = "<Voucher><No>2</No></Voucher>";  // not what was signed
  const Export verify_other = [&](unsigned char* image, std::int32_t* length) {
    return CSS_VerifyDataEx(reinterpret_cast<const unsigned char*>(other.data()), static_cast<int32_t>(other.size()),
                            signed_seal.data(), signed_length, image, length);
  };
  const Bytes owner = der_of(rig.owner().cert());
  const auto item = [&](char number) -> Export {
    return [&owner, number](unsigned char* out, std::int32_t* length) {
      return CSS_GetCertItemInfo(owner.data(), static_cast<int32_t>(owner.size()), number,
                                 reinterpret_cast<char*>(out), length);
    };
  };

  const Row rows[] = {
      {"GetCert", Rule::SizeQuery,
       [&](unsigned char* out, std::int32_t* length) {
         return CSS_GetCert(signature.data(), static_cast<int32_t>(signature.size()), out, length);
       },
       owner},
      {"UK_GetCertInfo", Rule::SizeQuery,
       [&](unsigned char* out, std::int32_t* length) { return CSS_UK_GetCertInfo(device, out, length, 0); }, owner},
      {"UK_GetStamp", Rule::SizeQuery,
       [&](unsigned char* out, std::int32_t* length) { return CSS_UK_GetStamp(device, "SEAL-0001", out, length); },
       seal},
      {"UK_GetAdditionalInfo", Rule::SizeQuery,
       [&](unsigned char* out, std::int32_t* length) { return CSS_UK_GetAdditionalInfo(device, out, length); },
       bytes_of(info)},
      {"VerifyDataEx", Rule::Picture, verify_ex, roomy_picture(verify_ex)},
      {"VerifyData2", Rule::Picture, verify_2, roomy_picture(verify_2)},
      {"VerifyDataEx over other data", Rule::Picture, verify_other,
       roomy_picture(verify_other, CSS_ERR_SEAL_SIGNATURE_INVALID), true, CSS_ERR_SEAL_SIGNATURE_INVALID},
      {"GetCertItemInfo serial", Rule::CutText, item(1), {}},
      {"GetCertItemInfo issuer", Rule::CutText, item(2), {}},
      {"GetCertItemInfo subject", Rule::CutText, item(3), bytes_of(platform::utf8_to_gbk("张三"))},
      {"GetCertItemInfo subject name", Rule::CutText, item(6), {}},
      {"GetCertItemInfo valid from", Rule::TimeText, item(4), {}},
      {"GetCertItemInfo valid to", Rule::TimeText, item(5), {}, false},
  };
  for (const Row& row : rows) {
    Row filled = row;
    if (filled.expected.empty()) {  // the texts this test cannot know beforehand, read with room
      char text[600] = {};
      std::int32_t length = sizeof text;
      ASSERT_EQ(row.call(reinterpret_cast<unsigned char*>(text), &length), CSS_OK) << row.name;
      filled.expected = bytes_of(text);
      ASSERT_FALSE(filled.expected.empty()) << row.name;
    }
    walk(filled);
  }

  // The buffers without a length hold what the header promises and nothing beyond it: the seal
  // names (2048 bytes; more seals than fit end the list) and the result texts (31 bytes).
  std::vector<std::string> stored = {"SEAL-0001", "STAMPADD"};
  for (int i = 0; i < 30; ++i) {
    std::string name = "SEAL-" + std::to_string(100 + i) + "-";
    name.resize(69, 'n');
    const Bytes more = make_seal_bytes(rig.pki(), name);
    ASSERT_EQ(CSS_UK_AddStamp(device, more.data(), static_cast<int32_t>(more.size())), 0) << name;
    stored.push_back(name);
  }
  CallerBuffer names(2048);
  int32_t count = 0;
  ASSERT_EQ(CSS_UK_GetAllStampName(device, reinterpret_cast<char*>(names.data()), &count), CSS_OK);
  EXPECT_TRUE(names.untouched_from(2048));
  const auto end = std::find(names.bytes.begin(), names.bytes.begin() + 2048, '\0');
  ASSERT_NE(end, names.bytes.begin() + 2048) << "the names are terminated inside their room";
  const std::string listed(names.bytes.begin(), end);
  EXPECT_GT(listed.size() + 71, 2048u) << "the list ends only where the next name does not fit";
  int listed_count = 0;
  for (std::size_t start = 0; start < listed.size(); ++listed_count) {
    const std::size_t line_end = listed.find("\r\n", start);
    ASSERT_NE(line_end, std::string::npos);
    EXPECT_NE(std::find(stored.begin(), stored.end(), listed.substr(start, line_end - start)), stored.end());
    start = line_end + 2;
  }
  EXPECT_EQ(count, listed_count);
  EXPECT_LT(count, static_cast<int32_t>(stored.size()));

  for (int32_t code = -60; code <= 5; ++code) {
    SCOPED_TRACE(code);
    CallerBuffer text(31);
    CSS_GetErrorMsg(code, reinterpret_cast<char*>(text.data()));
    EXPECT_TRUE(text.untouched_from(31));
    EXPECT_NE(std::find(text.bytes.begin(), text.bytes.begin() + 31, '\0'), text.bytes.begin() + 31);
  }

  EXPECT_EQ(CSS_UK_DisconnectDev(device), 0);
}

}  // namespace
}  // namespace seal::signing::testing
