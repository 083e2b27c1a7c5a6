// The browser demo: a clerk's day in Debian's chromium (headless unless VELLUM_HEADFUL is set).
//
//   node bridge/demo/run-demo.mjs BUILD_DIR DEMO_DIR
//
// Starts the demo key and servers, serves the demo page on 127.0.0.1, opens it with the
// extension and vellum-host installed into a private browser profile, walks every step,
// answers the trusted dialogs in their windows, saves a screenshot of each step and dialog into
// DEMO_DIR and prints what happened. Exits 1 when a step failed.
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';

import { launchBrowser, openPage } from '../tests/lib/browser.mjs';
import { answerDialogs, walkDemo } from './clerk.mjs';
import { startPageServer } from './page_server.mjs';
import { buildPrograms, DEMO_PIN, startDemoServices } from './services.mjs';

const [build, folder] = process.argv.slice(2).map((p) => p && resolve(p));
if (!build || !folder) {
  console.error('usage: node run-demo.mjs BUILD_DIR DEMO_DIR');
  process.exit(2);
}
mkdirSync(folder, { recursive: true });
const step = (text) => console.log(`\n== ${text}`);

step('Demo key and servers');
const services = await startDemoServices({ build, folder });
console.log(`e-voucher service: ${services.config.evoucher}`);
console.log(`signing server:    ${services.config.signServer}`);
console.log(`seal server:       ${services.config.sealServer}`);
const pages = await startPageServer({ routes: { '/config.json': () => services.config } });
console.log(`demo page:         ${pages.url}/demo/index.html`);

step('Browser');
const { browser, close } = await launchBrowser({
  hostPath: buildPrograms(build).host, env: services.env, allowOrigins: [pages.url],
});
console.log(`chromium ${await browser.version()}, headless, extension and vellum-host in a private profile`);

let dialogCount = 0;
const dialogs = answerDialogs(browser, {
  pin: DEMO_PIN,
  onDialog: async ({ kind, text, page }) => {
    dialogCount++;
    const path = join(folder, `dialog-${String(dialogCount).padStart(2, '0')}-${kind}.png`);
    await page.screenshot({ path });
    console.log(`   dialog ${kind}: ${text.slice(0, 140)}  [${path}]`);
  },
});

let failed = 0;
try {
  const page = await openPage(browser, `${pages.url}/demo/index.html`);
  step("A clerk's day");
  const results = await walkDemo(page, {
    folder,
    onStep: ({ id, state, outcome, screenshot }) => {
      const mark = { done: 'ok', unavailable: 'not available yet', failed: 'FAILED' }[state] ?? state;
      console.log(`-- ${id}: ${mark}\n${outcome.replace(/^/gm, '   ')}\n   [${screenshot}]`);
    },
  });
  failed = results.filter((r) => r.state === 'failed').length;
  step('Summary');
  for (const r of results) console.log(`${r.id.padEnd(11)} ${r.state}`);
} finally {
  dialogs.stop();
  await close();
  await pages.close();
  await services.stop();
}
step('Seal server requests');
for (const line of services.serverLog) console.log(`  ${line.slice(0, 140)}`);
if (!services.serverLog.length) console.log('  (none: the seals were checked by the seal library on this machine)');
step('Done');
console.log(`screenshots and demo files: ${folder}`);
process.exit(failed ? 1 : 0);
