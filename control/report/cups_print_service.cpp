/*
 * Prints PDF jobs on CUPS destinations through libcups. list() merges the scheduler's queues with
 * the IPP printers of the printer config, choose_printer() either checks the print dialog's answer
 * or picks the default, and start_job() opens the chosen destination and returns a CupsJobStream.
 * The stream creates the IPP job and starts its PDF document in its constructor, batches write()
 * calls into 64 KiB sends, and in finish() completes the document and polls job-state until the
 * job ends or the follow limit passes. A stream dropped before finish() closes its connection and
 * cancels the job on a fresh one.
 */
#include "control/report/cups_print_service.h"

#include <cups/cups.h>

#include <regex>
#include <thread>

#include "platform/base/error.h"
#include "platform/ui/ui.h"

namespace report_engine {
namespace {

using platform::Error;
using platform::ErrorKind;

// Bounds both the scheduler connection and every destination connection, including the reconnects
// made to query or cancel a job.
constexpr int kConnectTimeoutMs = 5000;
constexpr int kMaxCopies = 999;
// Pause between job-state polls in follow(), so a job is queried at most once per 20 ms.
constexpr auto kFollowInterval = std::chrono::milliseconds(20);
// write() sends only once this much has gathered; for example, three writes of 30 KiB go out as
// one 90 KiB send after the third, and the remainder waits for finish().
constexpr size_t kWriteBuffer = 64 * 1024;

struct DestDeleter {
  void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
using DestPtr = std::unique_ptr<cups_dest_t, DestDeleter>;

struct HttpDeleter {
  void operator()(http_t* http) const { httpClose(http); }
};
using HttpPtr = std::unique_ptr<http_t, HttpDeleter>;

struct InfoDeleter {
  void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};
using InfoPtr = std::unique_ptr<cups_dinfo_t, InfoDeleter>;

// Falls back to fixed text when libcups has no message, so every thrown error still ends with a
// reason.
std::string last_cups_error() {
  const char* text = cupsLastErrorString();
  return text && *text ? text : "no reason given";
}

// The machine's CUPS server, or null when none answers.
HttpPtr connect_scheduler() {
  // Blocking connection to cupsServer() on ippPort() with the user's encryption setting; it is
  // null when nothing answers within kConnectTimeoutMs.
  return HttpPtr(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectTimeoutMs, nullptr));
}

// A destination of either kind, connected: to the printer itself for an IPP address, to the
// CUPS server for one of its queues.
struct OpenDestination {
  DestPtr dest;
  HttpPtr http;
  // Resource path filled in by cupsConnectDest, used later as the target of job-state requests.
  std::string resource;
  // Remembers the connection kind so that reconnects for querying or cancelling use the same kind
  // as the job's connection.
  unsigned flags = CUPS_DEST_FLAGS_NONE;
};

// With a URI, the destination is built from the printer's address without the scheduler; otherwise
// the scheduler is asked for the named queue. The result is null when there is no scheduler or no
// such queue.
DestPtr find_dest(const std::string& name, const std::string& uri) {
  if (!uri.empty()) return DestPtr(cupsGetDestWithURI(name.c_str(), uri.c_str()));
  HttpPtr scheduler = connect_scheduler();
  if (!scheduler) return nullptr;
  return DestPtr(cupsGetNamedDest(scheduler.get(), name.c_str(), nullptr));
}

HttpPtr connect(cups_dest_t* dest, unsigned flags, std::string* resource) {
  // Starts empty, so a failed connection leaves an empty resource.
  char buffer[1024] = "";
  HttpPtr http(cupsConnectDest(dest, flags, kConnectTimeoutMs, nullptr, buffer, sizeof buffer, nullptr, nullptr));
  if (resource) *resource = buffer;
  return http;
}

OpenDestination open_destination(const std::string& name, const std::string& uri) {
  OpenDestination open;
  open.dest = find_dest(name, uri);
  if (!open.dest) throw Error(ErrorKind::System, "the printer \"" + name + "\" is not known: " + last_cups_error());
  // IPP addresses are reached directly as devices, while queue names go through the scheduler.
  open.flags = uri.empty() ? CUPS_DEST_FLAGS_NONE : CUPS_DEST_FLAGS_DEVICE;
  open.http = connect(open.dest.get(), open.flags, &open.resource);
  if (!open.http)
    throw Error(ErrorKind::System, "cannot reach the printer \"" + name + "\": " + last_cups_error());
  return open;
}

const char* printer_uri(cups_dest_t* dest) {
  const char* uri = cupsGetOption("printer-uri-supported", dest->num_options, dest->options);
  // Uses printer-uri-supported when present, then device-uri; it is null when the destination has
  // neither, and job_state then reports 0.
  return uri ? uri : cupsGetOption("device-uri", dest->num_options, dest->options);
}

// The job's state at the printer, or 0 when the printer does not tell.
int job_state(http_t* http, cups_dest_t* dest, const std::string& resource, int job_id) {
  const char* uri = printer_uri(dest);
  if (!uri) return 0;
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_id);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-state");
  // An empty resource is sent as "/". A failed request gives a null response, so the state stays 0
  // and reads as "printer does not tell".
  ipp_t* response = cupsDoRequest(http, request, resource.empty() ? "/" : resource.c_str());
  int state = 0;
  if (response) {
    if (ipp_attribute_t* attr = ippFindAttribute(response, "job-state", IPP_TAG_ENUM)) state = ippGetInteger(attr, 0);
    ippDelete(response);
  }
  return state;
}

// IPP job states are ordered pending 3 through stopped 6, then canceled 7, aborted 8 and completed
// 9, so anything at or above canceled is terminal.
bool finished_state(int state) { return state >= IPP_JSTATE_CANCELED; }

// One job at the printer: created in the constructor, its one document streamed through
// write(), completed and followed in finish(), cancelled when dropped unfinished.
class CupsJobStream : public PrintJobStream {
 public:
  // The steps run in order: read capabilities, create the job with its options, then open its
  // single PDF document. Each step throws through fail() when refused.
  CupsJobStream(OpenDestination open, const PrintSettings& settings, const PrintJobInfo& info,
                std::chrono::milliseconds follow_limit)
      : open_(std::move(open)), name_(settings.printer), follow_limit_(follow_limit) {
    info_.reset(cupsCopyDestInfo(open_.http.get(), open_.dest.get()));
    if (!info_) fail("cannot read the printer's capabilities");
    cups_option_t* options = nullptr;
    int count = 0;
    // Copies are always sent; page-ranges and media are sent only when they are set.
    count = cupsAddIntegerOption("copies", settings.copies, count, &options);
    if (!settings.page_ranges.empty()) count = cupsAddOption("page-ranges", settings.page_ranges.c_str(), count, &options);
    if (!settings.media.empty()) count = cupsAddOption("media", settings.media.c_str(), count, &options);
    const std::string title = info.title.empty() ? "report" : info.title;
    ipp_status_t status = cupsCreateDestJob(open_.http.get(), open_.dest.get(), info_.get(), &job_id_, title.c_str(),
                                            count, options);
    cupsFreeOptions(count, options);
    // Statuses above IPP_STATUS_OK_EVENTS_COMPLETE fall outside IPP's successful range, and a
    // non-positive job id means no job was created.
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE || job_id_ <= 0) fail("the printer refused the job");
    // The final argument marks this as the job's last document; HTTP_STATUS_CONTINUE means the
    // printer is ready for data.
    if (cupsStartDestDocument(open_.http.get(), open_.dest.get(), info_.get(), job_id_, title.c_str(), CUPS_FORMAT_PDF,
                              0, nullptr, 1) != HTTP_STATUS_CONTINUE)
      fail("the printer refused the document");
    buffer_.reserve(kWriteBuffer);
  }

