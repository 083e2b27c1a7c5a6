#pragma once
// X.500 names as text, the way the platform renders them for the seal library's callers:
// attributes in encoded order, each as KEY=value with the platform's short keys (CN, O, OU, C,
// L, S, STREET, E, T, G, I, SN, SERIALNUMBER, DC, ...; other types as OID.<dotted>), several
// attributes of one RDN joined by " + ", values quoted with '"' (inner quotes doubled) when they
// contain , + = " < > # ; or a line break or start or end with a space. Values are converted to
// GBK.

#include <openssl/x509.h>

#include <string>
#include <string_view>

namespace seal::records {

// The name with `separator` between the RDNs (", " or "\r\n"). Throws platform::Error(Format)
// when a value cannot be read as text.
std::string x500_name_text(const X509_NAME* name, std::string_view separator);

}  // namespace seal::records
