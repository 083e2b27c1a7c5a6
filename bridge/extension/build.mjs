// Writes the extension for each browser from the one source tree:
//   node build.mjs OUT_DIR   ->  OUT_DIR/chromium/ and OUT_DIR/firefox/
// Both get the files of src/ and a manifest made from manifest.base.json; they differ only in
// how the background worker is declared and how the extension's id is fixed.
import { cpSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const base = JSON.parse(readFileSync(join(here, 'manifest.base.json'), 'utf8'));
const publicKey = readFileSync(join(here, 'public-key.b64'), 'utf8').trim();
const FIREFOX_ID = 'vellum@orvex.example';

const manifests = {
  chromium: {
    ...base,
    key: publicKey,
    background: { service_worker: 'background.js' },
    minimum_chrome_version: '110',
  },
  firefox: {
    ...base,
    background: { scripts: ['background.js'] },
    browser_specific_settings: { gecko: { id: FIREFOX_ID, strict_min_version: '115.0' } },
  },
};

// Writes OUT_DIR/<browser>/ for every browser; answers { chromium: dir, firefox: dir }.
export function buildExtension(outDir) {
  const dirs = {};
  for (const [browser, manifest] of Object.entries(manifests)) {
    const target = join(outDir, browser);
    rmSync(target, { recursive: true, force: true });
    mkdirSync(target, { recursive: true });
    cpSync(join(here, 'src'), target, { recursive: true });
    writeFileSync(join(target, 'manifest.json'), JSON.stringify(manifest, null, 2) + '\n');
    dirs[browser] = target;
  }
  return dirs;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  if (!process.argv[2]) {
    console.error('usage: node build.mjs OUT_DIR');
    process.exit(2);
  }
  buildExtension(process.argv[2]);
}
