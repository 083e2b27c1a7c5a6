#pragma once
// A control on a private machine (see machine_fixture.h) whose message boxes go to a scripted
// dialog layer, with the client log's clock held still. Tests drive the control through its
// dispatch table only.

#include <memory>
#include <string>
#include <vector>

#include "control/common/tests/machine_fixture.h"
#include "control/host/common_names.h"
#include "control/host/dispatch.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/scripted_ui.h"
#include "platform/ui/ui.h"

namespace vellum::host {

class ControlFixture : public MachineFixture {
 protected:
  void SetUp() override {
    MachineFixture::SetUp();
    platform::set_current_ui(&ui_);
    previous_clock_ = set_log_clock([] { return local_time(2026, 12, 12, 9, 30, 0); });
  }
  void TearDown() override {
    set_log_clock(previous_clock_);
    platform::set_current_ui(nullptr);
    MachineFixture::TearDown();
  }

  // Texts of the message boxes shown so far.
  std::vector<std::string> messages() const { return ui_.message_texts(); }

  // The client log of the fixed day, or "" when nothing was written.
  std::string log_text() const {
    return platform::gbk_to_utf8(read_file(temp_ / "documents" / "Vellum_Client_log" / "2026-12-12.txt"));
  }

  // Calls a member and expects the call itself to succeed.
  Variant invoke(VellumDispatch& control, const char* name, std::vector<Variant> args = {}) {
    InvokeResult r = control.call(name, std::move(args));
    EXPECT_TRUE(r.ok()) << name << ": " << r.error.description;
    return r.value;
  }

  platform::ScriptedUi ui_;
  LogClock previous_clock_;
};

}  // namespace vellum::host
