/*
 * Drives the EStamp component for the "ZK" provider. Both operations get the component through
 * EStamp1, which builds the hidden form on first use, and point it at a seal-server address. They
 * then sign or verify, and a failure is reported as a message with the component's last error. A
 * component that cannot be loaded also ends in a message, not an exception.
 */
#include "control/stamping/zk_provider.h"

#include "control/common/messages.h"
#include "control/stamping/reachability.h"
#include "platform/base/error.h"

namespace vellum::stamping {

EStampComponent& ZkProvider::EStamp1() {
  // zk_form_ is set only after the component loads, so a load that throws leaves no half-made form
  // and the next operation tries again.
  if (!zk_form_) {
    auto form = std::make_unique<TForm5>();
    form->EStamp1 = EStampComponent::load();
    zk_form_ = std::move(form);
  }
  return *zk_form_->EStamp1;
}

std::string ZkProvider::stampZK(const std::string& pucData, const std::string& pcStampID,
                                const std::string& pcStampVerify) {
  EStampComponent* component = nullptr;
  try {
    component = &EStamp1();
  } catch (const platform::Error& e) {
    common::show_message(std::string("签章失败:") + e.what());
    return {};
  }
  // A nonzero answer means the component refused the address, and nothing is signed.
  if (component->OCX_CSS_SetServerUrl(pcStampVerify) != 0) {
    common::show_message("请检查印章服务地址是否正确");
    return {};
  }
  std::string seal = component->OCX_CSS_SignData(pucData, character_count(pucData), pcStampID, pcStampVerify, "");
  if (seal.empty()) common::show_message("签章失败:" + component->OCX_CSS_UK_GetLastError());
  return seal;
}

std::string ZkProvider::verifyStampZK(const std::string& pucData, const std::string& pucSign,
                                      const std::function<std::string()>& service_address) {
  const std::string address = service_address();
  // An address without a reachable dotted IPv4 host ends the check silently, before the component
  // is even loaded. service_address() runs outside the try, so its exception reaches the caller.
  if (!IsiPConnection(getUrlIp(address))) return {};
  EStampComponent* component = nullptr;
  try {
    component = &EStamp1();
  } catch (const platform::Error& e) {
    common::show_message(std::string("验章失败:") + e.what());
    return {};
  }
  if (component->OCX_CSS_SetServerUrl(address) != 0) return {};
  std::string picture =
      component->OCX_CSS_VerifyDataEx(pucData, character_count(pucData), pucSign, character_count(pucSign));
  if (picture.empty()) common::show_message("验章失败:" + component->OCX_CSS_UK_GetLastError());
  return picture;
}

}  // namespace vellum::stamping
