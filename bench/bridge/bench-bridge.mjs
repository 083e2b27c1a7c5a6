// bench-bridge: round trips page -> extension -> native host -> page in headless chromium,
// vellum-host side by side with the bare echo host (same framing, no control) in the same run.
//
//   node bench/bridge/bench-bridge.mjs BUILD_DIR
//
// Prints: a trivial call (vellum-host GetLastErr vs echo host Echo) and their ratio (target
// within 1.5x); a voucher made current and its ply shown in <vellum-view> (target under 50 ms);
// the first call after connect(), host start included (target under 150 ms).
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { answerDialogs } from '../../bridge/demo/clerk.mjs';
import { startPageServer } from '../../bridge/demo/page_server.mjs';
import { buildPrograms, DEMO_PIN, startDemoServices } from '../../bridge/demo/services.mjs';
import { launchBrowser, openPage } from '../../bridge/tests/lib/browser.mjs';

const build = process.argv[2] && resolve(process.argv[2]);
if (!build) {
  console.error('usage: node bench-bridge.mjs BUILD_DIR');
  process.exit(2);
}
const programs = buildPrograms(build);
const TRIVIAL_CALLS = 400;
const TRIVIAL_BLOCKS = 8;
const SHOW_ROUNDS = 30;
const FIRST_CALLS = 8;

function stats(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const mean = samples.reduce((a, b) => a + b, 0) / samples.length;
  return { median: sorted[Math.floor(sorted.length / 2)], p90: sorted[Math.floor(sorted.length * 0.9)], mean };
}
const ms = (value) => `${value.toFixed(3)} ms`;
function line(label, s) {
  console.log(`${label.padEnd(46)} median ${ms(s.median)}  p90 ${ms(s.p90)}  mean ${ms(s.mean)}`);
}

// Times `count` sequential calls of `member` from the page (after warm-up).
function timeCalls(page, member, args, count) {
  return page.evaluate(async ({ member, args, count }) => {
    const vellum = await Vellum.connect();
    for (let i = 0; i < 10; i++) await vellum.call(member, 'method', args);
    const samples = [];
    for (let i = 0; i < count; i++) {
      const start = performance.now();
      await vellum.call(member, 'method', args);
      samples.push(performance.now() - start);
    }
    return samples;
  }, { member, args, count });
}

const folder = mkdtempSync(join(tmpdir(), 'bench-bridge-'));
const services = await startDemoServices({ build, folder, quiet: true });
const pages = await startPageServer({ routes: { '/config.json': () => services.config } });
const pageUrl = `${pages.url}/tests/pages/blank.html`;
const launch = (hostPath) => launchBrowser({
  hostPath, env: services.env, allowOrigins: [pages.url], confirmedOrigins: [pages.url],
});

try {
  console.log('bench-bridge: headless chromium, extension loaded, hosts in a private profile');

  // 1. Trivial call: both browsers run side by side, blocks of calls alternate between them.
  const echo = await launch(programs.echoHost);
  const real = await launch(programs.host);
  const dialogs = answerDialogs(real.browser, { pin: DEMO_PIN });
  const echoPage = await openPage(echo.browser, pageUrl);
  const page = await openPage(real.browser, pageUrl);
  const echoSamples = [];
  const hostSamples = [];
  for (let block = 0; block < TRIVIAL_BLOCKS; block++) {
    echoSamples.push(...await timeCalls(echoPage, 'Echo', ['x'], TRIVIAL_CALLS / TRIVIAL_BLOCKS));
    hostSamples.push(...await timeCalls(page, 'GetLastErr', [], TRIVIAL_CALLS / TRIVIAL_BLOCKS));
  }
  await echo.close();
  const echoStats = stats(echoSamples);
  const hostStats = stats(hostSamples);
  line('trivial call, bare echo host', echoStats);
  line('trivial call, vellum-host (GetLastErr)', hostStats);
  console.log(`ratio vellum-host / echo host: median ${(hostStats.median / echoStats.median).toFixed(2)}x, `
    + `mean ${(hostStats.mean / echoStats.mean).toFixed(2)}x   (target <= 1.5x)`);

  // 2. A voucher made current and its ply shown in <vellum-view>.
  const c = services.config;
  const showSamples = await page.evaluate(async ({ c, rounds }) => {
    const vellum = await Vellum.connect();
    const area = document.getElementById('area');
    area.vellum = vellum;
    await vellum.SetEvoucherServiceUrl(c.evoucher);
    await vellum.Initialize(c.certId, '110000', 2026, '5201', '', 0, 0, 0);
    await vellum.AddVoucherfromServer(c.voucherNo);
    // Waits for the picture a call sends (the host sends it before the call's answer).
    const shownBy = async (call) => {
      const before = vellum.viewsReceived;
      const rendered = area.rendered;
      await call();
      if (vellum.viewsReceived === before) throw new Error('the call sent no picture');
      await rendered;
    };
    const samples = [];
    const answered = [];
    for (let i = 0; i < rounds; i++) {
      // Another ply first, so that making the voucher current changes what is shown.
      if (i > 0) await shownBy(() => vellum.pageDown()).catch(() => shownBy(() => vellum.pageUp()));
      const start = performance.now();
      await shownBy(async () => {
        await vellum.SetCurrentVoucher(c.voucherNo);
        answered.push(performance.now() - start);
      });
      samples.push(performance.now() - start);
    }
    return { samples, answered };
  }, { c, rounds: SHOW_ROUNDS });
  line('SetCurrentVoucher answered (picture received)', stats(showSamples.answered));
  line('SetCurrentVoucher + ply shown in <vellum-view>', stats(showSamples.samples));
  console.log(`   target < 50 ms: ${stats(showSamples.samples).median < 50 ? 'met' : 'NOT met'}`);
  dialogs.stop();

  // 3. First call after connect(), each on a fresh page (a new host process).
  const firstSamples = [];
  for (let i = 0; i < FIRST_CALLS; i++) {
    const fresh = await openPage(real.browser, pageUrl);
    firstSamples.push(await fresh.evaluate(async () => {
      const start = performance.now();
      const vellum = await Vellum.connect();
      await vellum.GetLastErr();
      return performance.now() - start;
    }));
    await fresh.close();
  }
  line('connect() + first call (host start included)', stats(firstSamples));
  console.log(`   target < 150 ms: ${stats(firstSamples).median < 150 ? 'met' : 'NOT met'}`);
  await real.close();
} finally {
  await pages.close();
  await services.stop();
  rmSync(folder, { recursive: true, force: true });
}
