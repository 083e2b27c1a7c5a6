// Starts Debian's chromium (headless, private profile) with the extension loaded and a native
// messaging host installed into the profile, the way a user's browser would find it.
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

import { buildExtension } from '../../extension/build.mjs';

const bridgeDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const HOST_NAME = 'org.orvex.vellum';
export const EXTENSION_ID = readFileSync(join(bridgeDir, 'extension', 'EXTENSION_ID'), 'utf8').trim();
export const EXTENSION_ORIGIN = `chrome-extension://${EXTENSION_ID}`;

// Launches the browser. `hostPath` is the native host program; `env` is added to the browser's
// environment, which the host inherits. The host's configuration and user folders live in the
// private profile: `allowOrigins` go into its system allow-list, `confirmedOrigins` count as
// already confirmed on first use. Answers { browser, profile, close() }.
export async function launchBrowser({ hostPath, env = {}, allowOrigins = [], confirmedOrigins = [], keepProfile = false }) {
  const profile = mkdtempSync(join(tmpdir(), 'vellum-browser-'));
  const hostEnv = {
    ORVEX_VELLUM_SYSTEM_CONFIG: join(profile, 'system-config'),
    XDG_CONFIG_HOME: join(profile, 'config'),
    XDG_DATA_HOME: join(profile, 'data'),
  };
  mkdirSync(hostEnv.ORVEX_VELLUM_SYSTEM_CONFIG, { recursive: true });
  mkdirSync(join(hostEnv.XDG_CONFIG_HOME, 'orvex-vellum'), { recursive: true });
  writeFileSync(join(hostEnv.ORVEX_VELLUM_SYSTEM_CONFIG, 'origins'), allowOrigins.map((o) => `${o}\n`).join(''));
  writeFileSync(join(hostEnv.XDG_CONFIG_HOME, 'orvex-vellum', 'confirmed-origins'),
    confirmedOrigins.map((o) => `${o}\n`).join(''));
  const extension = buildExtension(join(profile, 'extension')).chromium;
  const hosts = join(profile, 'user-data', 'NativeMessagingHosts');
  mkdirSync(hosts, { recursive: true });
  writeFileSync(join(hosts, `${HOST_NAME}.json`), JSON.stringify({
    name: HOST_NAME,
    description: 'Vellum voucher control',
    path: hostPath,
    type: 'stdio',
    allowed_origins: [`${EXTENSION_ORIGIN}/`],
  }, null, 2));

  const args = [
    `--load-extension=${extension}`,
    `--disable-extensions-except=${extension}`,
    '--no-first-run',
    '--no-default-browser-check',
    '--disable-gpu',
    '--disable-dev-shm-usage',
    '--window-size=1280,1000',
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: process.env.VELLUM_HEADFUL ? false : true,
    userDataDir: join(profile, 'user-data'),
    ignoreDefaultArgs: ['--disable-extensions'],
    args,
    env: { ...process.env, ...hostEnv, ...env },
    defaultViewport: { width: 1280, height: 1000 },
  });
  // The native hosts write to the browser's standard error: keep what a sanitizer build of them
  // reports, so that a memory error in a host fails the test that caused it.
  const sanitizerLines = [];
  let partial = '';
  browser.process()?.stderr?.on('data', (chunk) => {
    const lines = (partial + chunk.toString()).split('\n');
    partial = lines.pop();
    for (const line of lines) if (/Sanitizer|runtime error:/.test(line)) sanitizerLines.push(line);
  });
  await browser.waitForTarget((target) => target.url().startsWith(EXTENSION_ORIGIN), { timeout: 30000 });
  return {
    browser,
    profile,
    sanitizerReports: () => sanitizerLines.join('\n'),
    async close() {
      await browser.close().catch(() => {});
      if (!keepProfile) rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Opens `url` in a new tab and waits for the test page's modules.
export async function openPage(browser, url) {
  const page = await browser.newPage();
  page.on('pageerror', (error) => console.error(`page error: ${error.message}`));
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(() => window.pageReady === true);
  return page;
}

// Waits for the next dialog window of the extension and answers its page.
export async function nextDialog(browser, { timeout = 30000 } = {}) {
  const target = await browser.waitForTarget(
    (t) => t.type() === 'page' && t.url().startsWith(`${EXTENSION_ORIGIN}/dialog.html`), { timeout });
  const page = await target.page();
  await page.waitForFunction(() => document.body.dataset.kind !== undefined, { timeout });
  return page;
}

// Clicks a button of a dialog window. The answer closes the window, often before the click's
// own protocol reply arrives, so a closed target is the expected end here.
export async function clickInDialog(dialog, handleOrSelector) {
  const handle = typeof handleOrSelector === 'string' ? await dialog.$(handleOrSelector) : handleOrSelector;
  await handle.click().catch((error) => {
    if (!/closed|detached/i.test(String(error))) throw error;
  });
}

// The size the extension's worker opens dialog windows at (DIALOG_SIZE in background.js).
// Headless chromium gives every window the browser's size instead, so tests lay a dialog page
// out at this size for screenshots that show what a person sees in that window.
const DIALOG_SIZE = JSON.parse(/const DIALOG_SIZE = (\{[^}]*\})/.exec(
  readFileSync(join(bridgeDir, 'extension', 'src', 'background.js'), 'utf8'))[1].replace(/(\w+):/g, '"$1":'));

export async function fitToWindow(dialog) {
  await dialog.setViewport(DIALOG_SIZE);
  // A page handles its resize event in the rendering step before the next animation frame.
  await dialog.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}
