import { describe, expect, it } from 'vitest';
import type { Resource } from '../../../data/records';
import {
  allInPlaylist,
  clampPage,
  filteredResources,
  pageCount,
  pageRangeText,
  pageSlice,
  previewMetadataOf,
  sortResources,
  tagCounts,
  tagFiltered,
  typeCounts,
} from './galleryDerivations';
import { matchesTypeFilter } from './resourceFilters';

function resource(id: string, extra: Partial<Resource> = {}): Resource {
  return { id, title: id, link: `https://example.test/${id}`, resourceType: 'webpage', ...extra };
}

const many = (n: number) => Array.from({ length: n }, (_, i) => resource(`r${i + 1}`));

describe('type filters', () => {
  it.each([
    ['https://www.youtube.com/watch?v=abcdefghijk', 'youtube'],
    ['https://youtu.be/abcdefghijk', 'youtube'],
    ['https://example.test/paper.PDF', 'pdf'],
    ['https://arxiv.org/pdf/2401.00001', 'pdf'],
    ['https://x.com/someone/status/1', 'social'],
    ['https://www.linkedin.com/posts/someone-activity-1', 'social'],
    ['https://docs.google.com/document/d/abc/edit', 'articles'],
    ['https://drive.google.com/file/d/abc/view', 'articles'],
    ['https://fennwick.app/page', 'articles'],
    ['https://notion.so/page', 'articles'],
    ['https://github.com/a/b', 'articles'],
    ['https://chatgpt.com/share/abc', 'articles'],
    ['https://blog.example.test/post', 'articles'],
    ['', 'articles'],
  ])('%s counts under %s and only there', (link, expected) => {
    const r = resource('a', { link });
    for (const id of ['youtube', 'pdf', 'articles', 'social']) {
      expect(matchesTypeFilter(r, id), id).toBe(id === expected);
    }
    expect(matchesTypeFilter(r, 'all')).toBe(true);
    expect(matchesTypeFilter(r, 'playlist:p1')).toBe(false);
  });

  it('the stored resource type is not consulted', () => {
    const r = resource('a', { resourceType: 'youtube', link: 'https://blog.example.test/x' });
    expect(matchesTypeFilter(r, 'youtube')).toBe(false);
    expect(matchesTypeFilter(r, 'articles')).toBe(true);
  });
});

describe('tags', () => {
  const list = [
    resource('a', { tagHighlights: { beta: { count: 1 }, alpha: { count: 2 } } }),
    resource('b', {
      tagHighlights: { alpha: { count: 1 }, gamma: { count: 3 }, zero: { count: 0 } },
    }),
    resource('c', { link: 'https://youtu.be/abcdefghijk' }),
  ];

  it('totals per tag, largest first, ties in first-met order', () => {
    expect(tagCounts(list)).toEqual([
      { tag: 'alpha', count: 3 },
      { tag: 'gamma', count: 3 },
      { tag: 'beta', count: 1 },
      { tag: 'zero', count: 0 },
    ]);
  });

  it('a tag keeps the resources whose tags carry its key, even at count 0', () => {
    expect(tagFiltered(list, ['zero']).map((r) => r.id)).toEqual(['b']);
    expect(tagFiltered(list, [])).toBe(list);
  });

  it('type counts follow the tag filter', () => {
    expect(typeCounts(list)).toEqual({ youtube: 1, pdf: 0, articles: 2, social: 0 });
    expect(typeCounts(tagFiltered(list, ['alpha']))).toEqual({
      youtube: 0,
      pdf: 0,
      articles: 2,
      social: 0,
    });
  });
});