  ~CupsJobStream() override {
    // A finished job, or one that was never created, is left alone.
    if (finished_ || job_id_ <= 0) return;
    // Ending the connection ends the unfinished document; the job is then cancelled on a new
    // connection, so nothing of it is printed.
    open_.http.reset();
    // If no new connection can be made, the job is not cancelled.
    if (HttpPtr http = connect(open_.dest.get(), open_.flags, nullptr))
      cupsCancelDestJob(http.get(), open_.dest.get(), job_id_);
  }

  void write(const char* data, size_t size) override {
    // Once the printer has cancelled or aborted the job, later data is dropped without error so
    // the engine can finish drawing.
    if (aborted_) return;
    buffer_.append(data, size);
    if (buffer_.size() >= kWriteBuffer) flush();
  }

  // Flushes the rest of the buffer before completing the document. Either step may find the job
  // ended at the printer, and then the document is not completed. finished_ is set even then, so
  // the destructor does not cancel; a throw from fail() leaves it unset, and the destructor
  // cancels.
  bool finish() override {
    if (!aborted_) {
      flush();
      if (!aborted_) {
        ipp_status_t status = cupsFinishDestDocument(open_.http.get(), open_.dest.get(), info_.get());
        if (status > IPP_STATUS_OK_EVENTS_COMPLETE) {
          if (!ended_at_printer()) fail("the printer refused the document");
        }
      }
    }
    finished_ = true;
    return !aborted_ && follow();
  }

