// The template designer page by itself: the extension's designer.html in the browser, with the
// test standing in for the worker (it hands over the request, draws a blank page for every
// render request and keeps the answer). Reading and writing the text, dragging, the keyboard,
// undo and redo, adding and binding boxes and the grid's columns are checked on the text the
// window hands back.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import test from 'node:test';
import { deflateSync } from 'node:zlib';

import { TemplateText, elementRect, setElementRect } from '../extension/src/template_text.js';
import { EXTENSION_ORIGIN, launchBrowser } from './lib/browser.mjs';
import { outputDir, programs } from './lib/fixture.mjs';

const samplesDir = join(import.meta.dirname, '..', '..', 'testkit', 'report', 'samples');
const samples = Object.fromEntries(readdirSync(samplesDir).filter((f) => f.endsWith('.txt'))
  .map((f) => [f, readFileSync(join(samplesDir, f), 'utf8')]));
const ply1 = samples['payment_voucher_ply1.txt'];
const DATA_FIELDS = ['m_VoucherNo', 'm_PayAmt', 'm_PayUse', 'AgencyName', 'PayAmt'];

// A white PNG of w x h pixels.
function blankPng(w, h) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, 'latin1');
    data.copy(out, 8);
    out.writeUInt32BE(crc(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(w, 0);
  header.writeUInt32BE(h, 4);
  header[8] = 8;
  header[9] = 2;
  const rows = Buffer.alloc((w * 3 + 1) * h, 0xff);
  for (let y = 0; y < h; y += 1) rows[y * (w * 3 + 1)] = 0;
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

// Opens the designer page with `template`; answers { page, answer(), renders }.
async function openDesigner(browser, template, { refuse = () => false } = {}) {
  const page = await browser.newPage();
  page.on('pageerror', (error) => console.error(`designer page error: ${error.message}`));
  let resolveAnswer;
  const answered = new Promise((resolve) => { resolveAnswer = resolve; });
  const renders = [];
  await page.exposeFunction('toWorker', (message) => {
    if (message.type === 'dialog_request') {
      return { kind: 'designer', origin: 'http://127.0.0.1:1', request: { caption: '模板设计', template, data_fields: DATA_FIELDS } };
    }
    if (message.type === 'dialog_render') {
      renders.push(message.template);
      if (refuse(message.template)) return { error: 'template line 3: refused by the test' };
      const k = (message.zoom * 96) / 25.4;
      return { png: blankPng(Math.round(297 * k), Math.round(210 * k)).toString('base64') };
    }
    if (message.type === 'dialog_answer') resolveAnswer(message.answer);
    return { ok: true };
  });
  await page.evaluateOnNewDocument(() => {
    globalThis.browser = { runtime: { sendMessage: (message) => globalThis.toWorker(message) } };
  });
  await page.goto(`${EXTENSION_ORIGIN}/designer.html?dialog=test`);
  await page.waitForFunction(() => document.body.dataset.rendered === 'true');
  return { page, answer: () => answered, renders };
}

async function closeDesigner(designer) {
  await designer.page.click('#close');
  const answer = await designer.answer();
  await designer.page.close();
  return answer;
}

// The page's pixels per mm and the screen point of a template position (mm, printable area).
async function pointAt(page, xMm, yMm) {
  return page.evaluate((x, y) => {
    const k = (Number(document.body.dataset.zoom) * 96) / 25.4;
    const box = document.getElementById('printable').getBoundingClientRect();
    return { x: box.left + x * k, y: box.top + y * k, k };
  }, xMm, yMm);
}

// The lines of `after` that differ from `before` (same number of lines expected).
function changedLines(before, after) {
  const a = before.split('\n'), b = after.split('\n');
  assert.equal(b.length, a.length, 'the number of lines changed');
  return b.filter((line, i) => line !== a[i]);
}

test('template text: what is edited is written again, everything else stays as it was', () => {
  const cases = [
    { name: 'a quoted value keeps its quotes; escapes written back',
      text: 'report version=1\ntext x=1 y=2 w=3 h=4 value="a"\n',
      edit: (doc) => doc.elements()[0].statement.set('value', 'say "hi" \\ now\nthen'),
      expected: 'report version=1\ntext x=1 y=2 w=3 h=4 value="say \\"hi\\" \\\\ now\\nthen"\n' },
    { name: 'a bare value stays bare; a space makes it quoted',
      text: 'report version=1\r\nfield x=1 y=2 w=3 h=4 field=a\r\ntext x=0 y=0 w=1 h=1 value=b',
      edit: (doc) => { doc.elements()[0].statement.set('field', 'm_X'); doc.elements()[1].statement.set('value', 'b c'); },
      expected: 'report version=1\r\nfield x=1 y=2 w=3 h=4 field=m_X\r\ntext x=0 y=0 w=1 h=1 value="b c"' },
    { name: 'the last line removed from a text without a final line end',
      text: 'report version=1\nbox x=0 y=0 w=1 h=1\nbox x=2 y=0 w=1 h=1',
      edit: (doc) => doc.removeLines(2),
      expected: 'report version=1\nbox x=0 y=0 w=1 h=1' },
    { name: 'a line the engine would refuse is kept and not shown',
      text: '\uFEFFreport version=1\ntext x=1 value="open\n  # note\nline x1=0 y1=0 x2=10 y2=0\n',
      edit: (doc) => {
        assert.deepEqual(doc.elements().map((e) => e.keyword), ['line']);
        const [line] = doc.elements();
        setElementRect(line, { ...elementRect(line), x: 5, y: 1.25 });
      },
      expected: '\uFEFFreport version=1\ntext x=1 value="open\n  # note\nline x1=5 y1=1.25 x2=15 y2=1.25\n' },
    { name: 'a new field goes before the first picture, a picture after the last statement',
      text: 'report version=1\npicture name=s x=0 y=0 w=4 h=4\ntext x=0 y=0 w=1 h=1 value=a\n# end\n',
      edit: (doc) => {
        doc.insertLine(doc.insertionIndex('field'), 'field x=0 y=0 w=1 h=1 field=f');
        doc.insertLine(doc.insertionIndex('picture'), 'picture name=t x=0 y=0 w=4 h=4');
      },
      expected: 'report version=1\nfield x=0 y=0 w=1 h=1 field=f\npicture name=s x=0 y=0 w=4 h=4\ntext x=0 y=0 w=1 h=1 value=a\npicture name=t x=0 y=0 w=4 h=4\n# end\n' },
  ];
  for (const c of cases) {
    const doc = new TemplateText(c.text);
    assert.equal(doc.toString(), c.text, `${c.name}: read and written unchanged`);
    c.edit(doc);
    assert.equal(doc.toString(), c.expected, c.name);
  }
});

test('the designer page edits the template text', async (t) => {
  const session = await launchBrowser({ hostPath: programs.host });
  t.after(() => session.close());
  const { browser } = session;

  await t.test('every sample and an unusual text come back unchanged when nothing is edited', async () => {
    const unusual = '\uFEFFreport version=1 title="a \\"b\\" \\\\ c"\r\n# note\r\n\r\n'
      + 'page size=voucher margin=5\r\ntext  x=1 y=2 w=30 h=7 value="x\\ny" colour=red\r\n'
      + 'grid x=0 y=20 w=100 header-height=8 row-height=8 rows=3\r\n  column field=A title="甲" w=30\r\n  column field=B\r\nend';
    for (const [name, text] of Object.entries({ ...samples, unusual })) {
      const designer = await openDesigner(browser, text);
      const answer = await closeDesigner(designer);
      assert.deepEqual(answer, { text, dirty: false }, name);
    }
  });

  await t.test('a box dragged 10 mm right and 5 mm down moves by exactly that in the text', async () => {
    const designer = await openDesigner(browser, ply1);
    const { page } = designer;
    const from = await pointAt(page, 230, 58);  // inside "field name=Amount x=210 y=53 w=63 h=10"
    await page.screenshot({ path: join(outputDir, 'designer-page-before.png') });
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x + 4 * from.k, from.y + 2 * from.k, { steps: 3 });
    await page.mouse.move(from.x + 10 * from.k, from.y + 5 * from.k, { steps: 3 });
    await page.mouse.up();
    await page.waitForFunction(() => document.body.dataset.rendered === 'true');
    await page.screenshot({ path: join(outputDir, 'designer-page-after-drag.png') });
    const answer = await closeDesigner(designer);
    assert.equal(answer.dirty, true);
    assert.deepEqual(changedLines(ply1, answer.text),
      ['field name=Amount x=220 y=58 w=63 h=10 field=m_PayAmt format=money align=right']);
  });

  await t.test('a handle resizes; arrows move, Shift takes bigger steps, Ctrl resizes; Delete removes', async () => {
    const designer = await openDesigner(browser, ply1);
    const { page } = designer;
    const inside = await pointAt(page, 40, 18);  // "field x=20 y=15 w=50 h=7 field=m_AdmDivName"
    await page.mouse.click(inside.x, inside.y);
    const handle = await page.$('.outline.selected .handle[data-handle="se"]');
    const box = await handle.boundingBox();
    const k = inside.k;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 + 6 * k, box.y + box.height / 2 + 1 * k, { steps: 4 });
    await page.mouse.up();
    await page.keyboard.press('ArrowRight');
    await page.keyboard.down('Shift');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.up('Shift');
    await page.keyboard.down('Control');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.up('Control');
    let answer = await closeDesigner(designer);
    assert.deepEqual(changedLines(ply1, answer.text), ['field x=20.5 y=20 w=56.5 h=8 field=m_AdmDivName']);


    // Copy and paste: the copy lands 5 mm further with a fresh name.
    const copying = await openDesigner(browser, ply1);
    const amount = await pointAt(copying.page, 230, 58);
    await copying.page.mouse.click(amount.x, amount.y);
    await copying.page.keyboard.down('Control');
    await copying.page.keyboard.press('c');
    await copying.page.keyboard.press('v');
    await copying.page.keyboard.up('Control');
    answer = await closeDesigner(copying);
    assert.equal(answer.text.split('\n').length, ply1.split('\n').length + 1);
    assert.ok(answer.text.includes('field x=215 y=58 w=63 h=10 field=m_PayAmt format=money align=right name=Amount_1\n'),
      answer.text);

    // A double-click goes to the field's binding.
    const binding = await openDesigner(browser, ply1);
    const field = await pointAt(binding.page, 40, 18);
    await binding.page.mouse.click(field.x, field.y, { clickCount: 1 });
    await binding.page.mouse.click(field.x, field.y, { clickCount: 2 });
    assert.equal(await binding.page.evaluate(() => document.activeElement?.dataset.attribute), 'field');
    await closeDesigner(binding);

    const again = await openDesigner(browser, ply1);
    const point = await pointAt(again.page, 40, 18);
    await again.page.mouse.click(point.x, point.y);
    await again.page.keyboard.press('Delete');
    answer = await closeDesigner(again);
    assert.equal(answer.text, ply1.replace('field x=20 y=15 w=50 h=7 field=m_AdmDivName\n', ''));
  });

  await t.test('Shift+click selects several boxes, which move and go together', async () => {
    const designer = await openDesigner(browser, ply1);
    const { page } = designer;
    const admDiv = await pointAt(page, 40, 18);   // field x=20 y=15 w=50 h=7 field=m_AdmDivName
    const vouDate = await pointAt(page, 130, 18);  // field x=116 y=15 w=50 h=7 field=m_VouDate
    await page.mouse.click(admDiv.x, admDiv.y);
    await page.keyboard.down('Shift');
    await page.mouse.click(vouDate.x, vouDate.y);
    await page.keyboard.up('Shift');
    await page.mouse.move(vouDate.x, vouDate.y);
    await page.mouse.down();
    await page.mouse.move(vouDate.x, vouDate.y + 2 * vouDate.k, { steps: 3 });
    await page.mouse.up();
    await page.keyboard.press('ArrowLeft');
    let answer = await closeDesigner(designer);
    assert.deepEqual(changedLines(ply1, answer.text),
      ['field x=19.5 y=17 w=50 h=7 field=m_AdmDivName', 'field x=115.5 y=17 w=50 h=7 field=m_VouDate']);

    const again = await openDesigner(browser, ply1);
    await again.page.mouse.click(admDiv.x, admDiv.y);
    await again.page.keyboard.down('Shift');
    await again.page.mouse.click(vouDate.x, vouDate.y);
    await again.page.keyboard.up('Shift');
    await again.page.keyboard.press('Delete');
    answer = await closeDesigner(again);
    assert.equal(answer.text, ply1.replace('field x=20 y=15 w=50 h=7 field=m_AdmDivName\n', '')
      .replace('field x=116 y=15 w=50 h=7 field=m_VouDate\n', ''));
  });

  await t.test('undo and redo walk the edits with the keyboard and the buttons', async () => {
    const designer = await openDesigner(browser, ply1);
    const { page } = designer;
    const p = await pointAt(page, 230, 58);
    await page.mouse.click(p.x, p.y);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.down('Control');
    await page.keyboard.press('z');
    await page.keyboard.press('z');
    await page.keyboard.up('Control');
    const afterUndo = await page.evaluate(() => document.getElementById('undo').disabled);
    assert.equal(afterUndo, true, 'nothing is left to undo');
    await page.click('#redo');
    const answer = await closeDesigner(designer);
    // Changed back and forth: a change all the same.
    assert.equal(answer.dirty, true);
    assert.deepEqual(changedLines(ply1, answer.text),
      ['field name=Amount x=210 y=53.5 w=63 h=10 field=m_PayAmt format=money align=right']);
  });

  await t.test('a field box is added under the seals, bound in the side panel and shown as refused when the engine refuses', async () => {
    const designer = await openDesigner(browser, ply1);
    const { page } = designer;
    await page.click('[data-add="field"]');
    await page.select('#properties select[data-attribute="field"]', 'm_PayAmt');
    await page.select('#properties select[data-attribute="format"]', 'money');
    await page.click('#properties input[data-attribute="bold"]');
    const answer = await closeDesigner(designer);
    const added = answer.text.split('\n').filter((line) => !ply1.split('\n').includes(line));
    assert.equal(added.length, 1);
    assert.match(added[0], /^field x=[\d.]+ y=[\d.]+ w=40 h=7 field=m_PayAmt format=money bold=yes$/);
    const lines = answer.text.split('\n');
    assert.ok(lines.indexOf(added[0]) < lines.findIndex((l) => l.startsWith('picture ')), 'the new box lies under the seals');

    const refused = await openDesigner(browser, 'report version=1\npage size=A4 orientation=landscape\nfield x=0 y=0 w=20 h=7 field=m_PayUse\n',
      { refuse: (text) => text.includes('w=30') });
    const q = await pointAt(refused.page, 5, 3);
    await refused.page.mouse.click(q.x, q.y);
    await refused.page.keyboard.down('Control');
    for (let i = 0; i < 20; i += 1) await refused.page.keyboard.press('ArrowRight');
    await refused.page.keyboard.up('Control');
    await refused.page.waitForFunction(() => document.body.dataset.rendered === 'true' && !document.getElementById('error-line').hidden);
    assert.match(await refused.page.$eval('#error-line', (e) => e.textContent), /template line 3: refused by the test/);
    await closeDesigner(refused);
  });

  await t.test('with nothing selected the side panel sets up the page', async () => {
    const designer = await openDesigner(browser, ply1);
    const { page } = designer;
    const before = await page.$eval('#sheet', (e) => e.getBoundingClientRect().width);
    await page.select('#properties select[data-attribute="orientation"]', 'portrait');
    const after = await page.$eval('#sheet', (e) => e.getBoundingClientRect().width);
    assert.ok(Math.abs(after / before - 210 / 297) < 0.01, `sheet width ${before} -> ${after}`);
    const answer = await closeDesigner(designer);
    assert.deepEqual(changedLines(ply1, answer.text), ['page size=A4 orientation=portrait margin=12']);
  });

  await t.test('a column boundary of the grid is dragged; the last column takes the rest', async () => {
    const designer = await openDesigner(browser, ply1);
    const { page } = designer;
    const g = await pointAt(page, 100, 100);
    await page.mouse.click(g.x, g.y);
    for (const [handle, dx] of [['col-0', 5], ['col-3', -6]]) {
      const box = await (await page.$(`.outline.selected .handle[data-handle="${handle}"]`)).boundingBox();
      const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
      await page.mouse.move(at.x, at.y);
      await page.mouse.down();
      await page.mouse.move(at.x + dx * g.k, at.y, { steps: 3 });
      await page.mouse.up();
    }
    const answer = await closeDesigner(designer);
    assert.deepEqual(changedLines(ply1, answer.text), [
      'column field=AgencyName title="预算单位" w=67',
      'column field=ExpFuncName title="功能分类" w=50',
      'column field=ProName title="项目" w=50',
    ]);
  });

  await t.test('the grid\'s columns are added, retitled, reordered and removed', async () => {
    const designer = await openDesigner(browser, ply1);
    const { page } = designer;
    const g = await pointAt(page, 100, 100);  // inside the grid, below its first row
    await page.mouse.click(g.x, g.y);
    assert.equal(await page.$eval('#properties', (e) => e.dataset.keyword), 'grid');
    await page.click('#add-column');  // before the last column, which takes the rest
    const title = await page.$('#properties tr[data-column="4"] input[data-attribute="title"]');
    await title.click({ clickCount: 3 });
    await title.type('备注');
    await page.keyboard.press('Tab');
    await page.click('#properties tr[data-column="0"] button[title="下移"]');
    await page.click('#properties tr[data-column="3"] button[title="删除列"]');
    await page.screenshot({ path: join(outputDir, 'designer-page-grid.png') });
    const answer = await closeDesigner(designer);
    const columns = answer.text.split('\n').filter((l) => l.startsWith('column '));
    assert.deepEqual(columns, [
      'column field=ExpFuncName title="功能分类" w=55',
      'column field=AgencyName title="预算单位" w=62',
      'column field=ExpEcoName title="经济分类" w=50',
      'column field=m_VoucherNo title="备注" w=20',
      'column field=PayAmt title="金额" align=right format=money',
    ]);
  });
});
