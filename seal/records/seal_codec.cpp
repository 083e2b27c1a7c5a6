/*
 * Encodes SealRecord and SignedSeal into nested tag, length, content bytes with TlvWriter and
 * parses them back with TlvReader. Each sequence's content is built first and then prefixed by a
 * header whose length form comes from seal_bound, picture_bound or signed_seal_bound, so the bound
 * functions and the content order must change together. The picture sequence switches on
 * picture_kind: kind 3 carries a text and three blocks kept in the picture_blocks buffers and
 * named by handle, while other kinds carry integers. Parsing reads the same order, copies into the
 * fixed fields and turns format errors into negative codes instead of exceptions.
 */
#include "seal/records/seal_codec.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/base/error.h"
#include "seal/records/picture_blocks.h"
#include "seal/records/tlv_reader.h"
#include "seal/records/tlv_writer.h"

namespace seal::records {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Views a field's first `length` bytes; the length must already be checked, since a negative value
// turns into a huge size_t.
std::span<const std::uint8_t> bytes_of(const void* data, std::int32_t length) {
  return {static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(length)};
}

// Rejects a length below 0 or wider than its field, for example picture_length 16385 against the
// 16384-byte picture field.
void check_length(std::int32_t length, std::size_t width, const char* field) {
  if (length < 0 || static_cast<std::size_t>(length) > width) {
    throw platform::Error(platform::ErrorKind::Argument,
                          std::string(field) + " length " + std::to_string(length) + " does not fit its field");
  }
}

// Covers only the seal's byte fields; encode_signed_seal checks its own two.
void check_lengths(const SealRecord& seal) {
  check_length(seal.picture_length, sizeof seal.picture, "picture");
  check_length(seal.extra_block_length, sizeof seal.extra_block, "extra block");
  check_length(seal.owner_name_length, sizeof seal.owner_name, "owner name");
  check_length(seal.issuer_signature_length, sizeof seal.issuer_signature, "issuer signature");
}

bool three_blocks(const SealRecord& seal) { return seal.picture_kind == 3; }

// Sums the three kind-3 block lengths in picture_params[1], [3] and [5], each clamped at 0 so that
// a negative length adds nothing.
std::size_t block_lengths(const SealRecord& seal) {
  return static_cast<std::size_t>(std::max(seal.picture_params[1], 0)) +
         static_cast<std::size_t>(std::max(seal.picture_params[3], 0)) +
         static_cast<std::size_t>(std::max(seal.picture_params[5], 0));
}

// Passes a fixed text field with its array width as the limit.
template <std::size_t N>
std::size_t text_len(const char (&field)[N]) {
  return text_length(field, N);
}

// Builds the picture sequence: kind, flags, then the value, the picture bytes and the parameters.
// Kind 3 writes the value as the stored picture text and the parameters as three stored blocks;
// other kinds write the value as a short integer and every param as an integer.
Bytes encode_picture_sequence(const SealRecord& seal) {
  Bytes content;
  content.reserve(static_cast<std::size_t>(seal.picture_length) + 64);
  TlvWriter w(content);
  w.short_integer(seal.picture_kind);
  w.short_integer(seal.picture_flags);
  if (three_blocks(seal)) {
    // picture_text throws Argument for a handle that names no text, and encode_seal passes that on
    // to its caller.
    w.octets(picture_text(seal.picture_value));
  } else {
    w.short_integer(seal.picture_value);
  }
  w.octets(bytes_of(seal.picture, seal.picture_length));
  if (three_blocks(seal)) {
    for (int i = 0; i < 3; ++i) w.octets(picture_block(seal.picture_params[2 * i], seal.picture_params[2 * i + 1]));
  } else {
    // Each param goes through a uint32_t cast, so -1 reaches integer() as 0xFFFFFFFF.
    for (std::int32_t value : seal.picture_params) w.integer(static_cast<std::uint32_t>(value));
  }
  Bytes out;
  out.reserve(content.size() + 4);
  // The header states content.size(), but the number of length octets follows picture_bound. For
  // example, a 100-byte non-kind-3 picture uses bound 136 whatever the content's actual size.
  TlvWriter(out).header(kTagSequence, content.size(), length_octets_for_bound(picture_bound(seal)));
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

// Writes the seal's fields in wire order; parse_seal_body reads them in the same order, so the two
// must change together.
void encode_seal_content(const SealRecord& seal, bool include_issuer_signature, Bytes& content) {
  TlvWriter w(content);
  w.short_integer(seal.version);
  w.text(seal.seal_id, sizeof seal.seal_id);
  w.text(seal.seal_name, sizeof seal.seal_name);
  w.text(seal.extra_text, sizeof seal.extra_text);
  w.short_integer(seal.time_display_flag);
  const Bytes picture = encode_picture_sequence(seal);
  // Version 3 wraps the picture sequence in an octet-string header whose length form follows
  // picture_bound + 4.
  if (seal.version == 3) {
    w.header(kTagOctets, picture.size(), length_octets_for_bound(picture_bound(seal) + 4));
  }
  w.raw(picture);
  w.octets(bytes_of(seal.extra_block, seal.extra_block_length));
  w.octets(bytes_of(seal.owner_name, seal.owner_name_length));
  w.text(seal.valid_from, sizeof seal.valid_from);
  w.text(seal.valid_to, sizeof seal.valid_to);
  w.text(seal.third_date, sizeof seal.third_date);
  // Left out when the issuer signs, since the issuer signature covers the encoding without itself.
  if (include_issuer_signature) w.octets(bytes_of(seal.issuer_signature, seal.issuer_signature_length));
}

// Copies an element's bytes into a fixed text field, keeping the terminator.
template <std::size_t N>
void copy_text(std::span<const std::uint8_t> value, char (&field)[N]) {
  // With a 100-byte field, a 99-byte value is kept whole and terminated at [99], while a 100-byte
  // value loses its last byte to the terminator.
  const std::size_t kept = value.size() < N ? value.size() : N - 1;
  std::memcpy(field, value.data(), kept);
  field[kept] = '\0';
}

// Copies up to the field's width and returns the number of bytes kept.
template <std::size_t N>
std::int32_t copy_bytes(std::span<const std::uint8_t> value, unsigned char (&field)[N]) {
  // No terminator is added, so a value of N bytes or more fills the field completely and the count
  // is N.
  const std::size_t kept = std::min(value.size(), N);
  std::memcpy(field, value.data(), kept);
  return static_cast<std::int32_t>(kept);
}

template <std::size_t N>
std::int32_t copy_bytes(std::span<const std::uint8_t> value, char (&field)[N]) {
  const std::size_t kept = std::min(value.size(), N);
  std::memcpy(field, value.data(), kept);
  return static_cast<std::int32_t>(kept);
}


// Each read throws platform::Error on malformed or truncated input, and parse_seal turns that into
// -34.
void parse_seal_body(TlvReader& r, SealRecord& out) {
  out.version = static_cast<std::int32_t>(r.read_integer());
  copy_text(r.read_octets(), out.seal_id);
  copy_text(r.read_octets(), out.seal_name);
  copy_text(r.read_octets(), out.extra_text);
  out.time_display_flag = static_cast<std::int32_t>(r.read_integer());
  if (out.version == 3) {
    r.expect_tag(kTagOctets);
    r.read_length();  // the wrapper's length is not used
  }
  r.expect_tag(kTagSequence);
  r.read_length();  // nor the picture sequence's
  out.picture_kind = static_cast<std::int32_t>(r.read_integer());
  out.picture_flags = static_cast<std::int32_t>(r.read_integer());
  if (three_blocks(out)) {
    r.expect_tag(kTagOctets);
    // The picture text goes into the shared buffer, cut to 255 bytes, and the record keeps only
    // its handle: 1, or 0 for an empty text.
    out.picture_value = store_picture_text(r.read_bytes(r.read_short_or_one_byte_length()));
  } else {
    out.picture_value = static_cast<std::int32_t>(r.read_integer());
  }
  out.picture_length = copy_bytes(r.read_octets(), out.picture);
  if (three_blocks(out)) {
    for (int i = 0; i < 3; ++i) {
      const auto block = r.read_octets();
      out.picture_params[2 * i] = store_picture_block(i, block);
      // Blocks longer than 1024 bytes are cut when stored, so the recorded length is capped the
      // same way; an empty block gives handle 0 and length 0.
      out.picture_params[2 * i + 1] = static_cast<std::int32_t>(std::min(block.size(), kPictureBlockCapacity));
    }
  } else {
    for (auto& value : out.picture_params) value = static_cast<std::int32_t>(r.read_integer());
  }
  out.extra_block_length = copy_bytes(r.read_octets(), out.extra_block);
  out.owner_name_length = copy_bytes(r.read_octets(), out.owner_name);
  copy_text(r.read_octets(), out.valid_from);
  copy_text(r.read_octets(), out.valid_to);
  copy_text(r.read_octets(), out.third_date);
  // The issuer signature is the last element read, and its end is the offset parse_seal returns.
  out.issuer_signature_length = copy_bytes(r.read_octets(), out.issuer_signature);
}

}  // namespace

// With picture_length 100, other kinds give 136; kind 3 with blocks of 10, 20 and 30 gives 100 +
// 22 + 60 = 182.
std::size_t picture_bound(const SealRecord& seal) {
  const auto picture = static_cast<std::size_t>(std::max(seal.picture_length, 0));
  return three_blocks(seal) ? picture + 22 + block_lengths(seal) : picture + 36;
}

// Sums the text lengths, the byte lengths and fixed overheads. The overheads are 37, plus 4 for a
// version-3 wrapper, plus block lengths + 18 for kind 3 or 48 otherwise, plus the issuer signature
// length + 6 when it is included.
std::size_t seal_bound(const SealRecord& seal, bool include_issuer_signature) {
  std::size_t bound = text_len(seal.seal_id) + text_len(seal.seal_name) + text_len(seal.extra_text) +
                      text_len(seal.valid_from) + text_len(seal.valid_to) + text_len(seal.third_date);
  bound += static_cast<std::size_t>(std::max(seal.extra_block_length, 0)) +
           static_cast<std::size_t>(std::max(seal.owner_name_length, 0)) +
           static_cast<std::size_t>(std::max(seal.picture_length, 0)) + 37;
  if (seal.version == 3) bound += 4;
  bound += three_blocks(seal) ? block_lengths(seal) + 18 : 48;
  if (include_issuer_signature) bound += static_cast<std::size_t>(std::max(seal.issuer_signature_length, 0)) + 6;
  return bound;
}

// Sums the seven text lengths, the listed byte lengths and 86, plus the signature length + 6 when
// it is included. Only the length form of the outer header depends on this value.
std::size_t signed_seal_bound(const SignedSeal& signed_seal, bool include_signature) {
  const SealRecord& seal = signed_seal.seal;
  std::size_t bound = text_len(seal.third_date) + text_len(seal.valid_to) + text_len(seal.valid_from) +
                      text_len(seal.extra_text) + text_len(seal.seal_name) + text_len(seal.seal_id) +
                      text_len(signed_seal.signing_time);
  bound += static_cast<std::size_t>(std::max(seal.owner_name_length, 0)) +
           static_cast<std::size_t>(std::max(seal.picture_length, 0)) +
           static_cast<std::size_t>(std::max(seal.issuer_signature_length, 0)) +
           static_cast<std::size_t>(std::max(signed_seal.signer_certificate_length, 0)) + 86;
  if (include_signature) bound += static_cast<std::size_t>(std::max(signed_seal.signature_length, 0)) + 6;
  return bound;
}

std::vector<std::uint8_t> encode_seal(const SealRecord& seal, bool include_issuer_signature) {
  check_lengths(seal);
  Bytes content;
  // The sum stays small because check_lengths has already limited each of the three lengths to its
  // field width.
  content.reserve(static_cast<std::size_t>(seal.picture_length + seal.extra_block_length +
                                           seal.issuer_signature_length) + 1024);
  encode_seal_content(seal, include_issuer_signature, content);
  Bytes out;
  out.reserve(content.size() + 4);
  // The content is built first because the header states its size; the length form still comes
  // from seal_bound.
  TlvWriter(out).header(kTagSequence, content.size(),
                        length_octets_for_bound(seal_bound(seal, include_issuer_signature)));
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

std::vector<std::uint8_t> encode_signed_seal(const SignedSeal& signed_seal, bool include_signature) {
  check_length(signed_seal.signer_certificate_length, sizeof signed_seal.signer_certificate, "signer certificate");
  check_length(signed_seal.signature_length, sizeof signed_seal.signature, "signature");
  // The inner seal always carries its issuer signature and goes in as one octet string. Its own
  // checks may throw before anything of the signed seal is written.
  const Bytes seal = encode_seal(signed_seal.seal, true);
  Bytes content;
  content.reserve(seal.size() + static_cast<std::size_t>(signed_seal.signer_certificate_length +
                                                         signed_seal.signature_length) + 64);
  TlvWriter w(content);
  w.short_integer(signed_seal.version);
  w.octets(seal);
  w.text(signed_seal.signing_time, sizeof signed_seal.signing_time);
  w.octets(bytes_of(signed_seal.signer_certificate, signed_seal.signer_certificate_length));
  if (include_signature) w.octets(bytes_of(signed_seal.signature, signed_seal.signature_length));
  Bytes out;
  out.reserve(content.size() + 4);
  TlvWriter(out).header(kTagSequence, content.size(),
                        length_octets_for_bound(signed_seal_bound(signed_seal, include_signature)));
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

std::int32_t parse_seal(std::span<const std::uint8_t> input, SealRecord& out) {
  try {
    TlvReader r(input);
    r.expect_tag(kTagSequence);
    // A long-form length is read here, so 30 82 01 00 announces 256 content bytes after a 4-byte
    // header.
    const auto length = r.read_length();
    // Callers see a cleared record and emptied picture buffers once the header has been read,
    // whether or not the content then fits.
    std::memset(&out, 0, sizeof out);
    clear_picture_blocks();
    // Continuing the example, a 200-byte input leaves 196 bytes after the header, so 256 fails
    // here.
    if (length > r.remaining()) {
      throw platform::Error(platform::ErrorKind::Format, "content runs past the end of the input");
    }
    parse_seal_body(r, out);
    // The reader's offset after the issuer signature, counted from the start and including the
    // outer header.
    return static_cast<std::int32_t>(r.offset());
  } catch (const platform::Error&) {
    // Every platform::Error from the reader, including truncated elements, maps to -34.
    return CSS_ERR_SEAL_FORMAT;
  }
}

std::int32_t parse_signed_seal(std::span<const std::uint8_t> input, SignedSeal& out) {
  // Zeroed before any check, so every failure path leaves at least a cleared record.
  std::memset(&out, 0, sizeof out);
  TlvReader r(input);
  // Input that does not begin with a sequence tag is not taken as a signed seal: -41.
  if (r.peek() != kTagSequence) return CSS_ERR_SIGNED_SEAL_FORMAT;
  // input[1] is the first length byte; a long form announcing more than four length octets gets
  // -34 rather than -41.
  if (input.size() >= 2 && input[1] > 0x84) return CSS_ERR_SEAL_FORMAT;  // unknown length form
  try {
    r.expect_tag(kTagSequence);
    const auto length = r.read_length();
    // The version integer must come next; otherwise the result is -41, as it is for a content
    // length past the end of the input.
    if (length > r.remaining() || r.peek() != kTagInteger) return CSS_ERR_SIGNED_SEAL_FORMAT;
    out.version = static_cast<std::int32_t>(r.read_integer());
  } catch (const platform::Error&) {
    return CSS_ERR_SIGNED_SEAL_FORMAT;  // truncated header or an integer of the wrong width
  }
  try {
    // The inner seal is parsed from the octet string's own bytes, so its offsets are relative to
    // that string. Its return value is dropped, and reading goes on after the octet string.
    parse_seal(r.read_octets(), out.seal);
    copy_text(r.read_octets(), out.signing_time);
    out.signer_certificate_length = copy_bytes(r.read_octets(), out.signer_certificate);
    out.signature_length = copy_bytes(r.read_octets(), out.signature);
    // The offset after the signature element, counted from the start of the signed seal.
    return static_cast<std::int32_t>(r.offset());
  } catch (const platform::Error&) {
    return CSS_ERR_SEAL_FORMAT;
  }
}

}  // namespace seal::records
