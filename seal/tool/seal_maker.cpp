/*
 * Builds a complete seal record and returns its encoding. make_seal reads the owner's certificate
 * for the subject name, fills a zeroed SealRecord with the request's texts and a PNG drawn with
 * Cairo, and registers the drawing parameters in the shared picture-block store. It then encodes
 * the record without the issuer signature, signs that encoding with the issuer's PEM certificate
 * and key, and stores the signature before encoding once more with it.
 */
#include "seal/tool/seal_maker.h"

#include <cairo.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "platform/base/openssl_handles.h"
#include "seal/include/pelorfin.h"
#include "seal/records/certificate_reader.h"
#include "seal/records/picture_blocks.h"
#include "seal/records/seal_codec.h"
#include "seal/records/x500_name.h"

namespace sealtool {
namespace {

// Width and height in pixels; the centre c is then 80.
constexpr int kPictureSize = 160;
constexpr std::string_view kDrawingParameters = "ST=0";

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <size_t N>
void put_text(char (&field)[N], std::string_view text, const char* what) {
  // The text must leave room for a terminating zero: with N of 100, a 99-byte text fits and a
  // 100-byte text throws.
  if (text.size() >= N) throw std::runtime_error(std::string(what) + " is too long");
  // Clearing the whole field first leaves every byte after the text zero.
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), text.size());
}

// A red ring with a five-pointed star, as PNG.
std::vector<uint8_t> stamp_picture() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPictureSize, kPictureSize);
  cairo_t* cr = cairo_create(surface);
  const double c = kPictureSize / 2.0;
  cairo_set_source_rgb(cr, 0.85, 0.12, 0.12);
  cairo_set_line_width(cr, 8);
  // Radius c - 6 = 74 with an 8-pixel line puts the ring between 70 and 78 from the centre, inside
  // the 80-pixel edge.
  cairo_arc(cr, c, c, c - 6, 0, 2 * M_PI);
  cairo_stroke(cr);
  // Ten vertices alternate between radius 30 and radius 12, each 36 degrees on from the last,
  // starting straight up, which gives five points.
  for (int i = 0; i < 10; ++i) {
    const double r = i % 2 == 0 ? 30 : 12;
    const double a = -M_PI / 2 + i * M_PI / 5;
    if (i == 0)
      cairo_move_to(cr, c + r * std::cos(a), c + r * std::sin(a));
    else
      cairo_line_to(cr, c + r * std::cos(a), c + r * std::sin(a));
  }
  cairo_close_path(cr);
  cairo_fill(cr);
  std::vector<uint8_t> png;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        // Each PNG chunk is appended to the vector passed as the closure.
        auto* out = static_cast<std::vector<uint8_t>*>(closure);
        out->insert(out->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return png;
}

std::vector<uint8_t> issuer_signature(const std::vector<uint8_t>& content, const std::string& certificate_path,
                                      const std::string& key_path) {
  const std::string certificate_pem = read_all(certificate_path);
  const std::string key_pem = read_all(key_path);
  // BIO_new_mem_buf reads the strings in place, so the PEM texts are declared first and outlive
  // these BIOs.
  platform::BioPtr cert_bio(BIO_new_mem_buf(certificate_pem.data(), int(certificate_pem.size())));
  platform::BioPtr key_bio(BIO_new_mem_buf(key_pem.data(), int(key_pem.size())));
  platform::X509Ptr certificate(PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr));
  platform::EvpPkeyPtr key(PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr));
  if (!certificate || !key) throw std::runtime_error("cannot read the issuer's certificate or key");
  // PKCS7_PARTIAL lets the signer be added after the structure is made; PKCS7_DETACHED keeps the
  // content out of the signature.
  const int flags = PKCS7_BINARY | PKCS7_DETACHED | PKCS7_NOATTR | PKCS7_PARTIAL;
  platform::Pkcs7Ptr p7(PKCS7_sign(nullptr, nullptr, nullptr, nullptr, flags));
  platform::BioPtr in(BIO_new_mem_buf(content.data(), int(content.size())));
  if (!p7 || !PKCS7_sign_add_signer(p7.get(), certificate.get(), key.get(), EVP_sha1(), flags) ||
      PKCS7_final(p7.get(), in.get(), flags) != 1)
    throw std::runtime_error("cannot sign the seal");
  unsigned char* der = nullptr;
  // With der null, i2d_PKCS7 allocates the buffer, which OPENSSL_free releases after the copy.
  const int length = i2d_PKCS7(p7.get(), &der);
  if (length <= 0) throw std::runtime_error("cannot encode the issuer signature");
  std::vector<uint8_t> out(der, der + length);
  OPENSSL_free(der);
  return out;
}

}  // namespace

std::vector<uint8_t> make_seal(const SealRequest& request) {
  if (request.id.empty()) throw std::runtime_error("a seal needs an identifier");
  const std::string owner_bytes = read_all(request.owner_certificate);
  const seal::records::X509Ptr owner =
      seal::records::read_certificate({reinterpret_cast<const uint8_t*>(owner_bytes.data()), owner_bytes.size()});
  if (!owner) throw std::runtime_error("cannot read the owner's certificate");
  const std::string owner_name = seal::records::x500_name_text(X509_get_subject_name(owner.get()), ", ");

  auto seal = std::make_unique<SealRecord>();
  std::memset(seal.get(), 0, sizeof(SealRecord));
  seal->version = 1;
  put_text(seal->seal_id, request.id, "the identifier");
  put_text(seal->seal_name, request.name, "the name");
  put_text(seal->valid_from, request.valid_from, "the start of validity");
  put_text(seal->valid_to, request.valid_to, "the end of validity");
  // Same zero-terminator rule as put_text, but the length is recorded as well.
  if (owner_name.size() >= sizeof seal->owner_name) throw std::runtime_error("the owner's name is too long");
  std::memcpy(seal->owner_name, owner_name.data(), owner_name.size());
  seal->owner_name_length = static_cast<int32_t>(owner_name.size());
  const std::vector<uint8_t> picture = stamp_picture();
  // A picture exactly the size of the field is accepted.
  if (picture.size() > sizeof seal->picture) throw std::runtime_error("the picture is too large");
  std::memcpy(seal->picture, picture.data(), picture.size());
  seal->picture_length = static_cast<int32_t>(picture.size());
  // The three-block picture form with drawing parameters; the drawing adds the owner's name.
  seal->picture_kind = 3;
  seal->picture_flags = 0x10;
  // The block store is shared, so it is cleared before the drawing parameters go into block 0; its
  // result and the 4-byte length of "ST=0" become the two picture parameters.
  seal::records::clear_picture_blocks();
  seal->picture_params[0] = seal::records::store_picture_block(
      0, {reinterpret_cast<const uint8_t*>(kDrawingParameters.data()), kDrawingParameters.size()});
  seal->picture_params[1] = static_cast<int32_t>(kDrawingParameters.size());

  // Every other field is set by now, so the signature covers the final content; issuer_signature
  // is still all zero in this encoding.
  const std::vector<uint8_t> signature =
      issuer_signature(seal::records::encode_seal(*seal, false), request.issuer_certificate, request.issuer_key);
  if (signature.size() > sizeof seal->issuer_signature) throw std::runtime_error("the issuer signature is too large");
  std::memcpy(seal->issuer_signature, signature.data(), signature.size());
  seal->issuer_signature_length = static_cast<int32_t>(signature.size());
  // The returned encoding includes the signature, unlike the one that was signed.
  return seal::records::encode_seal(*seal, true);
}

}  // namespace sealtool
