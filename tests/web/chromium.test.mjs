// The pairing page in Chromium (Debian's package through playwright-core) against
// the real headless photo server.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium } from './lib/chromium.mjs';
import { makeBilevelPng, makeBmp, makeJpeg, makePng } from './lib/images.mjs';
import { comeBackIntoView, readPage } from './lib/queue_state.mjs';
import { startServer, tempDir } from './lib/server.mjs';
import { openPage, readItems, waitForSettled } from './lib/watch.mjs';
import { WORDS } from './lib/words.mjs';

const PHOTO = fs.readFileSync(fileURLToPath(new URL('./fixtures/photo.jpg', import.meta.url)));
const MAX_PHOTO_BYTES = 26214400;
const STORED_NAME = /^IMG_\d{8}_\d{6}_[0-9a-f]{12}\.(jpg|png)$/;
const vi = WORDS.vi;
const SAVED = vi.saved;

// The page's questions to the computer, quick enough for a test.
const QUICK_PROBES = { first: 200, most: 800, idle: 500, limit: 3000 };

let browser;
before(async () => { browser = await launchChromium(); });
after(async () => { await browser?.close(); });

function writeFiles(files) {
  const dir = tempDir('zantrel-pick-');
  return files.map(([name, bytes]) => {
    fs.writeFileSync(path.join(dir, name), bytes);
    return path.join(dir, name);
  });
}

// Runs `body` with a fresh server and the page open at its pairing link (or at
// nothing when `open` is false); ends by checking that no policy violation or
// script error was seen.
async function onPage(body, { open = true, ...options } = {}) {
  const server = await startServer();
  const opened = await openPage(browser, open ? server.url : null, options);
  try {
    await body({ server, ...opened });
    assert.deepEqual(opened.problems, []);
  } finally {
    await opened.context.close();
    await server.stop();
  }
}

// Byte strings of the stored photos, sorted, to compare with the chosen ones.
function storedContents(server) {
  return server.files().map(([, bytes]) => bytes.toString('base64')).sort();
}

test('chosen photos are stored byte for byte, one upload after the other, each with its outcome', () => onPage(async ({ server, page, uploads }) => {
  const png = makePng(64, 48);
  await page.setInputFiles('#library', [
    { name: 'photo.jpg', mimeType: 'image/jpeg', buffer: PHOTO },
    // Files the browser gives no type: the page falls back on the extension, then on the bytes.
    { name: 'RAMP.PNG', mimeType: '', buffer: png },
    { name: 'camera-roll', mimeType: '', buffer: PHOTO },
    { name: 'scan.bmp', mimeType: 'image/bmp', buffer: makeBmp(40, 30) },
    { name: 'junk.jpg', mimeType: 'image/jpeg', buffer: Buffer.from('<html>not a photo</html>') },
  ]);
  await waitForSettled(page, 5);

  const items = await readItems(page);
  assert.deepEqual(items.map(({ name, state, status, retry }) => [name, state, status, retry]), [
    ['photo.jpg', 'done', SAVED, false],
    ['RAMP.PNG', 'done', SAVED, false],
    ['camera-roll', 'done', SAVED, false],
    ['scan.bmp', 'refused', vi.unsupportedType, false],
    ['junk.jpg', 'refused', vi.notAPhoto, false],
  ]);
  const storedNames = server.files().map(([name]) => name);
  assert.deepEqual(items.slice(0, 3).map((item) => item.detail).sort(), storedNames);
  storedNames.forEach((name) => assert.match(name, STORED_NAME));
  assert.deepEqual(storedContents(server), [PHOTO, png, PHOTO].map((b) => b.toString('base64')).sort());

  assert.deepEqual(uploads.map((u) => [u.method, u.headers['content-type'], u.headers['x-pair-token']]), [
    ['POST', 'image/jpeg', server.token], ['POST', 'image/png', server.token], ['POST', 'image/jpeg', server.token],
    ['POST', 'image/bmp', server.token], ['POST', 'image/jpeg', server.token]]);
  assert.equal(await page.evaluate(() => window.mostUploadsAtOnce), 1);
  assert.equal(await page.textContent('#summary'), 'Đã lưu 3/5 ảnh · 2 lỗi');

  assert.deepEqual(items.map((item) => item.placeholder), [false, false, false, false, true]);

  // Clearing the list takes the refused photos too and frees every thumbnail.
  const thumbs = items.map((item) => item.thumb);
  thumbs.forEach((src) => assert.match(src, /^blob:/));
  await page.click('#clear');
  assert.deepEqual(await readItems(page), []);
  assert.equal(await page.isVisible('#empty'), true);
  const loads = await page.evaluate((urls) => Promise.all(urls.map((url) => new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve('shown');
    img.onerror = () => resolve('gone');
    img.src = url;
  }))), thumbs.slice(0, 4));
  assert.deepEqual(loads, ['gone', 'gone', 'gone', 'gone']);
}));

