// Who may drive the control, and the trusted dialogs a person answers in their own windows.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import test from 'node:test';

import { clickInDialog, nextDialog } from './lib/browser.mjs';
import { outputDir, startBrowser } from './lib/fixture.mjs';

const E_ACCESSDENIED = -2147024891;

function connectOutcome(page) {
  return page.evaluate(async () => {
    try {
      const vellum = await Vellum.connect();
      return { connected: true, members: vellum.members.length };
    } catch (error) {
      return { connected: false, hresult: error.hresult, description: error.description, isVellumError: error instanceof VellumError };
    }
  });
}

test('an origin off the allow-list is refused before a control exists', async (t) => {
  const { open, refusedUrl, allowedUrl } = await startBrowser(t);
  const refused = await connectOutcome(await open(refusedUrl));
  assert.equal(refused.connected, false);
  assert.equal(refused.isVellumError, true);
  assert.equal(refused.hresult, E_ACCESSDENIED);
  assert.match(refused.description, /localhost/);

  const allowed = await connectOutcome(await open(allowedUrl));
  assert.equal(allowed.connected, true);
  assert.ok(allowed.members > 80, `members offered: ${allowed.members}`);
});

test('first use is confirmed in a window naming the origin; a denial refuses, an approval is kept', async (t) => {
  const { browser, open, allowedUrl, pages, profile } = await startBrowser(t, { confirmed: false });
  const cases = [
    { button: 'Deny', connected: false },
    { button: 'Allow', connected: true },
  ];
  for (const c of cases) {
    const page = await open(allowedUrl);
    const outcome = connectOutcome(page);
    const dialog = await nextDialog(browser);
    assert.equal(await dialog.evaluate(() => document.body.dataset.kind), 'confirm_origin');
    assert.equal(await dialog.$eval('#origin', (node) => node.textContent), pages.url, c.button);
    await dialog.screenshot({ path: join(outputDir, `dialog-first-use-${c.button.toLowerCase()}.png`) });
    const [button] = await dialog.$$(`xpath/.//button[contains(., "${c.button}")]`);
    await clickInDialog(dialog, button);
    assert.equal((await outcome).connected, c.connected, c.button);
    await page.close();
  }
  const confirmed = readFileSync(join(profile, 'config', 'orvex-vellum', 'confirmed-origins'), 'utf8');
  assert.match(confirmed, new RegExp(pages.url.replace(/[.]/g, '\\.')));
  // Once allowed, a new page of that origin connects without asking again.
  assert.equal((await connectOutcome(await open(allowedUrl))).connected, true);
});

test('a message box is answered in its window and the call goes on with that answer', async (t) => {
  const { browser, open, allowedUrl } = await startBrowser(t);
  const page = await open(allowedUrl);
  await page.evaluate(async () => { window.vellum = await Vellum.connect(); });
  // Adding a voucher before any initialisation reports the error in a message box and answers 301.
  const result = page.evaluate(() => window.vellum.addVoucher('2026000001', '<Voucher/>'));
  const dialog = await nextDialog(browser);
  assert.equal(await dialog.evaluate(() => document.body.dataset.kind), 'message_box');
  assert.match(await dialog.evaluate(() => document.body.innerText), /addVoucher:/);
  await dialog.screenshot({ path: join(outputDir, 'dialog-message-box.png') });
  await clickInDialog(dialog, 'button.default');
  assert.equal(await result, 301);
  assert.equal(await page.evaluate(() => window.vellum.GetLastErr()), '加载凭证错误：服务端接口反射异常');
});
