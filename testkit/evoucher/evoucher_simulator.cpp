/*
 * Simulates the e-voucher SOAP service over the test HTTP server. handle sorts each request by
 * path: designer addresses go to the template store, and WSDL fetches are answered directly.
 * handle_call decodes a SOAP call, records it and applies any scripted fault before answer returns
 * either a scripted value or one derived from the data set. All state that requests read or change
 * (data set, scripts, call log, print counts, WSDL counter, down flag) sits behind one mutex. The
 * handler drops that mutex before parsing SOAP or delegating to the template store, and retakes it
 * afterwards. Refusals inside answer are thrown as Fault and become SOAP server faults.
 */
#include "testkit/evoucher/evoucher_simulator.h"

#include "control/service/soap_codec.h"
#include "platform/base/error.h"
#include "platform/codepage/codepage.h"
#include "platform/text/base64_text.h"
#include "platform/xml/xml.h"
#include "testkit/evoucher/wsdl_document.h"

namespace testkit::evoucher {
namespace {

using vellum::service::SoapType;
using vellum::service::SoapValue;

// The service path is compared exactly and the designer path by prefix; the query string is held
// apart in the request and never reaches these comparisons.
constexpr const char* kServicePath = "/KRYN/services/OCXService";
constexpr const char* kDesignPath = "/KRYN/design/";

// Escapes text for element content and double-quoted attributes. A carriage return becomes &#13;
// because an XML parser would otherwise normalise it to a line feed.
std::string escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string plain_base64(std::string_view bytes) { return platform::encode_base64(bytes); }

// Texts the service sends as bytes are GBK.
std::string gbk(std::string_view utf8) { return platform::utf8_to_gbk(utf8); }

// Voucher numbers arrive as base64 of their GBK form (line breaks allowed).
std::string decode_voucher_number(const std::string& base64) {
  // Both steps are needed: the base64 yields GBK bytes, which are converted back so the number can
  // be compared with the UTF-8 numbers of the data set.
  return platform::gbk_to_utf8(platform::decode_base64_text(base64));
}

// Builds the getVoucherAndSign answer in UTF-8 and converts the whole text to GBK at the end,
// matching its declared encoding. Seals and signatures appear in data-set order, and a voucher
// with none still gets empty SignStampList and SignatureList elements.
std::string voucher_and_signs_document(const VoucherEntry& voucher) {
  // The voucher text goes in unescaped because the base64 alphabet holds no markup characters.
  std::string xml = "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<MOF><Is_Cancel>" + escape(voucher.is_cancel) +
                    "</Is_Cancel><VoucherBody><Voucher signNO=\"" + escape(voucher.sign_no) + "\">" +
                    voucher_text(voucher) + "</Voucher><SignStampList>";
  for (const SealEntry& seal : voucher.seals) {
    xml += "<SignStamp No=\"" + escape(seal.no) + "\">" + plain_base64(seal.record) + "</SignStamp>";
  }
  xml += "</SignStampList><SignatureList>";
  for (const std::string& signature : voucher.signatures) {
    // Signatures pass through escape, so any carriage return in the encoded text survives parsing
    // as a character reference.
    xml += "<Signature>" + escape(platform::encode_base64_text(signature)) + "</Signature>";
  }
  xml += "</SignatureList></VoucherBody></MOF>";
  return gbk(xml);
}

// Joins the four keys with line feeds so fields cannot run together: ("A1", 2026, "5201", "N7")
// gives "A1\n2026\n5201\nN7", which differs from the key of ("A", 12026, "5201", "N7").
std::string count_key(const std::string& adm, int32_t year, const std::string& vt, const std::string& no) {
  return adm + '\n' + std::to_string(year) + '\n' + vt + '\n' + no;
}

// Thrown for refusals by answer and accept_stamped_voucher; handle_call turns its text into a
// soapenv:Server fault.
struct Fault {
  std::string fault_string;
};

// A missing argument throws std::out_of_range and one of another type throws
// std::bad_variant_access; handle_call reports both as server faults.
const std::string& text(const std::vector<SoapValue>& args, size_t i) {
  return std::get<std::string>(args.at(i));
}
int32_t number(const std::vector<SoapValue>& args, size_t i) { return std::get<int32_t>(args.at(i)); }

// saveStampVoucher: a voucher-result document (GBK bytes) whose voucher body is a held voucher
// with its exact voucher text and one non-empty SignStamp. The seal joins the voucher's seals
// (replacing one of the same number), so later fetches carry it. Refusals are faults.
void accept_stamped_voucher(EvoucherData& data, const std::string& adm_div_code, int32_t st_year,
                            const std::string& vt_code, const std::string& document) {
  // A parse error becomes a Fault whose string puts a fixed prefix before the parser's message.
  platform::XmlDocument doc = [&] {
    try {
      return platform::XmlDocument::parse_bytes(document);
    } catch (const platform::Error& e) {
      throw Fault{std::string("签章凭证不是XML文档: ") + e.what()};
    }
  }();
  xmlNodePtr root = doc.root();
  // Only a root named MOF is searched, and only its first VoucherBody.
  xmlNodePtr body = root && platform::name_of(root) == "MOF" ? platform::first_child(root, "VoucherBody") : nullptr;
  if (body == nullptr) throw Fault{"签章凭证缺少VoucherBody"};
  // Here the voucher number is a plain attribute, not base64 as in getVoucherAndSign. A missing
  // attribute is looked up as an empty number.
  const std::string voucher_no = platform::attribute(body, "VoucherNo").value_or("");
  // The cast is needed because find_voucher is const, while this data set is mutable here since
  // the caller holds the mutex.
  VoucherEntry* voucher = const_cast<VoucherEntry*>(data.find_voucher(adm_div_code, st_year, vt_code, voucher_no));
  if (voucher == nullptr) throw Fault{"凭证不存在: " + voucher_no};
  xmlNodePtr text = platform::first_child(body, "Voucher");
  // Unlike verfiyVoucherOriginal, no line breaks are stripped: the text must equal voucher_text
  // exactly.
  if (text == nullptr || platform::text_of(text).value_or("") != voucher_text(*voucher))
    throw Fault{"凭证原文校验失败: " + voucher_no};
  xmlNodePtr list = platform::first_child(body, "SignStampList");
  // Only the first SignStamp of the first SignStampList counts. A missing list, missing stamp or
  // empty text all decode to empty and are refused below.
  xmlNodePtr stamp = list ? platform::first_child(list, "SignStamp") : nullptr;
  const std::string value = stamp ? platform::text_of(stamp).value_or("") : std::string();
  const std::string seal = platform::decode_base64_text(value);
  if (seal.empty()) throw Fault{"签章为空: " + voucher_no};
  const std::string no = platform::attribute(stamp, "No").value_or("");
  // Removing any seal with the same No before appending keeps seal numbers unique. A replaced seal
  // moves to the end, so getVoucherAndSign lists it last.
  std::erase_if(voucher->seals, [&](const SealEntry& held) { return held.no == no; });
  voucher->seals.push_back({no, seal});
}

}  // namespace

// Delegates with port 0, so the server takes an ephemeral port.
EvoucherSimulator::EvoucherSimulator() : EvoucherSimulator(load_default_dataset()) {}

// The server is created last because its handler calls back into this object, so every member it
// uses must already exist.
EvoucherSimulator::EvoucherSimulator(EvoucherData data, int port) : data_(std::move(data)) {
  HttpTestServerOptions options;
  options.port = port;
  server_ = std::make_unique<HttpTestServer>(
      [this](const RecordedRequest& request) { return handle(request); }, options);
}

// Closes the port before the members are destroyed.
EvoucherSimulator::~EvoucherSimulator() { stop(); }

std::string EvoucherSimulator::base_url() const { return server_->url() + "/KRYN/"; }
std::string EvoucherSimulator::wsdl_url() const { return base_url() + "services/OCXService?wsdl"; }
std::string EvoucherSimulator::endpoint_url() const { return base_url() + "services/OCXService"; }
int EvoucherSimulator::port() const { return server_->port(); }
// Example: template_url("1", "2") gives base_url() + "design/model?vmId=1&pageNo=2". The arguments
// are inserted without URL encoding.
std::string EvoucherSimulator::template_url(const std::string& vm_id, const std::string& page_no) const {
  return base_url() + "design/model?vmId=" + vm_id + "&pageNo=" + page_no;
}
std::string EvoucherSimulator::template_save_url() const { return base_url() + "design/save"; }

void EvoucherSimulator::set_answer(const std::string& operation, SoapValue answer) {
  // The type check keeps build_response from meeting a value that does not match the operation's
  // declared result. It runs before locking because it touches no member state.
  const auto* op = vellum::service::find_operation(operation);
  if (op == nullptr || !vellum::service::value_matches(op->result, answer)) {
    throw platform::Error(platform::ErrorKind::Argument,
                          "no operation " + operation + " answering that type");
  }
  std::lock_guard lock(mutex_);
  answers_[operation] = std::move(answer);
}

void EvoucherSimulator::set_fault(const std::string& operation, const std::string& fault_string,
                                  const std::string& fault_code) {
  std::lock_guard lock(mutex_);
  // The pair is stored as (code, string), the reverse of the parameter order. A later call for the
  // same operation replaces the earlier fault.
  faults_[operation] = {fault_code, fault_string};
}

void EvoucherSimulator::clear_scripts() {
  std::lock_guard lock(mutex_);
  answers_.clear();
  faults_.clear();
}

void EvoucherSimulator::set_down(bool down) {
  std::lock_guard lock(mutex_);
  down_ = down;
}

void EvoucherSimulator::set_wsdl_override(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  wsdl_override_ = std::move(text);
}

// The change runs with the mutex held, so it must not call any locking method of this simulator,
// or it would deadlock on the non-recursive mutex.
void EvoucherSimulator::update_data(const std::function<void(EvoucherData&)>& change) {
  std::lock_guard lock(mutex_);
  change(data_);
}

void EvoucherSimulator::stop() {
  if (server_) server_->stop();
}

std::vector<SimulatedCall> EvoucherSimulator::calls() const {
  std::lock_guard lock(mutex_);
  // Returns a copy so the caller can read it after the lock is released.
  return calls_;
}

int EvoucherSimulator::wsdl_fetches() const {
  std::lock_guard lock(mutex_);
  return wsdl_fetches_;
}

int EvoucherSimulator::print_count(const std::string& adm_div_code, int32_t st_year,
                                   const std::string& vt_code, const std::string& voucher_no) const {
  std::lock_guard lock(mutex_);
  // Uses the same key as addPrintTimes, so a voucher never printed reads 0.
  const auto found = print_counts_.find(count_key(adm_div_code, st_year, vt_code, voucher_no));
  return found == print_counts_.end() ? 0 : found->second;
}

Reply EvoucherSimulator::handle(const RecordedRequest& request) {
  std::unique_lock lock(mutex_);
  // Checked before the path, so designer pages and the WSDL also answer 503 while the simulator is
  // down.
  if (down_) {
    return Reply{503, "<html><body><h1>503 Service Unavailable</h1></body></html>", "text/html", {}};
  }
  // rfind at position 0 is a prefix test. The lock is released first because the template store
  // has its own mutex and uses none of this object's state.
  if (request.path.rfind(kDesignPath, 0) == 0) {
    lock.unlock();
    if (std::optional<Reply> reply = templates_.handle(request)) return std::move(*reply);
    return Reply{404, "not found", "text/plain", {}};
  }
  if (request.path != kServicePath) return Reply{404, "not found", "text/plain", {}};
  // Only the exact queries "wsdl" and "WSDL" fetch the WSDL; any other GET falls through to 405.
  if (request.method == "GET" && (request.query == "wsdl" || request.query == "WSDL")) {
    ++wsdl_fetches_;
    // The WSDL is built from the live server address on each fetch, so its soap:address carries
    // the actual port.
    std::string wsdl = wsdl_override_ ? *wsdl_override_ : build_wsdl(server_->url() + kServicePath);
    return Reply{200, std::move(wsdl), "text/xml; charset=utf-8", {}};
  }
  if (request.method != "POST") return Reply{405, "method not allowed", "text/plain", {}};
  // Released because handle_call parses the body without the lock and then locks the non-recursive
  // mutex itself.
  lock.unlock();
  return handle_call(request.body);
}

Reply EvoucherSimulator::handle_call(const std::string& body) {
  auto fault_reply = [](const std::string& code, const std::string& message) {
    return Reply{500, vellum::service::build_fault(code, message), "text/xml; charset=utf-8", {}};
  };
  vellum::service::SoapRequest request;
  // Parsing needs no shared state, so it happens before locking. An unparsable body answers a
  // client fault and is never recorded in calls_.
  try {
    request = vellum::service::read_request(body);
  } catch (const platform::Error& error) {
    return fault_reply("soapenv:Client", error.what());
  }
  const vellum::service::Operation& op = *request.operation;
  std::lock_guard lock(mutex_);
  // Recorded before faults and answers are handled, so calls that end in a scripted fault or a
  // refusal still appear in calls().
  calls_.push_back({op.name, request.arguments});
  // The operation's own fault is checked before the wildcard "*", so it wins when both are set.
  for (const std::string& key : {std::string(op.name), std::string("*")}) {
    const auto fault = faults_.find(key);
    if (fault != faults_.end()) return fault_reply(fault->second.first, fault->second.second);
  }
  try {
    // A thrown Fault carries its own text. Any other exception, such as a wrong argument type,
    // answers its what() as a server fault.
    return Reply{200,
                 vellum::service::build_response(op, answer(op.name, request.arguments)),
                 "text/xml; charset=utf-8",
                 {}};
  } catch (const Fault& fault) {
    return fault_reply("soapenv:Server", fault.fault_string);
  } catch (const std::exception& error) {
    return fault_reply("soapenv:Server", error.what());
  }
}

// Called with the mutex held.
SoapValue EvoucherSimulator::answer(const std::string& name, const std::vector<SoapValue>& args) {
  // A scripted answer overrides the data set and bypasses all argument reading below.
  const auto scripted = answers_.find(name);
  if (scripted != answers_.end()) return scripted->second;

  if (name == "getVoucherAndSign") {
    // The arguments are division, year, voucher type and the base64 GBK voucher number. An unknown
    // voucher answers an empty string rather than a fault.
    const VoucherEntry* voucher = data_.find_voucher(text(args, 0), number(args, 1), text(args, 2),
                                                     decode_voucher_number(text(args, 3)));
    return voucher ? voucher_and_signs_document(*voucher) : std::string();
  }
  if (name == "getVoucherModel") {
    const TemplateEntry* entry = data_.find_template(text(args, 0), text(args, 1));
    if (entry == nullptr) throw Fault{"未找到凭证模板: " + text(args, 0) + "/" + text(args, 1)};
    return entry->document;
  }
  if (name == "verfiyVoucherOriginal") {
    // The voucher text is argument 0 and the keys follow at 1 to 4. Here the voucher number is
    // plain text, not base64.
    const VoucherEntry* voucher =
        data_.find_voucher(text(args, 1), number(args, 2), text(args, 3), text(args, 4));
    if (voucher == nullptr) throw Fault{"凭证不存在: " + text(args, 4)};
    const std::string held = voucher_text(*voucher);
    std::string given;
    // CR and LF are dropped because the held text has no line breaks while a caller may wrap its
    // text. For example, "abc\r\ndef" compares as "abcdef".
    for (char c : text(args, 0)) {
      if (c != '\r' && c != '\n') given += c;
    }
    if (given != held) throw Fault{"凭证原文校验失败: " + text(args, 4)};
    return std::monostate{};
  }
  if (name == "lookVoucherByNo") {
    // Only the first number of the array is looked up. An empty array or an unknown voucher
    // answers an empty string.
    const auto& numbers = std::get<vellum::service::ArrayOf_soapenc_string>(args.at(4));
    if (numbers.empty()) return std::string();
    const VoucherEntry* voucher =
        data_.find_voucher(text(args, 1), number(args, 2), text(args, 3), numbers.front());
    return voucher ? plain_base64(gbk(voucher->voucher_data_xml)) : std::string();
  }
  if (name == "addPrintTimes") {
    // Splits the decoded text at commas and counts each non-empty piece once. For "N1,,N2," the
    // pieces are "N1", "", "N2" and "", so N1 and N2 are incremented. The condition start <= size
    // is what lets the last, empty piece after the final comma be examined and skipped. A repeated
    // number is counted once per occurrence.
    const std::string numbers = decode_voucher_number(text(args, 3));
    size_t start = 0;
    while (start <= numbers.size()) {
      const size_t comma = numbers.find(',', start);
      const std::string no =
          numbers.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (!no.empty()) ++print_counts_[count_key(text(args, 0), number(args, 1), text(args, 2), no)];
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    return std::monostate{};
  }
  if (name == "queryVoucherPrintCount") {
    // The voucher number here is plain text, unlike in addPrintTimes, and an uncounted voucher
    // answers 0.
    const auto found =
        print_counts_.find(count_key(text(args, 1), number(args, 2), text(args, 3), text(args, 4)));
    return found == print_counts_.end() ? 0 : found->second;
  }
  if (name == "saveStampVoucher") {
    // Any refusal is thrown as Fault from inside the call; success always answers the map {result:
    // "0"}.
    accept_stamped_voucher(data_, text(args, 1), number(args, 2), text(args, 3), text(args, 4));
    return vellum::service::Map{{std::string("result"), std::string("0")}};
  }
  if (name == "getESignProviderInfo") return data_.esign_provider;
  // The configuration text is served as base64 of its GBK form.
  if (name == "getSureConfFile") return plain_base64(gbk(data_.sure_conf_file));
  if (name == "getEStampProvider") return data_.estamp_provider;
  if (name == "getEStampServerUrl") return data_.estamp_server_url;
  if (name == "getDate") return data_.server_date;
  if (name == "getTime") return data_.server_time;
  if (name == "getErrModeFlag") return data_.err_mode_flag;

  // Operations not handled above answer the empty value of their declared result type.
  switch (vellum::service::find_operation(name)->result) {
    case SoapType::None:
      return std::monostate{};
    case SoapType::String:
    case SoapType::Bytes:
      return std::string();
    case SoapType::Int:
      return int32_t{0};
    case SoapType::StringArray:
      return vellum::service::ArrayOf_soapenc_string{};
    case SoapType::AnyTypeArray:
      return vellum::service::ArrayOf_xsd_anyType{};
    case SoapType::Map:
      return vellum::service::Map{};
  }
  // Reached only for a result type that no case names.
  return std::monostate{};
}

}  // namespace testkit::evoucher
