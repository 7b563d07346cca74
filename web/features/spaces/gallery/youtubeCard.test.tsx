import { act } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Resource } from '../../../data/records';
import { renderWithProviders } from '../../../test/renderWithProviders';
import { YouTubePlayerFrame } from './embeds';
import { previewMetadataOf } from './galleryDerivations';
import { ResourceCard } from './ResourceCard';
import { installFakeIntersectionObserver } from '../../../test/fakeIntersectionObserver';

vi.mock('react-hot-toast', () => ({ default: { success: vi.fn(), error: vi.fn() } }));

function startedCard(link: string) {
  const resource: Resource = { id: 'y1', title: 'On YouTube', link, resourceType: 'youtube' };
  renderWithProviders(
    <ResourceCard
      resource={resource}
      previewMetadata={previewMetadataOf(resource)}
      onDelete={async () => undefined}
      setViewType={() => undefined}
      setSelectedLink={() => undefined}
    />,
  );
}

describe('a YouTube card without a video id', () => {
  let viewport: ReturnType<typeof installFakeIntersectionObserver>;
  beforeEach(() => {
    viewport = installFakeIntersectionObserver();
  });
  afterEach(() => vi.unstubAllGlobals());

  // A channel or a playlist page keeps the card's player instead of an empty preview.
  it.each([
    ['a channel page', 'https://www.youtube.com/@someone', 'https://www.youtube.com/embed/'],
    ['a channel page without a scheme', 'youtube.com/c/someone', 'https://www.youtube.com/embed/'],
    [
      'a playlist page',
      'https://www.youtube.com/playlist?list=PLab_12-x',
      'https://www.youtube.com/embed/videoseries?list=PLab_12-x',
    ],
    [
      'a playlist link with a strange list',
      'https://m.youtube.com/playlist?list=PL%22%3E%3Cscript%3E',
      'https://www.youtube.com/embed/',
    ],
    [
      'a video, as before',
      'https://youtu.be/abcdefghijk',
      'https://www.youtube.com/embed/abcdefghijk',
    ],
  ])('%s keeps a sandboxed player of YouTube', (_, link, src) => {
    startedCard(link);
    act(() => viewport.bringIntoView());
    const frames = document.querySelectorAll('.embed-container iframe');
    expect(frames).toHaveLength(1);
    expect(frames[0]!.getAttribute('src')).toBe(src);
    const sandbox = frames[0]!.getAttribute('sandbox')!.split(' ');
    expect(sandbox).toContain('allow-scripts');
    expect(sandbox.filter((token) => token.startsWith('allow-top-navigation'))).toEqual([]);
    expect(sandbox).not.toContain('allow-popups-to-escape-sandbox');
  });

  it.each([
    'https://www.youtube.com.evil.test/playlist?list=PL1',
    'https://evil.test/?youtube.com/playlist?list=PL1',
    'javascript:alert(1)//youtube.com/@x',
  ])('frames nothing for %s, which is not on YouTube', (link) => {
    const view = renderWithProviders(<YouTubePlayerFrame link={link} />);
    expect(view.container.querySelector('iframe')).toBeNull();
  });
});
