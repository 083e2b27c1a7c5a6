/*
 * Implements the report. Template text is parsed into a TemplateState held by shared_ptr, while
 * picture boxes reach that state only through weak_ptrs, so once a new template replaces the state
 * they are stale. Each rendering call re-plans the pages from the current template and data
 * through with_content, then draws rasters, PNG or PDF pages. Printing runs BeginLoopPrint, then
 * any number of LoopPrint calls, then EndLoopPrint: Begin picks the settings, the first LoopPrint
 * opens the printer stream with a streaming PdfWriter, and End finishes both. Export writes a
 * workbook, or a PDF built in memory.
 */
#include "control/report/report.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "control/report/picture_decoder.h"
#include "control/report/spreadsheet_export.h"
#include "control/report/template_parser.h"
#include "platform/base/error.h"
#include "platform/files/files.h"
#include "platform/http/http_client.h"
#include "platform/paths/paths.h"
#include "platform/text/base64_text.h"
#include "platform/ui/ui.h"

namespace report_engine {

using platform::Error;
using platform::ErrorKind;

// The loaded template with the pictures placed into its boxes; replaced as a whole by a new
// template, so controls looked up before can tell that their template is gone.
struct TemplateState {
  std::string text;  // as loaded
  ReportTemplate tpl;
  PictureMap pictures;
};

// An open print job: the settings chosen at BeginLoopPrint, and once the first part is added,
// the stream to the printer with the PDF document being written into it. Members go in
// reverse order: the writer before the stream it writes to.
struct Report::Job {
  PrintSettings settings;
  int generate_style = 0;
  int parts = 0;
  std::unique_ptr<PrintJobStream> stream;
  std::unique_ptr<PdfWriter> pdf;
};

namespace {

const Element* find_named(const ReportTemplate& tpl, std::string_view name) {
  // Unnamed elements never match, and when two elements share a name the first in template order
  // wins.
  for (const Element& e : tpl.elements)
    if (!e.name.empty() && e.name == name) return &e;
  return nullptr;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

bool is_address(std::string_view name) {
  return starts_with_ignoring_case(name, "http://") || starts_with_ignoring_case(name, "https://");
}

// "c:\x", "D:/x" and names with backslashes are Windows paths the page passes on; they go
// through the machine's drive mapping. Other names are paths of this system.
bool is_windows_path(std::string_view name) {
  // "c:\x" and "D:/x" count for their drive letter, "a\b" for its backslash; "/srv/a.txt" is
  // neither and is read as it stands.
  bool drive = name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
  return drive || name.find('\\') != std::string_view::npos;
}

std::string fetch_template(const std::string& address) {
  platform::HttpResponse response = platform::HttpClient().get(address);
  // Any status but 200, other 2xx codes included, fails with the status in the message.
  if (response.status != 200)
    throw Error(ErrorKind::System, "cannot fetch the template \"" + address + "\": HTTP status " +
                                       std::to_string(response.status));
  return response.body;
}

std::string read_file(const std::string& file_name) {
  std::ifstream in(file_name, std::ios::binary);
  if (!in) throw Error(ErrorKind::System, "cannot open the template file \"" + file_name + "\"");
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw Error(ErrorKind::System, "cannot read the template file \"" + file_name + "\"");
  return text.str();
}

}  // namespace

void BinaryObject::LoadFromBase64Text(std::string_view text) { bytes_ = platform::decode_base64_text(text); }

void PictureBox::LoadFromBinary(const BinaryObject& data) {
  // Locked before decoding, so a stale box fails at once; holding the lock also keeps the state
  // alive until the assignment below.
  auto state = state_.lock();
  if (!state) throw Error(ErrorKind::Argument, "picture box \"" + name_ + "\" belongs to a template that was replaced");
  std::shared_ptr<const Picture> picture;
  try {
    // Decoding before touching the map means a failed decode keeps the box's earlier picture.
    // Shared decoding gives equal bytes in several boxes one picture with one id.
    picture = decode_shared_picture(data.Bytes());
  } catch (const Error& e) {
    // Rethrown with the same kind, the box's name put before the decoder's message.
    throw Error(e.kind(), "picture box \"" + name_ + "\": " + e.what());
  }
  state->pictures[name_] = std::move(picture);
}

void PictureBox::Clear() {
  // A stale box clears nothing and raises nothing.
  if (auto state = state_.lock()) state->pictures.erase(name_);
}

bool PictureBox::HasPicture() const {
  auto state = state_.lock();
  return state && state->pictures.count(name_) != 0;
}

ReportControl::ReportControl(std::weak_ptr<TemplateState> state, std::string name, ElementKind kind) : kind_(kind) {
  // The name is kept only in the picture box, so Name() and the box's error messages read the same
  // copy.
  picture_.state_ = std::move(state);
  picture_.name_ = std::move(name);
}

PictureBox& ReportControl::AsPictureBox() {
  if (kind_ != ElementKind::Picture)
    throw Error(ErrorKind::Argument, "control \"" + picture_.name_ + "\" is not a picture box");
  return picture_;
}

// state_ starts as an empty state and is only ever replaced by another, so Template and the rest
// dereference it without a check.
Report::Report() : state_(std::make_shared<TemplateState>()) {}
Report::~Report() = default;

const ReportTemplate& Report::Template() const { return state_->tpl; }

void Report::LoadFromStr(std::string_view template_text) {
  // Parsing into a fresh state first means a parse error leaves the current state and its pictures
  // untouched. Once the report lets go of the old state, controls looked up earlier lock to
  // nothing. Data and recordset are not touched.
  auto fresh = std::make_shared<TemplateState>();
  fresh->tpl = parse_template(template_text);
  fresh->text = template_text;
  state_ = std::move(fresh);
}

const std::string& Report::SaveToStr() const { return state_->text; }

void Report::TextEncode(int encoding) {
  // Only 2 is accepted; text is always UTF-8, so there is nothing to store.
  if (encoding != kTextEncodeUtf8)
    throw Error(ErrorKind::Unsupported, "TextEncode: text encoding " + std::to_string(encoding) +
                                            " is not supported (template text is UTF-8, encoding 2)");
}

void Report::LoadFromFile(const std::string& file_name) {
  // Addresses are tested first. "c:\r\a.txt" is read through resolve_windows_path, and
  // "/srv/a.txt" is read directly.
  std::string text = is_address(file_name)      ? fetch_template(file_name)
                     : is_windows_path(file_name) ? read_file(platform::resolve_windows_path(file_name).string())
                                                  : read_file(file_name);
  try {
    LoadFromStr(text);
  } catch (const Error& e) {
    // Only parse errors gain the file name here; read and fetch errors already name it.
    throw Error(e.kind(), "\"" + file_name + "\" " + e.what());
  }
}

void Report::LoadDataFromXML(std::string_view xml_text) {
  // Parsed into a local first, so malformed XML keeps both the old data and the loaded pictures.
  ReportData fresh = parse_report_data(xml_text);
  data_ = std::move(fresh);
  state_->pictures.clear();
}

std::shared_ptr<ReportControl> Report::ControlByName(std::string_view name) const {
  const Element* e = find_named(state_->tpl, name);
  if (!e) return nullptr;
  // Built with new because the constructor is private to Report. Each call returns a new control
  // object, and state_ converts to the weak reference the box keeps.
  return std::shared_ptr<ReportControl>(new ReportControl(state_, e->name, e->kind));
}

template <class Fn>
auto Report::with_content(Fn&& fn) const {
  // Pages are planned again on every call, so counts and pages always follow the current template
  // and data.
  std::vector<PagePlan> pages = plan_pages(state_->tpl, data_);
  PageContent content{state_->tpl, data_, state_->pictures, pages};
  return fn(content);
}

size_t Report::PageCount() const { return plan_pages(state_->tpl, data_).size(); }

RasterPage Report::RenderPage(size_t page_index, double zoom) const {
  return with_content([&](const PageContent& content) {
    // The index counts from 0 but the message from 1: index 5 of 3 pages gives "page 6 does not
    // exist (the report has 3)".
    if (page_index >= content.pages.size())
      throw Error(ErrorKind::Argument, "page " + std::to_string(page_index + 1) + " does not exist (the report has " +
                                           std::to_string(content.pages.size()) + ")");
    return render_raster(content, page_index, zoom);
  });
}

std::string Report::RenderPagePng(size_t page_index, double zoom) const { return encode_png(RenderPage(page_index, zoom)); }

void Report::AddPagesTo(PdfWriter& pdf, size_t first, size_t last) const {
  with_content([&](const PageContent& content) {
    // Clamped to the real pages: first 2 and last SIZE_MAX over 5 pages adds indexes 2 to 4; a
    // first past the end adds nothing.
    for (size_t i = first; i < content.pages.size() && i <= last; ++i) pdf.add_page(content, i);
    return 0;
  });
}

std::string Report::RenderPdf() const {
  // A writer without a sink: the document is assembled in memory and returned by finish().
  PdfWriter pdf;
  AddPagesTo(pdf);
  return pdf.finish();
}

PrintService& Report::service(const char* operation) const {
  // The message starts with the calling operation's name.
  if (!print_service_)
    throw Error(ErrorKind::Unsupported, std::string(operation) + ": no printer is available (no print service is set up)");
  return *print_service_;
}

void Report::Print(bool show_print_dialog) {
  // A cancelled dialog prints nothing. If LoopPrint throws, the job stays open until the next
  // BeginLoopPrint or AbandonLoopPrint.
  if (!BeginLoopPrint(0, show_print_dialog)) return;
  LoopPrint();
  EndLoopPrint();
}

void Report::PrintPreview(bool) {
  // The preview draws from this report as it is while the window is open; the control's thread
  // waits for the window, so nothing changes the report meanwhile.
  platform::PreviewRequest request;
  request.title = state_->tpl.title;
  request.page_count = static_cast<int>(PageCount());
  // The lambda reads this report at call time. A negative page is refused here because the cast to
  // size_t would turn it into a huge index; pages past the end are refused by RenderPage.
  request.page_png = [this](int page, double zoom) {
    if (page < 0) throw Error(ErrorKind::Argument, "page " + std::to_string(page + 1) + " does not exist");
    return RenderPagePng(static_cast<size_t>(page), zoom);
  };
  platform::current_ui().show_preview(request);
}

bool Report::BeginLoopPrint(int generate_style, bool show_print_dialog) {
  // The service is checked before anything else, so without a service an open job is left as it
  // is.
  PrintService& printer = service("BeginLoopPrint");
  // The earlier job is cancelled even when the user then cancels the dialog.
  AbandonLoopPrint();
  std::optional<PrintSettings> settings = printer.choose_printer(show_print_dialog, state_->tpl.title);
  if (!settings) return false;
  job_ = std::make_unique<Job>();
  job_->settings = std::move(*settings);
  job_->generate_style = generate_style;
  return true;
}

void Report::LoopPrint() {
  if (!job_) throw Error(ErrorKind::Argument, "LoopPrint: no print job is open (BeginLoopPrint first)");
  Job& job = *job_;
  // The printer stream opens only with the first part, so a job that never gets a part contacts no
  // printer.
  if (!job.stream) {
    job.stream = service("LoopPrint").start_job(job.settings, PrintJobInfo{state_->tpl.title, job.generate_style});
    PrintJobStream* stream = job.stream.get();
    // The sink keeps a plain pointer to the stream owned by the same Job.
    job.pdf = std::make_unique<PdfWriter>([stream](const char* data, size_t size) { stream->write(data, size); });
  }
  AddPagesTo(*job.pdf);
  // Parts are counted only after every page was added.
  ++job.parts;
}

void Report::EndLoopPrint() {
  if (!job_) throw Error(ErrorKind::Argument, "EndLoopPrint: no print job is open (BeginLoopPrint first)");
  // Moving the job out first closes it even if a finish below throws; the local then drops the
  // unfinished stream, which cancels the job.
  std::unique_ptr<Job> job = std::move(job_);
  // No part means no stream was opened, so nothing is sent.
  if (job->parts == 0) return;
  // Writes the PDF's closing bytes through the stream before the stream submits the job.
  job->pdf->finish();
  bool printed = job->stream->finish();
  // The handler runs only when finish reports false, not when it throws.
  if (!printed && print_aborted_) print_aborted_();
}

// Dropping the stream without finish() cancels the job, as PrintJobStream lays down.
void Report::AbandonLoopPrint() noexcept { job_.reset(); }

namespace {

// The pages an export-options answer selects, from 0; throws for pages the report lacks.
std::pair<size_t, size_t> chosen_pages(const platform::ExportOptionsAnswer& answer, size_t page_count) {
  // Both zero mean every page; AddPagesTo clamps SIZE_MAX to the real count.
  if (answer.first_page == 0 && answer.last_page == 0) return {0, SIZE_MAX};
  // A last page of 0 means the final page: first 2, last 0 over 5 pages gives {1, 4}. A first page
  // of 0 with a last of 3 throws.
  const int last = answer.last_page == 0 ? static_cast<int>(page_count) : answer.last_page;
  if (answer.first_page < 1 || last < answer.first_page || static_cast<size_t>(last) > page_count)
    throw Error(ErrorKind::Argument, "ExportDirect: pages " + std::to_string(answer.first_page) + " to " +
                                         std::to_string(last) + " are not pages of the report (it has " +
                                         std::to_string(page_count) + ")");
  return {static_cast<size_t>(answer.first_page - 1), static_cast<size_t>(last - 1)};
}

// Written whole, so no reader ever sees half a file and a failed export leaves an earlier file as
// it was.
void write_whole_file(const std::string& file_name, const std::string& bytes) {
  try {
    platform::write_file_atomically(file_name, bytes);
  } catch (const Error& e) {
    // Any error from the file layer becomes a System error, prefixed with the operation.
    throw Error(ErrorKind::System, std::string("ExportDirect: ") + e.what());
  }
}

}  // namespace

void Report::ExportDirect(int export_type, const std::string& file_name, bool show_options_dialog, bool) {
  // The type is checked before any dialog is shown.
  if (export_type != 1 && export_type != 5)
    throw Error(ErrorKind::Argument, "ExportDirect: export type " + std::to_string(export_type) + " is not known");
  platform::ExportOptionsAnswer options;
  if (show_options_dialog) {
    std::error_code ec;
    // The dialog shows the absolute path, or the name as given when it cannot be made absolute.
    std::filesystem::path shown = std::filesystem::absolute(file_name, ec);
    std::optional<platform::ExportOptionsAnswer> answer = platform::current_ui().ask_export_options(
        {export_type == 5 ? platform::ExportKind::Pdf : platform::ExportKind::Workbook,
         ec ? file_name : shown.string(), static_cast<int>(PageCount())});
    // Cancelling writes nothing.
    if (!answer) return;
    options = *answer;
  }
  if (export_type == 1) {
    // The workbook takes only the header-fields choice; page choices do not apply.
    write_spreadsheet(file_name, spreadsheet_rows(state_->tpl, data_, options.header_fields),
                      spreadsheet_column_widths(state_->tpl));
    return;
  }
  // The PDF is assembled whole in memory, then written in one piece.
  auto [first, last] = chosen_pages(options, PageCount());
  PdfWriter pdf;
  AddPagesTo(pdf, first, last);
  write_whole_file(file_name, pdf.finish());
}

}  // namespace report_engine
