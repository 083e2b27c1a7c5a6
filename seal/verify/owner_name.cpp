/*
 * Decides whether a certificate subject names the same owner as a seal's GBK owner text by turning
 * both into sorted lists of (dotted OID key, UTF-8 value) pairs and comparing them.
 * parse_owner_name splits the text into parts, parse_part reads each KEY=value and folded_key maps
 * the key to an OID. name_attributes reads the certificate entries into the same shape. Sorting
 * both lists makes attribute order irrelevant, while repeated attributes must appear equally often
 * on both sides.
 */
#include "seal/verify/owner_name.h"

#include <openssl/objects.h>

#include <algorithm>
#include <cctype>
#include <map>

#include "platform/codepage/codepage.h"

namespace seal::verify {
namespace {

// Key spellings met in rendered names, by the attribute they stand for.
int nid_of_key(const std::string& upper) {
  // Keys are looked up already upper-cased, so every spelling here must be upper-case to ever
  // match.
  static const std::map<std::string, int> keys = {
      {"CN", NID_commonName},          {"SN", NID_surname},
      {"SURNAME", NID_surname},        {"SERIALNUMBER", NID_serialNumber},
      {"C", NID_countryName},          {"L", NID_localityName},
      {"S", NID_stateOrProvinceName},  {"ST", NID_stateOrProvinceName},
      {"STREET", NID_streetAddress},   {"O", NID_organizationName},
      {"OU", NID_organizationalUnitName}, {"T", NID_title},
      {"TITLE", NID_title},            {"G", NID_givenName},
      {"GN", NID_givenName},           {"GIVENNAME", NID_givenName},
      {"I", NID_initials},             {"INITIALS", NID_initials},
      {"E", NID_pkcs9_emailAddress},   {"EMAIL", NID_pkcs9_emailAddress},
      {"EMAILADDRESS", NID_pkcs9_emailAddress}, {"DC", NID_domainComponent},
      {"UID", NID_userId},             {"DESCRIPTION", NID_description},
      {"POSTALCODE", NID_postalCode},  {"POBOX", NID_postOfficeBox},
      {"PHONE", NID_telephoneNumber},  {"DNQUALIFIER", NID_dnQualifier},
  };
  const auto found = keys.find(upper);
  return found == keys.end() ? NID_undef : found->second;
}

// Gives an empty string when OBJ_obj2txt fails or the text would not fit in 128 bytes, so an
// unusually long OID never yields a truncated key.
std::string dotted(const ASN1_OBJECT* object) {
  char text[128];
  const int length = OBJ_obj2txt(text, sizeof text, object, 1);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text) return {};
  return {text, static_cast<std::size_t>(length)};
}

std::string folded_key(std::string_view key) {
  std::string upper;
  for (char c : key) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper.rfind("OID.", 0) == 0) upper.erase(0, 4);
  if (const int nid = nid_of_key(upper); nid != NID_undef) return dotted(OBJ_nid2obj(nid));
  if (!upper.empty() && std::all_of(upper.begin(), upper.end(), [](char c) { return c == '.' || std::isdigit(static_cast<unsigned char>(c)); })) {
    return upper;
  }
  // The "?" prefix keeps an unknown key from ever equalling a dotted OID read from a certificate,
  // so an owner text with an unknown key matches no subject.
  return upper.empty() ? std::string() : "?" + upper;
}

std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// One "KEY=value" part; a quoted value has its quotes removed and doubled quotes undone, a
// backslash takes the next character as it is.
std::optional<NameAttribute> parse_part(std::string_view part) {
  part = trimmed(part);
  const auto equals = part.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  std::string key = folded_key(trimmed(part.substr(0, equals)));
  if (key.empty()) return std::nullopt;
  const std::string_view raw = trimmed(part.substr(equals + 1));
  std::string value;
  // Quoted example: "a""b" gives a"b. At the first of the two inner quotes the next character is
  // skipped, and the closing quote is never copied.
  if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
    for (std::size_t i = 1; i + 1 < raw.size(); ++i) {
      value += raw[i];
      if (raw[i] == '"' && i + 2 < raw.size() && raw[i + 1] == '"') ++i;
    }
  } else {
    for (std::size_t i = 0; i < raw.size(); ++i) {
      // A trailing lone backslash has no next character, so it is kept as it is.
      if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
      value += raw[i];
    }
  }
  return NameAttribute{std::move(key), std::move(value)};
}

}  // namespace

std::optional<std::vector<NameAttribute>> parse_owner_name(std::string_view gbk_text) {
  // Text after the first NUL byte is ignored.
  gbk_text = gbk_text.substr(0, gbk_text.find('\0'));
  std::string text;
  try {
    text = platform::gbk_to_utf8(gbk_text);
  } catch (...) {
    return std::nullopt;
  }
  // Parts end at ',', ';', '+' or a line break outside quotes. In UTF-8 no byte of a
  // multi-byte character is one of these.
  std::vector<NameAttribute> attributes;
  std::string part;
  bool quoted = false;
  const auto finish = [&]() {
    // Parts that are empty or blank are skipped, so "\r\n" pairs and trailing separators do not
    // fail the parse.
    if (trimmed(part).empty()) {
      part.clear();
      return true;
    }
    auto attribute = parse_part(part);
    part.clear();
    if (!attribute) return false;
    attributes.push_back(std::move(*attribute));
    return true;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Outside quotes, an escaped character is copied together with its backslash, so an escaped
    // separator does not end the part and parse_part can still undo the escape.
    if (c == '\\' && !quoted && i + 1 < text.size()) {
      part += c;
      part += text[++i];
      continue;
    }
    // Quote characters stay in the part, and a doubled quote toggles twice, so parse_part sees the
    // value exactly as it was written.
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == ',' || c == ';' || c == '+' || c == '\r' || c == '\n')) {
      if (!finish()) return std::nullopt;
      continue;
    }
    part += c;
  }
  // An unclosed quote, a final part without "=", or text with no attributes at all makes the whole
  // name unreadable.
  if (quoted || !finish() || attributes.empty()) return std::nullopt;
  std::sort(attributes.begin(), attributes.end());
  return attributes;
}

std::vector<NameAttribute> name_attributes(const X509_NAME* name) {
  std::vector<NameAttribute> attributes;
  for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
    // If an entry cannot be converted to UTF-8, it gets a fixed placeholder value instead of being
    // dropped, so the attribute count still reflects the certificate.
    std::string value = length < 0 ? std::string("\x01unreadable") : std::string(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(length));
    OPENSSL_free(utf8);
    attributes.emplace_back(dotted(X509_NAME_ENTRY_get_object(entry)), std::move(value));
  }
  std::sort(attributes.begin(), attributes.end());
  return attributes;
}

bool subject_is_owner(const X509_NAME* subject, std::string_view owner_gbk) {
  if (subject == nullptr) return false;
  const auto owner = parse_owner_name(owner_gbk);
  // A null subject or an unreadable owner text gives false. Otherwise both sorted lists must be
  // equal element by element.
  return owner && *owner == name_attributes(subject);
}

}  // namespace seal::verify
