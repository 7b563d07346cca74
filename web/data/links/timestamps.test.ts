import { describe, expect, it } from 'vitest';
import { parseTimestamp } from './timestamps';

describe('parseTimestamp', () => {
  it.each([
    ['1:02:03 intro', 3723],
    ['  (12:34) the point', 754],
    ['(0:05)', 5],
    ['90:00', 5400],
    ['1:99', 159],
    ['0:00:00 then 1:00', null],
    ['0:00', null],
    ['at 1:00', null],
    ['1:2', null],
    ['', null],
    ['   ', null],
    [undefined, null],
    [42, null],
  ])('%j gives %j', (text, seconds) => {
    expect(parseTimestamp(text)).toBe(seconds);
  });
});
