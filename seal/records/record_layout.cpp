// The byte layout of the records handed across the C interface: the offsets and sizes the
// 32-bit callers were built against, checked at compile time.

#include <cstddef>

#include "seal/include/pelorfin.h"

// seal_id spans bytes 4..103 (100 bytes) and seal_name spans 104..303 (200 bytes). A field that is
// resized or moved fails the build here instead of shifting the layout the callers read.
static_assert(offsetof(SealRecord, version) == 0);
static_assert(offsetof(SealRecord, seal_id) == 4);
static_assert(offsetof(SealRecord, seal_name) == 104);
static_assert(offsetof(SealRecord, extra_text) == 304);
static_assert(offsetof(SealRecord, time_display_flag) == 320);
static_assert(offsetof(SealRecord, picture_kind) == 324);
static_assert(offsetof(SealRecord, picture_flags) == 328);
static_assert(offsetof(SealRecord, picture_value) == 332);
// picture runs from 336 to 16720, a 16384-byte area; picture_params runs from 16724 to 16752, a
// 28-byte area.
static_assert(offsetof(SealRecord, picture) == 336);
static_assert(offsetof(SealRecord, picture_length) == 16720);
static_assert(offsetof(SealRecord, picture_params) == 16724);
static_assert(offsetof(SealRecord, extra_block) == 16752);
static_assert(offsetof(SealRecord, extra_block_length) == 24944);
static_assert(offsetof(SealRecord, owner_name) == 24948);
static_assert(offsetof(SealRecord, owner_name_length) == 25204);
static_assert(offsetof(SealRecord, valid_from) == 25208);
static_assert(offsetof(SealRecord, valid_to) == 25232);
static_assert(offsetof(SealRecord, third_date) == 25256);
static_assert(offsetof(SealRecord, issuer_signature) == 25280);
static_assert(offsetof(SealRecord, issuer_signature_length) == 33472);
static_assert(sizeof(SealRecord) == 33476);

static_assert(offsetof(SignedSeal, version) == 0);
// The whole SealRecord sits inside SignedSeal at offset 4, so signing_time follows it at 4 + 33476
// = 33480.
static_assert(offsetof(SignedSeal, seal) == 4);
static_assert(offsetof(SignedSeal, signing_time) == 33480);
static_assert(offsetof(SignedSeal, signer_certificate) == 33504);
static_assert(offsetof(SignedSeal, signer_certificate_length) == 41696);
static_assert(offsetof(SignedSeal, signature) == 41700);
static_assert(offsetof(SignedSeal, signature_length) == 49892);
static_assert(sizeof(SignedSeal) == 49896);
// Both records must keep four-byte alignment, as every offset above assumes.
static_assert(alignof(SealRecord) == 4 && alignof(SignedSeal) == 4);