test('a photo over 25 MB is refused on the phone and never sent; one at the limit is sent', () => onPage(async ({ server, page, uploads }) => {
  await page.setInputFiles('#library', writeFiles([
    ['over.jpg', Buffer.alloc(MAX_PHOTO_BYTES + 1, 0xff)], ['limit.jpg', Buffer.alloc(MAX_PHOTO_BYTES, 0xff)]]));
  await waitForSettled(page, 2);
  const items = await readItems(page);
  assert.deepEqual(items.map(({ name, state, status, retry }) => [name, state, status, retry]), [
    ['over.jpg', 'refused', vi.tooBig, false],
    ['limit.jpg', 'refused', vi.notAPhoto, false],
  ]);
  assert.equal(uploads.length, 1);
  assert.deepEqual(server.files(), []);
}));

test('a large photo shows its upload progress and arrives whole', (t) => onPage(async ({ server, page, context }) => {
  const big = await makeJpeg(page, { width: 3200, height: 2140, quality: 1, noise: true });
  assert.ok(big.length > 15e6 && big.length <= MAX_PHOTO_BYTES, `large JPEG of ${big.length} bytes`);
  // A phone's Wi-Fi rather than loopback speed, so that the progress has time to show.
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions', {
    offline: false, latency: 10, downloadThroughput: -1, uploadThroughput: 8 * 1024 * 1024,
  });
  await page.setInputFiles('#library', writeFiles([['big.jpg', big]]));
  const seen = [];
  for (let i = 0; i < 600; i++) {
    const state = await page.$eval('.item', (item) => ({
      value: item.querySelector('progress').getAttribute('value'),
      status: item.querySelector('.item-status').textContent,
      visible: !item.querySelector('progress').hidden,
      settled: /is-(done|failed)/.test(item.className),
    }));
    if (state.settled) break;
    if (state.visible && /^Đang gửi… \d+%$/.test(state.status)) seen.push(Number(state.value));
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  const between = [...new Set(seen)].filter((v) => v > 0 && v < 100);
  t.diagnostic(`${big.length} bytes; progress seen: ${[...new Set(seen)].join(' ')}`);
  assert.ok(between.length >= 3, `progress values seen: ${seen.join(' ')}`);
  assert.deepEqual(seen, [...seen].sort((a, b) => a - b), 'progress never goes back');
  await waitForSettled(page, 1);
  assert.equal((await readItems(page))[0].status, SAVED);
  assert.deepEqual(storedContents(server), [big.toString('base64')]);
}));

// Replies as the page may meet them: the computer's JSON, the server framework's own
// pages, and connections that break. Each gets the page's words and Retry only where
// sending the same photo again can help.
const json = (status, error) => (route) => route.fulfill({
  status, contentType: 'application/json; charset=utf-8', body: JSON.stringify({ error }) });
