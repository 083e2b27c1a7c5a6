/*
 * Decides whether a moment lies inside a seal's validity period, comparing the years first and
 * then the seconds within the year.
 */
#include "seal/signing/validity.h"

#include "seal/include/pelorfin.h"

namespace seal::signing {
namespace {

int64_t seconds_in_year(const records::DateTime& d) {
  // Subtracting 2764800, which is 32 days of seconds, puts January 1 at 00:00:00 at zero.
  return ((((int64_t(d.month) * 31 + d.day) * 24 + d.hour) * 60 + d.minute) * 60 + d.second) - 2764800;
}

}  // namespace

int32_t check_validity(const records::DateTime& now, const records::DateTime& from, const records::DateTime& to) {
  if (now.year < from.year || now.year > to.year) return CSS_ERR_SEAL_EXPIRED;
  if (now.year == from.year && seconds_in_year(now) < seconds_in_year(from)) return CSS_ERR_SEAL_EXPIRED;
  if (now.year == to.year && seconds_in_year(now) > seconds_in_year(to)) return CSS_ERR_SEAL_EXPIRED;
  return 0;
}

}  // namespace seal::signing
