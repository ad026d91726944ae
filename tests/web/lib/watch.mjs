// Opens the pairing page in a fresh Chromium context and records what a test
// must check besides the page itself: policy violations, script errors, the
// upload requests, and how many uploads the page ever had open at once.
import { PHONE } from './chromium.mjs';
import { queueSettled, readQueue } from './queue_state.mjs';

// `init` lists [function, argument] pairs run in the page before its own script.
export async function openPage(browser, url, { locale = 'vi-VN', colorScheme = 'light', init = [] } = {}) {
  const context = await browser.newContext({ ...PHONE, locale, colorScheme });
  for (const [script, arg] of init) await context.addInitScript(script, arg);
  const problems = [];
  const uploads = [];
  await context.exposeBinding('reportPolicyViolation', (source, text) => problems.push(`CSP: ${text}`));
  await context.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      window.reportPolicyViolation(`${event.violatedDirective} blocked ${event.blockedURI}`);
    });
    // A request counts as open from send() until its reply is complete or it failed;
    // readyState 4 comes before the load or error handlers that may start the next one.
    let open = 0;
    window.mostUploadsAtOnce = 0;
    const send = XMLHttpRequest.prototype.send;
    XMLHttpRequest.prototype.send = function (body) {
      open += 1;
      window.mostUploadsAtOnce = Math.max(window.mostUploadsAtOnce, open);
      this.addEventListener('readystatechange', () => { if (this.readyState === 4) open -= 1; });
      return send.call(this, body);
    };
  });
  const page = await context.newPage();
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (/Content.Security.Policy|Refused to/i.test(message.text())) problems.push(`console: ${message.text()}`);
  });
  page.on('request', (request) => {
    if (new URL(request.url()).pathname !== '/upload') return;
    uploads.push({ method: request.method(), headers: request.headers() });
  });
  if (url) await page.goto(url);
  return { context, page, problems, uploads };
}

// Polls the page until `count` items have settled (saved, failed or refused).
export async function waitForSettled(page, count, timeout = 60000) {
  await page.waitForFunction(queueSettled, count, { polling: 100, timeout });
}

export function readItems(page) {
  return page.evaluate(readQueue);
}
