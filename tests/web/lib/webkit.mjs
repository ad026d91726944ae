// WebKit, the engine of Safari: WebKitWebDriver driving MiniBrowser under an Xvfb
// of our own, spoken to with plain fetch() calls to the W3C WebDriver API.
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import net from 'node:net';
import { tempDir } from './server.mjs';

// The W3C web element identifier.
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const START_TIMEOUT_MS = 20000;
const CALL_TIMEOUT_MS = 60000;

// MiniBrowser sits in the WebKitGTK library folder, whose API version varies.
export function findMiniBrowser() {
  if (process.env.ZANTREL_MINIBROWSER) return process.env.ZANTREL_MINIBROWSER;
  for (const root of ['/usr/lib/x86_64-linux-gnu', '/usr/lib/aarch64-linux-gnu', '/usr/lib']) {
    if (!fs.existsSync(root)) continue;
    for (const dir of fs.readdirSync(root).filter((name) => /^webkit2?gtk-/.test(name)).sort().reverse()) {
      const candidate = `${root}/${dir}/MiniBrowser`;
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error('MiniBrowser not found (package webkit2gtk-driver and libwebkit2gtk)');
}

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.on('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

async function stopChild(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = once(child, 'exit');
  child.kill('SIGTERM');
  await exited;
}

async function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('Xvfb did not start')), START_TIMEOUT_MS);
    let seen = '';
    xvfb.stdio[3].on('data', (chunk) => {
      seen += chunk.toString();
      if (seen.includes('\n')) { clearTimeout(timer); resolve(`:${seen.trim()}`); }
    });
    xvfb.on('error', (error) => { clearTimeout(timer); reject(error); });
    xvfb.on('exit', (code) => { clearTimeout(timer); reject(new Error(`Xvfb exited with ${code}`)); });
  });
  return { xvfb, display };
}

// The folder of compiled locales that holds `locale` (e.g. vi_VN.UTF-8), compiled from
// the C library's locale sources into a folder of our own when the system lacks it:
// the browser takes its languages from a locale only when the C library has it.
function localeFolder(locale) {
  const installed = execFileSync('locale', ['-a'], { encoding: 'utf8' }).split('\n');
  const wanted = locale.toLowerCase().replace('utf-8', 'utf8');
  if (installed.some((name) => name.toLowerCase() === wanted)) return '';
  const [name, charset] = locale.split('.');
  const dir = tempDir('zantrel-locale-');
  execFileSync('localedef', ['-i', name, '-f', charset || 'UTF-8', `${dir}/${locale}`], { stdio: 'ignore' });
  return dir;
}

// Starts Xvfb, the driver and one MiniBrowser session. The browser's language
// comes from the locale variables: C.UTF-8 makes navigator.languages ["C"], which
// names no language, and a locale the C library lacks makes it ["en-US"]; others
// are compiled first (localeFolder).
export async function startWebKit({ locale = 'C.UTF-8' } = {}) {
  const locpath = locale.startsWith('C.') ? '' : localeFolder(locale);
  const { xvfb, display } = await startXvfb();
  const port = await freePort();
  // A home of its own keeps the browser's caches and settings out of the user's.
  const home = tempDir('zantrel-webkit-');
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: {
      ...process.env, DISPLAY: display, LC_ALL: locale, LANG: locale, LANGUAGE: '', HOME: home,
      ...(locpath ? { LOCPATH: locpath } : {}),
      XDG_CACHE_HOME: `${home}/cache`, XDG_CONFIG_HOME: `${home}/config`, XDG_DATA_HOME: `${home}/data`,
    },
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  const base = `http://127.0.0.1:${port}`;
  const call = async (method, path, body) => {
    const reply = await fetch(base + path, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(CALL_TIMEOUT_MS),
    });
    const json = await reply.json();
    if (!reply.ok) throw new Error(`WebDriver ${method} ${path}: ${json.value?.error} ${json.value?.message}`);
    return json.value;
  };
  try {
    const deadline = Date.now() + START_TIMEOUT_MS;
    for (;;) {
      try {
        if ((await call('GET', '/status')).ready) break;
      } catch (error) {
        if (Date.now() > deadline) throw new Error(`WebKitWebDriver did not answer: ${error.message}`);
      }
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    const session = await call('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: findMiniBrowser(), args: ['--automation'] } } },
    });
    return new WebKitSession(call, `/session/${session.sessionId}`, async () => {
      await stopChild(driver);
      await stopChild(xvfb);
    });
  } catch (error) {
    await stopChild(driver);
    await stopChild(xvfb);
    throw error;
  }
}

class WebKitSession {
  constructor(call, prefix, stopProcesses) {
    this.call = call;
    this.prefix = prefix;
    this.stopProcesses = stopProcesses;
  }

  to(path, method = 'GET', body = undefined) {
    return this.call(method, this.prefix + path, body);
  }

  go(url) { return this.to('/url', 'POST', { url }); }

  async find(css) {
    return (await this.to('/element', 'POST', { using: 'css selector', value: css }))[ELEMENT];
  }

  // Element Send Keys on a file input chooses the files named one a line.
  async chooseFiles(css, paths) {
    const id = await this.find(css);
    await this.to(`/element/${id}/value`, 'POST', { text: paths.join('\n') });
  }

  async click(css) {
    const id = await this.find(css);
    await this.to(`/element/${id}/click`, 'POST', {});
  }

  run(script, args = []) { return this.to('/execute/sync', 'POST', { script, args }); }

  async waitFor(script, timeout = 60000) {
    const deadline = Date.now() + timeout;
    for (;;) {
      const value = await this.run(script);
      if (value) return value;
      if (Date.now() > deadline) throw new Error(`timed out waiting for: ${script}`);
      await new Promise((resolve) => setTimeout(resolve, 150));
    }
  }

  async close() {
    try {
      await this.to('', 'DELETE');
    } finally {
      await this.stopProcesses();
    }
  }
}
