// vellum.js: the voucher control for a web page.
//
//   import { Vellum, VellumError } from './vellum.js';
//
//   const vellum = await Vellum.connect();            // starts the control for this page
//   await vellum.SetEvoucherServiceUrl('http://127.0.0.1:8080/');
//   const code = await vellum.Initialize('cert', '110000', 2026, '5201', '', 0, 0, 0);
//   if (code !== 0) console.log(await vellum.GetLastErr());
//   await vellum.Caption.set('Payment vouchers');     // properties: get() and set(value)
//   console.log(await vellum.Caption.get());
//   try {
//     await vellum.SetCurrentVoucher(42);             // wrong type: refused before it runs
//   } catch (error) {
//     if (error instanceof VellumError) console.log(error.hresult, error.description);
//   }
//   vellum.addEventListener('disconnect', (e) => console.log('host ended:', e.detail.reason));
//
// Every member of IVellum is there by its name: methods are async functions, properties are
// objects with async get() and set(value). A failed call rejects with a VellumError carrying
// the control's HRESULT and description. Events the control raises arrive as DOM events named
// as the control names them (e.g. "OnClick", detail = the event's arguments). The control's
// area arrives as "view" events (see vellum-view.js).
//
// If the host process ends (crash, killed), pending calls reject with HOST_GONE, a "disconnect"
// event fires, and the next call starts a new control (with a fresh state) and fires "connect".

const CHANNEL = 'orvex-vellum';
const PROTOCOL_VERSION = 1;
// Messages to the host are capped at 1 MiB; keep a little room for the envelope.
const MAX_MESSAGE_BYTES = 1024 * 1024 - 256;

// HRESULTs the page side can meet besides the control's own.
export const HRESULT = Object.freeze({
  E_UNEXPECTED: -2147418113,        // 0x8000FFFF, the safe-call failure
  E_INVALIDARG: -2147024809,        // 0x80070057
  E_ACCESSDENIED: -2147024891,      // 0x80070005, the origin is not allowed
  DISP_E_MEMBERNOTFOUND: -2147352573,
  DISP_E_TYPEMISMATCH: -2147352571,
  DISP_E_BADPARAMCOUNT: -2147352562,
  HOST_GONE: -2147023174,           // 0x800706BA, the control's host is not running
  NOT_INSTALLED: -2147221164,       // 0x80040154, the browser extension is missing
});

export class VellumError extends Error {
  constructor(hresult, description) {
    super(description);
    this.name = 'VellumError';
    this.hresult = hresult;
    this.description = description;
  }

  // The HRESULT as the 8 hex digits Windows tools print, e.g. "8000FFFF".
  get hex() {
    return (this.hresult >>> 0).toString(16).toUpperCase().padStart(8, '0');
  }
}

function toError(error) {
  const hresult = Number.isInteger(error?.hresult) ? error.hresult : HRESULT.E_UNEXPECTED;
  return new VellumError(hresult, String(error?.description ?? 'Unknown error'));
}

function post(message) {
  window.postMessage({ ...message, channel: CHANNEL, dir: 'to-extension' }, window.location.origin);
}

