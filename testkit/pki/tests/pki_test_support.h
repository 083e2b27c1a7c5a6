#pragma once
// Independent checks on certificates for the demo PKI's tests: chain verification through an
// X509_STORE and reading extensions back.

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>
#include <vector>

#include "platform/base/openssl_handles.h"

namespace testkit::test {

// X509_V_OK or the verification error of `certificate` against `trusted` roots.
inline int verify_against(const X509* certificate, const std::vector<const X509*>& trusted) {
  platform::X509StorePtr store(X509_STORE_new());
  for (const X509* root : trusted) X509_STORE_add_cert(store.get(), const_cast<X509*>(root));
  platform::X509StoreCtxPtr context(X509_STORE_CTX_new());
  X509_STORE_CTX_init(context.get(), store.get(), const_cast<X509*>(certificate), nullptr);
  X509_verify_cert(context.get());
  return X509_STORE_CTX_get_error(context.get());
}

}  // namespace testkit::test
