// Cost of a local CSS_VerifyDataEx on a 300 x 300 PNG seal, next to the bare library steps it
// rests on, measured in the same run: PKCS#7 parse and verify (OpenSSL), PNG decode (libpng) and
// GIF encode (giflib) of the same picture. Also the nearest-colour reduction of one picture on
// its own, and a plain 256-way search for comparison. Prints figures; asserts nothing.
//
// Times are processor time of the process (CLOCK_PROCESS_CPUTIME_ID), not wall time: the machine
// is shared, and wall time measures the neighbours as much as this code.

#include <gif_lib.h>
#include <openssl/bio.h>
#include <openssl/pkcs7.h>
#include <png.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "seal/include/pelorfin.h"
#include "seal/image/image_codec.h"
#include "seal/image/standard_palette.h"
#include "seal/records/seal_codec.h"
#include "testkit/seals/seal_fixtures.h"

namespace {

// Processor time of the process, all threads included, in milliseconds.
double cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
using seal::verify::testing::Bytes;

// Median of `rounds` timings of `body`, in milliseconds.
double median_ms(int rounds, const std::function<void()>& body) {
  // Takes the element at size/2 of the sorted times: for 200 rounds that is index 100, the upper
  // of the two middle values; rounds must be at least 1.
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const double start = cpu_ms();
    body();
    times.push_back(cpu_ms() - start);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Checks the DER blob's signature over the detached content in a memory BIO; PKCS7_NOVERIFY skips
// the signer certificate chain check and PKCS7_BINARY keeps the content bytes unchanged.
bool bare_pkcs7_verify(const Bytes& blob, const Bytes& content) {
  const unsigned char* p = blob.data();
  PKCS7* p7 = d2i_PKCS7(nullptr, &p, static_cast<long>(blob.size()));
  BIO* in = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
  const bool ok = PKCS7_verify(p7, nullptr, nullptr, in, nullptr, PKCS7_NOVERIFY | PKCS7_BINARY) == 1;
  BIO_free(in);
  PKCS7_free(p7);
  return ok;
}

// begin_read fills width and height from the header; the format is then set to RGBA so
// PNG_IMAGE_SIZE allows four bytes per pixel, and a stride of 0 means packed rows.
std::vector<std::uint8_t> bare_png_decode(const unsigned char* data, std::size_t size) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  png_image_begin_read_from_memory(&image, data, size);
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> out(PNG_IMAGE_SIZE(image));
  png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
  return out;
}

// giflib output callback: it appends each block to the vector given to EGifOpen as UserData and
// reports the whole block as written.
int append(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<std::vector<std::uint8_t>*>(gif->UserData)->insert(
      static_cast<std::vector<std::uint8_t>*>(gif->UserData)->end(), data, data + length);
  return length;
}

// The colour map is 256 zeroed entries, as only the encoding cost is measured; row y is read from
// indices at offset y times width.
std::size_t bare_gif_encode(const std::vector<std::uint8_t>& indices, int width, int height) {
  GifColorType colors[256] = {};
  ColorMapObject* map = GifMakeMapObject(256, colors);
  std::vector<std::uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, append, &error);
  EGifPutScreenDesc(gif, width, height, 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
  for (int y = 0; y < height; ++y)
    EGifPutLine(gif, const_cast<GifPixelType*>(indices.data() + static_cast<std::size_t>(y) * width), width);
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out.size();
}

}  // namespace

