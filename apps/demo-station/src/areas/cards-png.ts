// A small PNG writer for the cards: an indexed picture of up to four colours
// whose rows repeat, so even the 3,000 × 3,000 square deflates in a moment.
import { deflateSync } from 'node:zlib';

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes: Buffer): number {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type: string, data: Buffer): Buffer {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

export type Rgb = readonly [number, number, number];

/** Part of a row: from x, up to (not including) x, in a colour of the palette. */
export type Span = readonly [from: number, to: number, colour: number];

/**
 * A picture of `width` × `height` in up to four colours on colour 0:
 * `spans(y)` gives what each row paints. Rows that paint alike are drawn once.
 */
export function indexedPng(width: number, height: number, palette: readonly Rgb[], spans: (y: number) => readonly Span[]): Buffer {
  const rowBytes = Math.ceil(width / 4);
  const raw = Buffer.alloc((rowBytes + 1) * height);
  const drawn = new Map<string, Buffer>();
  for (let y = 0; y < height; y++) {
    const parts = spans(y);
    const key = parts.join(';');
    let row = drawn.get(key);
    if (!row) {
      row = Buffer.alloc(rowBytes);
      for (const [from, to, colour] of parts) {
        for (let x = Math.max(0, from); x < Math.min(width, to); x++) {
          const shift = 6 - 2 * (x & 3);
          row[x >> 2] = (row[x >> 2] & ~(3 << shift)) | ((colour & 3) << shift);
        }
      }
      drawn.set(key, row);
    }
    row.copy(raw, y * (rowBytes + 1) + 1);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 2; // two bits a pixel
  ihdr[9] = 3; // indexed colour
  const plte = Buffer.from(palette.flatMap((c) => [...c]));
  return Buffer.concat([
    Buffer.from('89504e470d0a1a0a', 'hex'),
    chunk('IHDR', ihdr),
    chunk('PLTE', plte),
    chunk('IDAT', deflateSync(raw, { level: 6 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}
