// Starts the headless photo server from tools/ for one test: ephemeral port,
// temporary photo folder, random token. The server serves until its stdin closes.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const WEB_DIR = fileURLToPath(new URL('../../../web/', import.meta.url));
const START_TIMEOUT_MS = 15000;

export function serverProgram() {
  const program = process.env.ZANTREL_PHOTO_SERVER;
  if (!program) throw new Error('ZANTREL_PHOTO_SERVER must name the zantrel-photo-server program');
  return program;
}

export function randomToken() {
  return crypto.randomBytes(24).toString('base64url');
}

// Temporary folders live until the test process ends.
const tempDirs = [];
// A browser that is still shutting down may write into its home meanwhile (shader caches),
// so removal is retried and, failing that, left to the system's temporary-file clean-up
// rather than failing a test that passed.
process.on('exit', () => {
  for (const dir of tempDirs) {
    try {
      fs.rmSync(dir, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
    } catch {
      // best effort
    }
  }
});

export function tempDir(prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  tempDirs.push(dir);
  return dir;
}

// Options: token, port (0 for any), folder (a fresh temporary one by default).
export async function startServer(options = {}) {
  const token = options.token || randomToken();
  const folder = options.folder || path.join(tempDir('zantrel-web-'), 'photos');
  const args = ['--port', String(options.port || 0), '--folder', folder, '--token', token,
    '--host', '127.0.0.1', '--web', WEB_DIR];
  const child = spawn(serverProgram(), args, { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = once(child, 'exit');
  const port = await new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error('photo server did not report its port')), START_TIMEOUT_MS);
    child.stdout.on('data', (chunk) => {
      seen += chunk.toString();
      const match = /^PORT (\d+)\s*$/m.exec(seen);
      if (match) {
        clearTimeout(timer);
        resolve(Number(match[1]));
      }
    });
    child.on('error', (error) => { clearTimeout(timer); reject(error); });
    exited.then(([code]) => { clearTimeout(timer); reject(new Error(`photo server exited with ${code}`)); });
  });
  const origin = `http://127.0.0.1:${port}`;
  return {
    port,
    token,
    folder,
    origin,
    url: `${origin}/?token=${encodeURIComponent(token)}`,
    // Stored photos as [name, bytes], sorted by name; temporary files are listed too.
    files() {
      if (!fs.existsSync(folder)) return [];
      return fs.readdirSync(folder).sort().map((name) => [name, fs.readFileSync(path.join(folder, name))]);
    },
    // Freezes the server as a sleeping computer would: connections are still taken
    // in by the system, but nothing reads them and nothing replies.
    pause() { child.kill('SIGSTOP'); },
    resume() { child.kill('SIGCONT'); },
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      child.kill('SIGCONT');
      child.kill('SIGTERM');
      await exited;
    },
  };
}
