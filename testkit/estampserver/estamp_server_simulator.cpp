#include "testkit/estampserver/estamp_server_simulator.h"

#include <cairo.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <pango/pangocairo.h>

#include <cmath>

#include "platform/base/error.h"
#include "platform/text/base64_text.h"
#include "testkit/signserver/sign_server_simulator.h"

namespace testkit {
namespace {

// Turns an OpenSSL or cairo free function into a unique_ptr deleter, so each handle below is
// released on every return path.
template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Pkcs7Ptr = std::unique_ptr<PKCS7, Deleter<PKCS7, PKCS7_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using SurfacePtr = std::unique_ptr<cairo_surface_t, Deleter<cairo_surface_t, cairo_surface_destroy>>;
using CairoPtr = std::unique_ptr<cairo_t, Deleter<cairo_t, cairo_destroy>>;

std::string base64_line(std::string_view bytes) {
  // EVP_EncodeBlock writes 4 characters for each started 3-byte group, plus a closing NUL, with no
  // line breaks. For 5 bytes the buffer holds 4*((5+2)/3)+1 = 9 characters, trimmed to the 8
  // returned.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// Returns the UTF-8 text of the subject's first common-name entry, or an empty string when there
// is none or it cannot be converted.
std::string common_name(X509* certificate) {
  X509_NAME* subject = X509_get_subject_name(certificate);
  const int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
  if (index < 0) return {};
  unsigned char* utf8 = nullptr;
  const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)));
  if (length < 0) return {};
  std::string name(reinterpret_cast<const char*>(utf8), static_cast<size_t>(length));
  OPENSSL_free(utf8);
  return name;
}

// Cairo's PNG stream callback: it appends each chunk to the std::string passed as closure and
// never reports a failure.
cairo_status_t append_png(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The reason a signed seal does not hold for `data`, or "" when it does; the signer's name.
std::string check_signed_seal(std::string_view text, std::string_view data, const std::vector<Certificate>& trusted,
                              std::string* signer_name) {
  // The text must decode to a DER signed-data with detached content. Anything else gives the
  // format reason, after the OpenSSL error queue left by the parse is cleared.
  const std::string der = platform::decode_base64_text(text);
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
  Pkcs7Ptr p7(d2i_PKCS7(nullptr, &cursor, static_cast<long>(der.size())));
  if (!p7 || !PKCS7_type_is_signed(p7.get()) || !PKCS7_get_detached(p7.get())) {
    ERR_clear_error();
    return "签章数据格式错误";
  }
  // The store holds only the trusted issuers. Purpose ANY keeps the chain check from requiring a
  // particular certificate purpose of the signer.
  StorePtr store(X509_STORE_new());
  for (const Certificate& issuer : trusted) X509_STORE_add_cert(store.get(), issuer.get());
  X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);
  BioPtr content(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
  // The detached content is the data bytes verbatim in binary mode. With no extra certificates
  // passed, the signer is found among the certificates carried in the PKCS#7.
  const bool valid = PKCS7_verify(p7.get(), nullptr, store.get(), content.get(), nullptr, PKCS7_BINARY) == 1;
  ERR_clear_error();
  if (!valid) return "签章验证失败:原文已被修改或印章不可信";
  // The first signer's common name becomes the seal's name. If no signer is returned, the caller's
  // name stays as it was.
  STACK_OF(X509)* signers = PKCS7_get0_signers(p7.get(), nullptr, 0);
  if (signers && sk_X509_num(signers) > 0) *signer_name = common_name(sk_X509_value(signers, 0));
  sk_X509_free(signers);
  return {};
}

}  // namespace

std::string make_estamp_signed_seal(const Identity& seal, std::string_view data) {
  // Gives the same text /sign answers, so data sets built with this function verify through
  // /verify.
  return base64_line(make_pkcs7_signature(seal, data, true));
}

