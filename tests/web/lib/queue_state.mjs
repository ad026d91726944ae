// Functions that run inside the pairing page, shared by the Chromium and WebKit
// tests (Playwright passes them to evaluate, WebDriver gets their source text).

// What each queue item shows: its file name, size, state, status line, detail line,
// whether its retry button is there and the name it gives assistive technology, its
// thumbnail's address and size, and whether a placeholder stands in for a thumbnail
// the browser can't show.
export function readQueue() {
  return Array.prototype.map.call(document.querySelectorAll('.item'), (item) => {
    const detail = item.querySelector('.item-detail');
    const img = item.querySelector('.thumb-img');
    const retry = item.querySelector('.retry');
    return {
      name: item.querySelector('.item-name').textContent,
      size: item.querySelector('.item-size').textContent,
      state: (/\bis-(\w+)\b/.exec(item.className) || [])[1],
      status: item.querySelector('.item-status').textContent,
      detail: detail.hidden ? '' : detail.textContent,
      retry: !retry.hidden,
      retryLabel: retry.getAttribute('aria-label') || retry.textContent,
      thumb: img.getAttribute('src') || '',
      thumbWidth: img.naturalWidth,
      placeholder: item.querySelector('.thumb').classList.contains('thumb-none'),
    };
  });
}

// True once there are `count` items and each has settled (saved, failed or refused),
// and, where `uploads` is given, once the page has started that many uploads in all
// (counted by countUploads below).
export function queueSettled(count, uploads) {
  const items = document.querySelectorAll('.item');
  if (uploads !== undefined && window.uploadCount !== uploads) return false;
  return items.length === count && Array.prototype.every.call(items, (item) =>
    /\bis-(done|failed|refused)\b/.test(item.className));
}

// Source text that WebDriver's Execute Script runs: calls `fn` with the given arguments.
export function callText(fn, ...args) {
  return `return (${fn})(${args.map((arg) => JSON.stringify(arg)).join(', ')});`;
}

// What the page shows around the queue: the pairing badge, the summary, which of the
// queue's buttons are offered, and whether the keep-this-page-open hint is up.
export function readPage() {
  const shown = (id) => !document.getElementById(id).hidden;
  return {
    badge: document.getElementById('pairing-text').textContent,
    summary: document.getElementById('summary').textContent,
    retryAll: shown('retry-all'),
    clear: shown('clear'),
    keepOpen: shown('keep-open'),
  };
}

// Counts the uploads the page starts from now on, in window.uploadCount.
export function countUploads() {
  window.uploadCount = 0;
  const send = XMLHttpRequest.prototype.send;
  XMLHttpRequest.prototype.send = function (body) {
    window.uploadCount += 1;
    return send.call(this, body);
  };
  return true;
}

// Makes the page believe that it was hidden and is now shown again, as when the
// phone is unlocked or Safari comes back to the front.
export function comeBackIntoView() {
  let state = 'hidden';
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => state === 'hidden' });
  document.dispatchEvent(new Event('visibilitychange'));
  state = 'visible';
  document.dispatchEvent(new Event('visibilitychange'));
  return true;
}