 private:
  [[noreturn]] void fail(const std::string& what) {
    throw Error(ErrorKind::System, "printing on \"" + name_ + "\" failed: " + what + ": " + last_cups_error());
  }

  // The buffer is cleared after a send, including a refused send when the job has ended at the
  // printer.
  void flush() {
    if (buffer_.empty()) return;
    if (cupsWriteRequestData(open_.http.get(), buffer_.data(), buffer_.size()) != HTTP_STATUS_CONTINUE) {
      if (!ended_at_printer()) fail("sending the document stopped");
    }
    buffer_.clear();
  }

  // After a refused transfer: whether the job was cancelled or aborted at the printer, which
  // is the print-aborted event rather than an error.
  bool ended_at_printer() {
    // Uses a separate connection because the streaming one is in the middle of a request. With no
    // connection the state is 0, so aborted_ stays false and the caller throws.
    HttpPtr http = connect(open_.dest.get(), open_.flags, nullptr);
    int state = http ? job_state(http.get(), open_.dest.get(), open_.resource, job_id_) : 0;
    aborted_ = state == IPP_JSTATE_CANCELED || state == IPP_JSTATE_ABORTED;
    return aborted_;
  }

  // Waits until the printer has completed, cancelled or aborted the job, or the follow limit
  // has passed (the job is then the printer's). True unless cancelled or aborted.
  bool follow() {
    // A state of 0 counts as handed over. A job still processing when the limit passes (120 s by
    // default) also returns true; only canceled or aborted returns false.
    const auto until = std::chrono::steady_clock::now() + follow_limit_;
    for (;;) {
      int state = job_state(open_.http.get(), open_.dest.get(), open_.resource, job_id_);
      if (state == 0) return true;
      if (finished_state(state)) return state == IPP_JSTATE_COMPLETED;
      if (std::chrono::steady_clock::now() >= until) return true;
      std::this_thread::sleep_for(kFollowInterval);
    }
  }

  OpenDestination open_;
  std::string name_;
  std::chrono::milliseconds follow_limit_;
  InfoPtr info_;
  int job_id_ = 0;
  std::string buffer_;
  bool aborted_ = false;
  bool finished_ = false;
};

// What a printer takes and its defaults, for the print dialog; empty when it does not answer.
void describe(platform::PrinterOffer& offer, const std::string& uri) {
  // Fills the offer step by step: description and location from the destination's options, then
  // paper sizes and defaults from its capabilities. It returns at the first step that fails,
  // leaving later fields unset.
  DestPtr dest = find_dest(offer.name, uri);
  if (!dest) return;
  if (const char* info = cupsGetOption("printer-info", dest->num_options, dest->options)) offer.description = info;
  if (const char* location = cupsGetOption("printer-location", dest->num_options, dest->options)) offer.location = location;
  HttpPtr http = connect(dest.get(), uri.empty() ? CUPS_DEST_FLAGS_NONE : CUPS_DEST_FLAGS_DEVICE, nullptr);
  if (!http) return;
  InfoPtr info(cupsCopyDestInfo(http.get(), dest.get()));
  if (!info) return;
  if (ipp_attribute_t* media = cupsFindDestSupported(http.get(), dest.get(), info.get(), "media"))
    for (int i = 0; i < ippGetCount(media); ++i)
      if (const char* m = ippGetString(media, i, nullptr)) offer.media.push_back(m);
  if (ipp_attribute_t* media = cupsFindDestDefault(http.get(), dest.get(), info.get(), "media"))
    if (const char* m = ippGetString(media, 0, nullptr)) offer.default_media = m;
  if (ipp_attribute_t* copies = cupsFindDestDefault(http.get(), dest.get(), info.get(), "copies"))
    offer.default_copies = std::max(1, ippGetInteger(copies, 0));
}

}  // namespace

