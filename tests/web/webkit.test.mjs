// The pairing page in WebKit (MiniBrowser through WebKitWebDriver) against the
// real headless photo server: the same upload flow as on an iPhone's Safari.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { makeBmp, makePng } from './lib/images.mjs';
import { callText, queueSettled, readQueue } from './lib/queue_state.mjs';
import { startServer, tempDir } from './lib/server.mjs';
import { startWebKit } from './lib/webkit.mjs';

const PHOTO = fs.readFileSync(fileURLToPath(new URL('./fixtures/photo.jpg', import.meta.url)));
const SAVED = 'Đã lưu vào máy tính';

// Collects policy violations and script errors from the moment it is installed.
function watchProblems() {
  window.seenProblems = [];
  document.addEventListener('securitypolicyviolation', (event) => {
    window.seenProblems.push(`CSP: ${event.violatedDirective} blocked ${event.blockedURI}`);
  });
  window.addEventListener('error', (event) => { window.seenProblems.push(`error: ${event.message}`); });
  return true;
}

let browser;
before(async () => { browser = await startWebKit(); });
after(async () => { await browser?.close(); });

test('chosen photos are stored byte for byte, each with its outcome', async () => {
  const server = await startServer();
  try {
    await browser.go(server.url);
    await browser.run(callText(watchProblems));
    // The page's own script and style sheet ran under the server's policy.
    assert.equal(await browser.run('return document.documentElement.lang'), 'vi');
    assert.equal(await browser.run(
      'return getComputedStyle(document.querySelector(".actions")).display'), 'grid');

    const dir = tempDir('zantrel-pick-');
    const png = makePng(64, 48);
    const files = [['photo.jpg', PHOTO], ['ramp.png', png], ['scan.bmp', makeBmp(40, 30)]].map(([name, bytes]) => {
      fs.writeFileSync(path.join(dir, name), bytes);
      return path.join(dir, name);
    });
    await browser.chooseFiles('#library', files);
    await browser.waitFor(callText(queueSettled, 3));

    const items = await browser.run(callText(readQueue));
    assert.deepEqual(items.map(({ name, state, status, retry }) => [name, state, status, retry]), [
      ['photo.jpg', 'done', SAVED, false],
      ['ramp.png', 'done', SAVED, false],
      ['scan.bmp', 'failed', 'Định dạng ảnh không được hỗ trợ', true],
    ]);
    // Thumbnails are blob: addresses that the policy lets the page show.
    assert.deepEqual(items.slice(0, 2).map((item) => [/^blob:/.test(item.thumb), item.thumbWidth]),
      [[true, 640], [true, 64]]);
    const stored = server.files();
    assert.deepEqual(items.slice(0, 2).map((item) => item.detail).sort(), stored.map(([name]) => name));
    assert.deepEqual(stored.map(([, bytes]) => bytes.toString('base64')).sort(),
      [PHOTO, png].map((bytes) => bytes.toString('base64')).sort());
    assert.equal(await browser.run('return document.getElementById("summary").textContent'),
      'Đã lưu 2/3 ảnh · 1 lỗi');
    assert.deepEqual(await browser.run('return window.seenProblems'), []);
  } finally {
    await server.stop();
  }
});
