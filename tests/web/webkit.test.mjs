// The pairing page in WebKit (MiniBrowser through WebKitWebDriver) against the
// real headless photo server: the same upload flow as on an iPhone's Safari.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { makeBilevelPng, makeBmp, makePng } from './lib/images.mjs';
import { callText, comeBackIntoView, countUploads, queueSettled, readPage, readQueue } from './lib/queue_state.mjs';
import { startServer, tempDir } from './lib/server.mjs';
import { startWebKit } from './lib/webkit.mjs';
import { WORDS } from './lib/words.mjs';

const PHOTO = fs.readFileSync(fileURLToPath(new URL('./fixtures/photo.jpg', import.meta.url)));
const vi = WORDS.vi;
const SAVED = vi.saved;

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
before(async () => { browser = await startWebKit({ locale: 'vi_VN.UTF-8' }); });
after(async () => { await browser?.close(); });

// Opens the page of a fresh server in `session`, watching for problems from then on.
// The page's questions to the computer between uploads, set once it has loaded (WebDriver
// runs nothing before the page's own script): off unless a test asks for them, so that a
// test of something else never sees a photo go again by itself. The "online" event makes
// the page ask at once and then keep to the new times.
function setProbeTimes(times) {
  window.zantrelProbeTimes = times;
  window.dispatchEvent(new Event('online'));
  return true;
}
const NO_PROBES = { first: 1e9, most: 1e9, idle: 1e9 };
const QUICK_PROBES = { first: 200, most: 800, idle: 500, limit: 3000 };

async function openPage(session, server) {
  await session.go(server.url);
  await session.run(callText(watchProblems));
  await session.run(callText(setProbeTimes, NO_PROBES));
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
      ['scan.bmp', 'refused', vi.unsupportedType, false],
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

test('English when the browser prefers it: refusals say what went wrong and what to do', async () => {
  const server = await startServer();
  const english = await startWebKit({ locale: 'en_US.UTF-8' });
  const en = WORDS.en;
  let changed = null;
  try {
    await openPage(english, server);
    assert.equal(await english.run('return document.documentElement.lang'), 'en');
    const notes = Buffer.from('Shopping list: milk, eggs, bread.\n');
    await english.chooseFiles('#library', writeFiles([['image.jpg', PHOTO], ['scan.bmp', makeBmp(8, 8)],
      ['huge.png', makeBilevelPng(10000, 8001)], ['notes.jpg', notes], ['empty.jpg', Buffer.alloc(0)]]));
    await english.waitFor(callText(queueSettled, 5));
    const items = await english.run(callText(readQueue));
    assert.deepEqual(items.map(({ status, retry }) => [status, retry]), [
      [en.saved, false], [en.unsupportedType, false], [en.tooManyPixels, false], [en.notAPhoto, false],
      [en.empty, false]]);
    assert.deepEqual([items[3].size, items[4].size], [`${notes.length} bytes`, '0 bytes']);
    assert.equal(await english.run('return document.querySelector("[data-t=camera]").textContent'), 'Take photo');

    // The computer's pairing code changes: scan the QR code again, and no Retry.
    await server.stop();
    changed = await startServer({ port: server.port, folder: server.folder });
    await english.chooseFiles('#camera', writeFiles([['after.jpg', PHOTO]]));
    await english.waitFor(callText(queueSettled, 6));
    const last = (await english.run(callText(readQueue)))[5];
    assert.deepEqual([last.state, last.status, last.retry], ['refused', en.unpairedItem, false]);
    assert.equal((await english.run(callText(readPage))).badge, en.unpaired);
    // Only the photo from before the change is in the folder.
    assert.equal(changed.files().length, 1);
    assert.deepEqual(await english.run('return window.seenProblems'), []);
  } finally {
    await english.close();
    await changed?.stop();
    await server.stop();
  }
});

test('a stalled upload is given up with Retry; failures of the connection go again by themselves once the computer answers', async () => {
  let server = await startServer();
  const { port, token, folder } = server;
  try {
    await openPage(browser, server);
    await browser.run(callText(countUploads));
    await browser.run('window.zantrelQuietLimits = { sending: 1500, reply: 1500 }; return true;');
    // A computer gone to sleep: nothing answers the upload.
    server.pause();
    try {
      await browser.chooseFiles('#library', writeFiles([['small.jpg', PHOTO]]));
      await browser.waitFor(callText(queueSettled, 1));
    } finally {
      server.resume();
    }
    assert.deepEqual((await browser.run(callText(readQueue))).map(({ state, status, retry }) => [state, status, retry]),
      [['failed', vi.unreachable, true]]);
    assert.equal((await browser.run(callText(readPage))).badge, vi.lost);
    await browser.run('window.zantrelQuietLimits = null; return true;');

    // The computer is gone altogether; coming back to the page sends nothing while it doesn't
    // answer, and the page keeps asking.
    await server.stop();
    await browser.chooseFiles('#library', writeFiles([['one.jpg', PHOTO], ['scan.bmp', makeBmp(8, 8)]]));
    await browser.waitFor(callText(queueSettled, 3, 3));
    assert.deepEqual((await browser.run(callText(readQueue))).map(({ status, retry }) => [status, retry]),
      [[vi.unreachable, true], [vi.unreachable, true], [vi.unreachable, true]]);
    await browser.run(callText(comeBackIntoView));
    await browser.run(callText(setProbeTimes, QUICK_PROBES));
    assert.deepEqual((await browser.run(callText(readQueue))).map((item) => item.state), ['failed', 'failed', 'failed']);

    // The computer is back: without a tap, all three go again; the BMP is now refused for good.
    server = await startServer({ port, token, folder });
    await browser.waitFor(callText(queueSettled, 3, 6));
    assert.deepEqual((await browser.run(callText(readQueue))).map(({ state, status, retry }) => [state, status, retry]),
      [['done', SAVED, false], ['done', SAVED, false], ['refused', vi.unsupportedType, false]]);
    assert.deepEqual(await browser.run(callText(readPage)), {
      badge: vi.paired, summary: 'Đã lưu 2/3 ảnh · 1 lỗi', retryAll: false, clear: true, keepOpen: false });
    assert.deepEqual(await browser.run('return window.seenProblems'), []);
  } finally {
    await server.stop();
  }
});
