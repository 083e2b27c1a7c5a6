// The certificate and PIN methods of TVellum.

#include "control/host/tvellum.h"

namespace vellum::host {

int32_t TVellum::verifyPinMa() { return certificates::verify_pin(certificates, erroCode); }

std::string TVellum::DlgSelectCertId() {
  erroCode = verifyPinMa();
  return certificates.curCertSN;
}

int32_t TVellum::ClearPinCache() {
  certificates.clear();
  return 0;
}

}  // namespace vellum::host
