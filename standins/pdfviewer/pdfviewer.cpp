// The external PDF viewer library (loaded as "SumatraPDF.dll"). `Sumatra_Init` takes the
// parent window (the address of the control's ViewerWindow) and answers a viewer handle, 0 when
// the window is unusable; `Sumatra_LoadPDF` draws the first page of the file, fitted into the
// window, and answers 1, or 0 when the file cannot be shown (the control does not read it).
// Rendering is mupdf's, with every mupdf error caught.

#include <iconv.h>
#include <mupdf/fitz.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" {
struct ViewerWindow {
  void* owner;
  int32_t width;
  int32_t height;
  void (*show)(void* owner, const uint8_t* rgb, int32_t width, int32_t height, int32_t page, int32_t pages);
};
}

namespace {

struct Viewer {
  ViewerWindow* window;
  fz_context* ctx;
};

// Every viewer made lives until the library is unloaded (there is no call to end one).
struct Viewers {
  std::vector<std::unique_ptr<Viewer>> all;
  ~Viewers() {
    for (auto& v : all) fz_drop_context(v->ctx);
  }
} viewers;

// The path arrives as ANSI text (the GBK code page); the file system names files in UTF-8. A path
// that is not valid GBK is used as it came.
std::string file_system_path(const char* ansi) {
  std::string in(ansi);
  iconv_t cd = iconv_open("UTF-8", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) return in;
  std::string out(in.size() * 3 / 2 + 4, '\0');
  char* src = in.data();
  size_t src_left = in.size();
  char* dst = out.data();
  size_t dst_left = out.size();
  const bool converted =
      iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<size_t>(-1) && src_left == 0;
  iconv_close(cd);
  if (!converted) return in;
  out.resize(out.size() - dst_left);
  return out;
}

bool draw_first_page(Viewer& v, const char* path) {
  fz_context* ctx = v.ctx;
  fz_document* doc = nullptr;
  fz_page* page = nullptr;
  fz_pixmap* pix = nullptr;
  fz_device* dev = nullptr;
  bool ok = false;
  fz_var(doc);
  fz_var(page);
  fz_var(pix);
  fz_var(dev);
  fz_var(ok);
  fz_try(ctx) {
    doc = fz_open_document(ctx, path);
    int pages = fz_count_pages(ctx, doc);
    if (pages <= 0) fz_throw(ctx, FZ_ERROR_GENERIC, "no pages");
    page = fz_load_page(ctx, doc, 0);
    fz_rect box = fz_bound_page(ctx, page);
    float bw = box.x1 - box.x0, bh = box.y1 - box.y0;
    if (bw <= 0 || bh <= 0) fz_throw(ctx, FZ_ERROR_GENERIC, "empty page");
    float scale = std::min(v.window->width / bw, v.window->height / bh);
    int w = std::max(1, static_cast<int>(bw * scale)), h = std::max(1, static_cast<int>(bh * scale));
    pix = fz_new_pixmap(ctx, fz_device_rgb(ctx), w, h, nullptr, 0);
    fz_clear_pixmap_with_value(ctx, pix, 255);
    dev = fz_new_draw_device(ctx, fz_identity, pix);
    fz_run_page(ctx, page, dev, fz_scale(scale, scale), nullptr);
    fz_close_device(ctx, dev);
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    const unsigned char* s = fz_pixmap_samples(ctx, pix);
    ptrdiff_t stride = fz_pixmap_stride(ctx, pix);
    for (int y = 0; y < h; ++y) std::copy_n(s + y * stride, w * 3, rgb.data() + static_cast<size_t>(y) * w * 3);
    v.window->show(v.window->owner, rgb.data(), w, h, 0, pages);
    ok = true;
  }
  fz_always(ctx) {
    fz_drop_device(ctx, dev);
    fz_drop_pixmap(ctx, pix);
    fz_drop_page(ctx, page);
    fz_drop_document(ctx, doc);
  }
  fz_catch(ctx) { ok = false; }
  return ok;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) intptr_t Sumatra_Init(intptr_t parent) {
  auto* window = reinterpret_cast<ViewerWindow*>(parent);
  if (window == nullptr || window->show == nullptr || window->width <= 0 || window->height <= 0) return 0;
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  if (ctx == nullptr) return 0;
  fz_register_document_handlers(ctx);
  viewers.all.push_back(std::make_unique<Viewer>(Viewer{window, ctx}));
  return reinterpret_cast<intptr_t>(viewers.all.back().get());
}

extern "C" __attribute__((visibility("default"))) int32_t Sumatra_LoadPDF(intptr_t viewer, const char* path) {
  auto* v = reinterpret_cast<Viewer*>(viewer);
  if (v == nullptr || path == nullptr) return 0;
  return draw_first_page(*v, file_system_path(path).c_str()) ? 1 : 0;
}