int main() {
  testkit::DemoPki pki;
  const testkit::Identity signer = pki.user("张三");
  // This seal and plain_seal differ only in the two text arguments, which are empty for
  // plain_seal; the output labels them the name-overlay and no-overlay cases.
  const auto seal = seal::verify::testing::make_seal(&pki.seal_issuer(), "ST=0", "张三财务专用章", 300);
  const Bytes data(4096, 'v');
  const Bytes signed_seal = seal::verify::testing::make_signed_seal(*seal, signer, data);
  const auto plain_seal = seal::verify::testing::make_seal(&pki.seal_issuer(), "", "", 300);
  const Bytes plain_signed_seal = seal::verify::testing::make_signed_seal(*plain_seal, signer, data);

  // The pieces the bare steps work on, taken from the signed seal as the library sees it.
  auto parsed = std::make_unique<SignedSeal>();
  seal::records::parse_signed_seal(signed_seal, *parsed);
  // The bare PKCS#7 step checks the signature bytes over the data, then the signing time text,
  // then the seal's encoding, joined in that order; the printout reports whether that check
  // succeeded.
  const Bytes blob(parsed->signature, parsed->signature + parsed->signature_length);
  Bytes content = data;
  content.insert(content.end(), parsed->signing_time, parsed->signing_time + std::strlen(parsed->signing_time));
  const Bytes encoding = seal::records::encode_seal(parsed->seal, true);
  content.insert(content.end(), encoding.begin(), encoding.end());
  const auto picture = seal::image::decode_image({parsed->seal.picture, static_cast<std::size_t>(parsed->seal.picture_length)});
  // The palette indices are computed once here, so the timed GIF encode below leaves the colour
  // reduction out.
  const std::vector<std::uint8_t> indices = seal::image::reduce_to_standard_palette(*picture);

  std::vector<unsigned char> image(1 << 20);
  std::int32_t length = 0;
  std::int32_t result = 0;
  const int rounds = 200;
  const double export_ms = median_ms(rounds, [&] {
    // The length is reset to the buffer's capacity before each call because the call overwrites
    // it; its last value is printed as the GIF size.
    length = static_cast<std::int32_t>(image.size());
    result = CSS_VerifyDataEx(data.data(), static_cast<std::int32_t>(data.size()), signed_seal.data(),
                              static_cast<std::int32_t>(signed_seal.size()), image.data(), &length);
  });
  const double plain_ms = median_ms(rounds, [&] {
    length = static_cast<std::int32_t>(image.size());
    // OR-ing keeps any nonzero result from this series for the exit code.
    result |= CSS_VerifyDataEx(data.data(), static_cast<std::int32_t>(data.size()), plain_signed_seal.data(),
                               static_cast<std::int32_t>(plain_signed_seal.size()), image.data(), &length);
  });
  bool verified = false;
  const double pkcs7_ms = median_ms(rounds, [&] { verified = bare_pkcs7_verify(blob, content); });
  const double png_ms = median_ms(rounds, [&] { bare_png_decode(parsed->seal.picture, parsed->seal.picture_length); });
  const double gif_ms = median_ms(rounds, [&] { bare_gif_encode(indices, picture->width, picture->height); });
  const double reduce_ms = median_ms(rounds, [&] { seal::image::reduce_to_standard_palette(*picture); });
  const auto& palette = seal::image::standard_palette();
  // Only 5 rounds are run, as each pixel is compared with all 256 palette entries.
  const double search_ms = median_ms(5, [&] {
    std::vector<std::uint8_t> out(picture->pixels.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
      const std::uint32_t c = picture->pixels[i];
      // best_d starts at 1<<30, above the largest possible distance 3 x 255 x 255 = 195075, so the
      // first entry always replaces it; the strict < keeps the lowest index on ties.
      int best = 0, best_d = 1 << 30;
      for (int k = 0; k < 256; ++k) {
        // The channels are taken from bits 16, 8 and 0, so any byte above bit 24 is ignored.
        const int dr = int((c >> 16) & 255) - int((palette[k] >> 16) & 255);
        const int dg = int((c >> 8) & 255) - int((palette[k] >> 8) & 255);
        const int db = int(c & 255) - int(palette[k] & 255);
        const int d = dr * dr + dg * dg + db * db;
        if (d < best_d) best = k, best_d = d;
      }
      out[i] = static_cast<std::uint8_t>(best);
    }
  });

  // The reference sum leaves out the colour reduction, which is printed on its own line.
  const double bare = pkcs7_ms + png_ms + gif_ms;
  std::printf("picture %dx%d, signed seal %zu bytes, data %zu bytes, median processor time of %d runs\n", picture->width,
              picture->height, signed_seal.size(), data.size(), rounds);
  std::printf("CSS_VerifyDataEx (local, name overlay, GIF %d bytes): %.3f ms  result %d\n", length, export_ms, result);
  std::printf("CSS_VerifyDataEx (local, no overlay):   %.3f ms\n", plain_ms);
  std::printf("bare PKCS#7 parse + verify:  %.3f ms  (%s)\n", pkcs7_ms, verified ? "verified" : "NOT verified");
  std::printf("bare PNG decode:             %.3f ms\n", png_ms);
  std::printf("bare GIF encode:             %.3f ms\n", gif_ms);
  std::printf("sum of bare steps:           %.3f ms\n", bare);
  std::printf("ratio export / bare:         %.2f with the name overlay, %.2f without (target within 1.5)\n",
              export_ms / bare, plain_ms / bare);
  std::printf("nearest-colour reduction:    %.3f ms (exact table lookup); plain 256-way search %.3f ms\n", reduce_ms,
              search_ms);
  // Exits 0 only when the last result of the first series, OR-ed with every result of the second,
  // is 0 and the bare verify succeeded.
  return result == 0 && verified ? 0 : 1;
}