const page404 = (status) => (route) => route.fulfill({ status, contentType: 'text/html', body: `<h1>${status}</h1>` });
const REPLIES = [
  [(route) => route.abort('connectionreset'), 'failed', vi.unreachable],
  [page404(404), 'refused', vi.unexpected(404)],
  [(route) => route.fulfill({ status: 200, contentType: 'text/plain', body: 'OK' }), 'refused', vi.unexpected(200)],
  [(route) => route.fulfill({ status: 200, contentType: 'application/json; charset=utf-8',
    body: '{"saved": true, "filename": "IMG_20260101_120000_0123456789ab.jpg", "pasted": true}' }),
  'done', vi.savedPasted],
  [json(500, 'PC không ghi được ảnh vào thư mục'), 'failed', vi.notStored],
  [page404(503), 'failed', vi.unexpectedRetry(503)],
  [page404(408), 'failed', vi.gaveUpWaiting],
  [json(400, 'Ảnh truyền chưa đủ'), 'failed', vi.cutShort],
  [json(413, 'Ảnh trống hoặc vượt 25 MB'), 'refused', vi.tooBig],
  // A text the page doesn't know is shown as it came.
  [json(400, 'Máy tính đang bận'), 'refused', 'Máy tính đang bận'],
];

test('each kind of reply gets its words and Retry only where it can help; Retry all sends those again', () => onPage(async ({ server, page, uploads }) => {
  let calls = 0;
  await page.route('**/upload', (route) => REPLIES[calls++][0](route));
  const names = REPLIES.map((_, i) => `photo-${i}.jpg`);
  await page.setInputFiles('#library', writeFiles(names.map((name) => [name, PHOTO])));
  await waitForSettled(page, REPLIES.length);
  const items = await readItems(page);
  assert.deepEqual(items.map(({ state, status, retry }) => [state, status, retry]),
    REPLIES.map(([, state, status]) => [state, status, state === 'failed']));
  assert.equal(items[3].detail, 'IMG_20260101_120000_0123456789ab.jpg');
  // Each Retry names its photo for screen readers.
  assert.deepEqual(items.filter((item) => item.retry).map((item) => item.retryLabel),
    items.filter((item) => item.retry).map((item) => vi.retryNamed(item.name)));
  // The last reply came from the computer, so the badge says it is reachable again.
  assert.deepEqual(await page.evaluate(readPage), {
    badge: vi.paired, summary: 'Đã lưu 1/10 ảnh · 9 lỗi', retryAll: true, clear: true, keepOpen: false });

  // Retry all sends the photos that failed on the way again, now to the real server; the refused stay.
  await page.unroute('**/upload');
  await page.click('#retry-all');
  await waitForSettled(page, REPLIES.length);
  const retried = await readItems(page);
  assert.deepEqual(retried.map(({ state, status }) => [state, status]),
    items.map(({ state, status }) => (state === 'failed' ? ['done', SAVED] : [state, status])));
  const resent = items.filter((item) => item.state === 'failed').length;
  assert.equal(uploads.length, REPLIES.length + resent);
  assert.equal(server.files().length, resent);
  assert.equal(await page.isVisible('#retry-all'), false);
}));

test('the pairing code: wrong, missing, or changed on the computer', () => onPage(async ({ server, page, uploads }) => {
  const refused = await page.goto(`${server.origin}/?token=wrong`);
  assert.equal(refused.status(), 403);
  assert.equal(await page.textContent('body'), 'Pairing link required');

  // Served without a code (as if opened by hand), the page says what to do and offers nothing to send.
  await page.route((url) => url.pathname === '/', async (route) =>
  route.fulfill({ response: await route.fetch({ url: server.url }) }));
  await page.goto(`${server.origin}/`);
  assert.equal(await page.isVisible('#no-token'), true);
  assert.equal(await page.isVisible('#actions'), false);
  assert.match(await page.textContent('#no-token'), /Thiếu mã ghép nối/);
  await page.unroute(() => true);

  // The computer changes its code while the page is open: the first upload is refused, and the
  // page, knowing that every upload with its code would be, sends no more.
  await page.goto(server.url);
  await server.stop();
  const changed = await startServer({ port: server.port, folder: server.folder });
  try {
  await page.setInputFiles('#library', writeFiles([['image.jpg', PHOTO], ['other.jpg', PHOTO]]));
  await waitForSettled(page, 2);
  assert.deepEqual((await readItems(page)).map(({ state, status, retry }) => [state, status, retry]), [
    ['refused', vi.unpairedItem, false], ['refused', vi.unpairedItem, false]]);
  assert.equal(await page.textContent('#pairing-text'), vi.unpaired);
  await page.setInputFiles('#camera', writeFiles([['later.jpg', PHOTO]]));
  await waitForSettled(page, 3);
  assert.equal((await readItems(page))[2].status, vi.unpairedItem);
  assert.equal(uploads.length, 1);
  assert.deepEqual(changed.files(), []);
  } finally {
  await changed.stop();
  }
}, { open: false }));

