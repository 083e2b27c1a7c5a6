// What every browser test starts from: the build tree's programs, a page server on 127.0.0.1,
// and a browser whose vellum-host allows that server's origin.
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, readFileSync, readlinkSync, realpathSync } from 'node:fs';
import { join } from 'node:path';

import { buildPrograms } from '../../demo/services.mjs';
import { startPageServer } from '../../demo/page_server.mjs';
import { launchBrowser, openPage } from './browser.mjs';

export const build = process.env.VELLUM_BUILD_DIR;
if (!build) throw new Error('VELLUM_BUILD_DIR must name the build tree');
export const programs = buildPrograms(build);

// Screenshots the tests keep, for a person to look at.
export const outputDir = process.env.VELLUM_TEST_OUTPUT ?? join(build, 'bridge', 'tests', 'screenshots');
mkdirSync(outputDir, { recursive: true });

// Starts the page server and a browser; `t.after` closes both. Answers
// { browser, pages, allowedUrl, refusedUrl, open(url) } where refusedUrl is the same server under
// an origin the host does not allow ("localhost" instead of "127.0.0.1").
export async function startBrowser(t, { hostPath = programs.host, env = {}, routes, confirmed = true } = {}) {
  const pages = await startPageServer({ routes });
  const allowedOrigin = pages.url;
  const session = await launchBrowser({
    hostPath, env, allowOrigins: [allowedOrigin], confirmedOrigins: confirmed ? [allowedOrigin] : [],
  });
  t.after(async () => {
    await session.close();
    await pages.close();
    assert.equal(session.sanitizerReports(), '', 'a host reported memory or undefined-behaviour errors');
  });
  return {
    browser: session.browser,
    profile: session.profile,
    pages,
    allowedUrl: `${allowedOrigin}/tests/pages/blank.html`,
    refusedUrl: `http://localhost:${pages.port}/tests/pages/blank.html`,
    open: (url) => openPage(session.browser, url),
  };
}

// Process ids of the running native hosts started by `browser` (descendants of its process
// running `hostPath`).
export function hostPids(browser, hostPath) {
  const target = realpathSync(hostPath);
  const parents = new Map();
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
      if (readlinkSync(`/proc/${entry}/exe`) === target) found.push(Number(entry));
    } catch {
      // The process ended while we looked.
    }
  }
  const root = browser.process().pid;
  const descends = (pid) => {
    for (let p = pid; p > 1; p = parents.get(p) ?? 0) if (p === root) return true;
    return false;
  };
  return found.filter(descends);
}
