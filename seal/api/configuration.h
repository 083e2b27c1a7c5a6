#pragma once
// The library's configuration file: "Pelorfin.ini" in the system directory only (a file in the
// host's current directory is not read: whoever can put one there could redirect every
// verification). Keys "VERIFY_ADDR=" and "TRUST_ANCHORS=", the PEM bundle of the local checks'
// trust anchors, a relative name taken in the system directory (trust_anchors.h).
//
// The file is read once, before the first export that uses the verify address runs, rather than
// inside the loader: the platform layers the reading needs are initialised by the loader too, in
// an order a load-time hook cannot rely on.

namespace seal::api {

// Reads the configuration on its first call; later calls do nothing. Never throws.
void ensure_configuration_loaded() noexcept;

}  // namespace seal::api