test('texts follow the browser’s language: Vietnamese or English as preferred, English for any other', async () => {
  const server = await startServer();
  try {
    for (const [locale, lang, camera] of [['vi-VN', 'vi', 'Chụp ảnh'], ['en-US', 'en', 'Take photo'],
      ['en-GB', 'en', 'Take photo'], ['fr-FR', 'en', 'Take photo'], ['de-DE', 'en', 'Take photo'],
      ['zh-CN', 'en', 'Take photo']]) {
      const { context, page, problems } = await openPage(browser, server.url, { locale });
      try {
        assert.deepEqual([await page.getAttribute('html', 'lang'), await page.textContent('[data-t=camera]')],
          [lang, camera], locale);
        assert.deepEqual(problems, []);
      } finally {
        await context.close();
      }
    }
  } finally {
    await server.stop();
  }
});

// Files the computer refuses, each for a cause of its own, and one it takes. Its replies
// name one text for two causes at times (a BMP and a photo of too many pixels, a text file
// and a damaged photo); the page tells them apart by the file's header.
const NOTES = Buffer.from('Shopping list: milk, eggs, bread.\n');
const REFUSALS = [
  ['scan.bmp', makeBmp(40, 30), 'unsupportedType'],
  ['huge.png', makeBilevelPng(10000, 8001), 'tooManyPixels'],
  ['notes.jpg', NOTES, 'notAPhoto'],
  ['cut.jpg', PHOTO.subarray(0, PHOTO.length >> 1), 'damaged'],
  ['empty.jpg', Buffer.alloc(0), 'empty'],
  ['photo.jpg', PHOTO, 'saved'],
];

test('refusals say in the phone’s language what went wrong and what to do, without Retry', async () => {
  for (const [locale, words, bytes] of [['vi-VN', WORDS.vi, 'byte'], ['en-US', WORDS.en, 'bytes']]) {
    await onPage(async ({ server, page, uploads }) => {
      await page.setInputFiles('#library', writeFiles(REFUSALS.map(([name, data]) => [name, data])));
      await waitForSettled(page, REFUSALS.length);
      const items = await readItems(page);
      assert.deepEqual(items.map(({ name, status, retry }) => [name, status, retry]),
        REFUSALS.map(([name, , key]) => [name, words[key], false]), locale);
      // Small files show their size in bytes.
      assert.deepEqual([items[2].size, items[4].size], [`${NOTES.length} ${bytes}`, `0 ${bytes}`]);
      const page1 = await page.evaluate(readPage);
      assert.deepEqual([page1.badge, page1.retryAll, page1.clear], [words.paired, false, true]);

      // The page never sends more than the computer takes; were the computer to take less, its 413
      // would get the same words as the page's own refusal.
      await page.route('**/upload', (route) => route.fulfill({ status: 413,
        contentType: 'application/json; charset=utf-8', body: '{"error": "Ảnh trống hoặc vượt 25 MB"}' }));
      await page.setInputFiles('#camera', writeFiles([['large.jpg', PHOTO]]));
      await waitForSettled(page, REFUSALS.length + 1);
      assert.deepEqual((await readItems(page)).at(-1).status, words.tooBig);
      await page.unroute('**/upload');

      // After the computer's pairing code changed: scan the code again, and no Retry.
      await server.stop();
      const changed = await startServer({ port: server.port, folder: server.folder });
      try {
        await page.setInputFiles('#camera', writeFiles([['after.jpg', PHOTO]]));
        await waitForSettled(page, REFUSALS.length + 2);
        const last = (await readItems(page)).at(-1);
        assert.deepEqual([last.state, last.status, last.retry], ['refused', words.unpairedItem, false]);
        assert.equal(await page.textContent('#pairing-text'), words.unpaired);
        assert.equal(uploads.length, REFUSALS.length + 2);
      } finally {
        await changed.stop();
      }
    }, { locale });
  }
});

