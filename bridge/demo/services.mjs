// Starts what the demo page talks to: a SoftHSM2 demo key holding a demo seal (seal-demo-key,
// sealtool), then vellum-demo-services (signing, seal and e-voucher servers on 127.0.0.1).
// Answers { config, env, serverLog, stop() }: `config` is the services' JSON line (addresses,
// sample voucher), `env` what the browser (and so vellum-host) needs to find the demo key and
// machine layout.
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

export const DEMO_PIN = '123456';
export const DEMO_SEAL_ID = 'DEMO-0001';

// Paths of the programs in a build tree.
export function buildPrograms(build) {
  return {
    host: process.env.VELLUM_HOST ?? join(build, 'bridge', 'host', 'vellum-host'),
    echoHost: join(build, 'bench', 'bridge', 'bridge-echo-host'),
    services: join(build, 'bridge', 'demo', 'vellum-demo-services'),
    demoKey: join(build, 'testkit', 'demokey', 'seal-demo-key'),
    sealtool: join(build, 'seal', 'tool', 'sealtool'),
    svs: join(build, 'standins', 'svs', 'libsurecspapi.so'),
  };
}

export async function startDemoServices({ build, folder, quiet = false }) {
  const programs = buildPrograms(build);
  mkdirSync(folder, { recursive: true });
  const key = join(folder, 'key');
  const env = {
    SOFTHSM2_CONF: join(key, 'softhsm', 'softhsm2.conf'),
    VOUCHER_ROOT: join(key, 'machine'),
  };
  const run = (program, args, extraEnv = {}) => {
    const output = execFileSync(program, args, { env: { ...process.env, ...env, ...extraEnv }, encoding: 'utf8' });
    if (!quiet && output.trim()) console.log(output.trimEnd().replace(/^/gm, '  '));
  };
  run(programs.demoKey, [key, DEMO_PIN]);
  run(programs.sealtool, ['make-seal', join(folder, `${DEMO_SEAL_ID}.seal`), '--id', DEMO_SEAL_ID, '--name', '财务专用章',
    '--owner', join(key, 'owner.pem'), '--issuer', join(key, 'issuer.pem'), '--issuer-key', join(key, 'issuer-key.pem'),
    '--from', '2020-01-01 00:00:00', '--to', '2099-12-31 23:59:59']);
  run(programs.sealtool, ['add', join(folder, `${DEMO_SEAL_ID}.seal`)], { SEALTOOL_PIN: DEMO_PIN });

  const child = spawn(programs.services, [programs.svs], {
    env: { ...process.env, ...env },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const serverLog = [];
  const lines = createInterface({ input: child.stdout });
  const config = await new Promise((resolve, reject) => {
    child.once('exit', (code) => reject(new Error(`vellum-demo-services ended with ${code}`)));
    lines.once('line', (line) => resolve(JSON.parse(line)));
  });
  lines.on('line', (line) => serverLog.push(line));
  return {
    config,
    env,
    serverLog,
    stop: () => new Promise((resolve) => {
      if (child.exitCode !== null) return resolve();
      child.once('exit', resolve);
      child.stdin.end();
    }),
  };
}
