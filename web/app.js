// The pairing page: picks photos on the phone and sends them to the computer one
// after the other. Plain script for Safari 15 and later; no build step.
(function () {
  'use strict';

  // The computer refuses larger bodies without reading them, so they are never sent.
  var MAX_PHOTO_BYTES = 26214400;
  // Saved photos kept on screen; older ones are dropped and their thumbnails freed.
  var MAX_SAVED_SHOWN = 40;

  var TEXTS = {
    vi: {
      subtitle: 'Gửi ảnh sang máy tính',
      paired: 'Đã ghép nối với máy tính',
      unpaired: 'Mã ghép nối đã đổi — hãy quét lại mã QR',
      camera: 'Chụp ảnh',
      camera_hint: 'Dùng camera',
      library: 'Chọn ảnh',
      library_hint: 'Từ thư viện, chọn nhiều ảnh',
      empty_title: 'Chưa gửi ảnh nào',
      empty_hint: 'Ảnh được gửi lần lượt và lưu vào thư mục ảnh trên máy tính. Giữ trang này mở cho đến khi gửi xong.',
      no_token_title: 'Thiếu mã ghép nối',
      no_token_body: 'Trang này phải được mở từ mã QR mà Zantrel hiện trên máy tính. Hãy mở Zantrel trên máy tính rồi quét mã QR bằng camera của điện thoại.',
      clear: 'Dọn danh sách',
      retry: 'Thử lại',
      waiting: 'Đang chờ gửi',
      sending: 'Đang gửi… {p}%',
      processing: 'Máy tính đang lưu ảnh…',
      saved_pasted: 'Đã lưu và dán vào máy tính',
      saved_plain: 'Đã lưu vào máy tính',
      too_big: 'Ảnh lớn hơn 25 MB nên không gửi được',
      dropped: 'Mất kết nối với máy tính. Kiểm tra Wi-Fi rồi thử lại.',
      unexpected: 'Máy tính trả lời không như mong đợi (mã {code}). Hãy thử lại.',
      summary: 'Đã lưu {saved}/{total} ảnh',
      summary_failed: ' · {failed} lỗi',
      unnamed: 'Ảnh'
    },
    en: {
      subtitle: 'Send photos to your computer',
      paired: 'Paired with your computer',
      unpaired: 'The pairing code has changed — scan the QR code again',
      camera: 'Take photo',
      camera_hint: 'Use the camera',
      library: 'Choose photos',
      library_hint: 'From your library, several at once',
      empty_title: 'No photos sent yet',
      empty_hint: 'Photos are sent one after the other and saved in the photo folder on your computer. Keep this page open until they are done.',
      no_token_title: 'Pairing code missing',
      no_token_body: 'Open this page from the QR code that Zantrel shows on your computer. Start Zantrel on the computer, then scan its QR code with your phone’s camera.',
      clear: 'Clear list',
      retry: 'Retry',
      waiting: 'Waiting',
      sending: 'Sending… {p}%',
      processing: 'Saving on the computer…',
      saved_pasted: 'Saved and pasted on the computer',
      saved_plain: 'Saved on the computer',
      too_big: 'Larger than 25 MB, so it can’t be sent',
      dropped: 'Lost the connection to the computer. Check the Wi-Fi and try again.',
      unexpected: 'The computer gave an unexpected reply (code {code}). Try again.',
      summary: '{saved} of {total} saved',
      summary_failed: ' · {failed} failed',
      unnamed: 'Photo'
    }
  };

  // Content types by file-name extension, for when the browser gives none.
  var EXTENSION_TYPES = {
    jpg: 'image/jpeg', jpeg: 'image/jpeg', jpe: 'image/jpeg',
    png: 'image/png', gif: 'image/gif', webp: 'image/webp',
    tif: 'image/tiff', tiff: 'image/tiff',
    heic: 'image/heic', heif: 'image/heif', hif: 'image/heif'
  };

  // Vietnamese unless the browser ranks English above it (or above any Vietnamese at all).
  function pickLanguage(preferred) {
    for (var i = 0; i < preferred.length; i++) {
      var primary = String(preferred[i]).toLowerCase().split('-')[0];
      if (primary === 'vi' || primary === 'en') return primary;
    }
    return 'vi';
  }

  var lang = pickLanguage(navigator.languages && navigator.languages.length ? navigator.languages
    : [navigator.language || '']);
  var texts = TEXTS[lang];

  function t(key, values) {
    return texts[key].replace(/\{(\w+)\}/g, function (whole, name) {
      return values && name in values ? String(values[name]) : whole;
    });
  }

  // The server takes the first non-empty `token` of the query; so does the page.
  function readToken() {
    var values = new URLSearchParams(window.location.search).getAll('token');
    for (var i = 0; i < values.length; i++) {
      if (values[i] !== '') return values[i];
    }
    return '';
  }

  function formatSize(bytes) {
    var mb = bytes / 1048576;
    var number = mb >= 1 ? mb : bytes / 1024;
    var text = number.toLocaleString(lang, { maximumFractionDigits: number < 10 ? 1 : 0 });
    return text + (mb >= 1 ? ' MB' : ' KB');
  }

  function typeFromName(name) {
    var match = /\.([A-Za-z0-9]+)$/.exec(name || '');
    return match ? EXTENSION_TYPES[match[1].toLowerCase()] || '' : '';
  }

  function startsWith(bytes, signature, offset) {
    for (var i = 0; i < signature.length; i++) {
      if (bytes[(offset || 0) + i] !== signature.charCodeAt(i)) return false;
    }
    return true;
  }

  // Last resort for a file that arrives without type and extension: its first bytes.
  function typeFromBytes(bytes) {
    if (bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) return 'image/jpeg';
    if (startsWith(bytes, '\x89PNG\r\n\x1a\n')) return 'image/png';
    if (startsWith(bytes, 'GIF8')) return 'image/gif';
    if (startsWith(bytes, 'RIFF') && startsWith(bytes, 'WEBP', 8)) return 'image/webp';
    if (startsWith(bytes, 'II*\x00') || startsWith(bytes, 'MM\x00*')) return 'image/tiff';
    if (startsWith(bytes, 'ftyp', 4)) {
      var brand = String.fromCharCode(bytes[8], bytes[9], bytes[10], bytes[11]);
      if (/^hei[cxms]$|^hev[cxms]$/.test(brand)) return 'image/heic';
      if (brand === 'mif1' || brand === 'msf1') return 'image/heif';
    }
    return '';
  }

  // The server stores only what it recognises as a photo and ignores the exact type
  // beyond its "image/" prefix. A file that nothing here recognises is still sent
  // under the type the browser gave it, so that the computer gives its own verdict.
  function resolveType(file) {
    if (/^image\//.test(file.type)) return Promise.resolve(file.type);
    var byName = typeFromName(file.name);
    if (byName) return Promise.resolve(byName);
    return file.slice(0, 16).arrayBuffer().then(function (buffer) {
      return typeFromBytes(new Uint8Array(buffer)) || file.type || 'application/octet-stream';
    }, function () {
      return file.type || 'application/octet-stream';
    });
  }

  // Turns the finished request into an outcome: saved (and whether pasted) or a failure text.
  function readReply(xhr) {
    if (xhr.status === 0) return { ok: false, text: t('dropped') };
    var reply = null;
    try {
      reply = JSON.parse(xhr.responseText);
    } catch (e) {
      reply = null;
    }
    if (reply && typeof reply === 'object') {
      if (xhr.status === 200 && reply.saved === true) {
        return { ok: true, pasted: reply.pasted === true, filename: String(reply.filename || '') };
      }
      if (xhr.status !== 200 && typeof reply.error === 'string' && reply.error !== '') {
        return { ok: false, text: reply.error, unpaired: xhr.status === 403 };
      }
    }
    return { ok: false, text: t('unexpected', { code: xhr.status }) };
  }

  var token = readToken();
  var queueList = document.getElementById('queue');
  var template = document.getElementById('item-template');
  var summary = document.getElementById('summary');
  var queueHead = document.getElementById('queue-head');
  var clearButton = document.getElementById('clear');
  var emptyState = document.getElementById('empty');
  var pairing = document.getElementById('pairing');
  var pairingText = document.getElementById('pairing-text');
  var items = [];
  var busy = false;

  function applyTexts() {
    document.documentElement.lang = lang;
    var nodes = document.querySelectorAll('[data-t]');
    for (var i = 0; i < nodes.length; i++) {
      nodes[i].textContent = t(nodes[i].getAttribute('data-t'));
    }
  }

  function setPaired(paired) {
    pairing.classList.toggle('pill-ok', paired);
    pairing.classList.toggle('pill-bad', !paired);
    pairingText.textContent = t(paired ? 'paired' : 'unpaired');
  }

  function updateSummary() {
    var saved = 0;
    var failed = 0;
    var settled = 0;
    items.forEach(function (item) {
      if (item.state === 'done') saved++;
      if (item.state === 'failed' || item.state === 'refused') failed++;
      if (item.state === 'done' || item.state === 'refused') settled++;
    });
    var text = t('summary', { saved: saved, total: items.length });
    if (failed) text += t('summary_failed', { failed: failed });
    summary.textContent = text;
    queueHead.hidden = items.length === 0;
    emptyState.hidden = items.length !== 0;
    clearButton.hidden = settled === 0;
  }

  function setState(item, state, status, detail) {
    item.state = state;
    item.node.className = 'item is-' + state;
    item.status.textContent = status;
    item.detail.textContent = detail || '';
    item.detail.hidden = !detail;
    item.progress.hidden = state !== 'sending' && state !== 'processing';
    if (state === 'processing') item.progress.removeAttribute('value');
    item.retry.hidden = state !== 'failed';
    updateSummary();
  }

  function setProgress(item, fraction) {
    var percent = Math.max(0, Math.min(100, Math.round(fraction * 100)));
    item.progress.value = percent;
    item.status.textContent = t('sending', { p: percent });
  }

  function removeItem(item) {
    if (item.url) URL.revokeObjectURL(item.url);
    item.url = '';
    if (item.node.parentNode) item.node.parentNode.removeChild(item.node);
    items.splice(items.indexOf(item), 1);
  }

  function trimSaved() {
    var saved = items.filter(function (item) { return item.state === 'done'; });
    saved.slice(0, Math.max(0, saved.length - MAX_SAVED_SHOWN)).forEach(removeItem);
  }

  function finish(item, outcome) {
    busy = false;
    if (outcome.ok) {
      setPaired(true);
      setState(item, 'done', t(outcome.pasted ? 'saved_pasted' : 'saved_plain'), outcome.filename);
      trimSaved();
    } else {
      if (outcome.unpaired) setPaired(false);
      setState(item, 'failed', outcome.text);
    }
    updateSummary();
    pump();
  }

  function send(item, type) {
    var xhr = new XMLHttpRequest();
    var settled = false;
    function done(outcome) {
      if (settled) return;
      settled = true;
      finish(item, outcome);
    }
    xhr.open('POST', '/upload', true);
    xhr.setRequestHeader('X-Pair-Token', token);
    xhr.setRequestHeader('Content-Type', type);
    // The reply comes only after the computer has stored and perhaps pasted the
    // photo, which can take a while: no time limit of the page's own.
    xhr.timeout = 0;
    xhr.upload.addEventListener('progress', function (event) {
      if (event.lengthComputable && event.total > 0 && item.state === 'sending') {
        setProgress(item, event.loaded / event.total);
      }
    });
    xhr.upload.addEventListener('load', function () {
      if (item.state === 'sending') setState(item, 'processing', t('processing'));
    });
    xhr.addEventListener('load', function () { done(readReply(xhr)); });
    xhr.addEventListener('error', function () { done({ ok: false, text: t('dropped') }); });
    xhr.addEventListener('abort', function () { done({ ok: false, text: t('dropped') }); });
    xhr.addEventListener('timeout', function () { done({ ok: false, text: t('dropped') }); });
    xhr.send(item.file);
  }

  // Sends the next waiting photo, one request at a time.
  function pump() {
    if (busy) return;
    var next = null;
    for (var i = 0; i < items.length && !next; i++) {
      if (items[i].state === 'waiting') next = items[i];
    }
    if (!next) return;
    busy = true;
    var item = next;
    item.progress.value = 0;
    setState(item, 'sending', t('sending', { p: 0 }));
    resolveType(item.file).then(function (type) {
      send(item, type);
    }).catch(function () {
      finish(item, { ok: false, text: t('dropped') });
    });
  }

  function addFile(file) {
    var node = template.content.firstElementChild.cloneNode(true);
    var item = {
      file: file,
      node: node,
      state: '',
      url: '',
      status: node.querySelector('.item-status'),
      detail: node.querySelector('.item-detail'),
      progress: node.querySelector('.item-progress'),
      retry: node.querySelector('.retry')
    };
    node.querySelector('.item-name').textContent = file.name || t('unnamed');
    node.querySelector('.item-size').textContent = formatSize(file.size);
    item.retry.textContent = t('retry');
    item.retry.addEventListener('click', function () {
      if (item.state !== 'failed') return;
      setState(item, 'waiting', t('waiting'));
      pump();
    });

    var img = node.querySelector('.thumb-img');
    img.addEventListener('error', function () {
      img.hidden = true;
      node.querySelector('.thumb').classList.add('thumb-none');
    });
    item.url = URL.createObjectURL(file);
    img.src = item.url;

    items.push(item);
    queueList.appendChild(node);
    if (file.size > MAX_PHOTO_BYTES) {
      setState(item, 'refused', t('too_big'));
    } else {
      setState(item, 'waiting', t('waiting'));
    }
  }

  function takeFiles(input) {
    var files = Array.prototype.slice.call(input.files || []);
    // Clearing the input lets the same photo be picked again later.
    input.value = '';
    files.forEach(addFile);
    pump();
  }

  function clearFinished() {
    items.filter(function (item) {
      return item.state === 'done' || item.state === 'refused';
    }).forEach(removeItem);
    updateSummary();
  }

  function start() {
    applyTexts();
    if (!token) {
      document.getElementById('no-token').hidden = false;
      document.getElementById('actions').hidden = true;
      pairing.hidden = true;
      emptyState.hidden = true;
      return;
    }
    ['camera', 'library'].forEach(function (id) {
      var input = document.getElementById(id);
      input.addEventListener('change', function () { takeFiles(input); });
    });
    clearButton.addEventListener('click', clearFinished);
    window.addEventListener('pagehide', function (event) {
      if (event.persisted) return;
      items.forEach(function (item) {
        if (item.url) URL.revokeObjectURL(item.url);
      });
    });
    window.addEventListener('beforeunload', function (event) {
      var pending = items.some(function (item) {
        return item.state === 'waiting' || item.state === 'sending' || item.state === 'processing';
      });
      if (!pending) return;
      event.preventDefault();
      event.returnValue = '';
    });
    updateSummary();
  }

  start();
})();
