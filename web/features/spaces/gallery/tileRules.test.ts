import { describe, expect, it } from 'vitest';
import {
  analysisButtonLook,
  displayHostName,
  durationLabel,
  formatTileDate,
  learningProgressOf,
  nextThumbnail,
  tileDateValue,
  youtubeThumbnailUrl,
} from './tileRules';

describe('the analysis button', () => {
  it.each([
    [undefined, 'Deep Dive', false, false],
    ['pending', 'Queued', true, false],
    ['analyzing', 'Analyzing…', true, false],
    ['analyzed', 'View Insights', false, true],
    ['failed', 'Analysis Failed', false, false],
    ['quota_skipped', 'Deep Dive', false, false],
  ] as const)('%s reads %s', (status, label, busy, analyzed) => {
    expect(analysisButtonLook(status)).toEqual({ label, busy, analyzed });
  });
});

describe('learning progress', () => {
  it.each([
    [undefined, { total: 0, learned: 0, progressPercentage: 0, known: false }],
    [{ New: 1 }, { total: 0, learned: 0, progressPercentage: 0, known: false }],
    [
      { New: 0, Learned: 0 },
      { total: 0, learned: 0, progressPercentage: 0, known: true },
    ],
    [
      { New: 1, Learned: 2 },
      { total: 3, learned: 2, progressPercentage: 66.66666666666666, known: true },
    ],
    [
      { New: 2, Learned: 3 },
      { total: 5, learned: 3, progressPercentage: 60, known: true },
    ],
  ])('%j', (counts, expected) => {
    expect(learningProgressOf(counts)).toEqual(expected);
  });
});

describe('dates and durations', () => {
  it.each([
    [{ date: '2025-03-04T12:00:00' }, '2024-01-01', 'Mar 4, 2025'],
    [{ date: '' }, '2024-01-01', ''],
    [{ date: 0 }, '2024-01-01', ''],
    [{ date: Date.UTC(2025, 2, 4, 12) }, undefined, 'Mar 4, 2025'],
    [{}, '2024-01-05T12:00:00', 'Jan 5, 2024'],
    [null, undefined, ''],
    [{ date: 'not a date' }, undefined, ''],
  ])('metadata %j with preview date %s shows %j', (metadata, preview, shown) => {
    expect(formatTileDate(tileDateValue(metadata, preview))).toBe(shown);
  });

  it.each([
    [undefined, '0 mins'],
    [125, '2 mins'],
    [59, '0 mins'],
    [3600, '60 mins'],
    ['abc', '0 mins'],
  ])('duration %j shows %s', (duration, shown) => {
    expect(durationLabel(duration)).toBe(shown);
  });

  it('host names lose their first "www." and fall back when the link does not parse', () => {
    expect(displayHostName('https://www.example.test/a.pdf', 'PDF')).toBe('example.test');
    expect(displayHostName('not a url.pdf', 'PDF')).toBe('PDF');
    expect(displayHostName('::', 'Website')).toBe('Website');
  });
});

describe('the YouTube thumbnail chain', () => {
  it('steps through four sizes and stops after the smallest', () => {
    const seen: string[] = [];
    let source: string | null = youtubeThumbnailUrl('abcdefghijk');
    while (source) {
      seen.push(source);
      source = nextThumbnail(source);
    }
    expect(seen).toEqual([
      'https://i.ytimg.com/vi/abcdefghijk/maxresdefault.jpg',
      'https://i.ytimg.com/vi/abcdefghijk/sddefault.jpg',
      'https://i.ytimg.com/vi/abcdefghijk/hqdefault.jpg',
      'https://i.ytimg.com/vi/abcdefghijk/default.jpg',
    ]);
  });
});
