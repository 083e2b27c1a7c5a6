#include "platform/codepage/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/base/error.h"
#include "platform/codepage/utf8.h"

namespace platform {
namespace {

// One iconv descriptor per thread and direction, opened on first use: iconv_t is not safe to
// share between threads, and opening one per call would load the converter tables each time.
class Converter {
 public:
  Converter(const char* to, const char* from) : to_(to), from_(from) {}
  ~Converter() {
    if (cd_ != invalid()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  iconv_t handle() {
    if (cd_ == invalid()) {
      cd_ = iconv_open(to_, from_);
      if (cd_ == invalid()) {
        throw Error(ErrorKind::Library, std::string("iconv cannot convert from ") + from_ + " to " +
                                            to_ + ": " + std::strerror(errno));
      }
    }
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
    return cd_;
  }

 private:
  static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }
  const char* to_;
  const char* from_;
  iconv_t cd_ = invalid();
};

// What to do with a piece of input iconv refused: how many bytes to skip and what to write.
struct Replacement {
  std::size_t skip;
  std::string_view text;
};

// Runs iconv over the whole input; wherever it stops on a bad or incomplete sequence, asks
// `replace` how to get past it and carries on with the rest of the input.
//
// The input goes to iconv in pieces. glibc converts UTF-8 to GBK in two steps through an
// internal buffer, and a character the second step refuses costs a pass over everything the
// first step had already buffered; fed the whole rest of a text after each refusal, a text full
// of unmappable characters would take quadratic time. The piece shrinks to a few bytes after a
// refusal and doubles again with every clean piece, so clean text still goes in large pieces.
template <class ReplaceFn>
std::string convert(Converter& converter, std::string_view input, std::size_t initial_capacity,
                    ReplaceFn replace) {
  constexpr std::size_t kSmallestPiece = 32;
  constexpr std::size_t kLargestPiece = 64 * 1024;
  iconv_t cd = converter.handle();
  std::string out(initial_capacity + 16, '\0');
  std::size_t used = 0;
  char* in_ptr = const_cast<char*>(input.data());  // iconv's prototype is not const-correct
  std::size_t in_left = input.size();
  std::size_t piece = kLargestPiece;

  auto make_room = [&](std::size_t needed) {
    if (out.size() - used < needed) out.resize(std::max(out.size() * 2, used + needed));
  };

  while (in_left > 0) {
    const bool last_piece = in_left <= piece;
    std::size_t piece_left = std::min(in_left, piece);
    const std::size_t piece_size = piece_left;
    char* out_ptr = out.data() + used;
    std::size_t out_left = out.size() - used;
    std::size_t rc = iconv(cd, &in_ptr, &piece_left, &out_ptr, &out_left);
    int error = errno;
    used = out.size() - out_left;
    in_left -= piece_size - piece_left;
    if (rc != static_cast<std::size_t>(-1)) {
      piece = std::min(piece * 2, kLargestPiece);
      continue;
    }
    if (error == E2BIG) {
      make_room(out.size());
      continue;
    }
    // A character cut by the end of a piece is complete in the next one (which starts with
    // it); a piece that made no progress at all is not waiting for more input.
    if (error == EINVAL && !last_piece && piece_left < piece_size) continue;
    if (error != EILSEQ && error != EINVAL) {
      throw Error(ErrorKind::Library, std::string("iconv failed: ") + std::strerror(error));
    }
    Replacement r = replace(std::string_view(in_ptr, in_left));
    make_room(r.text.size());
    out.replace(used, r.text.size(), r.text);
    used += r.text.size();
    in_ptr += r.skip;
    in_left -= r.skip;
    piece = kSmallestPiece;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(used);
  return out;
}

bool is_gbk_lead(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }
bool is_gbk_trail(unsigned char byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFE);
}

}  // namespace

std::string utf8_to_gbk(std::string_view utf8) {
  thread_local Converter converter("GBK", "UTF-8");
  // GBK never needs more bytes than UTF-8 for the same characters, and '?' replaces at least
  // one input byte, so the input size is enough in one pass.
  return convert(converter, utf8, utf8.size(), [](std::string_view rest) {
    std::size_t length = utf8_sequence_length(rest);
    if (length == 0) length = utf8_invalid_subpart_length(rest);
    return Replacement{length, "?"};
  });
}

std::string gbk_to_utf8(std::string_view gbk) {
  thread_local Converter converter("UTF-8", "GBK");
  static constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
  return convert(converter, gbk, gbk.size() * 3, [](std::string_view rest) {
    auto lead = static_cast<unsigned char>(rest[0]);
    bool pair = rest.size() >= 2 && is_gbk_lead(lead) && is_gbk_trail(static_cast<unsigned char>(rest[1]));
    return Replacement{pair ? 2u : 1u, kReplacementCharacter};
  });
}

}  // namespace platform
