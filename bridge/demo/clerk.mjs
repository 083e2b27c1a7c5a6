// A clerk at the browser: walks the demo page step by step and answers the control's trusted
// dialogs in their own windows as a person would (reads them, types the PIN, clicks).
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

import { EXTENSION_ORIGIN } from '../tests/lib/browser.mjs';

// Answers every dialog window that opens: origin confirmations are allowed, the PIN is typed,
// message boxes take their default button, lists their first row. `onDialog({kind, text, page})`
// sees each dialog before it is answered (e.g. to take a screenshot). Answers stop().
export function answerDialogs(browser, { pin, onDialog = async () => {} }) {
  const seen = [];
  const handler = async (target) => {
    if (target.type() !== 'page' || !target.url().startsWith(`${EXTENSION_ORIGIN}/dialog.html`)) return;
    const page = await target.page();
    try {
      await page.waitForFunction(() => document.body.dataset.kind !== undefined);
      const kind = await page.evaluate(() => document.body.dataset.kind);
      const text = await page.evaluate(() => document.body.innerText.replace(/\s+/g, ' ').trim());
      seen.push({ kind, text });
      await onDialog({ kind, text, page });
      if (kind === 'pin') {
        await page.type('#pin', pin);
        await page.keyboard.press('Enter');
      } else if (kind === 'confirm_origin' || kind === 'confirm') {
        await page.click('.buttons button:first-child');
      } else {
        await page.keyboard.press('Enter');
      }
    } catch (error) {
      if (!/closed|detached|Target/i.test(String(error))) console.error(`dialog: ${error.message}`);
    }
  };
  browser.on('targetcreated', handler);
  return { seen, stop: () => browser.off('targetcreated', handler) };
}

// Runs every step of the demo page in order; after each, saves a screenshot into `folder`
// (NN-<step>.png) when a folder is given. Answers [{ id, state, outcome, screenshot }].
export async function walkDemo(page, { folder, onStep = () => {} } = {}) {
  const ids = await page.evaluate(() => window.demo.steps);
  if (folder) mkdirSync(folder, { recursive: true });
  const results = [];
  for (const [index, id] of ids.entries()) {
    const state = await page.evaluate((step) => window.demo.run(step), id);
    const outcome = await page.$eval(`[data-step="${id}"] .outcome`, (node) => node.textContent);
    let screenshot;
    if (folder) {
      screenshot = join(folder, `${String(index + 1).padStart(2, '0')}-${id}.png`);
      await page.screenshot({ path: screenshot });
    }
    const result = { id, state, outcome, screenshot };
    results.push(result);
    onStep(result);
  }
  return results;
}
