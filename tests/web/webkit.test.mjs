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

// Opens the page of a fresh server in `session`, watching for problems from then on.
async function openPage(session, server) {
  await session.go(server.url);
  await session.run(callText(watchProblems));
}

function writeFiles(files) {
  const dir = tempDir('zantrel-pick-');
  return files.map(([name, bytes]) => {
    fs.writeFileSync(path.join(dir, name), bytes);
    return path.join(dir, name);
  });
}

function contents(buffers) {
  return buffers.map((bytes) => bytes.toString('base64')).sort();
}

test('chosen photos are stored byte for byte, each with its outcome', async () => {
  const server = await startServer();
  try {
    await openPage(browser, server);
    // The page's own script and style sheet ran under the server's policy.
    assert.equal(await browser.run('return document.documentElement.lang'), 'vi');
    assert.equal(await browser.run(
      'return getComputedStyle(document.querySelector(".actions")).display'), 'grid');

    const png = makePng(64, 48);
    await browser.chooseFiles('#library',
      writeFiles([['photo.jpg', PHOTO], ['ramp.png', png], ['scan.bmp', makeBmp(40, 30)]]));
    await browser.waitFor(callText(queueSettled, 3));

    // Thumbnails load lazily, so they may come a moment after the outcome.
    await browser.waitFor('return document.querySelectorAll(".item")[1].querySelector("img").naturalWidth > 0');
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
    assert.deepEqual(contents(stored.map(([, bytes]) => bytes)), contents([PHOTO, png]));
    assert.equal(await browser.run('return document.getElementById("summary").textContent'),
      'Đã lưu 2/3 ảnh · 1 lỗi');
    assert.deepEqual(await browser.run('return window.seenProblems'), []);
  } finally {
    await server.stop();
  }
});

// Records every value the progress bars take, from the moment it is installed.
function watchProgress() {
  window.seenProgress = [];
  new MutationObserver((changes) => changes.forEach((change) => {
    window.seenProgress.push(Number(change.target.getAttribute('value')));
  })).observe(document.getElementById('queue'), { attributes: true, subtree: true, attributeFilter: ['value'] });
  return true;
}

test('a large photo shows its upload progress and arrives whole', async (t) => {
  const server = await startServer();
  try {
    await openPage(browser, server);
    await browser.run(callText(watchProgress));
    const big = makePng(2600, 2600, { noise: true });
    await browser.chooseFiles('#library', writeFiles([['big.png', big]]));
    await browser.waitFor(callText(queueSettled, 1));
    const seen = [...new Set(await browser.run('return window.seenProgress'))];
    t.diagnostic(`${big.length} bytes; ${seen.length} progress values, from ${seen[0]} to ${seen[seen.length - 1]}`);
    assert.ok(seen.filter((v) => v > 0 && v < 100).length >= 3, `progress values seen: ${seen.join(' ')}`);
    assert.deepEqual(seen, [...seen].sort((a, b) => a - b), 'progress never goes back');
    assert.equal((await browser.run(callText(readQueue)))[0].status, SAVED);
    assert.deepEqual(contents(server.files().map(([, bytes]) => bytes)), contents([big]));
    assert.deepEqual(await browser.run('return window.seenProblems'), []);
  } finally {
    await server.stop();
  }
});

test('English when the browser prefers it; the computer’s own texts stay as they come', async () => {
  const server = await startServer();
  const english = await startWebKit({ locale: 'en_US.UTF-8' });
  try {
    await openPage(english, server);
    assert.equal(await english.run('return document.documentElement.lang'), 'en');
    await english.chooseFiles('#library', writeFiles([['image.jpg', PHOTO], ['scan.bmp', makeBmp(8, 8)]]));
    await english.waitFor(callText(queueSettled, 2));
    assert.deepEqual((await english.run(callText(readQueue))).map((item) => item.status),
      ['Saved on the computer', 'Định dạng ảnh không được hỗ trợ']);
    assert.equal(await english.run('return document.querySelector("[data-t=camera]").textContent'), 'Take photo');
    assert.deepEqual(await english.run('return window.seenProblems'), []);
  } finally {
    await english.close();
    await server.stop();
  }
});
