#pragma once
// The form of the control: its settings, its panels and the form properties that IVellum
// exposes (with the values a freshly created control has).

#include <cstdint>
#include <memory>
#include <string>

#include "control/host/variant.h"

namespace vellum::host {

enum class Align { None, Client };

enum TxActiveFormBorderStyle : int32_t { afbNone = 0, afbSingle = 1, afbSunken = 2, afbRaised = 3 };
enum TxPrintScale : int32_t { poNone = 0, poProportional = 1, poPrintToFit = 2 };
enum TxMouseButton : int32_t { mbLeft = 0, mbRight = 1, mbMiddle = 2 };
enum TxPopupMode : int32_t { pmNone = 0, pmAuto = 1, pmExplicit = 2 };

// The system colour of the menu bar as an OLE_COLOR (system colour index 30).
inline constexpr uint32_t clMenuBar = 0x8000001Eu;
// Medium grey.
inline constexpr uint32_t clMedGray = 0x00A4A0A0u;

struct Panel {
  std::string name;
  std::string caption;
  Align align = Align::None;
  bool visible = true;
};

struct ScrollBox {
  std::string name;
  Align align = Align::None;
  uint32_t color = clMedGray;
};

// Layout values of the form that are not properties of IVellum.
struct FormLayout {
  int32_t padding = 3;  // inner margin on every side
  int32_t client_width = 764;
  int32_t client_height = 580;
};

// The form properties of IVellum, with their initial values.
struct FormProperties {
  std::string Caption = "Vellum";
  bool Enabled = true;
  std::shared_ptr<OleFont> Font = std::make_shared<OleFont>();
  uint32_t Color = clMenuBar;
  bool Visible = true;
  bool AutoScroll = false;
  bool AutoSize = false;
  int32_t AxBorderStyle = afbSunken;
  int32_t BorderWidth = 5;
  bool KeyPreview = false;
  int32_t PixelsPerInch = 96;
  int32_t PrintScale = poProportional;
  bool Scaled = true;
  bool Active = false;
  bool DropTarget = false;
  std::string HelpFile;
  int32_t PopupMode = pmNone;
  bool ScreenSnap = false;
  int32_t SnapBuffer = 10;
  bool DockSite = false;
  bool DoubleBuffered = false;
  bool AlignDisabled = false;
  bool MouseInClient = false;
  int32_t VisibleDockClientCount = 0;
  bool ParentDoubleBuffered = false;
  bool UseDockManager = false;
  int32_t ExplicitLeft = 0;
  int32_t ExplicitTop = 0;
  int32_t ExplicitWidth = 764;
  int32_t ExplicitHeight = 580;
  bool AlignWithMargins = false;
  bool ParentCustomHint = true;
};

}  // namespace vellum::host
