import { afterEach, describe, expect, it } from 'vitest';
import {
  chooseGuideCategory,
  defaultGuideUrl,
  formatGuideDate,
  guideCatalog,
  guideCategories,
  guideSlug,
  toGuideCards,
} from './guideCatalog';

describe('the guide catalogue', () => {
  it('files the guides into three categories with 3, 2 and 6 guides', () => {
    expect(guideCategories.map((category) => [category.id, category.guides.length])).toEqual([
      ['get-started', 3],
      ['release', 2],
      ['learning-guides', 6],
    ]);
  });

  it('lists the release updates newest first, as the catalogue does', () => {
    const release = chooseGuideCategory('release');
    expect(release.guides.map((guide) => guide.title)).toEqual([
      '2.27.2026 Release Update',
      '2.14.2026 Release Update',
    ]);
    expect(release.description).toBeUndefined();
  });

  it('gives a guide that sits in two categories a different card id in each', () => {
    expect(chooseGuideCategory('get-started').guides[0]?.id).toBe(
      'get-started-adding-links-and-adding-playlist-0',
    );
    expect(chooseGuideCategory('learning-guides').guides[0]?.id).toBe(
      'learning-guides-adding-links-and-adding-playlist-0',
    );
  });

  it.each([
    ['Adding Links and Adding Playlist', 'adding-links-and-adding-playlist'],
    ['2.27.2026 Release Update', '2-27-2026-release-update'],
    ['  --Hello,  World!--  ', 'hello-world'],
    ['Ünïcode ✨', 'n-code'],
    ['!!!', 'guide'],
    ['', 'guide'],
  ])('slugs %j as %j', (name, slug) => {
    expect(guideSlug(name)).toBe(slug);
  });

  it('counts card positions within the category from 0', () => {
    const cards = toGuideCards(
      [
        { name: 'A', url: 'u1', description: '', publishedDate: '' },
        { name: 'A', url: 'u2', description: '', publishedDate: '' },
      ],
      'x',
    );
    expect(cards.map((card) => card.id)).toEqual(['x-a-0', 'x-a-1']);
  });

  it.each([
    [null, 'get-started'],
    ['release', 'release'],
    ['learning-guides', 'learning-guides'],
    ['nonsense', 'get-started'],
    ['', 'get-started'],
  ])('for the section %j chooses %s', (section, id) => {
    expect(chooseGuideCategory(section).id).toBe(id);
  });

  it('frames the first "Get Started" guide for onboarding', () => {
    expect(defaultGuideUrl).toBe(guideCatalog[0]?.url);
    expect(defaultGuideUrl).toMatch(
      /\/public\/sessions\/[0-9a-f-]{36}\?token=a1b3c5d7e9f0a2b4c6d8e0f1a3b5c7d9e1f2a4b6$/,
    );
  });

  it('points every guide at a loopback address by default', () => {
    for (const guide of guideCatalog) expect(new URL(guide.url).hostname).toBe('127.0.0.1');
  });
});

describe('guide dates', () => {
  const originalZone = process.env.TZ;
  afterEach(() => {
    process.env.TZ = originalZone;
  });

  it.each(['UTC', 'Pacific/Kiritimati', 'Pacific/Pago_Pago', 'America/Los_Angeles', 'Asia/Tokyo'])(
    'read as calendar days in %s',
    (zone) => {
      process.env.TZ = zone;
      expect(formatGuideDate('2026-02-14')).toBe('Feb 14, 2026');
      expect(formatGuideDate('2026-02-27')).toBe('Feb 27, 2026');
    },
  );

  it('shows a text that is no date as written', () => {
    expect(formatGuideDate('someday')).toBe('someday');
  });
});
