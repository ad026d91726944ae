// Opens the pairing page in a fresh Chromium context and records what a test
// must check besides the page itself: policy violations, script errors, the
// upload requests, and how many uploads the page ever had open at once.
import { PHONE } from './chromium.mjs';
import { queueSettled, readQueue } from './queue_state.mjs';

// The page's questions to the computer between uploads, off unless a test asks for them:
// a test of something else must not see a photo go again by itself.
export const NO_PROBES = { first: 1e9, most: 1e9, idle: 1e9 };

function setProbeTimes(times) {
  window.zantrelProbeTimes = times;
}

// `init` lists [function, argument] pairs run in the page before its own script;
// `probeTimes` sets how often the page asks whether the computer answers.
export async function openPage(browser, url, { locale = 'vi-VN', colorScheme = 'light', init = [],
  probeTimes = NO_PROBES } = {}) {
  const context = await browser.newContext({ ...PHONE, locale, colorScheme });
  await context.addInitScript(setProbeTimes, probeTimes);
  for (const [script, arg] of init) await context.addInitScript(script, arg);
  const problems = [];
  const uploads = [];
  // The page's questions (an upload without a body or a type), each with whether it ended.
  const probes = [];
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
  const isProbe = (request) => new URL(request.url()).pathname === '/upload' && !request.headers()['content-type'];
  page.on('request', (request) => {
    if (new URL(request.url()).pathname !== '/upload') return;
    if (isProbe(request)) probes.push({ request, ended: false });
    else uploads.push({ method: request.method(), headers: request.headers() });
  });
  const ended = (request) => {
    const probe = probes.find((p) => p.request === request);
    if (probe) probe.ended = true;
  };
  page.on('requestfinished', ended);
  page.on('requestfailed', ended);
  if (url) await page.goto(url);
  return { context, page, problems, uploads, probes };
}

// Polls the page until `count` items have settled (saved, failed or refused).
export async function waitForSettled(page, count, timeout = 60000) {
  await page.waitForFunction(queueSettled, count, { polling: 100, timeout });
}

export function readItems(page) {
  return page.evaluate(readQueue);
}
