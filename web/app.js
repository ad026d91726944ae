// The pairing page: picks photos on the phone and sends them to the computer one
// after the other. Plain script for Safari 15 and later; no build step.
(function () {
  'use strict';

  // The computer refuses larger bodies without reading them, so they are never sent.
  var MAX_PHOTO_BYTES = 26214400;
  // Sizes closer than this to the limit are shown to the byte.
  var NEAR_LIMIT_BYTES = 524288;
  // The computer refuses photos with more pixels than this (width × height).
  var MAX_PHOTO_PIXELS = 80000000;
  // Saved photos kept on screen; older ones are dropped and their thumbnails freed.
  var MAX_SAVED_SHOWN = 40;
  // How much of a refused file is read to learn its type and dimensions: a JPEG's
  // frame header comes after its metadata, which may fill the first 64 KB or more.
  var HEADER_BYTES = 262144;
  // How long an upload may show no sign of life before the page gives up on it and
  // offers a retry: no upload progress while the photo is sent, and no reply once it
  // has been sent. The reply waits for the computer to store and paste the photo,
  // and a paste may wait for others and take half a minute, hence the longer limit.
  // A test may shorten them by setting window.zantrelQuietLimits = { sending, reply }.
  var QUIET_LIMITS_MS = { sending: 20000, reply: 90000 };
  // How often the page asks whether the computer answers: while photos wait for it, first
  // after `first`, then twice as long each time up to `most`; otherwise every `idle`, so
  // that a changed pairing code shows before the next photo. One question gives up after
  // `limit`. A test may shorten them with window.zantrelProbeTimes.
  var PROBE_MS = { first: 2000, most: 30000, idle: 30000, limit: 10000 };

  // The computer's fixed reply texts, which say what was refused but not what to do.
  var SERVER_TEXTS = {
    cutShort: 'Ảnh truyền chưa đủ',
    badUpload: 'Ảnh không hợp lệ hoặc vượt 25 MB',
    badData: 'Dữ liệu ảnh không hợp lệ',
    unsupported: 'Định dạng ảnh không được hỗ trợ',
    tooLarge: 'Ảnh trống hoặc vượt 25 MB',
    notStored: 'PC không ghi được ảnh vào thư mục'
  };

  var TEXTS = {
    vi: {
      subtitle: 'Gửi ảnh sang máy tính',
      paired: 'Đã ghép nối với máy tính',
      unpaired: 'Mã ghép nối đã đổi — hãy quét lại mã QR',
      lost: 'Không kết nối được với máy tính',
      camera: 'Chụp ảnh',
      camera_hint: 'Dùng camera',
      library: 'Chọn ảnh',
      library_hint: 'Từ thư viện, chọn nhiều ảnh',
      empty_title: 'Chưa gửi ảnh nào',
      empty_hint: 'Ảnh được gửi lần lượt và lưu vào thư mục ảnh trên máy tính. Giữ trang này mở cho đến khi gửi xong.',
      keep_open: 'Giữ trang này mở cho đến khi gửi xong.',
      no_token_title: 'Thiếu mã ghép nối',
      no_token_body: 'Trang này phải được mở từ mã QR mà Zantrel hiện trên máy tính. Hãy mở Zantrel trên máy tính rồi quét mã QR bằng camera của điện thoại.',
      clear: 'Dọn danh sách',
      retry: 'Thử lại',
      retry_named: 'Thử lại {name}',
      retry_all: 'Thử lại tất cả',
      waiting: 'Đang chờ gửi',
      sending: 'Đang gửi… {p}%',
      processing: 'Máy tính đang lưu ảnh…',
      saved_pasted: 'Đã lưu và dán vào máy tính',
      saved_plain: 'Đã lưu vào máy tính',
      too_big: 'Ảnh lớn hơn 25 MB nên không gửi được. Hãy chọn ảnh nhỏ hơn.',
      empty: 'Tệp này trống. Hãy chọn ảnh khác.',
      unsupported_type: 'Không gửi được loại tệp này. Hãy chọn ảnh JPEG, PNG, HEIC, WebP, GIF hoặc TIFF.',
      too_many_pixels: 'Ảnh có quá nhiều điểm ảnh ({width} × {height}). Máy tính chỉ nhận ảnh tối đa 80 triệu điểm ảnh, hãy chọn ảnh nhỏ hơn.',
      not_a_photo: 'Tệp này không phải là ảnh. Hãy chọn ảnh JPEG, PNG, HEIC, WebP, GIF hoặc TIFF.',
      damaged: 'Tệp ảnh này bị hỏng hoặc không đầy đủ nên máy tính không đọc được. Hãy chọn ảnh khác.',
      heic_unreadable: 'Máy tính không đọc được ảnh HEIC. Hãy chọn ảnh JPEG, hoặc đặt Camera › Định dạng trên iPhone thành Tương thích nhất cho ảnh chụp mới.',
      unpaired_item: 'Mã ghép nối đã đổi. Hãy quét lại mã QR trên máy tính.',
      not_stored: 'Máy tính không lưu được ảnh vào thư mục ảnh. Hãy kiểm tra thư mục trong Zantrel trên máy tính rồi thử lại.',
      cut_short: 'Máy tính chỉ nhận được một phần ảnh. Kiểm tra Wi-Fi rồi thử lại.',
      gave_up_waiting: 'Máy tính đã ngừng chờ ảnh. Kiểm tra Wi-Fi rồi thử lại.',
      unreachable: 'Không kết nối được với máy tính. Zantrel có đang mở trên máy tính không, và điện thoại có dùng cùng Wi\u2011Fi với máy tính không? Ảnh sẽ tự gửi lại khi máy tính trả lời.',
      unexpected: 'Máy tính trả lời không như mong đợi (mã {code}). Hãy mở lại trang này từ mã QR trên máy tính.',
      unexpected_retry: 'Máy tính trả lời không như mong đợi (mã {code}). Hãy thử lại.',
      summary: 'Đã lưu {saved}/{total} ảnh',
      summary_failed: ' · {failed} lỗi',
      bytes: '{n} byte',
      bytes_one: '{n} byte',
      bytes_exact: '{mb} MB ({n} byte)',
      unnamed: 'Ảnh'
    },
    en: {
      subtitle: 'Send photos to your computer',
      paired: 'Paired with your computer',
      unpaired: 'The pairing code has changed — scan the QR code again',
      lost: 'Can’t reach the computer',
      camera: 'Take photo',
      camera_hint: 'Use the camera',
      library: 'Choose photos',
      library_hint: 'From your library, several at once',
      empty_title: 'No photos sent yet',
      empty_hint: 'Photos are sent one after the other and saved in the photo folder on your computer. Keep this page open until they are done.',
      keep_open: 'Keep this page open until every photo is sent.',
      no_token_title: 'Pairing code missing',
      no_token_body: 'Open this page from the QR code that Zantrel shows on your computer. Start Zantrel on the computer, then scan its QR code with your phone’s camera.',
      clear: 'Clear list',
      retry: 'Retry',
      retry_named: 'Retry {name}',
      retry_all: 'Retry all',
      waiting: 'Waiting',
      sending: 'Sending… {p}%',
      processing: 'Saving on the computer…',
      saved_pasted: 'Saved and pasted on the computer',
      saved_plain: 'Saved on the computer',
      too_big: 'Larger than 25 MB, so it can’t be sent. Choose a smaller photo.',
      empty: 'This file is empty. Choose another photo.',
      unsupported_type: 'This file type can’t be sent. Choose a JPEG, PNG, HEIC, WebP, GIF or TIFF photo.',
      too_many_pixels: 'This photo has too many pixels ({width} × {height}). The computer takes at most 80 million pixels; choose a smaller photo.',
      not_a_photo: 'This file isn’t a photo. Choose a JPEG, PNG, HEIC, WebP, GIF or TIFF photo.',
      damaged: 'This photo’s file is damaged or incomplete, so the computer can’t read it. Choose another photo.',
      heic_unreadable: 'The computer can’t read HEIC photos. Choose a JPEG photo, or set the iPhone’s Camera › Formats to Most Compatible for new photos.',
      unpaired_item: 'The pairing code has changed. Scan the QR code on the computer again.',
      not_stored: 'The computer couldn’t save the photo in its photo folder. Check the folder in Zantrel on the computer, then try again.',
      cut_short: 'Only part of the photo arrived. Check the Wi-Fi and try again.',
      gave_up_waiting: 'The computer stopped waiting for the photo. Check the Wi-Fi and try again.',
      unreachable: 'Can’t reach the computer. Is Zantrel open on it, and is this phone on the same Wi\u2011Fi? The photo is sent again by itself once the computer answers.',
      unexpected: 'The computer gave an unexpected reply (code {code}). Open this page again from the QR code on the computer.',
      unexpected_retry: 'The computer gave an unexpected reply (code {code}). Try again.',
      summary: '{saved} of {total} saved',
      summary_failed: ' · {failed} failed',
      bytes: '{n} bytes',
      bytes_one: '{n} byte',
      bytes_exact: '{mb} MB ({n} bytes)',
      unnamed: 'Photo'
    }
  };

  // The image types the computer takes, as the page's header reading names them.
  var ACCEPTED_TYPES = ['image/jpeg', 'image/png', 'image/gif', 'image/webp', 'image/tiff', 'image/heic', 'image/heif'];

  // Content types by file-name extension, for when the browser gives none.
  var EXTENSION_TYPES = {
    jpg: 'image/jpeg', jpeg: 'image/jpeg', jpe: 'image/jpeg',
    png: 'image/png', gif: 'image/gif', webp: 'image/webp',
    tif: 'image/tiff', tiff: 'image/tiff',
    heic: 'image/heic', heif: 'image/heif', hif: 'image/heif'
  };

  // Whichever of Vietnamese and English the browser ranks first; a phone that asks for
  // neither gets English, the more common second language.
  function pickLanguage(preferred) {
    for (var i = 0; i < preferred.length; i++) {
      var primary = String(preferred[i]).toLowerCase().split('-')[0];
      if (primary === 'vi' || primary === 'en') return primary;
    }
    return 'en';
  }

  var lang = pickLanguage(navigator.languages && navigator.languages.length ? navigator.languages
    : [navigator.language || '']);
  var texts = TEXTS[lang];

  function t(key, values) {
    return texts[key].replace(/\{(\w+)\}/g, function (whole, name) {
      return values && name in values ? String(values[name]) : whole;
    });
  }

  function formatNumber(number, digits) {
    return number.toLocaleString(lang, { maximumFractionDigits: digits || 0 });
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
    if (bytes < 1024) return t(bytes === 1 ? 'bytes_one' : 'bytes', { n: bytes });
    var kb = bytes / 1024;
    // Below 1 MB, unless rounding would show 1,024 KB.
    if (kb < 1023.5) return formatNumber(kb, kb < 10 ? 1 : 0) + ' KB';
    var mb = kb / 1024;
    // Near the computer's limit a rounded size would read as the limit itself: a file one
    // byte over it would show as "25 MB" beside "larger than 25 MB". There the exact
    // count of bytes is shown too.
    if (Math.abs(bytes - MAX_PHOTO_BYTES) < NEAR_LIMIT_BYTES) {
      return t('bytes_exact', {
        mb: mb.toLocaleString(lang, { minimumFractionDigits: 1, maximumFractionDigits: 1 }),
        n: formatNumber(bytes)
      });
    }
    return formatNumber(mb, mb < 10 ? 1 : 0) + ' MB';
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

  function readBE(bytes, offset, size) {
    var value = 0;
    for (var i = 0; i < size; i++) value = value * 256 + (bytes[offset + i] || 0);
    return value;
  }

  function readLE(bytes, offset, size) {
    var value = 0;
    for (var i = size - 1; i >= 0; i--) value = value * 256 + (bytes[offset + i] || 0);
    return value;
  }

  // The image type that a file's first bytes show, or '' when they show none.
  function typeFromBytes(bytes) {
    if (bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) return 'image/jpeg';
    if (startsWith(bytes, '\x89PNG\r\n\x1a\n')) return 'image/png';
    if (startsWith(bytes, 'GIF8')) return 'image/gif';
    if (startsWith(bytes, 'RIFF') && startsWith(bytes, 'WEBP', 8)) return 'image/webp';
    if (startsWith(bytes, 'II*\x00') || startsWith(bytes, 'MM\x00*')) return 'image/tiff';
    if (startsWith(bytes, 'BM') && bytes.length > 26 && readLE(bytes, 14, 4) >= 12) return 'image/bmp';
    if (startsWith(bytes, 'ftyp', 4)) {
      var brand = String.fromCharCode(bytes[8], bytes[9], bytes[10], bytes[11]);
      if (/^hei[cxms]$|^hev[cxms]$/.test(brand)) return 'image/heic';
      if (brand === 'mif1' || brand === 'msf1') return 'image/heif';
      if (brand === 'avif' || brand === 'avis') return 'image/avif';
    }
    return '';
  }

  // Width and height from a JPEG's first frame header, or null when the bytes end first.
  function jpegSize(bytes) {
    var at = 2;
    while (at + 9 < bytes.length) {
      if (bytes[at] !== 0xff) return null;
      var marker = bytes[at + 1];
      if (marker === 0xff) { at++; continue; }
      if (marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) { at += 2; continue; }
      var isFrame = marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;
      if (isFrame) return { width: readBE(bytes, at + 7, 2), height: readBE(bytes, at + 5, 2) };
      at += 2 + readBE(bytes, at + 2, 2);
    }
    return null;
  }

  function webpSize(bytes) {
    if (startsWith(bytes, 'VP8 ', 12)) {
      return { width: readLE(bytes, 26, 2) & 0x3fff, height: readLE(bytes, 28, 2) & 0x3fff };
    }
    if (startsWith(bytes, 'VP8L', 12)) {
      var bits = readLE(bytes, 21, 4);
      return { width: (bits & 0x3fff) + 1, height: (Math.floor(bits / 16384) & 0x3fff) + 1 };
    }
    if (startsWith(bytes, 'VP8X', 12)) {
      return { width: readLE(bytes, 24, 3) + 1, height: readLE(bytes, 27, 3) + 1 };
    }
    return null;
  }

  // What the first bytes of a file tell: its image type ('' when none) and, for the
  // formats whose headers are simple enough, its width and height.
  function describeHeader(bytes) {
    var type = typeFromBytes(bytes);
    var size = null;
    if (type === 'image/png' && startsWith(bytes, 'IHDR', 12)) {
      size = { width: readBE(bytes, 16, 4), height: readBE(bytes, 20, 4) };
    } else if (type === 'image/gif') {
      size = { width: readLE(bytes, 6, 2), height: readLE(bytes, 8, 2) };
    } else if (type === 'image/webp') {
      size = webpSize(bytes);
    } else if (type === 'image/jpeg') {
      size = jpegSize(bytes);
    }
    return { type: type, width: size ? size.width : 0, height: size ? size.height : 0 };
  }

  function readHeader(file) {
    return file.slice(0, HEADER_BYTES).arrayBuffer().then(function (buffer) {
      return describeHeader(new Uint8Array(buffer));
    }, function () {
      return describeHeader(new Uint8Array(0));
    });
  }

  // The server stores only what it recognises as a photo and ignores the exact type
  // beyond its "image/" prefix. A file that nothing here recognises is still sent
  // under the type the browser gave it, so that the computer gives its own verdict.
  function resolveType(file) {
    if (/^image\//.test(file.type)) return Promise.resolve(file.type);
    var byName = typeFromName(file.name);
    if (byName) return Promise.resolve(byName);
    return file.slice(0, 32).arrayBuffer().then(function (buffer) {
      return typeFromBytes(new Uint8Array(buffer)) || file.type || 'application/octet-stream';
    }, function () {
      return file.type || 'application/octet-stream';
    });
  }

  // Failures. `retry` says whether sending the same file again can help; `network`
  // marks the failures of the connection itself, which are retried on their own when
  // the phone comes back to the page or back online.
  function failure(key, values, flags) {
    return {
      ok: false,
      text: t(key, values),
      retry: !!(flags && flags.retry),
      network: !!(flags && flags.network),
      unpaired: !!(flags && flags.unpaired),
      // Any reply from the computer, except a refused pairing code, shows it is reachable.
      reached: !!(flags && flags.reached)
    };
  }

  var NETWORK = { retry: true, network: true };

  // Why the computer refused a photo's data, in words that say what to do. Its reply
  // names one text for two causes at times; the file's own header tells them apart.
  function explainPhotoRefusal(error, file) {
    return readHeader(file).then(function (header) {
      var reached = { reached: true };
      if (header.width * header.height > MAX_PHOTO_PIXELS) {
        return failure('too_many_pixels', {
          width: formatNumber(header.width), height: formatNumber(header.height)
        }, reached);
      }
      // A picture of a kind the computer doesn't take may be refused as unreadable data.
      var otherKind = header.type && ACCEPTED_TYPES.indexOf(header.type) < 0;
      if (error === SERVER_TEXTS.unsupported || otherKind) return failure('unsupported_type', null, reached);
      if (!header.type) return failure('not_a_photo', null, reached);
      if (header.type === 'image/heic' || header.type === 'image/heif') {
        return failure('heic_unreadable', null, reached);
      }
      return failure('damaged', null, reached);
    });
  }

  // Turns the finished request into an outcome: saved (and whether pasted) or a
  // failure with the page's own words. Some refusals need a look at the file first.
  function readReply(xhr, file) {
    var status = xhr.status;
    if (status === 0) return failure('unreachable', null, NETWORK);
    var reply = null;
    try {
      reply = JSON.parse(xhr.responseText);
    } catch (e) {
      reply = null;
    }
    var error = reply && typeof reply === 'object' && typeof reply.error === 'string' ? reply.error : '';
    if (status === 200 && reply && typeof reply === 'object' && reply.saved === true) {
      return { ok: true, pasted: reply.pasted === true, filename: String(reply.filename || '') };
    }
    // Only a pairing code that no longer matches is refused with 403.
    if (status === 403) return failure('unpaired_item', null, { unpaired: true });
    if (status === 408) return failure('gave_up_waiting', null, NETWORK);
    var reached = { reached: true };
    var retried = { retry: true, reached: true };
    if (status !== 200 && error !== '') {
      switch (error) {
        case SERVER_TEXTS.cutShort:
          return failure('cut_short', null, { retry: true, network: true, reached: true });
        case SERVER_TEXTS.notStored:
          return failure('not_stored', null, retried);
        case SERVER_TEXTS.tooLarge:
          return failure(file.size === 0 ? 'empty' : 'too_big', null, reached);
        case SERVER_TEXTS.badUpload:
          if (file.size === 0) return failure('empty', null, reached);
          return failure(file.size > MAX_PHOTO_BYTES ? 'too_big' : 'not_a_photo', null, reached);
        case SERVER_TEXTS.badData:
        case SERVER_TEXTS.unsupported:
          return explainPhotoRefusal(error, file);
        default:
          // A text the page doesn't know is shown as it came.
          return { ok: false, text: error, retry: status >= 500, network: false, unpaired: false, reached: true };
      }
    }
    if (status >= 500) return failure('unexpected_retry', { code: status }, { retry: true });
    return failure('unexpected', { code: status });
  }

  var token = readToken();
  var queueList = document.getElementById('queue');
  var template = document.getElementById('item-template');
  var summary = document.getElementById('summary');
  var queueHead = document.getElementById('queue-head');
  var clearButton = document.getElementById('clear');
  var retryAllButton = document.getElementById('retry-all');
  var keepOpen = document.getElementById('keep-open');
  var emptyState = document.getElementById('empty');
  var pairing = document.getElementById('pairing');
  var pairingText = document.getElementById('pairing-text');
  var items = [];
  // The upload under way: its item and what it needs to be given up.
  var current = null;
  // 'paired', 'lost' (the computer couldn't be reached lately) or 'unpaired' (the
  // pairing code was refused; final, since the page can't learn the new code).
  var connection = 'paired';

  function applyTexts() {
    document.documentElement.lang = lang;
    var nodes = document.querySelectorAll('[data-t]');
    for (var i = 0; i < nodes.length; i++) {
      nodes[i].textContent = t(nodes[i].getAttribute('data-t'));
    }
  }

  function setConnection(state) {
    if (connection === 'unpaired') return;
    connection = state;
    pairing.classList.toggle('pill-ok', state === 'paired');
    pairing.classList.toggle('pill-warn', state === 'lost');
    pairing.classList.toggle('pill-bad', state === 'unpaired');
    pairingText.textContent = t(state);
  }

  function isPending(item) {
    return item.state === 'waiting' || item.state === 'sending' || item.state === 'processing';
  }

  // Keeps the screen on while photos are sent: a phone that locks itself would stop
  // the upload. Where the browser lacks the feature or refuses, the page goes on without.
  var screenLock = null;
  var screenLockAsked = false;
  var screenLockRefused = false;

  function releaseScreen() {
    var lock = screenLock;
    screenLock = null;
    if (lock) lock.release().catch(function () {});
  }

  function keepScreenOn(on) {
    if (!on) {
      releaseScreen();
      return;
    }
    if (screenLock || screenLockAsked || screenLockRefused || !navigator.wakeLock) return;
    if (document.visibilityState !== 'visible') return;
    screenLockAsked = true;
    var request;
    try {
      request = Promise.resolve(navigator.wakeLock.request('screen'));
    } catch (e) {
      request = Promise.reject(e);
    }
    request.then(function (lock) {
      screenLockAsked = false;
      screenLock = lock;
      // The browser lets go of it by itself when the page is hidden.
      lock.addEventListener('release', function () {
        if (screenLock === lock) screenLock = null;
      });
      if (!items.some(isPending)) releaseScreen();
    }, function () {
      screenLockAsked = false;
      screenLockRefused = true;
    });
  }

  function updateSummary() {
    var saved = 0;
    var failed = 0;
    var settled = 0;
    var retryable = 0;
    var pending = 0;
    items.forEach(function (item) {
      if (item.state === 'done') saved++;
      if (item.state === 'failed' || item.state === 'refused') failed++;
      if (item.state === 'failed') retryable++;
      if (isPending(item)) pending++;
    });
    settled = items.length - pending;
    var text = t('summary', { saved: saved, total: items.length });
    if (failed) text += t('summary_failed', { failed: failed });
    summary.textContent = text;
    queueHead.hidden = items.length === 0;
    emptyState.hidden = items.length !== 0;
    clearButton.hidden = settled === 0;
    retryAllButton.hidden = retryable === 0;
    keepOpen.hidden = pending === 0;
    keepScreenOn(pending > 0);
  }

  // Shows a file name whole where it fits and otherwise cut in the middle, so that
  // its end and extension stay visible.
  function showName(element, name) {
    var dot = name.lastIndexOf('.');
    var extension = dot > 0 ? name.length - dot : 0;
    var tail = Math.min(name.length, Math.max(6, Math.min(extension, 8) + 4));
    var head = element.querySelector('.name-head');
    head.textContent = name.slice(0, name.length - tail);
    // An empty head would still be a box, and the line would take its baseline from it.
    head.hidden = head.textContent === '';
    element.querySelector('.name-tail').textContent = name.slice(name.length - tail);
  }

  function setState(item, state, status, detail) {
    item.state = state;
    item.node.className = 'item is-' + state;
    item.status.textContent = status;
    showName(item.detail, detail || '');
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
    current = null;
    if (outcome.ok) {
      setConnection('paired');
      setState(item, 'done', t(outcome.pasted ? 'saved_pasted' : 'saved_plain'), outcome.filename);
      trimSaved();
      updateSummary();
    } else {
      if (outcome.unpaired) setConnection('unpaired');
      else if (outcome.network) setConnection('lost');
      else if (outcome.reached) setConnection('paired');
      item.network = outcome.network;
      setState(item, outcome.retry ? 'failed' : 'refused', outcome.text);
    }
    pump();
    if (!current) scheduleProbe();
  }

  function quietLimit(phase) {
    var limits = window.zantrelQuietLimits;
    return limits && limits[phase] > 0 ? limits[phase] : QUIET_LIMITS_MS[phase];
  }

  function send(item, type) {
    var xhr = new XMLHttpRequest();
    var settled = false;
    var phase = 'sending';
    var lastSign = Date.now();
    var timer = 0;

    function done(outcome) {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      Promise.resolve(outcome).then(function (result) {
        finish(item, result);
      }, function () {
        finish(item, failure('unreachable', null, NETWORK));
      });
    }

    // Gives up once nothing has moved for the phase's limit; also called when the
    // page comes back into view, since timers may not have run while it was hidden.
    function watch() {
      clearTimeout(timer);
      if (settled) return;
      var left = lastSign + quietLimit(phase) - Date.now();
      if (left > 0) {
        timer = setTimeout(watch, left);
        return;
      }
      done(failure('unreachable', null, NETWORK));
      xhr.abort();
    }

    function alive() {
      lastSign = Date.now();
    }

    current = { item: item, watch: watch };
    xhr.open('POST', '/upload', true);
    xhr.setRequestHeader('X-Pair-Token', token);
    xhr.setRequestHeader('Content-Type', type);
    // The reply comes only after the computer has stored and perhaps pasted the
    // photo, which can take a while: the watch above, not a fixed time limit,
    // decides when to give up.
    xhr.timeout = 0;
    xhr.upload.addEventListener('progress', function (event) {
      alive();
      if (event.lengthComputable && event.total > 0 && item.state === 'sending') {
        setProgress(item, event.loaded / event.total);
      }
    });
    xhr.upload.addEventListener('load', function () {
      alive();
      phase = 'reply';
      if (item.state === 'sending') setState(item, 'processing', t('processing'));
    });
    xhr.addEventListener('readystatechange', alive);
    xhr.addEventListener('progress', alive);
    xhr.addEventListener('load', function () { done(readReply(xhr, item.file)); });
    xhr.addEventListener('error', function () { done(failure('unreachable', null, NETWORK)); });
    xhr.addEventListener('abort', function () { done(failure('unreachable', null, NETWORK)); });
    xhr.addEventListener('timeout', function () { done(failure('unreachable', null, NETWORK)); });
    xhr.send(item.file);
    watch();
  }

  // Sends the next waiting photo, one request at a time.
  function pump() {
    if (current) return;
    var waiting = items.filter(function (item) { return item.state === 'waiting'; });
    if (connection === 'unpaired') {
      // Every upload with this page's code would be refused the same way.
      waiting.forEach(function (item) { setState(item, 'refused', t('unpaired_item')); });
      return;
    }
    if (!waiting.length) return;
    var item = waiting[0];
    current = { item: item, watch: function () {} };
    item.progress.value = 0;
    setState(item, 'sending', t('sending', { p: 0 }));
    resolveType(item.file).then(function (type) {
      send(item, type);
    }).catch(function () {
      finish(item, failure('unreachable', null, NETWORK));
    });
  }

  function probeTime(name) {
    var times = window.zantrelProbeTimes;
    return times && times[name] > 0 ? times[name] : PROBE_MS[name];
  }

  // Asking the computer whether it answers, and whether it still knows this page's code,
  // without sending a photo: an upload with no body. The computer checks the code before
  // the length, so it answers 403 to a code it no longer knows and 413 otherwise, and
  // stores nothing either way.
  var probeTimer = 0;
  var probeDelay = 0;
  var probing = false;

  function waitingOnConnection() {
    return items.some(function (item) { return item.state === 'failed' && item.network; });
  }

  function scheduleProbe() {
    clearTimeout(probeTimer);
    probeTimer = 0;
    if (connection === 'unpaired' || probing) return;
    var delay;
    if (waitingOnConnection() || connection === 'lost') {
      probeDelay = probeDelay ? Math.min(probeDelay * 2, probeTime('most')) : probeTime('first');
      delay = probeDelay;
    } else {
      probeDelay = 0;
      delay = probeTime('idle');
    }
    probeTimer = setTimeout(probe, delay);
  }

  function probeAnswered(status) {
    probing = false;
    if (status === 403) {
      setConnection('unpaired');
      // Nothing with this code can be sent any more.
      items.filter(function (item) { return item.state === 'failed' || item.state === 'waiting'; })
        .forEach(function (item) { setState(item, 'refused', t('unpaired_item')); });
      return;
    }
    if (status === 0) {
      setConnection('lost');
    } else {
      setConnection('paired');
      probeDelay = 0;
      retryWhere(function (item) { return item.network; });
    }
    scheduleProbe();
  }

  function probe() {
    clearTimeout(probeTimer);
    probeTimer = 0;
    // An upload under way tells as much, and a hidden page waits until it is shown again.
    if (probing || current || connection === 'unpaired' || document.visibilityState === 'hidden') {
      if (!current && !probing) scheduleProbe();
      return;
    }
    probing = true;
    var controller = typeof AbortController === 'function' ? new AbortController() : null;
    var limit = setTimeout(function () { if (controller) controller.abort(); }, probeTime('limit'));
    var asked;
    try {
      asked = fetch('/upload', {
        method: 'POST', headers: { 'X-Pair-Token': token }, cache: 'no-store', credentials: 'omit',
        signal: controller ? controller.signal : undefined
      });
    } catch (e) {
      asked = Promise.reject(e);
    }
    // The reply's short body is read to its end, so that the connection is let go of.
    asked.then(function (response) {
      var status = response.status;
      return response.text().then(function () { return status; }, function () { return status; });
    }, function () { return 0; })
      .then(function (status) {
        clearTimeout(limit);
        probeAnswered(status);
      });
  }

  function retryWhere(test) {
    items.filter(function (item) { return item.state === 'failed' && test(item); }).forEach(function (item) {
      setState(item, 'waiting', t('waiting'));
    });
    pump();
  }

  // Back in view or back online: an upload that stalled meanwhile is given up, and the
  // computer is asked at once whether it answers; if it does, the photos that failed on
  // the connection go again.
  function resume() {
    if (document.visibilityState === 'hidden') return;
    if (current) current.watch();
    probeDelay = 0;
    probe();
  }

  function addFile(file) {
    var node = template.content.firstElementChild.cloneNode(true);
    var item = {
      file: file,
      node: node,
      state: '',
      url: '',
      network: false,
      status: node.querySelector('.item-status'),
      detail: node.querySelector('.item-detail'),
      progress: node.querySelector('.item-progress'),
      retry: node.querySelector('.retry')
    };
    var name = file.name || t('unnamed');
    showName(node.querySelector('.item-name'), name);
    node.querySelector('.item-size').textContent = formatSize(file.size);
    item.retry.textContent = t('retry');
    item.retry.setAttribute('aria-label', t('retry_named', { name: name }));
    item.retry.addEventListener('click', function () {
      retryWhere(function (other) { return other === item; });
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
    items.filter(function (item) { return !isPending(item); }).forEach(removeItem);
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
    retryAllButton.addEventListener('click', function () {
      retryWhere(function () { return true; });
    });
    document.addEventListener('visibilitychange', function () {
      if (document.visibilityState !== 'visible') return;
      screenLockRefused = false;
      keepScreenOn(items.some(isPending));
      resume();
    });
    window.addEventListener('online', resume);
    window.addEventListener('offline', function () { setConnection('lost'); });
    scheduleProbe();
    window.addEventListener('pagehide', function (event) {
      if (event.persisted) return;
      items.forEach(function (item) {
        if (item.url) URL.revokeObjectURL(item.url);
      });
    });
    window.addEventListener('beforeunload', function (event) {
      if (!items.some(isPending)) return;
      event.preventDefault();
      event.returnValue = '';
    });
    updateSummary();
  }

  start();
})();
