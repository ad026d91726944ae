// Takes the phone screenshots of the pairing page in docs/screenshots/: before,
// during and after an upload, plus dark mode, landscape, refusals and a computer
// that stopped answering in English, and a page without a pairing code. Run: ZANTREL_PHOTO_SERVER=build/dev/zantrel-photo-server node tests/web/screenshots.mjs
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startServer, tempDir } from './lib/server.mjs';
import { launchChromium, PHONE } from './lib/chromium.mjs';
import { makeBilevelPng, makeBmp, makeJpeg } from './lib/images.mjs';

const OUT = fileURLToPath(new URL('../../docs/screenshots/', import.meta.url));
process.env.ZANTREL_PHOTO_SERVER ||= fileURLToPath(new URL('../../build/dev/zantrel-photo-server', import.meta.url));

const browser = await launchChromium();
const server = await startServer();
try {
  fs.mkdirSync(OUT, { recursive: true });
  const scratch = await browser.newPage();
  const dir = tempDir('zantrel-shots-');
  const photos = [
    ['IMG_4821.JPG', await makeJpeg(scratch, { width: 1600, height: 1200, scene: 0, quality: 0.85 })],
    ['IMG_4822.JPG', await makeJpeg(scratch, { width: 3000, height: 2250, scene: 1, grain: 24, quality: 0.97 })],
    ['IMG_4823.JPG', await makeJpeg(scratch, { width: 1600, height: 1200, scene: 2, quality: 0.85 })],
    ['IMG_4824.JPG', await makeJpeg(scratch, { width: 1600, height: 1200, scene: 3, quality: 0.85 })],
    ['scan.bmp', makeBmp(320, 240)],
  ].map(([name, bytes]) => {
    fs.writeFileSync(path.join(dir, name), bytes);
    return path.join(dir, name);
  });
  await scratch.close();

  const shoot = async (page, name, options = {}) =>
    page.screenshot({ path: path.join(OUT, `phone-${name}.png`), ...options });

  for (const colorScheme of ['light', 'dark']) {
    const context = await browser.newContext({ ...PHONE, colorScheme, locale: 'vi-VN' });
    const page = await context.newPage();
    await page.goto(server.url);
    if (colorScheme === 'light') await shoot(page, 'before');
    const cdp = await context.newCDPSession(page);
    // Slow the phone's uplink so the second, larger photo is caught half-way.
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false, latency: 20, downloadThroughput: -1, uploadThroughput: 1024 * 1024,
    });
    await page.setInputFiles('#library', photos);
    if (colorScheme === 'light') {
      await page.waitForFunction(() => {
        const bar = document.querySelectorAll('.item')[1]?.querySelector('progress');
        return bar && bar.value >= 45;
      }, null, { polling: 100, timeout: 60000 });
      await shoot(page, 'during');
    }
    await page.waitForFunction(() => document.querySelectorAll('.item.is-done, .item.is-refused').length === 5,
      null, { polling: 200, timeout: 120000 });
    await shoot(page, colorScheme === 'light' ? 'after' : 'dark');
    if (colorScheme === 'light') {
      await page.setViewportSize({ width: PHONE.viewport.height, height: PHONE.viewport.width });
      await shoot(page, 'landscape');
    }
    await context.close();
  }

  {
    // In English: two photos the computer refuses, then one it doesn't answer for, as
    // when the computer goes to sleep (the page's time-out is shortened for the picture).
    const context = await browser.newContext({ ...PHONE, locale: 'en-US' });
    await context.addInitScript(() => { window.zantrelQuietLimits = { sending: 2000, reply: 2000 }; });
    const page = await context.newPage();
    await page.goto(server.url);
    const pick = async (files) => page.setInputFiles('#library', files.map(([name, bytes]) => {
      fs.writeFileSync(path.join(dir, name), bytes);
      return path.join(dir, name);
    }));
    const settled = (count) => page.waitForFunction((n) => document.querySelectorAll('.item.is-done, .item.is-failed, '
      + '.item.is-refused').length === n, count, { polling: 200, timeout: 60000 });
    await page.setInputFiles('#library', [photos[0]]);
    await pick([['Scan 2024-03-18.bmp', makeBmp(320, 240)], ['panorama.png', makeBilevelPng(12000, 7000)]]);
    await settled(3);
    server.pause();
    try {
      await page.setInputFiles('#library', [photos[2]]);
      await settled(4);
    } finally {
      server.resume();
    }
    await shoot(page, 'refusal-en', { fullPage: true });
    await context.close();
  }

  const context = await browser.newContext({ ...PHONE, locale: 'en-US' });
  const page = await context.newPage();
  // The server refuses the page without its code; serve it anyway to show the page's own notice.
  await page.route((url) => url.pathname === '/', async (route) =>
    route.fulfill({ response: await route.fetch({ url: server.url }) }));
  await page.goto(`${server.origin}/`);
  await shoot(page, 'no-token-en');
  await context.close();
} finally {
  await server.stop();
  await browser.close();
}