function base64ToBytes(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// A picture of the control's area (one page at one zoom) as the host rendered it.
// { seq, width, height, page, pages, zoom, [left, top,] url } where url is an object URL of the PNG.
class ViewAssembly {
  constructor(header) {
    this.header = header;
    this.parts = new Array(Math.max(0, header.chunks | 0));
    this.received = 0;
  }

  add(chunk) {
    if (!Number.isInteger(chunk.index) || chunk.index < 0 || chunk.index >= this.parts.length) return false;
    if (this.parts[chunk.index] === undefined) this.received++;
    this.parts[chunk.index] = base64ToBytes(String(chunk.data));
    return this.received === this.parts.length;
  }

  // A header without chunks is an empty area (the viewer stopped): its url is null. A document
  // page says where the control placed it in its area (left, top); a voucher page does not.
  picture() {
    const { seq, width, height, page, pages, zoom, left, top } = this.header;
    const url = this.parts.length ? URL.createObjectURL(new Blob(this.parts, { type: 'image/png' })) : null;
    const placed = Number.isInteger(left) && Number.isInteger(top) ? { left, top } : {};
    return { seq, width, height, page, pages, zoom, ...placed, url };
  }
}

export class VellumConnection extends EventTarget {
  #nextId = 1;
  #pending = new Map();  // id -> { resolve, reject }
  #state = 'closed';     // closed | connecting | open
  #opening = null;       // Promise of the running connect
  #openWaiter = null;    // { resolve, reject } of the running connect
  #view = null;          // ViewAssembly in progress
  #viewsReceived = 0;
  #members = [];

  constructor() {
    super();
    window.addEventListener('message', (event) => this.#receive(event));
  }

  // The members the control offered: [{ name, kind, params, result, ... }].
  get members() {
    return this.#members;
  }

  get connected() {
    return this.#state === 'open';
  }

  // How many pictures of the control's area have begun to arrive. The host sends the picture a
  // call changed before the call's answer, so comparing this before and after a call tells
  // whether a new picture is on its way.
  get viewsReceived() {
    return this.#viewsReceived;
  }

  // The last picture of the control's area, or null.
  lastView = null;

  // Starts the control (a new host process) unless it is already running.
  open() {
    if (this.#state === 'open') return Promise.resolve(this);
    if (this.#opening) return this.#opening;
    if (!document.documentElement.hasAttribute('data-orvex-vellum')) {
      return Promise.reject(new VellumError(HRESULT.NOT_INSTALLED,
        'The voucher control browser extension is not installed or not enabled for this page'));
    }
    this.#state = 'connecting';
    this.#opening = new Promise((resolve, reject) => {
      this.#openWaiter = { resolve, reject };
      post({ type: 'connect' });
    }).finally(() => {
      this.#opening = null;
      this.#openWaiter = null;
    });
    return this.#opening;
  }

  // Ends the control (the host process exits).
  close() {
    post({ type: 'disconnect' });
  }

  // Calls a member: kind "method", "get" or "put". Answers the result or rejects a VellumError.
  async call(member, kind, args = []) {
    await this.open();
    return this.#request({ type: 'call', member, kind, args });
  }

  get(property) {
    return this.call(property, 'get', []);
  }

  put(property, value) {
    return this.call(property, 'put', [value]);
  }

  // Pages and zooms the control's area: action "first" | "prior" | "next" | "last" | "zoom".
  async view(action, zoom) {
    await this.open();
    return this.#request(action === 'zoom' ? { type: 'view', action, zoom } : { type: 'view', action });
  }

  #request(message) {
    const id = this.#nextId++;
    const full = { ...message, id };
    const size = new TextEncoder().encode(JSON.stringify(full)).length;
    if (size > MAX_MESSAGE_BYTES) {
      return Promise.reject(new VellumError(HRESULT.E_INVALIDARG,
        `The call is ${size} bytes long; a call may carry at most ${MAX_MESSAGE_BYTES} bytes`));
    }
    return new Promise((resolve, reject) => {
      this.#pending.set(id, { resolve, reject });
      post(full);
    });
  }

  #receive(event) {
    if (event.source !== window) return;
    const message = event.data;
    if (!message || message.channel !== CHANNEL || message.dir !== 'to-page') return;
    switch (message.type) {
      case 'ready':
        this.#ready(message);
        break;
      case 'refused':
        this.#state = 'closed';
        this.#openWaiter?.reject(toError(message.error));
        break;
      case 'result':
        this.#result(message);
        break;
      case 'event':
        this.dispatchEvent(new CustomEvent(String(message.name), { detail: message.args ?? [] }));
        break;
      case 'view':
        this.#viewsReceived++;
        this.#view = new ViewAssembly(message);
        if (this.#view.parts.length === 0) this.#showView();
        break;
      case 'view_chunk':
        if (this.#view && message.seq === this.#view.header.seq && this.#view.add(message)) this.#showView();
        break;
      case 'error':
        if (message.id !== undefined && this.#pending.has(message.id)) this.#result(message);
        else this.dispatchEvent(new CustomEvent('protocolerror', { detail: toError(message.error) }));
        break;
      case 'disconnected':
        this.#gone(String(message.reason ?? 'The voucher control host ended'));
        break;
      default:
        break;
    }
  }

  #ready(message) {
    if (message.version !== PROTOCOL_VERSION) {
      this.close();
      this.#state = 'closed';
      this.#openWaiter?.reject(new VellumError(HRESULT.E_UNEXPECTED,
        `The voucher control speaks protocol version ${message.version}; this page needs ${PROTOCOL_VERSION}`));
      return;
    }
    this.#members = Array.isArray(message.members) ? message.members : [];
    this.#state = 'open';
    this.dispatchEvent(new CustomEvent('connect', { detail: { members: this.#members } }));
    this.#openWaiter?.resolve(this);
  }

  #showView() {
    const picture = this.#view.picture();
    this.#view = null;
    if (this.lastView?.url) URL.revokeObjectURL(this.lastView.url);
    this.lastView = picture;
    this.dispatchEvent(new CustomEvent('view', { detail: picture }));
  }

  #result(message) {
    const waiter = this.#pending.get(message.id);
    if (!waiter) return;
    this.#pending.delete(message.id);
    if (message.error) waiter.reject(toError(message.error));
    else waiter.resolve(message.result);
  }

  #gone(reason) {
    const wasOpen = this.#state !== 'closed';
    this.#state = 'closed';
    this.#view = null;
    const error = new VellumError(HRESULT.HOST_GONE, reason);
    this.#openWaiter?.reject(error);
    for (const waiter of this.#pending.values()) waiter.reject(error);
    this.#pending.clear();
    if (wasOpen) this.dispatchEvent(new CustomEvent('disconnect', { detail: { reason } }));
  }
}

// Puts every member the control offers onto `target` by its name.
function addMembers(target, connection) {
  for (const member of connection.members) {
    const name = String(member.name);
    if (name in target) continue;  // never shadow the connection's own API; call() still reaches it
    if (member.kind === 'method') {
      target[name] = (...args) => connection.call(name, 'method', args);
    } else {
      target[name] = Object.freeze({
        get: () => connection.get(name),
        set: (value) => connection.put(name, value),
      });
    }
  }
}

let shared = null;

// Connects this page to the voucher control and answers the connection with every IVellum
// member on it. One page has one control: a second connect() answers the same object.
async function connect() {
  if (!shared) shared = new VellumConnection();
  const connection = shared;
  await connection.open();
  addMembers(connection, connection);
  return connection;
}

export const Vellum = Object.freeze({ connect, VellumError, HRESULT });
export default Vellum;