// Splits on commas and matches each part: numbers have 1 to 6 digits with no leading zero, and
// blanks around parts are allowed. "1-3, 5,8-" passes, "3-1" fails the order check, and "1,,2"
// fails because the empty part does not match.
bool valid_page_ranges(const std::string& ranges) {
  if (ranges.empty()) return true;
  static const std::regex item(R"(\s*([1-9][0-9]{0,5})\s*(-\s*([1-9][0-9]{0,5})?)?\s*)");
  size_t start = 0;
  // The `<=` makes the empty part after a trailing comma get checked, so "1," is rejected.
  while (start <= ranges.size()) {
    size_t comma = ranges.find(',', start);
    std::string part = ranges.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    std::smatch m;
    if (!std::regex_match(part, m, item)) return false;
    // Group 3 is the range's end and group 1 its start; an open end ("8-") has no group 3 and
    // skips the check.
    if (m[3].matched && std::stol(m[3].str()) < std::stol(m[1].str())) return false;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

CupsPrintService::CupsPrintService(Options options) : options_(std::move(options)) {}

std::shared_ptr<CupsPrintService> CupsPrintService::from_machine() {
  Options options;
  options.config = read_printer_config(machine_printer_config_file());
  return std::make_shared<CupsPrintService>(std::move(options));
}

// CUPS queues come first, then configured printers. A configured printer is marked default only
// when no CUPS queue is: the one named by default_printer, or the first when none is named. With
// printers A and B and no name, A is the default; a name matching no printer leaves none marked.
std::vector<CupsPrintService::Destination> CupsPrintService::list() const {
  std::vector<Destination> out;
  bool system_default = false;
  if (options_.system_queues) {
    if (HttpPtr scheduler = connect_scheduler()) {
      cups_dest_t* dests = nullptr;
      int count = cupsGetDests2(scheduler.get(), &dests);
      for (int i = 0; i < count; ++i) {
        // Named instances of a queue are skipped, so each queue appears once.
        if (dests[i].instance) continue;
        out.push_back({dests[i].name, "", dests[i].is_default != 0});
        system_default = system_default || dests[i].is_default;
      }
      cupsFreeDests(count, dests);
    }
  }
  const PrinterConfig& config = options_.config;
  for (size_t i = 0; i < config.printers.size(); ++i) {
    const ConfiguredPrinter& p = config.printers[i];
    bool is_default = !system_default && (config.default_printer.empty() ? i == 0 : p.name == config.default_printer);
    out.push_back({p.name, p.uri, is_default});
  }
  return out;
}

std::vector<platform::PrinterOffer> CupsPrintService::destinations() const {
  std::vector<platform::PrinterOffer> offers;
  for (const Destination& d : list()) {
    platform::PrinterOffer offer;
    offer.name = d.name;
    offer.is_default = d.is_default;
    // Contacts each printer, so this can take up to the connection timeout per destination that
    // does not answer.
    describe(offer, d.uri);
    offers.push_back(std::move(offer));
  }
  return offers;
}

std::optional<PrintSettings> CupsPrintService::choose_printer(bool show_print_dialog, const std::string& document) {
  std::vector<Destination> dests = list();
  if (dests.empty())
    throw Error(ErrorKind::Unsupported, "no printer is set up: no CUPS queue answers and printers.conf names none");
  PrintSettings settings;
  if (!show_print_dialog) {
    settings.printer = dests.front().name;
    // Starts from the first entry; the last entry marked default then wins.
    for (const Destination& d : dests)
      if (d.is_default) settings.printer = d.name;
    return settings;
  }
  // The offers kept in request are the same list the answer is checked against below.
  platform::PrintDialogRequest request{document, destinations()};
  std::optional<platform::PrintDialogAnswer> answer = platform::current_ui().ask_print(request);
  if (!answer) return std::nullopt;
  const platform::PrinterOffer* chosen = nullptr;
  for (const platform::PrinterOffer& offer : request.printers)
    if (offer.name == answer->printer) chosen = &offer;
  if (!chosen) throw Error(ErrorKind::Argument, "the print dialog chose \"" + answer->printer + "\", which is not offered");
  if (answer->copies < 1 || answer->copies > kMaxCopies)
    throw Error(ErrorKind::Argument, "the print dialog asked for " + std::to_string(answer->copies) + " copies (1 to 999)");
  if (!valid_page_ranges(answer->page_ranges))
    throw Error(ErrorKind::Argument, "the print dialog's pages \"" + answer->page_ranges + "\" are not page ranges");
  // Paper is checked only when both the answer and the printer's reported sizes are non-empty.
  if (!answer->media.empty() && !chosen->media.empty() &&
      std::find(chosen->media.begin(), chosen->media.end(), answer->media) == chosen->media.end())
    throw Error(ErrorKind::Argument, "the printer \"" + chosen->name + "\" has no paper \"" + answer->media + "\"");
  settings.printer = answer->printer;
  settings.copies = answer->copies;
  settings.page_ranges = answer->page_ranges;
  settings.media = answer->media;
  return settings;
}

std::unique_ptr<PrintJobStream> CupsPrintService::start_job(const PrintSettings& settings, const PrintJobInfo& info) {
  // Looks the name up in a fresh list, so a printer gone since the dialog gives the error below;
  // the first entry with that name is used.
  for (const Destination& d : list())
    if (d.name == settings.printer)
      return std::make_unique<CupsJobStream>(open_destination(d.name, d.uri), settings, info, options_.follow_limit);
  throw Error(ErrorKind::System, "the printer \"" + settings.printer + "\" is no longer available");
}

}  // namespace report_engine