// Limits for the page's time-out short enough for a test.
function shortQuietLimits(limit) {
  window.zantrelQuietLimits = { sending: limit, reply: limit };
}

test('an upload that stalls is given up with a hint and Retry, whether it stalls while sending or waiting for the reply', (t) => onPage(async ({ server, page, uploads }) => {
  const big = makePng(1900, 1900, { noise: true });
  // A computer gone to sleep: its system still takes the connection in, but nothing answers.
  server.pause();
  try {
    // A small photo fits the system's buffers whole: it stalls waiting for the reply.
    await page.setInputFiles('#library', writeFiles([['small.jpg', PHOTO]]));
    await page.waitForSelector('.item.is-processing');
    await waitForSettled(page, 1);
    // A large one stalls half-way.
    await page.setInputFiles('#library', writeFiles([['big.png', big]]));
    await waitForSettled(page, 2);
    const items = await readItems(page);
    assert.deepEqual(items.map(({ state, status, retry }) => [state, status, retry]), [
      ['failed', WORDS.en.unreachable, true], ['failed', WORDS.en.unreachable, true]]);
    const reached = await page.$eval('.item:nth-child(2) progress', (bar) => bar.value);
    t.diagnostic(`the large photo stalled at ${reached}%`);
    assert.ok(reached < 100, `stalled at ${reached}%`);
    assert.deepEqual(await page.evaluate(readPage), {
      badge: WORDS.en.lost, summary: '0 of 2 saved · 2 failed', retryAll: true, clear: true, keepOpen: false });
  } finally {
    server.resume();
  }

  // The computer wakes up: Retry all sends both again.
  await page.evaluate(() => { window.zantrelQuietLimits = null; });
  await page.click('#retry-all');
  await page.waitForFunction(() => document.querySelectorAll('.item.is-done').length === 2,
    null, { polling: 100, timeout: 60000 });
  assert.equal(await page.textContent('#pairing-text'), WORDS.en.paired);
  assert.equal(uploads.length, 4);
  // The small photo had reached the computer whole before the page gave up on it,
  // so the computer may have stored it twice; each stored file is one of the two.
  const stored = new Set(storedContents(server));
  assert.deepEqual([...stored].sort(), [PHOTO, big].map((b) => b.toString('base64')).sort());
}, { locale: 'en-US', init: [[shortQuietLimits, 1500]] }));

test('photos that failed on the connection are sent again by themselves once the phone is back online or back on the page', () => onPage(async ({ server, page, context, uploads, probes }) => {
  // Offline: every upload fails on the way; back online, they go on.
  await context.setOffline(true);
  await page.setInputFiles('#library', writeFiles([['one.jpg', PHOTO], ['two.jpg', PHOTO]]));
  await waitForSettled(page, 2);
  assert.deepEqual((await readItems(page)).map(({ state, status }) => [state, status]), [
    ['failed', vi.unreachable], ['failed', vi.unreachable]]);
  assert.equal(await page.textContent('#pairing-text'), vi.lost);
  await context.setOffline(false);
  await page.waitForFunction(() => document.querySelectorAll('.item.is-done').length === 2,
    null, { polling: 100, timeout: 30000 });
  assert.equal(await page.textContent('#pairing-text'), vi.paired);
  assert.equal(server.files().length, 2);

  // The computer goes away while the phone is locked; coming back to the page asks it at once,
  // sends nothing while it doesn't answer, and the photo goes on when the computer is back.
  const { port, token, folder } = server;
  await server.stop();
  await page.setInputFiles('#library', writeFiles([['three.jpg', PHOTO]]));
  await waitForSettled(page, 3);
  assert.equal((await readItems(page))[2].status, vi.unreachable);
  const before = uploads.length;
  const asked = probes.length;
  await page.evaluate(comeBackIntoView);
  await waitUntil(() => probes.length > asked && probes[asked].ended);
  assert.equal(uploads.length, before);
  assert.equal((await readItems(page))[2].state, 'failed');
  const back = await startServer({ port, token, folder });
  try {
    await page.evaluate(comeBackIntoView);
    await page.waitForFunction(() => document.querySelectorAll('.item.is-done').length === 3,
      null, { polling: 100, timeout: 30000 });
    assert.equal(back.files().length, 3);
    assert.equal(await page.textContent('#pairing-text'), vi.paired);
  } finally {
    await back.stop();
  }
}, { probeTimes: QUICK_PROBES }));