std::string draw_estamp_picture(const std::string& name) {
  // Draws on a 160x160 ARGB surface: a red ring 5 px wide whose centre line has radius 75, a
  // filled star, and the name below it. The surface is then encoded as PNG bytes.
  constexpr int kSize = 160;
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize));
  CairoPtr cr(cairo_create(surface.get()));
  cairo_set_source_rgba(cr.get(), 0.85, 0.05, 0.05, 1.0);
  // The ring.
  cairo_set_line_width(cr.get(), 5);
  cairo_arc(cr.get(), kSize / 2.0, kSize / 2.0, kSize / 2.0 - 5, 0, 2 * M_PI);
  cairo_stroke(cr.get());
  // A five-pointed star in the middle.
  const double cx = kSize / 2.0, cy = kSize / 2.0 - 8, outer = 24, inner = 9.5;
  // The ten vertices alternate between radius 24 and 9.5, 36 degrees apart, starting straight up
  // at -90 degrees, which gives five points.
  for (int i = 0; i < 10; ++i) {
    const double r = i % 2 ? inner : outer;
    const double a = -M_PI / 2 + i * M_PI / 5;
    if (i == 0)
      cairo_move_to(cr.get(), cx + r * std::cos(a), cy + r * std::sin(a));
    else
      cairo_line_to(cr.get(), cx + r * std::cos(a), cy + r * std::sin(a));
  }
  cairo_close_path(cr.get());
  cairo_fill(cr.get());
  // The name under the star.
  PangoLayout* layout = pango_cairo_create_layout(cr.get());
  PangoFontDescription* font = pango_font_description_from_string("WenQuanYi Zen Hei, Sans Bold 13");
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, name.c_str(), -1);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  // Long names are pressed together to fit inside the ring, as seal makers do.
  const double squeeze = width > 116 ? 116.0 / width : 1.0;
  cairo_save(cr.get());
  cairo_translate(cr.get(), (kSize - width * squeeze) / 2.0, kSize / 2.0 + 24);
  cairo_scale(cr.get(), squeeze, 1.0);
  cairo_move_to(cr.get(), 0, 0);
  pango_cairo_show_layout(cr.get(), layout);
  cairo_restore(cr.get());
  // The Pango font description and layout are not held by the unique_ptrs above, so they are freed
  // by hand.
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_surface_flush(surface.get());
  std::string png;
  if (cairo_surface_write_to_png_stream(surface.get(), append_png, &png) != CAIRO_STATUS_SUCCESS)
    throw platform::Error(platform::ErrorKind::Library, "the seal picture cannot be written as PNG");
  return png;
}

// server_ is declared last, so it is destroyed before the seals, issuers and mutex its handler
// uses. The destructor also stops it before any member goes.
EStampServerSimulator::EStampServerSimulator(int port)
    : server_(std::make_unique<HttpTestServer>([this](const RecordedRequest& request) { return handle(request); },
                                               HttpTestServerOptions{"127.0.0.1", port, std::nullopt})) {}

EStampServerSimulator::~EStampServerSimulator() { server_->stop(); }

void EStampServerSimulator::add_seal(const std::string& seal_id, const Identity& seal) {
  std::lock_guard lock(mutex_);
  seals_[seal_id] = seal;
}

void EStampServerSimulator::trust(const Certificate& issuer) {
  std::lock_guard lock(mutex_);
  trusted_.push_back(issuer);
}

void EStampServerSimulator::set_down(bool down) {
  std::lock_guard lock(mutex_);
  down_ = down;
}

std::string EStampServerSimulator::url() const { return server_->url() + "/estamp"; }

int EStampServerSimulator::sign_requests() const {
  std::lock_guard lock(mutex_);
  return sign_requests_;
}

int EStampServerSimulator::verify_requests() const {
  std::lock_guard lock(mutex_);
  return verify_requests_;
}

Reply EStampServerSimulator::handle(const RecordedRequest& request) {
  // One lock covers the whole request, so replies and counters are serialized, and add_seal, trust
  // or set_down wait for a request in progress. While the server is down, every path, /status
  // included, gets 503.
  std::lock_guard lock(mutex_);
  if (down_) return Reply{503, "印章服务暂停"};
  if (request.method == "GET" && request.path == "/estamp/status") return Reply{200, "ready"};
  if (request.method == "POST" && request.path == "/estamp/sign") return sign(request);
  if (request.method == "POST" && request.path == "/estamp/verify") return verify(request);
  return Reply{404, "no such page"};
}

Reply EStampServerSimulator::sign(const RecordedRequest& request) {
  // The count rises before any check, so malformed requests and requests for unknown seals are
  // counted too.
  ++sign_requests_;
  const std::optional<std::string> found = form_value(request.query, "seal");
  if (!found) return Reply{400, "缺少印章标识"};
  const std::string& seal_id = *found;
  const auto seal = seals_.find(seal_id);
  if (seal == seals_.end()) return Reply{404, "印章不存在:" + seal_id};
  return Reply{200, make_estamp_signed_seal(seal->second, request.body)};
}

Reply EStampServerSimulator::verify(const RecordedRequest& request) {
  ++verify_requests_;
  // The body splits at its first LF: the signed seal text before it, the data bytes after it, so
  // the data may itself hold newlines. A body with no LF is a format error.
  const size_t split = request.body.find('\n');
  if (split == std::string::npos) return Reply{400, "签章数据格式错误"};
  std::string name;
  const std::string reason = check_signed_seal(std::string_view(request.body).substr(0, split),
                                               std::string_view(request.body).substr(split + 1), trusted_, &name);
  if (!reason.empty()) return Reply{422, reason};
  // The picture carries the signer certificate's common name, not the seal identifier used for
  // signing.
  return Reply{200, base64_line(draw_estamp_picture(name))};
}

}  // namespace testkit
