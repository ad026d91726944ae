// Functions that run inside the pairing page, shared by the Chromium and WebKit
// tests (Playwright passes them to evaluate, WebDriver gets their source text).

// What each queue item shows: its file name, state, status line, detail line,
// whether its retry button is there, its thumbnail's address and size, and whether
// a placeholder stands in for a thumbnail the browser can't show.
export function readQueue() {
  return Array.prototype.map.call(document.querySelectorAll('.item'), (item) => {
    const detail = item.querySelector('.item-detail');
    const img = item.querySelector('.thumb-img');
    return {
      name: item.querySelector('.item-name').textContent,
      state: (/\bis-(\w+)\b/.exec(item.className) || [])[1],
      status: item.querySelector('.item-status').textContent,
      detail: detail.hidden ? '' : detail.textContent,
      retry: !item.querySelector('.retry').hidden,
      thumb: img.getAttribute('src') || '',
      thumbWidth: img.naturalWidth,
      placeholder: item.querySelector('.thumb').classList.contains('thumb-none'),
    };
  });
}

// True once there are `count` items and each has settled (saved, failed or refused).
export function queueSettled(count) {
  const items = document.querySelectorAll('.item');
  return items.length === count && Array.prototype.every.call(items, (item) =>
    /\bis-(done|failed|refused)\b/.test(item.className));
}

// Source text that WebDriver's Execute Script runs: calls `fn` with the given arguments.
export function callText(fn, ...args) {
  return `return (${fn})(${args.map((arg) => JSON.stringify(arg)).join(', ')});`;
}
