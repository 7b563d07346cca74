import MenuBook from '@mui/icons-material/MenuBook';
import NewReleases from '@mui/icons-material/NewReleases';
import RocketLaunch from '@mui/icons-material/RocketLaunch';
import type { SvgIconComponent } from '@mui/icons-material';
import { guideUrls } from './guideUrls';

export type GuideCategoryId = 'get-started' | 'release' | 'learning-guides';

export interface Guide {
  name: string;
  url: string;
  description: string;
  sections: GuideCategoryId[];
  publishedDate: string;
}

/** What a card and the player need of one guide within one category. */
export interface GuideCard {
  id: string;
  title: string;
  embedUrl: string;
  description: string;
  publishedDate: string;
}

export interface GuideCategory {
  id: GuideCategoryId;
  title: string;
  icon: SvgIconComponent;
  guides: GuideCard[];
  description?: string;
}

export const guideCatalog: readonly Guide[] = [
  {
    name: 'Adding Links and Adding Playlist',
    url: guideUrls.addingLinks,
    description:
      'This guide covers how to organize content by creating spaces and contributing individual links or entire playlists to build a personal learning system.',
    sections: ['get-started', 'learning-guides'],
    publishedDate: '2026-02-14',
  },
  {
    name: 'Managing Spaces',
    url: guideUrls.managingSpaces,
    description:
      'This guide covers how to create, organize, and share Spaces in Quorvandelle to support multi-purpose content management for individuals and teams.',
    sections: ['get-started', 'learning-guides'],
    publishedDate: '2026-02-14',
  },
  {
    name: 'Learning Studio',
    url: guideUrls.learningStudio,
    description:
      'A comprehensive guide to navigate the Learning Studio interface and utilize interactive features like Insight Map, Highlights, Questions, Connect Dots Posts and Annotated Screenshots.',
    sections: ['get-started', 'learning-guides'],
    publishedDate: '2026-02-27',
  },
  {
    name: 'Learning Home',
    url: guideUrls.learningHome,
    description:
      'A walkthrough of the Learning Home Page features including metrics tracking, the recent content queue, and the shuffle discovery tool.',
    sections: ['learning-guides'],
    publishedDate: '2026-02-14',
  },
  {
    name: '2.27.2026 Release Update',
    url: guideUrls.release20260227,
    description:
      'In this guide, you will learn about the new features introduced in the latest release, including space filters, custom playlists, and enhancements to the user interface.',
    sections: ['release'],
    publishedDate: '2026-02-27',
  },
  {
    name: '2.14.2026 Release Update',
    url: guideUrls.release20260214,
    description:
      'This guide covers the latest updates "Learning Studio" from Quorvandelle.ai, designed to help you move from organizing content to building deep understanding through automated playlist extraction and structured learning paths.',
    sections: ['release'],
    publishedDate: '2026-02-14',
  },
  {
    name: 'Copy and Download',
    url: guideUrls.copyAndDownload,
    description:
      'This guide explains how to use the copy and download tools within the visual content area to export your maps, highlights, and questions for use in other applications.',
    sections: ['learning-guides'],
    publishedDate: '2026-02-14',
  },
  {
    name: 'Annotated Screenshots',
    url: guideUrls.annotatedScreenshots,
    description:
      'This guide covers how to use the automatic screenshot capture feature and the annotation toolbar within the Quorvandelle Learning Studio.',
    sections: ['learning-guides'],
    publishedDate: '2026-02-27',
  },
];

/** The catalogue's guides filed under a category, in catalogue order. */
export function getGuidesByCategory(
  sectionId: string,
  catalog: readonly Guide[] = guideCatalog,
): Pick<Guide, 'name' | 'url' | 'description' | 'publishedDate'>[] {
  return catalog
    .filter((guide) => (guide.sections as string[]).includes(sectionId))
    .map(({ name, url, description, publishedDate }) => ({
      name,
      url,
      description,
      publishedDate,
    }));
}

/** Lower-case letters and digits, every other run turned into one hyphen; "guide" when empty. */
export function guideSlug(name: string): string {
  const slug = name
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '');
  return slug === '' ? 'guide' : slug;
}

export function toGuideCards(
  guides: Pick<Guide, 'name' | 'url' | 'description' | 'publishedDate'>[],
  categoryId: string,
): GuideCard[] {
  return guides.map((guide, index) => ({
    id: `${categoryId}-${guideSlug(guide.name)}-${index}`,
    title: guide.name,
    embedUrl: guide.url,
    description: guide.description,
    publishedDate: guide.publishedDate,
  }));
}

const dateOptions: Intl.DateTimeFormatOptions = { month: 'short', day: 'numeric', year: 'numeric' };

/**
 * A catalogue date as that calendar day, e.g. "Feb 14, 2026", the same in
 * every time zone; a text that is not a date shows as written.
 */
export function formatGuideDate(date: string): string {
  try {
    const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
    if (match) {
      const day = new Date(Date.UTC(Number(match[1]), Number(match[2]) - 1, Number(match[3])));
      return new Intl.DateTimeFormat('en-US', { ...dateOptions, timeZone: 'UTC' }).format(day);
    }
    return new Intl.DateTimeFormat('en-US', dateOptions).format(new Date(date));
  } catch {
    return date;
  }
}

const releaseEmptyText =
  'Release notes and updates will be available here. Check back soon or visit our blog for the latest news.';

function category(id: GuideCategoryId, title: string, icon: SvgIconComponent): GuideCategory {
  const guides = toGuideCards(getGuidesByCategory(id), id);
  const entry: GuideCategory = { id, title, icon, guides };
  if (id === 'release' && guides.length === 0) entry.description = releaseEmptyText;
  return entry;
}

const firstCategory = category('get-started', 'Get Started', RocketLaunch);

export const guideCategories: readonly GuideCategory[] = [
  firstCategory,
  category('release', 'Release Update', NewReleases),
  category('learning-guides', 'Learning Guides', MenuBook),
];

/** The first "Get Started" guide, which onboarding frames as its demo. */
export const defaultGuideUrl = firstCategory.guides[0]?.embedUrl ?? '';

/** The category named in the address, else the first one. */
export function chooseGuideCategory(section: string | null): GuideCategory {
  const id = section ?? firstCategory.id;
  return guideCategories.find((entry) => entry.id === id) ?? firstCategory;
}
