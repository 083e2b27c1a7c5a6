// The template designer end to end: a page shows a template from the e-voucher simulator, opens
// it in the designer window through the bridge, a box is dragged and a field box added and
// bound there, the control asks whether to keep the changes and posts the template to the
// simulator's save address; the string flow closed without changes answers "".
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import test from 'node:test';

import { EXTENSION_ORIGIN, clickInDialog, nextDialog } from './lib/browser.mjs';
import { build, outputDir, startBrowser } from './lib/fixture.mjs';

// The e-voucher simulator as a process; its model page serves the payment voucher's plies as
// vmId 1, pageNo 1 to 3. Answers { base, saved(), stop() }.
async function startEvoucherSimulator(t) {
  const child = spawn(join(build, 'testkit', 'evoucher', 'evoucher-sim'), ['--port', '0'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const wsdl = await new Promise((resolve, reject) => {
    child.once('exit', (code) => reject(new Error(`evoucher-sim ended with ${code}`)));
    createInterface({ input: child.stdout }).once('line', resolve);
  });
  t.after(() => new Promise((resolve) => {
    if (child.exitCode !== null) return resolve();
    child.once('exit', resolve);
    return child.stdin.end();
  }));
  const base = wsdl.slice(0, wsdl.indexOf('services/'));
  return { base, saved: async () => (await fetch(`${base}design/saved`)).json() };
}

// The next designer window, once the engine's first picture is shown.
async function nextDesigner(browser) {
  const target = await browser.waitForTarget(
    (t) => t.type() === 'page' && t.url().startsWith(`${EXTENSION_ORIGIN}/designer.html`), { timeout: 30000 });
  const page = await target.page();
  await page.setViewport({ width: 1280, height: 860 });
  // The window fits the page to its new width (resize events come before animation frames).
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await page.waitForFunction(() => document.body.dataset.rendered === 'true', { timeout: 30000 });
  return page;
}

// The screen point of a template position (mm from the printable area's corner).
function pointAt(page, xMm, yMm) {
  return page.evaluate((x, y) => {
    const k = (Number(document.body.dataset.zoom) * 96) / 25.4;
    const box = document.getElementById('printable').getBoundingClientRect();
    return { x: box.left + x * k, y: box.top + y * k, k };
  }, xMm, yMm);
}

// Dark pixels of the page picture inside a template rectangle (mm from the printable area).
function inkIn(page, rect) {
  return page.evaluate(({ x, y, w, h }) => {
    const img = document.getElementById('page-picture');
    const k = (Number(document.body.dataset.zoom) * 96) / 25.4;  // CSS px per mm
    const scale = img.naturalWidth / img.getBoundingClientRect().width;  // picture px per CSS px
    const printable = document.getElementById('printable');
    const canvas = new OffscreenCanvas(Math.round(w * k * scale), Math.round(h * k * scale));
    const context = canvas.getContext('2d');
    context.drawImage(img, -(printable.offsetLeft + x * k) * scale, -(printable.offsetTop + y * k) * scale);
    const { data } = context.getImageData(0, 0, canvas.width, canvas.height);
    let dark = 0;
    for (let i = 0; i < data.length; i += 4) if (data[i] < 128 && data[i + 1] < 128 && data[i + 2] < 128) dark += 1;
    return dark;
  }, rect);
}

test('the template designer through the bridge', async (t) => {
  const simulator = await startEvoucherSimulator(t);
  const { browser, open, allowedUrl } = await startBrowser(t);
  const page = await open(allowedUrl);
  const modelUrl = `${simulator.base}design/model?vmId=1&pageNo=2`;
  const savedModelUrl = `${simulator.base}design/model?vmId=12&pageNo=2`;
  const saveUrl = `${simulator.base}design/save`;

  await page.evaluate(async (model, savedModel, save) => {
    const vellum = await Vellum.connect();
    window.vellum = vellum;
    const area = document.getElementById('area');
    area.vellum = vellum;
    const rendered = area.rendered;
    await vellum.showModle(model, save);
    await rendered;
    // Saved under vmId 12 and pageNo 2, shown again from there afterwards.
    await vellum.LoadModelByURL(savedModel, '', save, '12', '2');
    await vellum.addField('凭证号', 'm_VoucherNo');
    await vellum.addField('金额', 'm_PayAmt');
    await vellum.addField('摘要', 'm_Remark');
  }, modelUrl, savedModelUrl, saveUrl);
  await (await page.$('#area')).screenshot({ path: join(outputDir, 'designer-control-area-before.png') });

  await page.evaluate(() => {
    window.designDone = window.vellum.loadModel().then(() => 'done', (error) => `failed: ${error.description}`);
  });
  const designer = await nextDesigner(browser);
  assert.equal(await designer.$eval('#caption', (e) => e.textContent), '模板设计');
  await designer.screenshot({ path: join(outputDir, 'designer-window-before.png') });
  // The engine's picture has the amount box's frame where the outline is.
  assert.ok(await inkIn(designer, { x: 209, y: 52.5, w: 2, h: 11 }) > 0, 'the page picture is the template');

  // Drag the footer text 10 mm right and 5 mm up.
  const from = await pointAt(designer, 50, 182);
  await designer.mouse.move(from.x, from.y);
  await designer.mouse.down();
  await designer.mouse.move(from.x + 5 * from.k, from.y - 2 * from.k, { steps: 4 });
  await designer.mouse.move(from.x + 10 * from.k, from.y - 5 * from.k, { steps: 4 });
  await designer.mouse.up();

  // Add a field box and bind it to a data field offered by addField.
  await designer.click('[data-add="field"]');
  const offered = await designer.$$eval('#properties select[data-attribute="field"] option', (options) => options.map((o) => o.value));
  assert.deepEqual(offered, ['m_VoucherNo', 'm_PayAmt', 'm_Remark']);
  await designer.select('#properties select[data-attribute="field"]', 'm_VoucherNo');
  await designer.waitForFunction(() => document.body.dataset.rendered === 'true');
  await designer.screenshot({ path: join(outputDir, 'designer-window-after.png') });
  assert.equal(await designer.$eval('#error-line', (e) => e.hidden), true, 'the engine took the edited text');
  const drawn = await designer.evaluate(() => ({ ms: document.body.dataset.renderMs, zoom: document.body.dataset.zoom }));
  t.diagnostic(`edited page drawn by the engine and shown in ${drawn.ms} ms (zoom ${drawn.zoom})`);
  await clickInDialog(designer, '#save-close');

  // The control asks whether to keep the changes.
  const question = await nextDialog(browser);
  assert.match(await question.$eval('#dialog', (e) => e.textContent), /模板已经修改，是否保存/);
  await clickInDialog(question, 'button.default');
  assert.equal(await page.evaluate(() => window.designDone), 'done');

  const saved = await simulator.saved();
  assert.equal(saved.length, 1, JSON.stringify(saved));
  assert.equal(saved[0].query, 'vmId=12&pageNo=2');
  const text = saved[0].saveModle;
  assert.match(text, /^text x=10 y=174 w=100 h=7 size=9 color=#555555 value="第二联  收款人开户银行作收入凭证"$/m);
  assert.match(text, /^field x=[\d.]+ y=[\d.]+ w=40 h=7 field=m_VoucherNo$/m);
  // Every other line is as the simulator served it.
  const original = await (await fetch(modelUrl)).text();
  const kept = text.split('\n').filter((line) => !/^text x=10 y=174 |^field x=[\d.]+ y=[\d.]+ w=40 h=7 field=m_VoucherNo$/.test(line));
  assert.deepEqual(kept, original.split('\n').filter((line) => !line.startsWith('text x=0 y=179 ')));

  // The control shows the saved template again, from the address it was opened with.
  await page.waitForFunction(() => document.getElementById('area').vellum.lastView?.pages > 0);
  await (await page.$('#area')).screenshot({ path: join(outputDir, 'designer-control-area-after.png') });

  // The string flow, closed without changes: "" and no question.
  const unchanged = page.evaluate(async (shown) => {
    await window.vellum.showMould(shown);
    return window.vellum.designMould();
  }, text);
  const second = await nextDesigner(browser);
  await clickInDialog(second, '#close');
  assert.equal(await unchanged, '');

  // Changed, the window closed by its own frame, Cancel in the question: "" as well.
  const declined = page.evaluate(() => window.vellum.designMould());
  const third = await nextDesigner(browser);
  const footer = await pointAt(third, 30, 177);
  await third.mouse.click(footer.x, footer.y);
  await third.keyboard.press('ArrowDown');
  await third.close();
  const cancelQuestion = await nextDialog(browser);
  assert.match(await cancelQuestion.$eval('#dialog', (e) => e.textContent), /模板已经修改，是否保存/);
  const [, cancel] = await cancelQuestion.$$('button');
  await clickInDialog(cancelQuestion, cancel);
  assert.equal(await declined, '');
  assert.equal((await simulator.saved()).length, 1, 'the string flow posts nothing');
});
