#pragma once
// Is a certificate's subject the owner a seal names? The owner name is text (GBK) that seal
// makers render in more than one way: "C=CN, O=财政局, CN=张三" in encoded order, the reverse
// order with "," and no spaces, one part per line, keys spelt "S" or "ST", "E" or
// "emailAddress". Both names are therefore compared as names: each is read as its list of
// attributes (key and value), keys folded to the attribute they stand for, and the two lists
// must hold the same attributes, in any order and with any spacing around the separators.
// Values are compared exactly. An owner name that is empty or cannot be read matches nothing.

#include <openssl/x509.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace seal::verify {

// One attribute: the folded key ("2.5.4.3" for CN, the key text upper-cased when unknown) and
// the value as UTF-8.
using NameAttribute = std::pair<std::string, std::string>;

// The attributes of an owner name text (GBK), sorted; nullopt when the text is empty or is not
// a list of KEY=value parts.
std::optional<std::vector<NameAttribute>> parse_owner_name(std::string_view gbk_text);

// The attributes of a certificate name, sorted.
std::vector<NameAttribute> name_attributes(const X509_NAME* name);

// True when `subject` and the owner name hold the same attributes.
bool subject_is_owner(const X509_NAME* subject, std::string_view owner_gbk);

}  // namespace seal::verify
