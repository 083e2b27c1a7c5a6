// What a page cannot break: wrong calls, malformed and oversized messages, and a host that dies
// in the middle of a call.
import assert from 'node:assert/strict';
import test from 'node:test';

import { nextDialog } from './lib/browser.mjs';
import { hostPids, programs, startBrowser } from './lib/fixture.mjs';

const H = {
  DISP_E_MEMBERNOTFOUND: -2147352573,
  DISP_E_TYPEMISMATCH: -2147352571,
  DISP_E_BADPARAMCOUNT: -2147352562,
  E_INVALIDARG: -2147024809,
  HOST_GONE: -2147023174,
};

async function connectedPage(t) {
  const fixture = await startBrowser(t);
  const page = await fixture.open(fixture.allowedUrl);
  await page.evaluate(async () => { window.vellum = await Vellum.connect(); });
  return { ...fixture, page };
}

// The control still answers: a plain call after whatever came before.
async function stillServes(page) {
  assert.equal(await page.evaluate(() => window.vellum.GetLastErr()), '');
}

test('calls that do not fit the control are refused with their dispatch codes, and the host goes on', async (t) => {
  const { page } = await connectedPage(t);
  const cases = [
    { what: 'unknown member', member: 'NoSuchMember', kind: 'method', args: [], hresult: H.DISP_E_MEMBERNOTFOUND },
    { what: 'too few arguments', member: 'SetCurrentVoucher', kind: 'method', args: [], hresult: H.DISP_E_BADPARAMCOUNT },
    { what: 'too many arguments', member: 'GetLastErr', kind: 'method', args: [1], hresult: H.DISP_E_BADPARAMCOUNT },
    { what: 'number for a string', member: 'SetCurrentVoucher', kind: 'method', args: [42], hresult: H.DISP_E_TYPEMISMATCH },
    { what: 'string for a long', member: 'PrintVoucherByIndex', kind: 'method', args: ['0', 1], hresult: H.DISP_E_TYPEMISMATCH },
    { what: 'put of a read-only property', member: 'Active', kind: 'put', args: [true], hresult: H.DISP_E_MEMBERNOTFOUND },
    { what: 'method called as a property', member: 'GetLastErr', kind: 'get', args: [], hresult: H.DISP_E_MEMBERNOTFOUND },
  ];
  for (const c of cases) {
    const error = await page.evaluate(({ member, kind, args }) => window.vellum.call(member, kind, args)
      .then(() => null, (e) => ({ hresult: e.hresult, description: e.description })), c);
    assert.ok(error, `${c.what}: the call was taken`);
    assert.equal(error.hresult, c.hresult, `${c.what}: ${error.description}`);
    assert.ok(error.description.length > 0, c.what);
  }
  await stillServes(page);
  // Properties work both ways through their get/set pair.
  await page.evaluate(() => window.vellum.Caption.set('付款凭证'));
  assert.equal(await page.evaluate(() => window.vellum.Caption.get()), '付款凭证');
});

test('malformed and oversized messages get a clear error and the host keeps serving', async (t) => {
  const { page } = await connectedPage(t);
  const cases = [
    { what: 'call without an id', message: { type: 'call', member: 'GetLastErr', kind: 'method', args: [] }, type: 'error' },
    { what: 'call without a member', message: { type: 'call', id: 900001, kind: 'method', args: [] }, type: 'result' },
    { what: 'arguments not a list', message: { type: 'call', id: 900002, member: 'GetLastErr', kind: 'method', args: 'x' }, type: 'result' },
    { what: 'view without an action', message: { type: 'view', id: 900003 }, type: 'result' },
    { what: 'unknown message type', message: { type: 'launch', id: 900004 }, type: 'error' },
    { what: 'a call over 1 MiB', message: { type: 'call', id: 900005, member: 'SetCurrentVoucher', kind: 'method', args: ['9'.repeat(1100 * 1024)] }, type: 'error' },
  ];
  for (const c of cases) {
    const reply = await page.evaluate((message) => window.raw(message), c.message);
    assert.equal(reply.type, c.type, `${c.what}: ${JSON.stringify(reply)}`);
    assert.ok(Number.isInteger(reply.error?.hresult) && reply.error.hresult < 0, c.what);
    assert.ok(reply.error.description, c.what);
    await stillServes(page);
  }
  // vellum.js refuses an oversized call itself, with a VellumError, before sending it.
  const refused = await page.evaluate(() => window.vellum.SetCurrentVoucher('9'.repeat(1100 * 1024))
    .then(() => null, (e) => ({ hresult: e.hresult, isVellumError: e instanceof VellumError })));
  assert.deepEqual(refused, { hresult: H.E_INVALIDARG, isVellumError: true });
  await stillServes(page);
});

test('a host killed in the middle of a call: the page gets an error, reconnects and works', async (t) => {
  const { browser, page } = await connectedPage(t);
  await page.evaluate(() => {
    window.disconnects = [];
    window.vellum.addEventListener('disconnect', (e) => window.disconnects.push(e.detail.reason));
  });
  const [first] = hostPids(browser, programs.host);
  assert.ok(first, 'the host runs');
  // The call waits in a message box (modal, the control's thread blocked) when the host dies.
  const pending = page.evaluate(() => window.vellum.addVoucher('2026000001', '<Voucher/>')
    .then((r) => ({ result: r }), (e) => ({ hresult: e.hresult, description: e.description })));
  const dialog = await nextDialog(browser);
  const dialogClosed = new Promise((resolve) => dialog.once('close', resolve));
  process.kill(first, 'SIGKILL');
  const outcome = await pending;
  assert.equal(outcome.hresult, H.HOST_GONE, JSON.stringify(outcome));
  assert.equal((await page.evaluate(() => window.disconnects)).length, 1);
  await dialogClosed;  // the dead host's dialog does not linger

  // The next call starts a new host and works.
  await stillServes(page);
  assert.equal(await page.evaluate(() => window.vellum.connected), true);
  const [second] = hostPids(browser, programs.host);
  assert.ok(second && second !== first, 'a new host serves the page');
});
