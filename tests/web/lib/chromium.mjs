// Debian's Chromium driven by playwright-core, kept off the network.
import { chromium } from 'playwright-core';

export const CHROMIUM = process.env.ZANTREL_CHROMIUM || '/usr/bin/chromium';

// An iPhone-sized viewport.
export const PHONE = {
  viewport: { width: 390, height: 844 },
  deviceScaleFactor: 3,
  isMobile: true,
  hasTouch: true,
};

export function launchChromium() {
  return chromium.launch({
    executablePath: CHROMIUM,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}
