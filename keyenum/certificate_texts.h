#pragma once
// The texts Kestra derives from a certificate.

#include <cstdint>
#include <string>
#include <vector>

namespace kestra {

// Bytes as hexadecimal byte text: two lower-case digits per byte, separated by single spaces
// ("1a 2b 3c").
std::string hex_byte_text(const std::vector<uint8_t>& bytes);

// The SN text of a serial stored least significant byte first: the hexadecimal byte text with
// the spaces removed and the two-digit groups reversed, i.e. most significant byte first
// ({1a,2b,3c} -> "3c2b1a"). Serials of any length are supported.
std::string sn_text(const std::vector<uint8_t>& stored_serial);

// The key identifier text of the trace: every byte as two lower-case digits and a space.
std::string key_id_text(const std::vector<uint8_t>& key_id);

// text cut to at most max_bytes bytes of GBK without splitting a two-byte character.
std::string cut_gbk(const std::string& gbk, size_t max_bytes);

}  // namespace kestra
