#pragma once
// Byte text: a UTF-8 string whose characters each stand for one byte, the character's code
// equal to the byte's value (U+0000..U+00FF). Byte-array answers of the e-voucher service and
// the documents carried inside them travel through the control as byte text, so that the bytes
// come back unchanged whatever code page they were written in.

#include <string>
#include <string_view>

namespace platform {

// Bytes -> byte text: byte b becomes the character U+00bb (bytes 0x80-0xFF take two UTF-8
// bytes each, the rest one).
std::string stream_to_string(std::string_view bytes);

// Text -> bytes: the low 8 bits of each UTF-16 code unit of the text, in order. Applied to byte
// text it gives back the bytes the byte text was made from; a character above U+00FF keeps
// only its low 8 bits (U+4E2D gives 0x2D), and a character above U+FFFF gives the low 8 bits of
// each of its two surrogate code units. Throws platform::Error(Format) naming the byte offset
// when `utf8_text` is not well-formed UTF-8, because such a string holds no characters to
// narrow and guessing would put wrong bytes into a seal or a document.
std::string string_to_stream(std::string_view utf8_text);

}  // namespace platform
