// <vellum-view>: the voucher control's area in the page.
//
//   import { Vellum } from './vellum.js';
//   import './vellum-view.js';
//
//   <vellum-view id="area" style="height: 600px"></vellum-view>
//
//   const vellum = await Vellum.connect();
//   const area = document.getElementById('area');
//   area.vellum = vellum;                       // shows every picture the host sends
//   await vellum.SetCurrentVoucher('2026000001');
//   await area.rendered;                        // the picture of that call is on screen
//   await area.next();                          // paging and zoom go to the host, which
//   await area.zoomTo(1.5);                     // renders the area afresh
//
// Keyboard (when focused): PageDown/PageUp next/prior page, Home/End first/last, + and - zoom.
// The element fires "rendered" (detail: the picture's page, pages, zoom, width, height, and for a
// document page its left and top in the area) when a new picture is on screen. The area is the
// part "area": a page sizes it as the control's area (e.g. vellum-view::part(area) { width:
// 1000px; height: 700px }), and a document page is drawn where the control placed it there.

const ZOOM_STEPS = [0.25, 0.5, 0.75, 1, 1.25, 1.5, 2, 3];

const TEMPLATE = `
<style>
  :host { display: flex; flex-direction: column; border: 1px solid #b8c2cc; background: #e9edf1;
          font: 13px sans-serif; min-height: 200px; outline: none; }
  :host(:focus-visible) { box-shadow: 0 0 0 2px #5b9bd5; }
  .bar { display: flex; gap: 4px; align-items: center; padding: 4px 6px; background: #f7f9fa;
         border-bottom: 1px solid #d0d7de; }
  .bar button { min-width: 30px; }
  .bar .status { margin: 0 8px; min-width: 64px; text-align: center; }
  .scroll { flex: 1; overflow: auto; display: flex; justify-content: safe center; align-items: flex-start; padding: 8px; }
  img { background: #fff; box-shadow: 0 1px 4px rgba(0,0,0,.25); image-rendering: auto; }
  /* A document page sits where the control placed it in its area (the part "area"). */
  .scroll.placed { display: block; padding: 0; }
  .scroll.placed img { display: block; box-shadow: none; }
  img:not([src]) { display: none; }
  .empty { color: #6a737d; margin-top: 40px; }
</style>
<div class="bar" part="toolbar">
  <button type="button" data-action="first" title="首页 / First">|◀</button>
  <button type="button" data-action="prior" title="上一页 / Previous">◀</button>
  <span class="status page" part="page">– / –</span>
  <button type="button" data-action="next" title="下一页 / Next">▶</button>
  <button type="button" data-action="last" title="末页 / Last">▶|</button>
  <span style="flex:1"></span>
  <button type="button" data-zoom="-1" title="缩小 / Zoom out">−</button>
  <span class="status zoom" part="zoom">100%</span>
  <button type="button" data-zoom="1" title="放大 / Zoom in">+</button>
</div>
<div class="scroll" part="area"><span class="empty">—</span><img alt="voucher"></div>
`;

export class VellumView extends HTMLElement {
  #vellum = null;
  #onView = (event) => this.#show(event.detail);
  #picture = null;
  #renderedWaiters = [];
  #img;
  #empty;
  #scroll;

  constructor() {
    super();
    const shadow = this.attachShadow({ mode: 'open' });
    shadow.innerHTML = TEMPLATE;
    this.#img = shadow.querySelector('img');
    this.#empty = shadow.querySelector('.empty');
    this.#scroll = shadow.querySelector('.scroll');
    shadow.querySelector('.bar').addEventListener('click', (event) => {
      const button = event.target.closest('button');
      if (!button) return;
      if (button.dataset.action) this.#page(button.dataset.action);
      else this.#zoomStep(Number(button.dataset.zoom));
    });
    this.addEventListener('keydown', (event) => this.#key(event));
  }

  connectedCallback() {
    if (!this.hasAttribute('tabindex')) this.tabIndex = 0;
  }

  // The connection from Vellum.connect(); the element shows its pictures from then on.
  get vellum() {
    return this.#vellum;
  }

  set vellum(connection) {
    this.#vellum?.removeEventListener('view', this.#onView);
    this.#vellum = connection;
    connection?.addEventListener('view', this.#onView);
    if (connection?.lastView) this.#show(connection.lastView);
  }

  // { page, pages, zoom, width, height } of the picture on screen, or null.
  get picture() {
    return this.#picture && { ...this.#picture };
  }

  // Settles when the next picture is on screen (decoded and laid out).
  get rendered() {
    return new Promise((resolve) => this.#renderedWaiters.push(resolve));
  }

  first() { return this.#page('first'); }
  prior() { return this.#page('prior'); }
  next() { return this.#page('next'); }
  last() { return this.#page('last'); }
  zoomTo(zoom) { return this.#vellum?.view('zoom', zoom); }

  #page(action) {
    return this.#vellum?.view(action);
  }

  #zoomStep(direction) {
    const current = this.#picture?.zoom ?? 1;
    const steps = direction > 0 ? ZOOM_STEPS.filter((z) => z > current + 1e-6)
      : ZOOM_STEPS.filter((z) => z < current - 1e-6).reverse();
    if (steps.length) return this.zoomTo(steps[0]);
    return undefined;
  }

  #key(event) {
    const actions = { PageDown: 'next', PageUp: 'prior', Home: 'first', End: 'last' };
    if (actions[event.key]) this.#page(actions[event.key]);
    else if (event.key === '+' || event.key === '=') this.#zoomStep(1);
    else if (event.key === '-') this.#zoomStep(-1);
    else return;
    event.preventDefault();
  }

  async #show(picture) {
    const { url, ...info } = picture;
    if (!url) {
      // The control shows nothing (its viewer stopped).
      this.#img.removeAttribute('src');
      this.#empty.hidden = false;
      this.#finish(info, '– / –');
      return;
    }
    this.#img.src = url;
    this.#img.style.width = `${info.width}px`;
    this.#img.style.height = `${info.height}px`;
    const placed = Number.isInteger(info.left) && Number.isInteger(info.top);
    this.#scroll.classList.toggle('placed', placed);
    this.#img.style.margin = placed ? `${info.top}px 0 0 ${info.left}px` : '';
    try {
      await this.#img.decode();
    } catch {
      // A newer picture replaced this one before it decoded; that one reports instead.
      if (this.#img.src !== url) return;
    }
    if (this.#img.src !== url) return;
    this.#empty.hidden = true;
    this.#finish(info, `${(info.page | 0) + 1} / ${Math.max(1, info.pages | 0)}`);
  }

  #finish(info, pageText) {
    this.#picture = info;
    this.shadowRoot.querySelector('.page').textContent = pageText;
    this.shadowRoot.querySelector('.zoom').textContent = `${Math.round((info.zoom ?? 1) * 100)}%`;
    const waiters = this.#renderedWaiters.splice(0);
    for (const resolve of waiters) resolve(info);
    this.dispatchEvent(new CustomEvent('rendered', { detail: info }));
  }
}

if (!customElements.get('vellum-view')) customElements.define('vellum-view', VellumView);
