import { describe, expect, it } from 'vitest';
import type { RecentResource } from '../../../data/records';
import { durationText, learningProgress, learningRows, savedAgo, tagKind } from './learningList';

const resource = (id: string, createdAt: string | null, extra: Partial<RecentResource> = {}) =>
  ({
    id,
    spaceId: 's1',
    spaceTitle: 'Space',
    title: `Title ${id}`,
    link: `https://example.com/${id}`,
    resourceType: 'webpage',
    createdAt,
    ...extra,
  }) as RecentResource;

const day = (n: number) => new Date(Date.UTC(2026, 11, n, 12)).toISOString();

describe('learningRows', () => {
  it('shows ten of twelve, newest first, whatever order they came in', () => {
    const order = [3, 11, 1, 7, 12, 5, 9, 2, 10, 4, 8, 6];
    const rows = learningRows(
      order.map((n) => resource(`r${n}`, day(n))),
      null,
    );
    expect(rows.map((row) => row.id)).toEqual(
      [12, 11, 10, 9, 8, 7, 6, 5, 4, 3].map((n) => `r${n}`),
    );
  });

  it('shows the shuffled list while there is one, also newest first', () => {
    const recent = [resource('a', day(1))];
    const shuffled = [resource('x', day(2)), resource('y', day(5)), resource('z', day(3))];
    expect(learningRows(recent, shuffled).map((row) => row.id)).toEqual(['y', 'z', 'x']);
    expect(learningRows(recent, []).map((row) => row.id)).toEqual([]);
  });

  it('keeps a resource without a readable time where it stood and orders the others around it', () => {
    const rows = learningRows(
      [
        resource('old', day(1)),
        resource('undated', null),
        resource('garbled', 'not a time'),
        resource('new', day(9)),
      ],
      null,
    );
    expect(rows.map((row) => row.id)).toEqual(['new', 'undated', 'garbled', 'old']);
  });
});

describe('learningProgress', () => {
  it.each([
    ['New 3 and Learned 1', { New: 3, Learned: 1 }, { learned: 1, total: 4, percentage: 25 }],
    ['every count 0', { New: 0, Learned: 0 }, { learned: 0, total: 0, percentage: 0 }],
    [
      'in progress counted in the total',
      { New: 1, Learned: 2, InProgress: 1 },
      { learned: 2, total: 4, percentage: 50 },
    ],
    ['no Learned entry', { New: 2 }, { learned: 0, total: 2, percentage: 0 }],
    ['no counts at all', undefined, { learned: 0, total: 0, percentage: 0 }],
    ['null counts', null, { learned: 0, total: 0, percentage: 0 }],
  ])('%s', (_name, counts, expected) => {
    expect(learningProgress(counts)).toEqual(expected);
  });
});

describe('durationText', () => {
  it.each([
    [undefined, '0 mins'],
    [null, '0 mins'],
    [59, '0 mins'],
    [125, '2 mins'],
    [3600, '60 mins'],
    ['90', '0 mins'],
  ])('%s seconds read %s', (seconds, text) => {
    expect(durationText(seconds)).toBe(text);
  });
});

describe('savedAgo', () => {
  it('words the time since the resource was saved with a suffix', () => {
    const now = new Date(Date.UTC(2026, 11, 16, 12));
    expect(savedAgo(resource('a', day(13)), now)).toBe('3 days ago');
    expect(savedAgo(resource('b', null), now)).toBeNull();
    expect(savedAgo(resource('c', 'yesterday'), now)).toBeNull();
  });
});

describe('tagKind', () => {
  it.each([
    [
      'a YouTube link stored as a web page',
      { link: 'https://www.youtube.com/watch?v=abcdefghijk', resourceType: 'webpage' },
      'youtube',
    ],
    [
      'an arXiv paper',
      { link: 'https://arxiv.org/pdf/1706.03762', resourceType: 'webpage' },
      'pdf',
    ],
    ['no link: the stored type in lower case', { link: '', resourceType: 'PDF' }, 'pdf'],
  ])('%s', (_name, fields, kind) => {
    expect(tagKind(resource('r', day(1), fields))).toBe(kind);
  });
});
