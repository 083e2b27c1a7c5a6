// A real IPP printer on loopback for browser tests, as testkit/printer makes it for the C++
// tests: ippeveprinter (cups-ipp-utils) on a free 127.0.0.1 port taking PDF, its announcements
// on a private D-Bus daemon. Every received job is kept in the spool folder with what the
// printer's command recorded: the job's IPP_* attributes, one a line.
import { spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function firstLine(child, test) {
  return new Promise((resolve, reject) => {
    const seen = [];
    const lines = createInterface({ input: child.stdout ?? child.stderr });
    child.once('exit', (code) => reject(new Error(`${child.spawnfile} ended (${code}): ${seen.join('\n')}`)));
    lines.on('line', (line) => {
      seen.push(line);
      if (test(line)) resolve(line);
    });
  });
}

// Starts the printer; answers { uri, name, jobs(), stop() }. jobs() answers the received
// documents in job order: { pdf, attributes } where attributes maps IPP_* names to values.
export async function startIppPrinter({ name = 'Vellum Test Printer' } = {}) {
  const spool = mkdtempSync(join(tmpdir(), 'vellum-ipp-'));
  const command = join(spool, 'record-job.sh');
  writeFileSync(command, "#!/bin/sh\nenv | grep '^IPP_' | sort\n");
  chmodSync(command, 0o755);

  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--nopidfile', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const children = [bus];
  const stop = () => {
    for (const child of children) if (child.exitCode === null) child.kill('SIGTERM');
    rmSync(spool, { recursive: true, force: true });
  };
  let port;
  try {
    const address = await firstLine(bus, (line) => line.length > 0);
    // The port is free when chosen but another process may take it first: a second one serves.
    for (let attempt = 1; ; attempt++) {
      port = await freePort();
      const printer = spawn('ippeveprinter', ['-r', 'off', '-k', '-v', '-d', spool, '-f', 'application/pdf', '-c', command,
        '-p', String(port), name], { env: { ...process.env, DBUS_SYSTEM_BUS_ADDRESS: address }, stdio: ['ignore', 'ignore', 'pipe'] });
      children.push(printer);
      try {
        await firstLine(printer, (line) => line.includes('printer-uri-supported='));
        printer.stderr.resume();
        break;
      } catch (error) {
        if (attempt === 3) throw error;
      }
    }
  } catch (error) {
    stop();
    throw error;
  }
  return {
    uri: `ipp://127.0.0.1:${port}/ipp/print`,
    name,
    jobs() {
      return readdirSync(spool).filter((f) => f.endsWith('.pdf'))
        .sort((a, b) => Number.parseInt(a, 10) - Number.parseInt(b, 10))
        .map((f) => {
          const pdf = join(spool, f);
          const recorded = pdf.replace(/\.pdf$/, '.prn');
          const attributes = existsSync(recorded)
            ? Object.fromEntries(readFileSync(recorded, 'utf8').split('\n').filter(Boolean).map((l) => l.split(/=(.*)/s).slice(0, 2)))
            : null;
          return { pdf, attributes };
        });
    },
    stop,
  };
}