describe('playlist order and the stable sort', () => {
  const list = [
    resource('a', { title: 'Same', updatedAt: '2025-01-03T00:00:00Z' }),
    resource('b', { title: 'alpha', updatedAt: '2025-01-01T00:00:00Z' }),
    resource('c', { title: 'Same', updatedAt: 'not a date' }),
    resource('d', { title: 'Ålpha', updatedAt: '2025-01-02T00:00:00Z' }),
  ];

  it('a playlist filter lists the playlist order, dropping ids not in the list', () => {
    const playlist = { resources: [{ id: 'c' }, { id: 'gone' }, { id: 'a' }] as Resource[] };
    expect(filteredResources(list, 'playlist:p', playlist).map((r) => r.id)).toEqual(['c', 'a']);
    expect(filteredResources(list, 'playlist:p', null)).toEqual([]);
    expect(filteredResources(list, 'playlist:p', { resources: [] })).toEqual([]);
  });

  it('sorts by date both ways, undated resources keep their places', () => {
    expect(sortResources(list, 'date-desc').map((r) => r.id)).toEqual(['a', 'd', 'c', 'b']);
    expect(sortResources(list, 'date-asc').map((r) => r.id)).toEqual(['b', 'd', 'c', 'a']);
  });

  it('sorts titles at base sensitivity; equal titles keep the given order', () => {
    expect(sortResources(list, 'title-asc').map((r) => r.id)).toEqual(['b', 'd', 'a', 'c']);
    expect(sortResources(list, 'title-desc').map((r) => r.id)).toEqual(['a', 'c', 'b', 'd']);
    const playlistOrder = [list[2]!, list[0]!];
    expect(sortResources(playlistOrder, 'title-asc').map((r) => r.id)).toEqual(['c', 'a']);
  });

  it('does not change its input', () => {
    const before = list.map((r) => r.id);
    sortResources(list, 'title-asc');
    expect(list.map((r) => r.id)).toEqual(before);
  });
});

describe('pages of 50', () => {
  it.each([
    [0, 0],
    [50, 1],
    [51, 2],
    [100, 2],
    [101, 3],
  ])('%i resources make %i pages', (n, pages) => {
    expect(pageCount(n)).toBe(pages);
  });

  it('51 resources read 1–50 of 51, then 51–51 of 51', () => {
    const list = many(51);
    expect(pageSlice(list, 1)).toHaveLength(50);
    expect(pageSlice(list, 2).map((r) => r.id)).toEqual(['r51']);
    expect(pageRangeText(1, 51)).toBe('1–50 of 51');
    expect(pageRangeText(2, 51)).toBe('51–51 of 51');
  });

  it.each([
    [3, 150, 3],
    [3, 101, 3],
    [3, 100, 2],
    [3, 0, 1],
    [1, 10, 1],
  ])('page %i with %i resources shows page %i', (page, total, shown) => {
    expect(clampPage(page, total)).toBe(shown);
  });
});

describe('preview metadata', () => {
  it.each([
    [
      'metadata with everything',
      resource('a', {
        description: 'd',
        link: 'https://www.site.test/x',
        metadata: {
          thumbnail: 'https://img.test/t.png',
          siteName: 'Site',
          uploader: 'Ann',
          upload_date: '2025-03-04',
          publishDate: '2024-01-01',
        },
      }),
      {
        title: 'a',
        description: 'd',
        image: 'https://img.test/t.png',
        siteName: 'Site',
        author: 'Ann',
        date: '2025-03-04',
      },
    ],
    [
      'empty site name and upload date fall back',
      resource('b', {
        link: 'https://www.site.test/x',
        metadata: { siteName: '', upload_date: '', publishDate: '2024-01-01' },
      }),
      { title: 'b', description: '', image: '', siteName: 'www.site.test', date: '2024-01-01' },
    ],
    [
      'no metadata',
      resource('c', { link: 'https://site.test/x' }),
      { title: 'c', description: '', image: '', siteName: 'site.test' },
    ],
    [
      'no metadata and an empty link',
      resource('d', { link: '' }),
      { title: 'd', description: '', image: '', siteName: '' },
    ],
  ])('%s', (_, input, expected) => {
    expect(previewMetadataOf(input)).toEqual(expected);
  });
});

describe('the playlists menu state', () => {
  const inP = (id: string) => resource(id, { playlists: [{ id: 'P', name: 'P' }] });
  it('removes only when every selected resource is in the playlist', () => {
    expect(allInPlaylist([inP('a'), inP('b')], 'P')).toBe(true);
    expect(allInPlaylist([inP('a'), inP('b'), resource('c')], 'P')).toBe(false);
    expect(allInPlaylist([], 'P')).toBe(false);
  });
});
