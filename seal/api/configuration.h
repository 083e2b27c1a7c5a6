#pragma once
// The library's configuration file: "Pelorfin.ini" in the system directory only (a file in the
// host's current directory is not read: whoever can put one there could redirect every
// verification). Keys "VERIFY_ADDR=" and "TRUST_ANCHORS=", the PEM bundle of the local checks'
// trust anchors, a relative name taken in the system directory (trust_anchors.h).
//
// The file is read once, by the first export that uses the verify address or the trust anchors,
// inside that export's guard, rather than inside the loader: the platform layers the reading
// needs are initialised by the loader too, in an order a load-time hook cannot rely on.

namespace seal::api {

// Reads the configuration on its first call. A missing file or key is no failure. When reading
// fails (no machine layout to find the system directory in, no memory) it throws, and every
// later call throws the same again: the library never checks with half of its configuration.
void ensure_configuration_loaded();

}  // namespace seal::api
