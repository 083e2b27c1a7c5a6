// The control's own windows, reached through real calls from a page and operated as a person
// would: the print dialog (a loopback IPP printer), the export options of a bank report, the
// voucher preview, and the PIN form and certificate list of the key (a SoftHSM2 token holding two
// certificates). Each window is kept as a screenshot.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { appendFileSync, chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';

import { DEMO_PIN, startDemoServices } from '../demo/services.mjs';
import { clickInDialog, fitToWindow, nextDialog } from './lib/browser.mjs';
import { build, outputDir, programs, startBrowser } from './lib/fixture.mjs';
import { startIppPrinter } from './lib/ipp_printer.mjs';

const samples = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'testkit', 'report', 'samples');
const PRINTER = '柜台';          // the printer the clerk chooses
const DEFAULT_PRINTER = '财务室';  // the machine's default, offered first

function pdfPages(file) {
  return Number(/\nPages:\s+(\d+)/.exec(`\n${execFileSync('pdfinfo', [file], { encoding: 'utf8' })}`)[1]);
}

// A second key pair and certificate ("李四") on the demo token, so the key lists two.
function addSecondCertificate(folder, env) {
  const run = (program, args) => execFileSync(program, args, { cwd: folder, env: { ...process.env, ...env }, stdio: 'pipe' });
  run('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-utf8', '-subj', '/CN=李四', '-days', '3650',
    '-keyout', 'li.key', '-out', 'li.pem']);
  run('openssl', ['pkcs8', '-topk8', '-nocrypt', '-in', 'li.key', '-outform', 'DER', '-out', 'li.key.der']);
  run('openssl', ['x509', '-in', 'li.pem', '-outform', 'DER', '-out', 'li.der']);
  for (const [file, type] of [['li.key.der', 'privkey'], ['li.der', 'cert']]) {
    run('pkcs11-tool', ['--module', '/usr/lib/softhsm/libsofthsm2.so', '--login', '--pin', DEMO_PIN,
      '--write-object', file, '--type', type, '--label', 'li-si', '--id', '02']);
  }
}

// The button of a dialog window whose label contains `text`.
async function button(dialog, text) {
  const [found] = await dialog.$$(`xpath/.//button[contains(., "${text}")]`);
  assert.ok(found, `no button "${text}" in the ${await dialog.evaluate(() => document.body.dataset.kind)} window`);
  return found;
}

async function keep(dialog, name) {
  await dialog.screenshot({ path: join(outputDir, `control-dialog-${name}.png`) });
}

// Starts a call in the page and answers the window it opens with the call's result promise.
async function callOpeningDialog(browser, page, kind, call, ...args) {
  const result = page.evaluate((member, list) => window.vellum[member](...list), call, args);
  result.catch(() => {});
  const dialog = await nextDialog(browser);
  assert.equal(await dialog.evaluate(() => document.body.dataset.kind), kind, `${call} opened another window`);
  await fitToWindow(dialog);
  return { dialog, result };
}

