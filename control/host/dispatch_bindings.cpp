#include "control/host/dispatch_bindings.h"

#include <map>
#include <string>
#include <utility>

#include "platform/base/error.h"

namespace vellum::host {

namespace {

using Key = std::pair<int32_t, InvokeKind>;
using Handlers = std::map<Key, MemberHandler>;

Variant to_variant(bool v) { return Variant(v); }
Variant to_variant(int32_t v) { return Variant(v); }
Variant to_variant(uint32_t v) { return Variant(v); }
Variant to_variant(const std::string& v) { return Variant(v); }

bool from_variant(const Variant& v, bool*) { return v.as_bool(); }
int32_t from_variant(const Variant& v, int32_t*) { return v.as_i4(); }
uint32_t from_variant(const Variant& v, uint32_t*) { return v.as_ui4(); }
std::string from_variant(const Variant& v, std::string*) { return v.as_bstr(); }

template <class T>
void bind_property(Handlers& h, int32_t dispid, T FormProperties::*field, bool writable) {
  h[{dispid, InvokeKind::PropertyGet}] = [field](TVellum& o, const std::vector<Variant>&) {
    return to_variant(o.properties.*field);
  };
  if (writable) {
    h[{dispid, InvokeKind::PropertyPut}] = [field](TVellum& o, const std::vector<Variant>& a) {
      o.properties.*field = from_variant(a[0], static_cast<T*>(nullptr));
      return Variant();
    };
  }
}

// An enumeration property: values outside the enumeration are refused.
void bind_enum_property(Handlers& h, int32_t dispid, int32_t FormProperties::*field, const char* name,
                        int32_t last_member) {
  bind_property(h, dispid, field, true);
  h[{dispid, InvokeKind::PropertyPut}] = [field, name, last_member](TVellum& o, const std::vector<Variant>& a) {
    int32_t value = a[0].as_i4();
    if (value < 0 || value > last_member) {
      throw platform::Error(platform::ErrorKind::Argument,
                            std::to_string(value) + " is not a value of " + name);
    }
    o.properties.*field = value;
    return Variant();
  };
}

std::string bstr(const std::vector<Variant>& a, size_t i) { return a[i].as_bstr(); }
int32_t i4(const std::vector<Variant>& a, size_t i) { return a[i].as_i4(); }

Handlers build_handlers() {
  Handlers h;
  bind_property(h, -518, &FormProperties::Caption, true);
  bind_property(h, -514, &FormProperties::Enabled, true);
  h[{-512, InvokeKind::PropertyGet}] = [](TVellum& o, const std::vector<Variant>&) {
    return Variant(o.properties.Font);
  };
  // Putting a font copies its attributes into the form's font; putting by reference makes the
  // form use the given font object.
  h[{-512, InvokeKind::PropertyPut}] = [](TVellum& o, const std::vector<Variant>& a) {
    const auto& font = a[0].as_font();
    if (!font) throw platform::Error(platform::ErrorKind::Argument, "Font: no font object given");
    *o.properties.Font = *font;
    return Variant();
  };
  h[{-512, InvokeKind::PropertyPutRef}] = [](TVellum& o, const std::vector<Variant>& a) {
    const auto& font = a[0].as_font();
    if (!font) throw platform::Error(platform::ErrorKind::Argument, "Font: no font object given");
    o.properties.Font = font;
    return Variant();
  };
  bind_property(h, -501, &FormProperties::Color, true);
  bind_property(h, 201, &FormProperties::Visible, true);
  bind_property(h, 202, &FormProperties::AutoScroll, true);
  bind_property(h, 203, &FormProperties::AutoSize, true);
  bind_enum_property(h, 204, &FormProperties::AxBorderStyle, "TxActiveFormBorderStyle", 3);
  bind_property(h, 205, &FormProperties::BorderWidth, true);
  bind_property(h, 206, &FormProperties::KeyPreview, true);
  bind_property(h, 207, &FormProperties::PixelsPerInch, true);
  bind_enum_property(h, 208, &FormProperties::PrintScale, "TxPrintScale", 2);
  bind_property(h, 209, &FormProperties::Scaled, true);
  bind_property(h, 210, &FormProperties::Active, false);
  bind_property(h, 211, &FormProperties::DropTarget, true);
  bind_property(h, 212, &FormProperties::HelpFile, true);
  bind_enum_property(h, 213, &FormProperties::PopupMode, "TxPopupMode", 2);
  bind_property(h, 214, &FormProperties::ScreenSnap, true);
  bind_property(h, 215, &FormProperties::SnapBuffer, true);
  bind_property(h, 216, &FormProperties::DockSite, true);
  bind_property(h, 217, &FormProperties::DoubleBuffered, true);
  bind_property(h, 218, &FormProperties::AlignDisabled, false);
  bind_property(h, 219, &FormProperties::MouseInClient, false);
  bind_property(h, 220, &FormProperties::VisibleDockClientCount, false);
  bind_property(h, 221, &FormProperties::ParentDoubleBuffered, true);
  bind_property(h, 222, &FormProperties::UseDockManager, true);
  bind_property(h, 223, &FormProperties::ExplicitLeft, false);
  bind_property(h, 224, &FormProperties::ExplicitTop, false);
  bind_property(h, 225, &FormProperties::ExplicitWidth, false);
  bind_property(h, 226, &FormProperties::ExplicitHeight, false);
  bind_property(h, 227, &FormProperties::AlignWithMargins, true);
  bind_property(h, 228, &FormProperties::ParentCustomHint, true);

  auto method = [&h](int32_t dispid, MemberHandler handler) { h[{dispid, InvokeKind::Method}] = std::move(handler); };
  method(276, [](TVellum& o, const std::vector<Variant>& a) { return Variant::of_int(o.showPDFFile(bstr(a, 0))); });
  method(277, [](TVellum& o, const std::vector<Variant>& a) { return Variant::of_int(o.showFile(bstr(a, 0))); });
  method(278, [](TVellum& o, const std::vector<Variant>& a) { return Variant::of_int(o.previewPdfFile(bstr(a, 0))); });
  method(229, [](TVellum& o, const std::vector<Variant>& a) {
    return Variant::of_int(o.initializeVellumOcx(bstr(a, 0), bstr(a, 1), i4(a, 2), bstr(a, 3), bstr(a, 4), i4(a, 5),
                                                 i4(a, 6), i4(a, 7)));
  });
  method(230, [](TVellum& o, const std::vector<Variant>& a) {
    return Variant::of_int(o.setVellumEvoucherServiceUrl(bstr(a, 0)));
  });
  method(231, [](TVellum& o, const std::vector<Variant>& a) { return Variant::of_int(o.Refresh(bstr(a, 0))); });
  method(232, [](TVellum& o, const std::vector<Variant>& a) {
    return Variant::of_int(o.SetCurrentVoucher(bstr(a, 0)));
  });
  method(233, [](TVellum& o, const std::vector<Variant>&) { return Variant::of_int(o.pageUp()); });
  method(234, [](TVellum& o, const std::vector<Variant>&) { return Variant::of_int(o.pageDown()); });
  method(236, [](TVellum& o, const std::vector<Variant>& a) {
    return Variant::of_int(o.connectSURESignServer(bstr(a, 0)));
  });
  method(237, [](TVellum& o, const std::vector<Variant>&) { return Variant::of_int(o.interruptSURESignServer()); });
  method(238, [](TVellum& o, const std::vector<Variant>& a) {
    return Variant(o.PKCS7SignData(i4(a, 0), bstr(a, 1), i4(a, 2), bstr(a, 3), i4(a, 4)));
  });
  method(239, [](TVellum& o, const std::vector<Variant>& a) {
    return Variant::of_int(o.PKCS7VerifyData(bstr(a, 0)));
  });
  method(240, [](TVellum& o, const std::vector<Variant>& a) {
    return Variant(o.getVoucherSignXml(bstr(a, 0), bstr(a, 1), i4(a, 2), bstr(a, 3), bstr(a, 4), bstr(a, 5)));
  });
  method(245, [](TVellum& o, const std::vector<Variant>& a) {
    return Variant::of_int(o.setEstampServiceUrl(bstr(a, 0)));
  });
  method(247, [](TVellum& o, const std::vector<Variant>& a) {
    return Variant::of_int(o.addVouchersfromVellum(bstr(a, 0)));
  });
  method(248, [](TVellum& o, const std::vector<Variant>& a) { return Variant(o.verifyStampMV(bstr(a, 0), bstr(a, 1))); });
  method(249, [](TVellum& o, const std::vector<Variant>& a) {
    return Variant(o.stampMV(bstr(a, 0), bstr(a, 1), bstr(a, 2), bstr(a, 3)));
  });
  method(250, [](TVellum& o, const std::vector<Variant>&) { return Variant::of_int(o.connectSignServer()); });
  method(251, [](TVellum& o, const std::vector<Variant>& a) {
    return Variant(o.getVoucherStampXml(bstr(a, 0), bstr(a, 1), i4(a, 2), bstr(a, 3), bstr(a, 4), bstr(a, 5)));
  });
  method(253, [](TVellum& o, const std::vector<Variant>&) { return Variant::of_int(o.verifyPinMa()); });
  method(254, [](TVellum& o, const std::vector<Variant>&) { return Variant(o.getCurCertSN()); });
  method(255, [](TVellum& o, const std::vector<Variant>&) { return Variant(o.getCurCertCN()); });
  method(256, [](TVellum& o, const std::vector<Variant>&) { return Variant::of_int(o.ClearPinCache()); });
  method(266, [](TVellum& o, const std::vector<Variant>& a) {
    return Variant(o.GetVoucherStamp(bstr(a, 0), bstr(a, 1), i4(a, 2), bstr(a, 3), bstr(a, 4), bstr(a, 5)));
  });
  method(269, [](TVellum& o, const std::vector<Variant>&) { return Variant(o.DlgSelectCertId()); });
  method(252, [](TVellum& o, const std::vector<Variant>&) { return Variant(o.getEStampServiceURL()); });
  method(257, [](TVellum& o, const std::vector<Variant>& a) {
    return Variant::of_int(o.Initialize(bstr(a, 0), bstr(a, 1), i4(a, 2), bstr(a, 3), bstr(a, 4), i4(a, 5), i4(a, 6),
                                        i4(a, 7)));
  });
  method(258, [](TVellum& o, const std::vector<Variant>& a) {
    return Variant::of_int(o.addVoucher(bstr(a, 0), bstr(a, 1)));
  });
  method(259, [](TVellum& o, const std::vector<Variant>& a) {
    return Variant::of_int(o.SetEvoucherServiceUrl(bstr(a, 0)));
  });
  method(260, [](TVellum& o, const std::vector<Variant>&) { return Variant::of_int(o.GetPageCount()); });
  method(261, [](TVellum& o, const std::vector<Variant>&) {
    o.ResetContent();
    return Variant();
  });
  method(265, [](TVellum& o, const std::vector<Variant>&) { return Variant(o.GetLastErr()); });
  method(267, [](TVellum& o, const std::vector<Variant>& a) {
    return Variant(o.GetVoucherSign(bstr(a, 0), bstr(a, 1), i4(a, 2), bstr(a, 3), bstr(a, 4), bstr(a, 5)));
  });
  method(268, [](TVellum& o, const std::vector<Variant>& a) {
    return Variant::of_int(o.AddVoucherfromServer(bstr(a, 0)));
  });
  return h;
}

}  // namespace

const MemberHandler* find_handler(int32_t dispid, InvokeKind kind) {
  static const Handlers handlers = build_handlers();
  auto it = handlers.find({dispid, kind});
  return it == handlers.end() ? nullptr : &it->second;
}

}  // namespace vellum::host
