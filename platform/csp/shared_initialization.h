#pragma once
// One PKCS#11 module is often used by several parts of the process at once (the key serial read
// of the seal library, a provider context, a signing context). C_Finalize ends every session of
// every user of the module, and some modules misbehave when finalised and initialised again
// while objects are still in use. These two calls count the users of a module instead: the
// module is initialised by its first user and finalised when its last user is done. A module
// that someone outside this count had already initialised is never finalised by us.

#include "platform/csp/pkcs11.h"

namespace platform::csp {

// C_Initialize(NULL) for the first user; later users only add to the count. Returns CKR_OK on
// success (also when the module answered CKR_CRYPTOKI_ALREADY_INITIALIZED) or the module's
// error, in which case nothing is counted.
CK_RV shared_initialize(CK_C_Initialize initialize);

// Removes one user; C_Finalize(NULL) when it was the last one and we initialised the module.
// Returns CKR_OK, or the result of C_Finalize, or CKR_CRYPTOKI_NOT_INITIALIZED when the module
// has no counted user.
CK_RV shared_finalize(CK_C_Initialize initialize, CK_C_Finalize finalize);

}  // namespace platform::csp
