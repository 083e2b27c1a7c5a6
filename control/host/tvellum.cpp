/*
 * Builds and tears down the control object. The constructor fills in default settings, wires the
 * shared context's feature calls to the folders that serve them, lays out the form and reports
 * creation. The destructor runs formDestroy, closes the signing connection and reports
 * destruction.
 */
#include "control/host/tvellum.h"

#include "control/host/default_components.h"
#include "control/host/registration.h"
#include "platform/base/error.h"

namespace vellum::host {

namespace {

// Only an empty report engine is filled in; bind_service is passed on as given.
ControlSettings with_defaults(ControlSettings settings) {
  if (!settings.report_engine) settings.report_engine = default_report_engine();
  return settings;
}

}  // namespace

TVellum::TVellum(ControlSettings settings)
    : settings_(with_defaults(std::move(settings))), context_(settings_.report_engine) {
  wire_feature_calls();
  ActiveFormCreate();
  control_created();
}

TVellum::~TVellum() {
  // destroyed_ makes formDestroy do its work only once.
  formDestroy();
  signing_.close();
  control_destroyed();
}

void TVellum::wire_feature_calls() {
  FeatureCalls& calls = context_.calls;
  // Each call captures this, so it may only run while this object lives.
  calls.PKCS7VerifyData = [this](const std::string& signature) { return signing_.PKCS7VerifyData(signature); };
  calls.connectStampServer = [this] { return stamping_.connectStampServer(); };
  calls.verifyStampMV = [this](const std::string& data, const std::string& seal) {
    return stamping_.verifyStampMV(data, seal);
  };
  calls.verifyStampZK = [this](const std::string& data, const std::string& seal) {
    return voucher_stamping_.verifyStampZK(data, seal);
  };
  calls.getModleDecode = [this](const std::string& rgcode, const std::string& vtcode, int32_t defaultPage) {
    return documents_.getModleDecode(rgcode, vtcode, defaultPage);
  };
}

void TVellum::ActiveFormCreate() {
  pnl1.align = Align::Client;
  pnl1.visible = true;
  pnl2.visible = false;
  pnl3.visible = false;
}

void TVellum::formDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  VoucherListState& v = context_.vouchers;
  if (v.voucherNoList && v.xmlBodyList) {
    v.voucherNoList.reset();
    v.xmlBodyList.reset();
  }
  v.stampNoList.reset();
  v.gifList.reset();
  v.voucherDataList.reset();
}

void TVellum::show_only(Panel& shown, std::initializer_list<Panel*> hidden) {
  shown.align = Align::Client;
  shown.visible = true;
  for (Panel* p : hidden) p->visible = false;
}

void TVellum::EventSinkChanged(std::shared_ptr<IVellumEvents> sink) { context_.FEvents = std::move(sink); }

// Reads erroCode without clearing it.
std::string TVellum::GetLastErr() const { return error_message(context_.erroCode); }

}  // namespace vellum::host
