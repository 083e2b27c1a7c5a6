#pragma once
// The service description the simulator serves: WSDL 1.1, RPC/encoded, written from the
// operation table of the client's interface, with its port at `endpoint`.

#include <string>
#include <string_view>

namespace testkit::evoucher {

std::string build_wsdl(std::string_view endpoint);

}  // namespace testkit::evoucher