test("the control's print, export, preview, PIN and certificate windows, operated as a person would", async (t) => {
  const folder = mkdtempSync(join(tmpdir(), 'vellum-dialogs-test-'));
  const services = await startDemoServices({ build, folder, quiet: true });
  const printer = await startIppPrinter({ name: 'Counter' });
  const defaultPrinter = await startIppPrinter({ name: 'Office' });
  t.after(async () => {
    printer.stop();
    defaultPrinter.stop();
    await services.stop();
    rmSync(folder, { recursive: true, force: true });
  });
  // The machine the host runs on: the loopback printers configured, the key-enumeration library
  // installed, the key holding two certificates.
  const system = join(services.env.VOUCHER_ROOT, 'system');
  writeFileSync(join(system, 'printers.conf'),
    `printer=${DEFAULT_PRINTER}|${defaultPrinter.uri}\nprinter=${PRINTER}|${printer.uri}\ndefault=${DEFAULT_PRINTER}\n`);
  appendFileSync(join(system, 'dllmap.conf'), `Kestra.dll = ${join(build, 'keyenum', 'libkestra.so.1')}\n`);
  addSecondCertificate(folder, services.env);
  // Exports go to the host's current folder: the host starts in one of its own.
  const exports = join(folder, 'exports');
  mkdirSync(exports);
  const hostPath = join(folder, 'vellum-host');
  writeFileSync(hostPath, `#!/bin/sh\ncd '${exports}' && exec '${programs.host}' "$@"\n`);
  chmodSync(hostPath, 0o755);

  const { browser, open, pages } = await startBrowser(t, { hostPath, env: services.env, routes: { '/config.json': () => services.config } });
  const page = await open(`${pages.url}/tests/pages/blank.html`);
  await page.evaluate(async () => { window.vellum = await Vellum.connect(); });
  const bankTemplate = readFileSync(join(samples, 'bank_statement.txt'), 'utf8');
  const bankData = readFileSync(join(samples, 'bank_statement_data.xml'), 'utf8');
  assert.equal(await page.evaluate((tpl, data) => window.vellum.showVoucherFEBank(tpl, data), bankTemplate, bankData), 0);

  await t.test('print: the other printer chosen with two copies prints the three-page statement there', async () => {
    const { dialog, result } = await callOpeningDialog(browser, page, 'print', 'printReportFEbank', '', '');
    const offered = await dialog.$$eval('#printer option', (options) => options.map((o) => [o.value, o.textContent, o.selected]));
    const choice = offered.find(([, text]) => text.startsWith(PRINTER))?.[0];
    assert.ok(choice !== undefined, `the configured printer is offered: ${JSON.stringify(offered)}`);
    assert.ok(offered.find(([, text]) => text.startsWith(DEFAULT_PRINTER))?.[2], `the default comes chosen: ${JSON.stringify(offered)}`);
    await dialog.select('#printer', choice);
    await dialog.$eval('#copies', (input) => input.select());
    await dialog.type('#copies', '0');
    await (await button(dialog, '打印')).click();  // no copies: the window stays and says why
    assert.match(await dialog.$eval('.note', (note) => note.textContent), /1 到 999/);
    await dialog.$eval('#copies', (input) => input.select());
    await dialog.type('#copies', '2');
    await keep(dialog, 'print');
    await clickInDialog(dialog, await button(dialog, '打印'));
    assert.equal(await result, 0);
    const jobs = printer.jobs();
    assert.equal(jobs.length, 1);
    assert.equal(jobs[0].attributes?.IPP_COPIES, '2', JSON.stringify(jobs[0].attributes));
    assert.equal(pdfPages(jobs[0].pdf), 3);
    assert.equal(defaultPrinter.jobs().length, 0, 'the default printer printed nothing');
  });

  await t.test('export: the pages typed go to MyReport.pdf, pages the report lacks are refused in the window; the workbook without its header fields', async () => {
    const exported = join(exports, 'MyReport.pdf');
    const firstPageText = () => execFileSync('pdftotext', ['-f', '1', '-l', '1', exported, '-'], { encoding: 'utf8' });
    // Transactions 1-25 are on page 1 of the statement, 26-50 on page 2, 51-60 on page 3.
    const cases = [
      { from: '2', to: '3', pages: 2, starts: /20261100026/ },
      { from: '', to: '1', pages: 1, starts: /20261100001/ },
      { from: '3', to: '', pages: 1, starts: /20261100051/ },
      { from: '3', to: '2', refused: true },
      { from: '1', to: '4', refused: true },
    ];
    for (const c of cases) {
      const what = `from "${c.from}" to "${c.to}"`;
      const { dialog, result } = await callOpeningDialog(browser, page, 'export_options', 'exportPDF');
      assert.match(await dialog.evaluate(() => document.body.innerText), /MyReport\.pdf[\s\S]*共 3 页/, what);
      await dialog.type('#first-page', c.from);
      await dialog.type('#last-page', c.to);
      if (c.refused) {
        const before = firstPageText();
        await (await button(dialog, '导出')).click();
        assert.match(await dialog.$eval('.note', (note) => note.textContent), /报表共 3 页/, what);
        await keep(dialog, 'export-pdf-refused');
        await clickInDialog(dialog, await button(dialog, '取消'));
        assert.equal(await result, 0, what);
        assert.equal(firstPageText(), before, `${what}: the earlier export stays`);
        continue;
      }
      if (c.from === '2') await keep(dialog, 'export-pdf');
      await clickInDialog(dialog, await button(dialog, '导出'));
      assert.equal(await result, 0, what);
      assert.equal(pdfPages(exported), c.pages, what);
      assert.match(firstPageText(), c.starts, what);
    }

    const book = await callOpeningDialog(browser, page, 'export_options', 'exportExcel');
    await book.dialog.click('#header-fields');
    await keep(book.dialog, 'export-workbook');
    await clickInDialog(book.dialog, await button(book.dialog, '导出'));
    assert.equal(await book.result, 0);
    const sheet = execFileSync('python3', ['-c', 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); '
      + "print(z.read('xl/sharedStrings.xml').decode(), z.read('xl/worksheets/sheet1.xml').decode())", join(exports, 'MyReport.xls')],
    { encoding: 'utf8' });
    assert.match(sheet, /交易日期/);
    assert.doesNotMatch(sheet, /开户银行/, 'the header fields were left out');
  });

  await t.test("preview: the held voucher's ply is shown, paged within its pages and zoomed", async () => {
    const { config } = services;
    const setup = await page.evaluate(async (c) => [
      await window.vellum.SetEvoucherServiceUrl(c.evoucher),
      await window.vellum.Initialize(c.certId, '110000', 2026, '5201', '', 0, 0, 0),
      await window.vellum.AddVoucherfromServer(c.voucherNo),
    ], config);
    assert.deepEqual(setup, [0, 0, 0]);
    const { dialog, result } = await callOpeningDialog(browser, page, 'preview', 'PrintPreview',
      config.certId, '110000', 2026, '5201', 1, config.voucherNo);
    const view = () => dialog.evaluate(() => {
      const img = document.getElementById('preview-page');
      const close = [...document.querySelectorAll('button')].find((b) => b.textContent.includes('关闭'));
      return {
        label: document.getElementById('preview-label').textContent,
        natural: img.naturalWidth,
        width: img.getBoundingClientRect().width,
        room: document.querySelector('.preview').clientWidth,
        closeOnScreen: close.getBoundingClientRect().bottom <= innerHeight,
      };
    });
    await dialog.waitForFunction(() => document.querySelector('.preview').dataset.zoom !== undefined);
    const first = await view();
    assert.match(await dialog.title(), /第二联/);
    assert.equal(first.label, '第1页 共1页');
    // The whole width of the page in the window at first, and the window's own button in view.
    assert.ok(first.natural > first.room && first.width <= first.room && first.width > first.room * 0.8, JSON.stringify(first));
    assert.ok(first.closeOnScreen, JSON.stringify(first));
    await keep(dialog, 'preview');
    await (await button(dialog, '下一页')).click();  // a one-page ply: stays on its page
    const fitted = await dialog.$eval('.preview', (box) => box.dataset.zoom);
    await (await button(dialog, '放大')).click();
    await dialog.waitForFunction((before) => document.querySelector('.preview').dataset.zoom !== before, {}, fitted);
    const zoomed = await view();
    assert.equal(zoomed.label, '第1页 共1页');
    assert.ok(Math.abs(zoomed.width - first.width * 1.25) < 2, JSON.stringify(zoomed));
    await keep(dialog, 'preview-zoomed');
    await clickInDialog(dialog, await button(dialog, '关闭'));
    assert.equal(await result, 0);
    assert.equal(printer.jobs().length, 1, 'the preview printed nothing');
  });

  await t.test('PIN form and certificate list: the PIN typed, OK without a row refused, the second certificate taken', async () => {
    await page.evaluate(() => {
      window.pageMessages = [];
      window.addEventListener('message', (event) => window.pageMessages.push(JSON.stringify(event.data)));
    });
    const pin = await callOpeningDialog(browser, page, 'pin_form', 'verifyPinMa');
    assert.equal(await pin.dialog.$eval('#origin', (node) => node.textContent), pages.url);
    assert.match(await pin.dialog.evaluate(() => document.body.innerText), /请输入密码[\s\S]*密码：/);
    await pin.dialog.type('#pin', DEMO_PIN);
    await keep(pin.dialog, 'pin-form');
    const pinClosed = new Promise((resolve) => (pin.dialog.isClosed() ? resolve() : pin.dialog.once('close', resolve)));
    await clickInDialog(pin.dialog, await button(pin.dialog, '确定'));
    await pinClosed;

    const list = await nextDialog(browser);
    assert.equal(await list.evaluate(() => document.body.dataset.kind), 'list_form');
    await fitToWindow(list);
    const rows = await list.$$eval('tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((td) => td.textContent)));
    assert.equal(rows.length, 2, JSON.stringify(rows));
    assert.deepEqual(rows.map((r) => r[2]).sort(), ['张三', '李四']);
    await (await button(list, '确定')).click();
    assert.equal(await list.$eval('.note', (note) => note.textContent), '请选择一个的证书');
    await keep(list, 'certificate-list-no-row');
    const second = (await list.$$('tbody tr'))[1];
    await second.click();
    await keep(list, 'certificate-list-second-row');
    await clickInDialog(list, await button(list, '确定'));
    assert.equal(await pin.result, 0);
    const chosen = await page.evaluate(async () => [await window.vellum.getCurCertSN(), await window.vellum.getCurCertCN()]);
    assert.deepEqual(chosen, [rows[1][1], rows[1][2]]);
    const pageSaw = await page.evaluate(() => window.pageMessages);
    assert.ok(pageSaw.length > 0 && !pageSaw.some((m) => m.includes(DEMO_PIN)), 'the PIN never reaches the page');
  });
});
