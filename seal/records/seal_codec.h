#pragma once
// Encoding and parsing of seals (SealRecord) and signed seals (SignedSeal).
//
// Both are nested tag, length, content elements (0x30 sequence, 0x02 integer, 0x04 octet string).
// The encoders must give exactly the bytes every other encoder of the format gives for the same
// record, because signatures are made over one re-encoding and checked over another: the field
// order, the short-integer fields, the text rule (empty text = 04 01 00) and, above all, the
// length forms of sequences and wrappers, which follow a precomputed bound (see seal_bound)
// rather than the actual length.
//
// The parsers copy values into the fixed-width fields, cutting what does not fit (texts keep
// their terminator), and never read past the input: an element that announces more bytes than
// the input holds fails the parse.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "seal/include/pelorfin.h"

namespace seal::records {

// Length bound that chooses the length form of a seal's outer sequence.
std::size_t seal_bound(const SealRecord& seal, bool include_issuer_signature);
// Length bound of the picture sequence (the version-3 wrapper uses this plus 4).
std::size_t picture_bound(const SealRecord& seal);
// Length bound that chooses the length form of a signed seal's outer sequence.
std::size_t signed_seal_bound(const SignedSeal& signed_seal, bool include_signature);

// The encoding of a seal, with or without its issuer signature (the issuer signs the encoding
// without it). Throws platform::Error(Argument) for a record whose lengths lie outside their
// fields or whose kind-3 handles name no buffer.
std::vector<std::uint8_t> encode_seal(const SealRecord& seal, bool include_issuer_signature);
// The encoding of a signed seal; the seal inside always carries its issuer signature.
std::vector<std::uint8_t> encode_signed_seal(const SignedSeal& signed_seal, bool include_signature);

// Parses a seal into `out`. Returns the bytes consumed (up to the end of the issuer signature
// element) or CSS_ERR_SEAL_FORMAT (-34). Once the outer tag and length have been read, `out` is
// zeroed and the kind-3 buffers emptied; on a later failure `out` keeps what was read so far.
std::int32_t parse_seal(std::span<const std::uint8_t> input, SealRecord& out);
// Parses a signed seal into `out` (zeroed first). Returns the bytes consumed, or
// CSS_ERR_SIGNED_SEAL_FORMAT (-41) when it does not start as a signed seal, or
// CSS_ERR_SEAL_FORMAT (-34). The inner seal's own parse result is not used: a damaged inner seal
// leaves what its parse filled, as long as the elements after it are there.
std::int32_t parse_signed_seal(std::span<const std::uint8_t> input, SignedSeal& out);

}  // namespace seal::records
