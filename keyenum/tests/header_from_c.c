/* The public header as a C caller sees it: it compiles as C and declares the entry points. */
#include <stddef.h>

#include "keyenum/kestra.h"

int32_t (*const kestra_probe_from_c)(void) = initUkey;
int32_t (*const kestra_list_from_c)(char*, char*, const char*) = getKeyList;
int32_t (*const kestra_sized_list_from_c)(char*, uint32_t, char*, uint32_t, const char*) = getKeyListSized;

size_t kestra_seen_from_c(void) { return (size_t)KESTRA_NO_KEY + (size_t)KESTRA_LIST_TOO_LONG; }
