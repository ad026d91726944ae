// Debian's Chromium driven by playwright-core, kept off the network.
import { chromium } from 'playwright-core';
import { tempDir } from './server.mjs';

export const CHROMIUM = process.env.ZANTREL_CHROMIUM || '/usr/bin/chromium';

// An iPhone-sized viewport.
export const PHONE = {
  viewport: { width: 390, height: 844 },
  deviceScaleFactor: 3,
  isMobile: true,
  hasTouch: true,
};

export function launchChromium() {
  // A home of its own keeps the browser's caches and key stores out of the user's.
  const home = tempDir('zantrel-chromium-');
  return chromium.launch({
    executablePath: CHROMIUM,
    env: { ...process.env, HOME: home, XDG_CACHE_HOME: `${home}/cache`, XDG_CONFIG_HOME: `${home}/config` },
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}
