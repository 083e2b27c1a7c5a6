// Documents shown in the control's area, seen in the page: a PDF in the control's own panel
// (placed, paged and zoomed as the control does it), office files through the converter, the PDF
// viewer library's picture, and files that cannot be shown.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';

import { pageRgb, writePdfPages } from './lib/pdf_pages.mjs';
import { outputDir, startBrowser } from './lib/fixture.mjs';

const officeFixtures = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'control', 'viewing', 'tests');

// What the area's next picture reports, where the area draws it, and the colour of the page's
// face (mid-width, a fifth down: inside the coloured block, above the page number).
function measure() {
  return window.nextPicture.then((info) => {
    const area = document.getElementById('area');
    const scroll = area.shadowRoot.querySelector('.scroll');
    const img = area.shadowRoot.querySelector('img');
    const a = scroll.getBoundingClientRect();
    const i = img.getBoundingClientRect();
    const canvas = new OffscreenCanvas(img.naturalWidth, img.naturalHeight);
    const context = canvas.getContext('2d');
    context.drawImage(img, 0, 0);
    const face = context.getImageData(Math.floor(img.naturalWidth / 2), Math.floor(img.naturalHeight / 5), 1, 1).data;
    return {
      info: { page: info.page, pages: info.pages, zoom: info.zoom, width: info.width, height: info.height, left: info.left, top: info.top },
      drawn: {
        left: Math.round(i.left - a.left - scroll.clientLeft + scroll.scrollLeft),
        top: Math.round(i.top - a.top - scroll.clientTop + scroll.scrollTop),
        width: Math.round(i.width),
        height: Math.round(i.height),
      },
      area: { width: Math.round(a.width), height: Math.round(a.height) },
      face: [face[0], face[1], face[2]],
    };
  });
}

// Runs `act(arg)` in the page (a call on window.vellum or a click in the area) and answers its
// result with what the picture it brings shows.
async function step(page, act, arg) {
  await page.evaluate(() => { window.nextPicture = document.getElementById('area').rendered; });
  const answer = await page.evaluate(act, arg);
  return { answer, ...(await page.evaluate(measure)) };
}

const call = (member) => new Function('file', `return window.vellum.${member}(file);`);
const click = (action) => new Function(`document.getElementById('area').shadowRoot.querySelector('[data-action=${action}]').click();`);
const zoomTo = (zoom) => new Function(`return document.getElementById('area').zoomTo(${zoom});`);

function nearly(actual, expected) {
  return actual.every((c, k) => Math.abs(c - expected[k]) < 40);
}

