// The pairing page in Chromium (Debian's package through playwright-core) against
// the real headless photo server.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium } from './lib/chromium.mjs';
import { makeBmp, makeJpeg, makePng } from './lib/images.mjs';
import { startServer, tempDir } from './lib/server.mjs';
import { openPage, readItems, waitForSettled } from './lib/watch.mjs';

const PHOTO = fs.readFileSync(fileURLToPath(new URL('./fixtures/photo.jpg', import.meta.url)));
const MAX_PHOTO_BYTES = 26214400;
const STORED_NAME = /^IMG_\d{8}_\d{6}_[0-9a-f]{12}\.(jpg|png)$/;
const SAVED = 'Đã lưu vào máy tính';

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
    ['scan.bmp', 'failed', 'Định dạng ảnh không được hỗ trợ', true],
    ['junk.jpg', 'failed', 'Dữ liệu ảnh không hợp lệ', true],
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

  // Clearing the saved photos frees their thumbnails; the failed ones stay with theirs.
  const thumbs = items.map((item) => item.thumb);
  thumbs.forEach((src) => assert.match(src, /^blob:/));
  await page.click('#clear');
  assert.deepEqual((await readItems(page)).map((item) => item.name), ['scan.bmp', 'junk.jpg']);
  const loads = await page.evaluate((urls) => Promise.all(urls.map((url) => new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve('shown');
    img.onerror = () => resolve('gone');
    img.src = url;
  }))), thumbs.slice(0, 4));
  assert.deepEqual(loads, ['gone', 'gone', 'gone', 'shown']);
}));

test('a photo over 25 MB is refused on the phone and never sent; one at the limit is sent', () => onPage(async ({ server, page, uploads }) => {
  await page.setInputFiles('#library', writeFiles([
    ['over.jpg', Buffer.alloc(MAX_PHOTO_BYTES + 1, 0xff)], ['limit.jpg', Buffer.alloc(MAX_PHOTO_BYTES, 0xff)]]));
  await waitForSettled(page, 2);
  const items = await readItems(page);
  assert.deepEqual(items.map(({ name, state, status, retry }) => [name, state, status, retry]), [
    ['over.jpg', 'refused', 'Ảnh lớn hơn 25 MB nên không gửi được', false],
    ['limit.jpg', 'failed', 'Dữ liệu ảnh không hợp lệ', true],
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

test('each kind of reply gets its outcome; replies that are not JSON and dropped connections get the page’s own message', () => onPage(async ({ server, page, uploads }) => {
  // The computer's answers as the page may meet them, in the order the photos go out.
  const replies = [
    (route) => route.abort('connectionreset'),
    (route) => route.fulfill({ status: 404, contentType: 'text/html', body: '<h1>Not Found</h1>' }),
    (route) => route.fulfill({ status: 200, contentType: 'text/plain', body: 'OK' }),
    (route) => route.fulfill({ status: 200, contentType: 'application/json; charset=utf-8',
      body: '{"saved": true, "filename": "IMG_20260101_120000_0123456789ab.jpg", "pasted": true}' }),
    (route) => route.fulfill({ status: 500, contentType: 'application/json; charset=utf-8',
      body: '{"error": "PC không ghi được ảnh vào thư mục"}' }),
  ];
  let calls = 0;
  await page.route('**/upload', (route) => replies[calls++](route));
  const png = makePng(32, 32);
  await page.setInputFiles('#library', writeFiles([['photo.jpg', PHOTO], ['ramp.png', png],
    ['a.jpg', PHOTO], ['b.jpg', PHOTO], ['c.jpg', PHOTO]]));
  await waitForSettled(page, 5);
  assert.deepEqual((await readItems(page)).map(({ state, status, detail, retry }) => [state, status, detail, retry]), [
    ['failed', 'Mất kết nối với máy tính. Kiểm tra Wi-Fi rồi thử lại.', '', true],
    ['failed', 'Máy tính trả lời không như mong đợi (mã 404). Hãy thử lại.', '', true],
    ['failed', 'Máy tính trả lời không như mong đợi (mã 200). Hãy thử lại.', '', true],
    ['done', 'Đã lưu và dán vào máy tính', 'IMG_20260101_120000_0123456789ab.jpg', false],
    ['failed', 'PC không ghi được ảnh vào thư mục', '', true],
  ]);

  // One tap on retry sends a failed photo again, now to the real server.
  await page.unroute('**/upload');
  await page.click('.item:nth-child(2) .retry');
  await page.click('.item:nth-child(1) .retry');
  await waitForSettled(page, 5);
  assert.deepEqual((await readItems(page)).slice(0, 2).map((item) => item.status), [SAVED, SAVED]);
  assert.equal(uploads.length, 7);
  assert.deepEqual(storedContents(server), [PHOTO, png].map((b) => b.toString('base64')).sort());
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

  // The computer changes its code while the page is open: the upload is refused with the server's text.
  await page.goto(server.url);
  await server.stop();
  const changed = await startServer({ port: server.port, folder: server.folder });
  try {
  await page.setInputFiles('#camera', writeFiles([['image.jpg', PHOTO]]));
  await waitForSettled(page, 1);
  const [item] = await readItems(page);
  assert.deepEqual([item.status, item.retry], ['Chưa ghép nối với PC', true]);
  assert.equal(await page.textContent('#pairing-text'), 'Mã ghép nối đã đổi — hãy quét lại mã QR');
  assert.equal(uploads.length, 1);
  assert.deepEqual(changed.files(), []);
  } finally {
  await changed.stop();
  }
}, { open: false }));

test('texts follow the browser’s language: English when preferred, Vietnamese otherwise', async () => {
  const server = await startServer();
  try {
    for (const [locale, lang, camera] of [['vi-VN', 'vi', 'Chụp ảnh'], ['en-US', 'en', 'Take photo'],
      ['en-GB', 'en', 'Take photo'], ['fr-FR', 'vi', 'Chụp ảnh']]) {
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