// Waits, polling, until `condition` (a function of the test's own state) holds.
async function waitUntil(condition, timeout = 30000) {
  for (const end = Date.now() + timeout; !condition();) {
    if (Date.now() > end) throw new Error(`not reached in ${timeout} ms: ${condition}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}


test('the computer quits mid-upload and comes back: the photos go again by themselves, without a tap', () => onPage(async ({ server, page, uploads }) => {
  const { port, token, folder } = server;
  // Gone while the first photo is on its way: the connection breaks.
  server.pause();
  await page.setInputFiles('#library', writeFiles([['one.jpg', PHOTO], ['two.jpg', PHOTO]]));
  await page.waitForSelector('.item.is-processing');
  server.resume();
  await server.stop();
  await waitForSettled(page, 2);
  // One explanation for both, whatever broke first, and the badge says so.
  assert.deepEqual((await readItems(page)).map(({ state, status }) => [state, status]), [
    ['failed', vi.unreachable], ['failed', vi.unreachable]]);
  assert.equal(await page.textContent('#pairing-text'), vi.lost);
  // Some questions go unanswered before the computer is back.
  await new Promise((resolve) => setTimeout(resolve, 1500));
  const back = await startServer({ port, token, folder });
  try {
    await page.waitForFunction(() => document.querySelectorAll('.item.is-done').length === 2,
      null, { polling: 100, timeout: 30000 });
    assert.equal(await page.textContent('#pairing-text'), vi.paired);
    assert.equal(back.files().length >= 2, true);
    assert.equal(uploads.length >= 4, true);
  } finally {
    await back.stop();
  }
}, { probeTimes: QUICK_PROBES }));

test('refusals are never sent again by themselves', () => onPage(async ({ page, uploads, probes }) => {
  const statuses = [400, 413];
  let calls = 0;
  await page.route('**/upload', (route) => {
    if (!route.request().headers()['content-type']) return route.continue();
    const status = statuses[calls++];
    return route.fulfill({ status, contentType: 'application/json; charset=utf-8',
      body: JSON.stringify({ error: status === 400 ? 'Dữ liệu ảnh không hợp lệ' : 'Ảnh trống hoặc vượt 25 MB' }) });
  });
  await page.setInputFiles('#library', writeFiles([['a.jpg', NOTES], ['b.jpg', PHOTO]]));
  await waitForSettled(page, 2);
  // Several rounds of questions, each answered by the computer.
  await waitUntil(() => probes.filter((probe) => probe.ended).length >= 3);
  assert.equal(uploads.length, 2);
  assert.deepEqual((await readItems(page)).map(({ state }) => state), ['refused', 'refused']);
}, { probeTimes: QUICK_PROBES }));

test('a page left open notices that the computer changed its pairing code, without an upload', () => onPage(async ({ server, page, uploads }) => {
  assert.equal(await page.textContent('#pairing-text'), vi.paired);
  await server.stop();
  const changed = await startServer({ port: server.port, folder: server.folder });
  try {
    await page.waitForFunction((words) => document.getElementById('pairing-text').textContent === words,
      vi.unpaired, { polling: 100, timeout: 30000 });
    assert.equal(uploads.length, 0);
    assert.deepEqual(changed.files(), []);
  } finally {
    await changed.stop();
  }
}, { probeTimes: QUICK_PROBES }));

test('sizes near the 25 MB limit are shown to the byte, so one over it never reads as 25 MB', () => onPage(async ({ page }) => {
  await page.setInputFiles('#library', writeFiles([
    ['over.jpg', Buffer.alloc(MAX_PHOTO_BYTES + 1, 0xff)], ['small.jpg', Buffer.alloc(2 * 1024 * 1024, 0xff)]]));
  await waitForSettled(page, 2);
  const [over, small] = await readItems(page);
  assert.deepEqual([over.size, over.status], ['25,0 MB (26.214.401 byte)', vi.tooBig]);
  assert.equal(small.size, '2 MB');
}));

test('the page has an icon of its own for the tab and the home screen, served by the computer', () => onPage(async ({ page }) => {
  const icons = await page.$$eval('link[rel~=icon], link[rel=apple-touch-icon]', (links) => links.map((link) => link.href));
  assert.equal(icons.length, 2);
  const origin = new URL(page.url()).origin;
  const sizes = await page.evaluate((urls) => Promise.all(urls.map((url) => new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve([img.naturalWidth, img.naturalHeight]);
    img.onerror = () => resolve('broken');
    img.src = url;
  }))), icons);
  assert.deepEqual(icons, [`${origin}/icon.png`, `${origin}/icon.png`]);
  assert.deepEqual(sizes, [[180, 180], [180, 180]]);
  const icon = fs.readFileSync(fileURLToPath(new URL('../../web/icon.png', import.meta.url)));
  const served = await page.evaluate(async () => Array.from(new Uint8Array(await (await fetch('/icon.png')).arrayBuffer())));
  assert.deepEqual(Buffer.from(served), icon);
}));

// A Screen Wake Lock that records its use, or refuses it as a browser may.
function fakeWakeLock(refuse) {
  window.wakeLog = [];
  const wakeLock = {
    request(type) {
      window.wakeLog.push(`request ${type}`);
      if (refuse) return Promise.reject(new DOMException('refused', 'NotAllowedError'));
      const lock = new EventTarget();
      lock.release = () => {
        window.wakeLog.push('release');
        lock.dispatchEvent(new Event('release'));
        return Promise.resolve();
      };
      return Promise.resolve(lock);
    },
  };
  Object.defineProperty(navigator, 'wakeLock', { configurable: true, get: () => wakeLock });
}

test('while photos are sent the screen is kept on and the page asks to stay open', async () => {
  for (const refuse of [false, true]) {
    await onPage(async ({ server, page }) => {
      // Held up by a computer that doesn't answer yet, the queue stays under way.
      server.pause();
      try {
        await page.setInputFiles('#library', writeFiles([['one.jpg', PHOTO], ['two.jpg', PHOTO]]));
        await page.waitForSelector('.item.is-processing');
        assert.equal(await page.isVisible('#keep-open'), true);
        assert.equal(await page.innerText('#keep-open'), 'Giữ trang này mở cho đến khi gửi xong.');
        assert.deepEqual(await page.evaluate(() => window.wakeLog), ['request screen']);
      } finally {
        server.resume();
      }
      await waitForSettled(page, 2);
      assert.deepEqual((await readItems(page)).map((item) => item.status), [SAVED, SAVED]);
      assert.equal(await page.isVisible('#keep-open'), false);
      assert.deepEqual(await page.evaluate(() => window.wakeLog), refuse ? ['request screen'] : ['request screen', 'release']);
    }, { init: [[fakeWakeLock, refuse]] });
  }
});

test('long names are cut in the middle and keep their extension', () => onPage(async ({ page }) => {
  const name = 'IMG_20261216_174512_holiday_in_the_mountains_with_friends.jpeg';
  await page.setInputFiles('#library', writeFiles([[name, PHOTO]]));
  await waitForSettled(page, 1);
  const [item] = await readItems(page);
  assert.equal(item.name, name);
  assert.match(item.detail, STORED_NAME);
  // Both the picked name and the stored one show their end; the long picked one gives way in its middle.
  const shown = await page.$$eval('.item .file-name', (names) => names.map((element) => {
    const box = element.getBoundingClientRect();
    const head = element.querySelector('.name-head');
    const tail = element.querySelector('.name-tail').getBoundingClientRect();
    return { tail: element.querySelector('.name-tail').textContent, cut: head.scrollWidth > head.clientWidth,
      tailInside: tail.left >= box.left && tail.right <= box.right + 0.5 && tail.width > 0 };
  }));
  assert.deepEqual(shown.map((s) => [s.tail.endsWith('.jpeg') || s.tail.endsWith('.jpg'), s.tailInside]),
    [[true, true], [true, true]]);
  assert.equal(shown[0].cut, true);
}));

// Headers of photos with 10,000 × 8,001 pixels in the formats whose size the page reads,
// followed by nothing the computer could decode.
function headerOnly(format) {
  const file = [];
  const u16be = (v) => [v >> 8, v & 0xff];
  const u16le = (v) => [v & 0xff, v >> 8];
  const u24le = (v) => [v & 0xff, (v >> 8) & 0xff, v >> 16];
  if (format === 'jpeg') {
    // A large metadata segment first, as cameras write, then a progressive frame header.
    file.push(0xff, 0xd8, 0xff, 0xe1, ...u16be(65535), ...Buffer.alloc(65533, 0x20));
    file.push(0xff, 0xc2, ...u16be(17), 8, ...u16be(8001), ...u16be(10000), 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1);
  } else if (format === 'webp') {
    file.push(...Buffer.from('RIFF'), 30, 0, 0, 0, ...Buffer.from('WEBPVP8X'), 10, 0, 0, 0, 0, 0, 0, 0,
      ...u24le(9999), ...u24le(8000));
  } else if (format === 'webp-lossless') {
    const bits = 9999 + 8000 * 16384;
    file.push(...Buffer.from('RIFF'), 30, 0, 0, 0, ...Buffer.from('WEBPVP8L'), 5, 0, 0, 0, 0x2f,
      bits & 0xff, (bits >>> 8) & 0xff, (bits >>> 16) & 0xff, bits >>> 24);
  } else if (format === 'gif') {
    file.push(...Buffer.from('GIF89a'), ...u16le(10000), ...u16le(8001), 0, 0, 0);
  } else if (format === 'heic' || format === 'avif') {
    file.push(0, 0, 0, 24, ...Buffer.from(`ftyp${format}`), 0, 0, 0, 0, ...Buffer.from(`mif1${format}`));
  }
  return Buffer.concat([Buffer.from(file), Buffer.alloc(64)]);
}

test('where one reply names two causes, the file’s header tells them apart', () => onPage(async ({ page }) => {
  const cases = [
    ['wide.jpg', headerOnly('jpeg'), 'Định dạng ảnh không được hỗ trợ', vi.tooManyPixels],
    ['wide.webp', headerOnly('webp'), 'Định dạng ảnh không được hỗ trợ', vi.tooManyPixels],
    ['lossless.webp', headerOnly('webp-lossless'), 'Định dạng ảnh không được hỗ trợ', vi.tooManyPixels],
    // Far beyond the limit the computer's image library may refuse to read the photo at all.
    ['wide.gif', headerOnly('gif'), 'Dữ liệu ảnh không hợp lệ', vi.tooManyPixels],
    ['photo.heic', headerOnly('heic'), 'Dữ liệu ảnh không hợp lệ', vi.heicUnreadable],
    // A kind of picture the computer doesn't know at all.
    ['photo.avif', headerOnly('avif'), 'Dữ liệu ảnh không hợp lệ', vi.unsupportedType],
    ['photo.jpg', PHOTO.subarray(0, 4000), 'Dữ liệu ảnh không hợp lệ', vi.damaged],
    ['notes.jpg', NOTES, 'Dữ liệu ảnh không hợp lệ', vi.notAPhoto],
    ['photo.tif', Buffer.from('II*\0........'), 'Định dạng ảnh không được hỗ trợ', vi.unsupportedType],
  ];
  let calls = 0;
  await page.route('**/upload', (route) => route.fulfill({ status: 400,
    contentType: 'application/json; charset=utf-8', body: JSON.stringify({ error: cases[calls++][2] }) }));
  await page.setInputFiles('#library', writeFiles(cases.map(([name, bytes]) => [name, bytes])));
  await waitForSettled(page, cases.length);
  assert.deepEqual((await readItems(page)).map(({ name, status, retry }) => [name, status, retry]),
    cases.map(([name, , , words]) => [name, words, false]));
}));
