/*
 * Checks that service_base_address keeps a service URL up to the slash before its first "services"
 * segment. A URL with no such segment, an empty URL, or one that differs only in letter case gives
 * an empty base. It also checks that wsdl_address_for_base turns such a base back into a WSDL
 * address.
 */
#include "control/service/service_address.h"

#include <gtest/gtest.h>

namespace vellum::service {
namespace {

TEST(ServiceAddress, BaseKeepsEverythingUpToTheSlashBeforeTheFirstServices) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://h:8080/KRYN/services/OCXService", "http://h:8080/KRYN/"},
      {"http://h/a/services/x/services/y", "http://h/a/"},
      {"http://h/services", "http://h/"},
      {"http://h/KRYN/OCXService", ""},
      {"", ""},
      {"http://h/Services/x", ""},  // case-sensitive
  };
  for (const auto& [url, base] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(service_base_address(url), base);
  }
  // For this base the rebuilt WSDL address is the original service URL with ?wsdl appended.
  EXPECT_EQ(wsdl_address_for_base(service_base_address("http://h:8080/KRYN/services/OCXService")),
            "http://h:8080/KRYN/services/OCXService?wsdl");
}

}  // namespace
}  // namespace vellum::service
