// Extension worker: owns one native host (vellum-host) per page connection.
//
// A page reaches it through the content script's port. The worker
//   - starts the host on the page's "connect" and says hello with the origin the browser
//     reports for the sending tab (never anything the page wrote),
//   - passes calls and view requests to the host and the host's answers back to the page,
//   - opens every trusted dialog the host asks for in its own window (dialog.html; the template
//     designer in designer.html) and sends the answer only to the host,
//   - passes an open window's requests to the host (dialog_request, e.g. the designer's page
//     drawings) and the host's replies back to that window,
//   - tells the page when the host has gone; the page's next "connect" starts a new host.
'use strict';

const api = globalThis.browser ?? globalThis.chrome;
const HOST_NAME = 'org.orvex.vellum';
const PROTOCOL_VERSION = 1;
// 0x800706BA: the server (here: the control's host process) is unavailable.
const HOST_GONE = -2147023174;
const DIALOG_PAGE = api.runtime.getURL('dialog.html');
const DESIGNER_PAGE = api.runtime.getURL('designer.html');
// Host messages the page may see; dialogs stay inside the extension.
const FOR_PAGE = new Set(['ready', 'refused', 'result', 'event', 'view', 'view_chunk', 'error']);
const DIALOG_SIZE = { width: 520, height: 420 };
const DESIGNER_SIZE = { width: 1280, height: 900 };

let nextSessionKey = 1;
const sessions = new Map();  // session key -> Session
const dialogs = new Map();   // "<session key>:<dialog id>" -> Dialog

function senderOrigin(sender) {
  if (typeof sender.origin === 'string') return sender.origin;  // Chromium
  return new URL(sender.url).origin;                             // Firefox
}

function hostError(hresult, description) {
  return { hresult, description };
}

class Session {
  constructor(pagePort) {
    this.key = String(nextSessionKey++);
    this.pagePort = pagePort;
    this.origin = senderOrigin(pagePort.sender);
    this.native = null;
    this.pictures = new Map();  // dialog id -> Map(name -> [base64 chunks])
    this.windowRequests = new Map();  // "<dialog id>:<seq>" -> { respond, parts }
    this.nextSeq = 1;
    pagePort.onMessage.addListener((message) => this.fromPage(message));
    pagePort.onDisconnect.addListener(() => this.close());
  }

  toPage(message) {
    try {
      this.pagePort.postMessage(message);
    } catch {
      // The page went away; close() follows from its port's disconnect.
    }
  }

  fromPage(message) {
    if (!message || typeof message !== 'object') return;
    switch (message.type) {
      case 'connect':
        this.startHost();
        break;
      case 'disconnect':
        this.stopHost('The page closed its connection');
        break;
      case 'call':
        this.toHost(message.id, {
          type: 'call', id: message.id, member: message.member, kind: message.kind, args: message.args,
        });
        break;
      case 'view':
        this.toHost(message.id, { type: 'view', id: message.id, action: message.action, zoom: message.zoom });
        break;
      default:
        this.toPage({ type: 'error', error: hostError(-2147024809, `Unknown message type: ${String(message.type)}`) });
    }
  }

  toHost(id, message) {
    if (!this.native) {
      this.toPage({ type: 'result', id, error: hostError(HOST_GONE, 'The voucher control is not running; connect first') });
      return;
    }
    this.native.postMessage(message);
  }

  startHost() {
    if (this.native) this.stopHost('A new connection replaced this one', { tellPage: false });
    let native;
    try {
      native = api.runtime.connectNative(HOST_NAME);
    } catch (error) {
      this.toPage({ type: 'disconnected', reason: `The voucher control host could not start: ${error.message}` });
      return;
    }
    this.native = native;
    native.onMessage.addListener((message) => this.fromHost(native, message));
    native.onDisconnect.addListener(() => {
      const reason = api.runtime.lastError?.message ?? native.error?.message ?? 'The voucher control host ended';
      if (this.native === native) this.hostGone(reason);
    });
    native.postMessage({ type: 'hello', origin: this.origin, version: PROTOCOL_VERSION });
  }

  stopHost(reason, { tellPage = true } = {}) {
    const native = this.native;
    if (!native) return;
    this.native = null;
    native.disconnect();
    this.dropDialogs();
    if (tellPage) this.toPage({ type: 'disconnected', reason });
  }

  hostGone(reason) {
    this.native = null;
    this.dropDialogs();
    this.toPage({ type: 'disconnected', reason });
  }

  fromHost(native, message) {
    if (native !== this.native || !message || typeof message !== 'object') return;
    if (message.type === 'dialog_chunk') {
      this.addPictureChunk(message);
    } else if (message.type === 'dialog_reply') {
      this.takeReply(message);
    } else if (message.type === 'dialog') {
      openDialog(this, message);
    } else if (FOR_PAGE.has(message.type)) {
      this.toPage(message);
    }
  }

  addPictureChunk({ id, name, index, chunks, data }) {
    if (!this.pictures.has(id)) this.pictures.set(id, new Map());
    const byName = this.pictures.get(id);
    if (!byName.has(name)) byName.set(name, new Array(chunks).fill(''));
    const parts = byName.get(name);
    if (Number.isInteger(index) && index >= 0 && index < parts.length) parts[index] = String(data);
  }

  takePictures(id) {
    const byName = this.pictures.get(id) ?? new Map();
    this.pictures.delete(id);
    return Object.fromEntries([...byName].map(([name, parts]) => [name, parts.join('')]));
  }

