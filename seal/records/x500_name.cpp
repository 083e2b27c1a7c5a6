/*
 * Renders an X509_NAME as text, one entry at a time in encoded order. key_of names the attribute
 * type, utf8_value reads the value through OpenSSL as UTF-8, and quoted adds quotes only where
 * needed. Entries that share an RDN set number are joined by " + ", and other entries by the
 * caller's separator. The whole UTF-8 text is converted to GBK once at the end.
 */
#include "seal/records/x500_name.h"

#include <openssl/objects.h>

#include <map>

#include "platform/base/error.h"
#include "platform/codepage/codepage.h"

namespace seal::records {
namespace {

// Types not in the table are named by their dotted OID. OBJ_obj2txt returns the full length even
// when it truncates, so a result of 128 or more means the name did not fit, and the function
// throws.
std::string key_of(const ASN1_OBJECT* type) {
  static const std::map<int, std::string_view> keys = {
      {NID_commonName, "CN"},
      {NID_surname, "SN"},
      {NID_serialNumber, "SERIALNUMBER"},
      {NID_countryName, "C"},
      {NID_localityName, "L"},
      {NID_stateOrProvinceName, "S"},
      {NID_streetAddress, "STREET"},
      {NID_organizationName, "O"},
      {NID_organizationalUnitName, "OU"},
      {NID_title, "T"},
      {NID_givenName, "G"},
      {NID_initials, "I"},
      {NID_pkcs9_emailAddress, "E"},
      {NID_domainComponent, "DC"},
      {NID_description, "Description"},
      {NID_postalCode, "PostalCode"},
      {NID_postOfficeBox, "POBox"},
      {NID_telephoneNumber, "Phone"},
      {NID_dnQualifier, "dnQualifier"},
  };
  const auto found = keys.find(OBJ_obj2nid(type));
  if (found != keys.end()) return std::string(found->second);
  char dotted[128];
  const int length = OBJ_obj2txt(dotted, sizeof dotted, type, 1);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof dotted) {
    throw platform::Error(platform::ErrorKind::Format, "attribute type cannot be named");
  }
  return "OID." + std::string(dotted, static_cast<std::size_t>(length));
}

// An empty value is never quoted, so it renders as KEY= with nothing after it.
bool needs_quotes(std::string_view value) {
  if (value.empty()) return false;
  if (value.front() == ' ' || value.back() == ' ') return true;
  return value.find_first_of(",+=\"<>#;\r\n") != std::string_view::npos;
}

// Example: a"b has a quote character, so it becomes "a""b" with the inner quote doubled.
std::string quoted(std::string_view value) {
  if (!needs_quotes(value)) return std::string(value);
  std::string out = "\"";
  for (char c : value) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + '"';
}

// The buffer that ASN1_STRING_to_UTF8 allocates is copied into the string and then released with
// OPENSSL_free.
std::string utf8_value(const ASN1_STRING* value) {
  unsigned char* utf8 = nullptr;
  const int length = ASN1_STRING_to_UTF8(&utf8, value);
  if (length < 0) throw platform::Error(platform::ErrorKind::Format, "name value is not text");
  std::string text(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
  OPENSSL_free(utf8);
  return text;
}

}  // namespace

std::string x500_name_text(const X509_NAME* name, std::string_view separator) {
  std::string utf8;
  int previous_set = -1;
  const int count = X509_NAME_entry_count(name);
  for (int i = 0; i < count; ++i) {
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    const int set = X509_NAME_ENTRY_set(entry);
    // Example: entries with sets 0, 1, 1 give CN=x, O=y + OU=z when the separator is ", ".
    if (i > 0) utf8 += set == previous_set ? std::string_view(" + ") : separator;
    previous_set = set;
    utf8 += key_of(X509_NAME_ENTRY_get_object(entry));
    utf8 += '=';
    utf8 += quoted(utf8_value(X509_NAME_ENTRY_get_data(entry)));
  }
  // Quoting is decided on the UTF-8 text, before the GBK conversion.
  return platform::utf8_to_gbk(utf8);
}

}  // namespace seal::records
