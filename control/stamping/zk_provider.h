#pragma once
// The "ZK" stamp provider: stamping and verifying through the EStamp component held by the
// control's hidden EStamp form, which is made at the first operation and kept afterwards.

#include <functional>
#include <memory>
#include <string>

#include "control/stamping/estamp_form.h"

namespace vellum::stamping {

class ZkProvider {
 public:
  // stampZK: the signed seal text of `pucData` with the seal `pcStampID` at the seal server
  // `pcStampVerify`, or "" after "请检查印章服务地址是否正确" (address refused) or "签章失败:"
  // + the component's last error. A component that is not installed: "签章失败:" + why.
  std::string stampZK(const std::string& pucData, const std::string& pcStampID, const std::string& pcStampVerify);

  // verifyStampZK: the seal picture text of `pucSign` over `pucData`, checked at the seal
  // server the service names (`service_address`, whose failure raises). "" without a message
  // when that address has no dotted IPv4 address, does not answer an echo or is refused by the
  // component; "" after "验章失败:" + the last error (or why the component is missing).
  std::string verifyStampZK(const std::string& pucData, const std::string& pucSign,
                            const std::function<std::string()>& service_address);

  // The form, once made.
  const TForm5* zk_form() const { return zk_form_.get(); }

 private:
  // The form's component, making the form first; raises when the component cannot be loaded.
  EStampComponent& EStamp1();

  std::unique_ptr<TForm5> zk_form_;
};

}  // namespace vellum::stamping
