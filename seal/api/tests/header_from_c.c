/* The public header as a C caller sees it: it compiles as C and gives the same record sizes. */
#include <stddef.h>

#include "seal/include/pelorfin.h"

void pelorfin_seen_from_c(size_t* seal_size, size_t* signed_seal_size, int* verify_cert) {
  *seal_size = sizeof(SealRecord);
  *signed_seal_size = sizeof(SignedSeal);
  *verify_cert = CSS_VerifyCert(1, "x");
}
