#pragma once
// Owning handles for the OpenSSL objects the records code reads.

#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <memory>

namespace seal::records {

struct X509Free {
  void operator()(X509* p) const { X509_free(p); }
};
struct Pkcs7Free {
  void operator()(PKCS7* p) const { PKCS7_free(p); }
};
struct Pkcs12Free {
  void operator()(PKCS12* p) const { PKCS12_free(p); }
};

using X509Ptr = std::unique_ptr<X509, X509Free>;
using Pkcs7Ptr = std::unique_ptr<PKCS7, Pkcs7Free>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, Pkcs12Free>;

}  // namespace seal::records
