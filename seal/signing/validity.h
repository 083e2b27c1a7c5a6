#pragma once
// The validity test of a seal at a moment: dates compare by year, then by the seconds since the
// start of that year counting every month as 31 days, so a period ending at 23:59:59 of its last
// day admits that whole day.

#include <cstdint>

#include "seal/records/date_text.h"

namespace seal::signing {

// 0 when `now` lies inside [from, to], else CSS_ERR_SEAL_EXPIRED (-31).
int32_t check_validity(const records::DateTime& now, const records::DateTime& from, const records::DateTime& to);

}  // namespace seal::signing