  // A window's request to the host; `respond` gets { png } or { error }.
  askHost(id, body, respond) {
    if (!this.native) {
      respond({ error: 'The voucher control is not running' });
      return;
    }
    const seq = this.nextSeq++;
    this.windowRequests.set(`${id}:${seq}`, { respond, parts: [] });
    this.native.postMessage({ type: 'dialog_request', id, seq, ...body });
  }

  takeReply({ id, seq, index, chunks, data, error }) {
    const key = `${id}:${seq}`;
    const pending = this.windowRequests.get(key);
    if (!pending) return;
    if (typeof error === 'string' || !Number.isInteger(index) || !Number.isInteger(chunks)) {
      this.windowRequests.delete(key);
      pending.respond({ error: typeof error === 'string' ? error : 'The host answered without a picture' });
      return;
    }
    pending.parts[index] = String(data ?? '');
    if (pending.parts.filter((p) => p !== undefined).length === chunks) {
      this.windowRequests.delete(key);
      pending.respond({ png: pending.parts.join('') });
    }
  }

  answerDialog(id, answer) {
    this.native?.postMessage({ type: 'dialog_answer', id, answer });
  }

  dropDialogs() {
    this.pictures.clear();
    for (const { respond } of this.windowRequests.values()) respond({ error: 'The voucher control has ended' });
    this.windowRequests.clear();
    for (const [key, dialog] of dialogs) {
      if (dialog.session !== this) continue;
      dialogs.delete(key);
      if (dialog.windowId !== undefined) api.windows.remove(dialog.windowId).catch(() => {});
    }
  }

  close() {
    this.stopHost('The page went away', { tellPage: false });
    sessions.delete(this.key);
  }
}

async function openDialog(session, message) {
  const key = `${session.key}:${message.id}`;
  const dialog = {
    session,
    id: message.id,
    kind: String(message.kind),
    // The origin shown is the one the browser gave for the page, whatever the host echoed.
    origin: session.origin,
    request: message.request ?? {},
    pictures: session.takePictures(message.id),
    windowId: undefined,
    answered: false,
    // What closing the window answers; the designer keeps its edited text here.
    closedAnswer: { cancelled: true },
  };
  dialogs.set(key, dialog);
  try {
    const designer = dialog.kind === 'designer';
    const url = `${designer ? DESIGNER_PAGE : DIALOG_PAGE}?dialog=${encodeURIComponent(key)}`;
    const size = designer ? DESIGNER_SIZE : DIALOG_SIZE;
    const created = await api.windows.create({ url, type: 'popup', focused: true, ...size });
    dialog.windowId = created.id;
    if (!dialogs.has(key)) api.windows.remove(created.id).catch(() => {});
    // The designer fills the screen, as a layout editor should; its size above is the fallback.
    else if (designer) api.windows.update(created.id, { state: 'maximized' }).catch(() => {});
  } catch {
    finishDialog(key, { cancelled: true });
  }
}

function finishDialog(key, answer) {
  const dialog = dialogs.get(key);
  if (!dialog || dialog.answered) return;
  dialog.answered = true;
  dialogs.delete(key);
  dialog.session.answerDialog(dialog.id, answer);
  if (dialog.windowId !== undefined) api.windows.remove(dialog.windowId).catch(() => {});
}

api.runtime.onConnect.addListener((port) => {
  if (port.name !== 'vellum-page' || !port.sender?.tab) {
    port.disconnect();
    return;
  }
  const session = new Session(port);
  sessions.set(session.key, session);
});

// Only the extension's own dialog pages may read a request or answer it.
api.runtime.onMessage.addListener((message, sender, sendResponse) => {
  const fromDialogPage = sender.url?.startsWith(DIALOG_PAGE) || sender.url?.startsWith(DESIGNER_PAGE);
  if (!fromDialogPage || !message || typeof message !== 'object') return false;
  const dialog = dialogs.get(message.dialog);
  if (message.type === 'dialog_render') {
    if (!dialog || dialog.kind !== 'designer') {
      sendResponse({ error: 'This window has ended' });
      return false;
    }
    dialog.session.askHost(dialog.id, { render: { template: String(message.template ?? ''), zoom: Number(message.zoom) } },
      sendResponse);
    return true;  // answered when the host's reply has arrived
  }
  if (message.type === 'dialog_state') {
    const answer = message.answer;
    if (dialog && dialog.kind === 'designer' && answer && typeof answer.text === 'string') {
      dialog.closedAnswer = { text: answer.text, dirty: answer.dirty === true };
    }
    return false;
  }
  if (message.type === 'dialog_request') {
    sendResponse(dialog
      ? { kind: dialog.kind, origin: dialog.origin, request: dialog.request, pictures: dialog.pictures }
      : { kind: 'gone' });
  } else if (message.type === 'dialog_answer' && dialog) {
    finishDialog(message.dialog, message.answer && typeof message.answer === 'object' ? message.answer : { cancelled: true });
    sendResponse({ ok: true });
  }
  return false;
});

// A dialog window closed without an answer answers as a cancelling user (the designer: with the
// text it holds, as its close button does).
api.windows.onRemoved.addListener((windowId) => {
  for (const [key, dialog] of dialogs) {
    if (dialog.windowId === windowId) finishDialog(key, dialog.closedAnswer);
  }
});
