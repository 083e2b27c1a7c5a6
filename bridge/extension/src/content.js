// Content script: relays between the page and the extension's worker, nothing more.
// The page talks to it with window.postMessage on the "orvex-vellum" channel; it decides
// nothing and adds nothing (the worker takes the page's origin from the browser, not from here).
'use strict';
(() => {
  const api = globalThis.browser ?? globalThis.chrome;
  const CHANNEL = 'orvex-vellum';
  let port = null;

  // Lets vellum.js tell "extension missing" from "extension slow" without waiting.
  document.documentElement.setAttribute('data-orvex-vellum', '1');

  function toPage(message) {
    window.postMessage({ ...message, channel: CHANNEL, dir: 'to-page' }, window.location.origin);
  }

  function workerPort() {
    if (port) return port;
    port = api.runtime.connect({ name: 'vellum-page' });
    port.onMessage.addListener(toPage);
    port.onDisconnect.addListener(() => {
      port = null;
      toPage({ type: 'disconnected', reason: 'The browser extension was restarted' });
    });
    return port;
  }

  window.addEventListener('message', (event) => {
    if (event.source !== window) return;
    const data = event.data;
    if (!data || typeof data !== 'object' || data.channel !== CHANNEL || data.dir !== 'to-extension') return;
    const { channel, dir, ...message } = data;
    workerPort().postMessage(message);
  });
})();
