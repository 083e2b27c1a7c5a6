// A clerk's day in the browser, through vellum.js and the real host, against the simulators:
// bind, initialise, add vouchers, show them ply by ply with their seals, verify, stamp, sign.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import test from 'node:test';

import { answerDialogs, walkDemo } from '../demo/clerk.mjs';
import { DEMO_PIN, startDemoServices } from '../demo/services.mjs';
import { build, outputDir, startBrowser } from './lib/fixture.mjs';

// Members built by other parts of the control that may still answer "not available yet".
const MAY_WAIT = new Set(['stamp', 'sign']);

// Pixels of seal red in the picture <vellum-view> shows.
function sealRedPixels(page) {
  return page.evaluate(() => {
    const img = document.getElementById('area').shadowRoot.querySelector('img');
    const canvas = new OffscreenCanvas(img.naturalWidth, img.naturalHeight);
    const context = canvas.getContext('2d');
    context.drawImage(img, 0, 0);
    const { data } = context.getImageData(0, 0, canvas.width, canvas.height);
    let red = 0;
    for (let i = 0; i < data.length; i += 4) if (data[i] > 150 && data[i + 1] < 100 && data[i + 2] < 100) red++;
    return red;
  });
}

test("a clerk's day through vellum.js", async (t) => {
  const folder = mkdtempSync(join(tmpdir(), 'vellum-demo-test-'));
  const services = await startDemoServices({ build, folder, quiet: true });
  t.after(async () => {
    await services.stop();
    rmSync(folder, { recursive: true, force: true });
  });
  const { browser, open, pages } = await startBrowser(t, {
    env: services.env, routes: { '/config.json': () => services.config }, confirmed: false,
  });
  const dialogs = answerDialogs(browser, { pin: DEMO_PIN });
  t.after(() => dialogs.stop());

  const page = await open(`${pages.url}/demo/index.html`);
  const results = await walkDemo(page, { folder: join(outputDir, 'demo-flow') });
  for (const { id, state, outcome } of results) {
    const allowed = MAY_WAIT.has(id) ? ['done', 'unavailable'] : ['done'];
    assert.ok(allowed.includes(state), `step ${id} ended ${state}: ${outcome}\ndialogs: ${JSON.stringify(dialogs.seen)}`);
  }
  const outcome = Object.fromEntries(results.map((r) => [r.id, r.outcome]));
  assert.match(outcome.show, /3 plies; showing ply 1 of 3/);
  assert.match(outcome["ply-2"], /showing ply 2 of 3/);
  assert.match(outcome['ply-3'], /showing ply 3 of 3/);
  assert.match(outcome.verify, /seal stamp1: valid[\s\S]*seal stamp2: valid/);

  // First use was confirmed in a trusted window that named the page's origin.
  assert.ok(dialogs.seen.some((d) => d.kind === 'confirm_origin' && d.text.includes(pages.url)),
    JSON.stringify(dialogs.seen));

  // Back on ply 1, the voucher is shown with its two seal pictures (seal red on the page).
  const backOnFirst = await page.evaluate(async () => {
    const area = document.getElementById('area');
    for (let i = 0; i < 2; i++) {
      const before = area.vellum.viewsReceived;
      const rendered = area.rendered;
      if (await area.vellum.pageUp() !== 0 || area.vellum.viewsReceived === before) return false;
      await rendered;
    }
    return true;
  });
  assert.ok(backOnFirst, 'pageUp shows the earlier plies');
  const view = await page.$('#area');
  await view.screenshot({ path: join(outputDir, 'vellum-view-voucher-with-seals.png') });
  assert.ok(await sealRedPixels(page) > 2000, 'the shown voucher carries its seal pictures');
});