test('documents in the control area: placed, paged and zoomed as the control does it; failures are clear', async (t) => {
  const folder = mkdtempSync(join(tmpdir(), 'vellum-viewing-test-'));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  const pdf = join(folder, '三页 pages.pdf');
  writePdfPages(pdf, 3);
  const scan = join(folder, 'scan.bin');  // bytes no office program reads
  writeFileSync(scan, Buffer.from(Array.from({ length: 4096 }, (_, i) => (i * 7919) % 251)));

  const { open, pages } = await startBrowser(t);
  const page = await open(`${pages.url}/tests/pages/viewing.html`);
  await page.evaluate(async () => {
    window.vellum = await Vellum.connect();
    document.getElementById('area').vellum = window.vellum;
  });
  const area = await page.$('#area');

  // At 100 percent an A4 page is 595 x 842 in the 1000 x 700 area, at left 202, top 0; at 50
  // percent 297.5 -> 298 x 421, centred both ways (351.25 -> 351, 139.5 -> 140).
  const full = { width: 595, height: 842, left: 202, top: 0 };
  const half = { width: 298, height: 421, left: 351, top: 140 };
  const steps = [
    { name: 'pdf-page-1', act: call('previewPdfFile'), arg: pdf, answer: 0, page: 0, zoom: 1, place: full, face: 0 },
    { name: 'pdf-page-2', act: click('next'), page: 1, zoom: 1, place: full, face: 1 },
    { name: 'pdf-page-3', act: click('next'), page: 2, zoom: 1, place: full, face: 2 },
    { name: 'pdf-next-on-last-page', act: click('next'), page: 2, zoom: 1, place: full, face: 2 },
    { name: 'pdf-back-to-page-2', act: click('prior'), page: 1, zoom: 1, place: full, face: 1 },
    { name: 'pdf-zoom-50', act: zoomTo(0.5), answer: 1, page: 1, zoom: 0.5, place: half, face: 1 },
    { name: 'pdf-first-page-at-50', act: click('first'), page: 0, zoom: 0.5, place: half, face: 0 },
    { name: 'docx-at-50', act: call('showFile'), arg: join(officeFixtures, 'payment_memo.docx'), answer: 0, page: 0, zoom: 0.5, place: half },
    { name: 'xlsx-at-100', act: call('showFile'), arg: join(officeFixtures, 'ledger.xlsx'), answer: 0, page: 0, zoom: 1, place: full },
  ];
  for (const s of steps) {
    const seen = await step(page, s.act, s.arg);
    await area.screenshot({ path: join(outputDir, `viewing-${s.name}.png`) });
    const what = `${s.name}: ${JSON.stringify(seen)}`;
    assert.deepEqual(seen.area, { width: 1000, height: 700 }, what);
    if ('answer' in s) assert.equal(seen.answer, s.answer, what);
    assert.equal(seen.info.page, s.page, what);
    assert.equal(seen.info.zoom, s.zoom, what);
    assert.deepEqual({ width: seen.info.width, height: seen.info.height, left: seen.info.left, top: seen.info.top }, s.place, what);
    assert.deepEqual(seen.drawn, s.place, what);
    if (s.face !== undefined) {
      assert.equal(seen.info.pages, 3, what);
      assert.ok(nearly(seen.face, pageRgb(s.face)), `${what}: not page ${s.face + 1}'s colour`);
    } else {
      assert.ok(seen.info.pages >= 1, what);
    }
  }

  // The viewer library draws the PDF's first page fitted into the area; the page draws it where
  // the library placed it.
  const viewer = await step(page, call('showPDFFile'), pdf);
  await area.screenshot({ path: join(outputDir, 'viewing-viewer-library.png') });
  const what = JSON.stringify(viewer);
  assert.equal(viewer.answer, 0, what);
  assert.equal(viewer.info.pages, 3, what);
  assert.ok(viewer.info.width <= 1000 && viewer.info.height <= 700 && viewer.info.height >= 600, what);
  assert.deepEqual(viewer.drawn, { width: viewer.info.width, height: viewer.info.height, left: viewer.info.left, top: viewer.info.top }, what);
  assert.ok(nearly(viewer.face, pageRgb(0)), `${what}: not the first page`);

  // Files that cannot be shown fail the call with the reason; the area keeps its picture.
  const failures = [
    { member: 'previewPdfFile', file: join(folder, 'gone.pdf'), says: /gone\.pdf/ },
    { member: 'showFile', file: join(folder, 'gone.docx'), says: /does not exist/ },
    { member: 'showFile', file: scan, says: /no converter opens/ },
  ];
  for (const f of failures) {
    const outcome = await page.evaluate(async ({ member, file }) => {
      const before = window.vellum.viewsReceived;
      try {
        return { shown: await window.vellum[member](file) };
      } catch (error) {
        return { isVellumError: error instanceof VellumError, description: error.description, views: window.vellum.viewsReceived - before };
      }
    }, f);
    const what = `${f.member} ${f.file}: ${JSON.stringify(outcome)}`;
    assert.equal(outcome.isVellumError, true, what);
    assert.match(outcome.description, f.says, what);
    assert.equal(outcome.views, 0, what);
  }
  await area.screenshot({ path: join(outputDir, 'viewing-after-failures.png') });
});
