// The desk's pictures: the cameras' thumbnails (small real JPEGs, one colour
// each) and what the station can tell of a slate picture it is sent.

/** 32 × 18 JPEGs of four colours, base64; camera n shows the n-th (round again). */
export const THUMBS: readonly string[] = [
  '/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAA0JCgsKCA0LCgsODg0PEyAVExISEyccHhcgLikxMC4pLSwzOko+MzZGNywtQFdBRkxOUlNSMj5aYVpQYEpRUk//2wBDAQ4ODhMREyYVFSZPNS01T09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT0//wAARCAASACADASIAAhEBAxEB/8QAFgABAQEAAAAAAAAAAAAAAAAAAAUG/8QAIhAAAQMDBAMBAAAAAAAAAAAAAQACAwQFEQYSMUEhUWGh/8QAGAEAAgMAAAAAAAAAAAAAAAAAAAECAwT/xAAZEQEBAAMBAAAAAAAAAAAAAAABAAIRITH/2gAMAwEAAhEDEQA/AM+qlkslReJXiJzY448b5HdZ6A7KlrVaOvNLQxzUdZIIg9+9jyPGcYIJ64H6tGShyoPaffNO1FojbMZWzQOdt3gYIP0KKtrq6+UU1udQ0kzJ3yOG4s8taAc8+844+rFIwVOzdb5ERFKURERF/9k=',
  '/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAA0JCgsKCA0LCgsODg0PEyAVExISEyccHhcgLikxMC4pLSwzOko+MzZGNywtQFdBRkxOUlNSMj5aYVpQYEpRUk//2wBDAQ4ODhMREyYVFSZPNS01T09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT0//wAARCAASACADASIAAhEBAxEB/8QAFwABAQEBAAAAAAAAAAAAAAAAAAUGBP/EACIQAAEDBAEFAQAAAAAAAAAAAAEAAgMEBRESBiExQWGhUf/EABcBAQEBAQAAAAAAAAAAAAAAAAACAQT/xAAXEQEBAQEAAAAAAAAAAAAAAAABAAIh/9oADAMBAAIRAxEAPwCOqVms1RdpHiJzY448bvd78AeSpq0/ErvTUcctJVvEQe7djyOmcYIJ8dh9UFyZBe3BeuP1FqY2YyNmhc7XYDBB9hR1seVXqjlt5oqWVkz5HDYt6hoBz3/c4+rHJboB5EREoiIiS//Z',
  '/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAA0JCgsKCA0LCgsODg0PEyAVExISEyccHhcgLikxMC4pLSwzOko+MzZGNywtQFdBRkxOUlNSMj5aYVpQYEpRUk//2wBDAQ4ODhMREyYVFSZPNS01T09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT0//wAARCAASACADASIAAhEBAxEB/8QAFgABAQEAAAAAAAAAAAAAAAAAAAUG/8QAIhAAAQMDBAMBAAAAAAAAAAAAAQACAwQFEQYSMUEhUWGh/8QAFwEBAQEBAAAAAAAAAAAAAAAAAAECBP/EABgRAQEBAQEAAAAAAAAAAAAAAAEAIQID/9oADAMBAAIRAxEAPwDPKpZLJUXmV4ic2OKPG+R3WegOypa1ejbzS0Mc1HWSCIPfvY8jxnGCCeuB+q3X2oZTr5pyotEbZjK2aBztu8DBB+hRVttXXyimtzqGkmZO+Rw3FnlrQDnn3nHH1YlCnmqbEREtxERJf//Z',
  '/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAA0JCgsKCA0LCgsODg0PEyAVExISEyccHhcgLikxMC4pLSwzOko+MzZGNywtQFdBRkxOUlNSMj5aYVpQYEpRUk//2wBDAQ4ODhMREyYVFSZPNS01T09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT09PT0//wAARCAASACADASIAAhEBAxEB/8QAFwABAQEBAAAAAAAAAAAAAAAAAAUGBP/EACIQAAEDAwQDAQAAAAAAAAAAAAEAAgMEBRIGETFBIWGhUf/EABgBAQADAQAAAAAAAAAAAAAAAAABAgME/8QAGREAAwEBAQAAAAAAAAAAAAAAAAEhAhEx/9oADAMBAAIRAxEAPwCUqNns892keInNjjj2ze730B2VOWl0ndqajZLS1TxEHuzY8jxvwQT1wPq5cpN00fkOG82Ce1MbKZGzQk45AbEH2FIWv1ReaSWgNHSytmfI4ZFvkNAO/P7x9WQTaScGe8oREVSQiIgP/9k=',
];

export type StillType = 'image/png' | 'image/jpeg';

/** A picture the station keeps (the desk's still, a show's slate picture), as its facts and its bytes. */
export interface KeptPicture {
  type: StillType;
  /** The picture, base64. */
  data: string;
  width: number;
  height: number;
  bytes: number;
  set_at_ms: number;
}

/** The picture's width and height from its header, or null when it is not a PNG or JPEG this can read. */
export function imageSize(bytes: Buffer, type: StillType): { width: number; height: number } | null {
  if (type === 'image/png') {
    const signature = '89504e470d0a1a0a';
    if (bytes.length < 24 || bytes.subarray(0, 8).toString('hex') !== signature || bytes.toString('latin1', 12, 16) !== 'IHDR') return null;
    return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
  }
  if (bytes.length < 4 || bytes[0] !== 0xff || bytes[1] !== 0xd8) return null;
  // Walk the segments to the first start-of-frame marker.
  let at = 2;
  while (at + 9 < bytes.length) {
    if (bytes[at] !== 0xff) return null;
    const marker = bytes[at + 1];
    const length = bytes.readUInt16BE(at + 2);
    const frame = marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;
    if (frame) return { width: bytes.readUInt16BE(at + 7), height: bytes.readUInt16BE(at + 5) };
    at += 2 + length;
  }
  return null;
}
