// Prints throughput figures for the base64 text codec and the GBK conversions, next to the bare
// library cost measured in the same run.
#include <iconv.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

#include "platform/codepage/codepage.h"
#include "platform/text/base64_text.h"

namespace {

// Best of `rounds` runs, in seconds.
double best_seconds(int rounds, const std::function<void()>& work) {
  // best starts far above any real run, so the first round always replaces it; the result is the
  // shortest round.
  double best = 1e9;
  for (int i = 0; i < rounds; ++i) {
    auto start = std::chrono::steady_clock::now();
    work();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (took.count() < best) best = took.count();
  }
  return best;
}

void report(const char* what, std::size_t bytes, double seconds, double bare_seconds) {
  // Throughput is bytes over seconds over 1,048,576, e.g. 20 MiB in 0.1 s gives 200 MiB/s; a ratio
  // above 1 means slower than the library.
  std::printf("%-34s %9.1f MiB/s", what, static_cast<double>(bytes) / seconds / (1024.0 * 1024.0));
  // A bare time of 0 leaves out the ratio, as for the replacement case with no library
  // counterpart.
  if (bare_seconds > 0) std::printf("   %.2fx the bare library call", seconds / bare_seconds);
  std::printf("\n");
}

std::string raw_iconv(const char* to, const char* from, const std::string& input) {
  iconv_t cd = iconv_open(to, from);
  // Room for every input byte to grow to three bytes plus a margin; iconv's return value is not
  // checked.
  std::string out(input.size() * 3 + 16, '\0');
  char* in_ptr = const_cast<char*>(input.data());
  std::size_t in_left = input.size();
  char* out_ptr = out.data();
  std::size_t out_left = out.size();
  iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  // out_left is what iconv did not fill, so this trims the string to the bytes written.
  out.resize(out.size() - out_left);
  return out;
}

}  // namespace

int main() {
  // Each timed result is added into the volatile sink, so every timed call has an observable
  // effect.
  volatile std::size_t sink = 0;
  // A fixed seed gives the same 20 MiB of bytes on every run.
  std::mt19937 rng(7);

  const std::size_t picture_size = 20u * 1024u * 1024u;  // the verification output buffer
  std::string picture(picture_size, '\0');
  for (auto& b : picture) b = static_cast<char>(rng() & 0xFF);

  // EVP_EncodeBlock writes 4 bytes per started 3-byte group plus a NUL; for 20,971,520 bytes that
  // is 6,990,507 groups, 27,962,028 bytes, plus one.
  std::string block(4 * ((picture.size() + 2) / 3) + 1, '\0');
  double bare_encode = best_seconds(3, [&] {
    sink = sink + static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(block.data()),
                                                    reinterpret_cast<const unsigned char*>(picture.data()),
                                                    static_cast<int>(picture.size())));
  });
  std::string text;
  // The wrapper's output is kept, since it is the input of the decode case.
  double encode = best_seconds(3, [&] { text = platform::encode_base64_text(picture); });
  report("base64 text encode, 20 MiB", picture.size(), encode, bare_encode);

  // Decoding 27,962,028 base64 bytes yields up to 20,971,521 bytes, which fits in the 20,971,524
  // allocated.
  std::string decoded_block(picture.size() + 4, '\0');
  // The length passed to the decoder leaves out the trailing NUL.
  std::size_t block_length = 4 * ((picture.size() + 2) / 3);
  double bare_decode = best_seconds(3, [&] {
    sink = sink + static_cast<std::size_t>(EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded_block.data()),
                                                    reinterpret_cast<const unsigned char*>(block.data()),
                                                    static_cast<int>(block_length)));
  });
  std::string decoded;
  double decode = best_seconds(3, [&] { decoded = platform::decode_base64_text(text); });
  report("base64 text decode, 20 MiB", picture.size(), decode, bare_decode);
  // The wrapper's decode must give back the original bytes exactly, or the bench stops with status
  // 1.
  if (decoded != picture) {
    std::printf("decode mismatch\n");
    return 1;
  }

  // A voucher-sized text of Chinese and ASCII, repeated to a few MiB.
  std::string voucher_utf8;
  // The fragment repeats until the text first reaches at least 4 MiB.
  while (voucher_utf8.size() < 4u * 1024u * 1024u) {
    voucher_utf8 += "<VoucherNo>2026000123</VoucherNo><PayeeName>\xE5\x8C\x97\xE4\xBA\xAC\xE5\xB8\x82"
                    "\xE8\xB4\xA2\xE6\x94\xBF\xE5\xB1\x80</PayeeName>";
  }
  double bare_to_gbk = best_seconds(3, [&] { sink = sink + raw_iconv("GBK", "UTF-8", voucher_utf8).size(); });
  std::string gbk;
  double to_gbk = best_seconds(3, [&] { gbk = platform::utf8_to_gbk(voucher_utf8); });
  report("UTF-8 -> GBK, 4 MiB voucher text", voucher_utf8.size(), to_gbk, bare_to_gbk);

  // The wrapper's GBK output is the input of both GBK-to-UTF-8 runs, bare and wrapped.
  double bare_to_utf8 = best_seconds(3, [&] { sink = sink + raw_iconv("UTF-8", "GBK", gbk).size(); });
  double to_utf8 = best_seconds(3, [&] { sink = sink + platform::gbk_to_utf8(gbk).size(); });
  report("GBK -> UTF-8, voucher text", gbk.size(), to_utf8, bare_to_utf8);

  // The worst case for the replacement path: every other character is one GBK lacks.
  std::string faulty;
  while (faulty.size() < 1024u * 1024u) faulty += "a\xF0\x9F\x98\x80";
  // Each repetition is five bytes, one ASCII byte then a four-byte sequence, so the loop ends at
  // 1,048,580 bytes.
  double replace = best_seconds(3, [&] { sink = sink + platform::utf8_to_gbk(faulty).size(); });
  report("UTF-8 -> GBK, half unmappable, 1 MiB", faulty.size(), replace, 0);
  return 0;
}
