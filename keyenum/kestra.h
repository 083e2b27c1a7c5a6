/*
 * Kestra: is a USB key present, and which certificates does it hold.
 *
 * The library works through the cryptographic service providers installed on the machine (the
 * provider list of platform/csp): it picks the key vendor's provider, opens it, hands it the
 * PIN, walks the key containers and reads the certificate of each container's signature key.
 * Every call writes a progress trace to standard output in the encoding of the process's
 * locale (LC_CTYPE; UTF-8 when the locale names no other encoding). No state is kept between
 * calls.
 *
 * Text crossing this interface is zero-terminated GBK. The caller owns every buffer.
 *
 * Lists written by getKeyList and getKeyListSized:
 *   names    the user names (simple display names) of the certificates joined by ",";
 *   serials  the certificate serial numbers as lower-case hexadecimal digits, most significant
 *            byte first, joined by ",";
 * the i-th name and the i-th serial belong to the same certificate; no separator after the last
 * entry. On a non-zero result the lists hold the entries appended before the failure.
 *
 * Result codes of getKeyList and getKeyListSized:
 *   0  success (lists empty when the key holds no listed container)
 *   1  no candidate provider is installed
 *   2  a context on the chosen provider cannot be opened
 *   3  the provider's containers cannot be enumerated
 *   4  a listed container cannot be opened
 *   5  the certificate of a container's signature key cannot be read
 *   6  a certificate cannot be parsed or lacks a decodable authority key identifier
 *   7  the provider rejected the PIN
 *   8  (getKeyListSized only) a list does not fit its buffer; both buffers then hold ""
 */
#ifndef KESTRA_H
#define KESTRA_H

#include <stdint.h>

#if defined(__GNUC__)
#define KESTRA_EXPORT __attribute__((visibility("default")))
#else
#define KESTRA_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum kestra_result {
  KESTRA_OK = 0,
  KESTRA_NO_PROVIDER = 1,
  KESTRA_PROVIDER_UNAVAILABLE = 2,
  KESTRA_CONTAINERS_UNREADABLE = 3,
  KESTRA_CONTAINER_UNAVAILABLE = 4,
  KESTRA_CERTIFICATE_UNREADABLE = 5,
  KESTRA_CERTIFICATE_INVALID = 6,
  KESTRA_PIN_REJECTED = 7,
  KESTRA_LIST_TOO_LONG = 8,
  /* initUkey: no key present (or no candidate provider installed). */
  KESTRA_NO_KEY = 602
};

/* 0 when a context on the first candidate provider's default container opens (a key is
 * present), 602 otherwise, including when no candidate provider is installed. */
KESTRA_EXPORT int32_t initUkey(void);

/* Lists the certificates on the key after giving it pin. names and serials must be large
 * enough for the whole lists: at most 255 bytes per name and 41 per serial, each plus one
 * separator, plus the terminating zero. New callers use getKeyListSized. */
KESTRA_EXPORT int32_t getKeyList(char* names, char* serials, const char* pin);

/* As getKeyList, writing at most names_size and serials_size bytes (terminator included);
 * answers 8 with both lists empty when either list would not fit. */
KESTRA_EXPORT int32_t getKeyListSized(char* names, uint32_t names_size, char* serials,
                                      uint32_t serials_size, const char* pin);

#ifdef __cplusplus
}
#endif

#endif /* KESTRA_H */
