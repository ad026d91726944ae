// Test pictures made on the spot: PNG and BMP written here, JPEG drawn by the
// browser's own encoder on a canvas (so it is a real camera-like JPEG).
import crypto from 'node:crypto';
import zlib from 'node:zlib';

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function pngChunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// A black-and-white PNG of one bit a pixel: a valid image of any pixel count that
// stays small on disk and cheap to make.
export function makeBilevelPng(width, height) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([1, 0, 0, 0, 0], 8);
  const rows = Buffer.alloc((Math.ceil(width / 8) + 1) * height);
  return Buffer.concat([Buffer.from('\x89PNG\r\n\x1a\n', 'latin1'), pngChunk('IHDR', header),
    pngChunk('IDAT', zlib.deflateSync(rows)), pngChunk('IEND', Buffer.alloc(0))]);
}

// An RGB PNG with a diagonal colour ramp, or with random pixels (`noise`), which
// keep it as large as its raw pixels.
export function makePng(width, height, { noise = false } = {}) {
  const rows = noise ? crypto.randomBytes((width * 3 + 1) * height) : Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    const row = y * (width * 3 + 1);
    rows[row] = 0;
    for (let x = 0; x < width && !noise; x++) {
      rows[row + 1 + x * 3] = (x * 255) / width;
      rows[row + 2 + x * 3] = (y * 255) / height;
      rows[row + 3 + x * 3] = 160;
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([Buffer.from('\x89PNG\r\n\x1a\n', 'latin1'), pngChunk('IHDR', header),
    pngChunk('IDAT', zlib.deflateSync(rows)), pngChunk('IEND', Buffer.alloc(0))]);
}

// A valid 24-bit BMP: a real image in a format the computer does not accept.
export function makeBmp(width, height) {
  const stride = Math.ceil((width * 3) / 4) * 4;
  const file = Buffer.alloc(54 + stride * height);
  file.write('BM', 0, 'ascii');
  file.writeUInt32LE(file.length, 2);
  file.writeUInt32LE(54, 10);
  file.writeUInt32LE(40, 14);
  file.writeInt32LE(width, 18);
  file.writeInt32LE(height, 22);
  file.writeUInt16LE(1, 26);
  file.writeUInt16LE(24, 28);
  file.writeUInt32LE(stride * height, 34);
  for (let i = 54; i < file.length; i++) file[i] = (i * 7) & 0xff;
  return file;
}

// Draws a scene on a canvas in `page` (any page of a Playwright browser) and returns
// the browser's JPEG of it. `noise` fills every pixel at random, which keeps the
// JPEG large; `scene` picks one of a few landscapes for screenshots, and `grain`
// roughens it so that it stays big on the wire.
export async function makeJpeg(page, { width, height, quality = 0.9, noise = false, scene = 0, grain = 0 }) {
  const dataUrl = await page.evaluate(({ width, height, quality, noise, scene, grain }) => {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const g = canvas.getContext('2d');
    if (noise) {
      const image = g.createImageData(width, height);
      const words = new Uint32Array(image.data.buffer);
      let seed = 12345;
      for (let i = 0; i < words.length; i++) {
        seed ^= seed << 13; seed ^= seed >>> 17; seed ^= seed << 5; seed >>>= 0;
        words[i] = seed | 0xff000000;
      }
      g.putImageData(image, 0, 0);
    } else {
      const skies = [['#1b2a6b', '#f08a4b', '#ffd27a'], ['#0b4f8a', '#5fb7e8', '#d8f1ff'],
        ['#243b2a', '#6f9a5b', '#e3e8b8'], ['#3a1c4f', '#c0467a', '#ffb48a']];
      const sky = skies[scene % skies.length];
      const gradient = g.createLinearGradient(0, 0, 0, height);
      gradient.addColorStop(0, sky[0]);
      gradient.addColorStop(0.6, sky[1]);
      gradient.addColorStop(1, sky[2]);
      g.fillStyle = gradient;
      g.fillRect(0, 0, width, height);
      g.fillStyle = 'rgba(255, 244, 214, 0.9)';
      g.beginPath();
      g.arc(width * (0.3 + 0.15 * scene), height * 0.45, height * 0.12, 0, Math.PI * 2);
      g.fill();
      for (let layer = 0; layer < 3; layer++) {
        g.fillStyle = `rgba(${20 + layer * 10}, ${30 + layer * 25}, ${40 + layer * 10}, ${0.55 + layer * 0.2})`;
        g.beginPath();
        g.moveTo(0, height);
        for (let x = 0; x <= width; x += width / 12) {
          const y = height * (0.62 + layer * 0.1) + Math.sin(x / width * 6 + layer * 2 + scene) * height * 0.05;
          g.lineTo(x, y);
        }
        g.lineTo(width, height);
        g.fill();
      }
      if (grain) {
        const image = g.getImageData(0, 0, width, height);
        let seed = 99991;
        for (let i = 0; i < image.data.length; i++) {
          if ((i & 3) === 3) continue;
          seed ^= seed << 13; seed ^= seed >>> 17; seed ^= seed << 5; seed >>>= 0;
          image.data[i] += (seed % (2 * grain + 1)) - grain;
        }
        g.putImageData(image, 0, 0);
      }
    }
    return canvas.toDataURL('image/jpeg', quality);
  }, { width, height, quality, noise, scene, grain });
  return Buffer.from(dataUrl.slice(dataUrl.indexOf(',') + 1), 'base64');
}
