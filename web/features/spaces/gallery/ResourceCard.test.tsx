import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Resource } from '../../../data/records';
import { renderWithProviders } from '../../../test/renderWithProviders';
import { useYouTubeAvailability, xPostDocument } from './embeds';
import { previewMetadataOf } from './galleryDerivations';
import { ResourceCard } from './ResourceCard';
import { installFakeIntersectionObserver } from '../../../test/fakeIntersectionObserver';

vi.mock('react-hot-toast', () => ({ default: { success: vi.fn(), error: vi.fn() } }));

const youtube = (id: string, video = 'abcdefghijk'): Resource => ({
  id,
  title: `Video ${id}`,
  link: `https://www.youtube.com/watch?v=${video}`,
  resourceType: 'youtube',
});

function card(resource: Resource, extra: Partial<Parameters<typeof ResourceCard>[0]> = {}) {
  return (
    <ResourceCard
      key={resource.id}
      resource={resource}
      previewMetadata={previewMetadataOf(resource)}
      onDelete={async () => undefined}
      setViewType={() => undefined}
      setSelectedLink={() => undefined}
      {...extra}
    />
  );
}

function outsideScripts() {
  return [...document.querySelectorAll('script[src]')].filter(
    (script) => !(script as HTMLScriptElement).src.startsWith(window.location.origin),
  );
}

describe('embeds', () => {
  let viewport: ReturnType<typeof installFakeIntersectionObserver>;
  beforeEach(() => {
    viewport = installFakeIntersectionObserver();
  });
  afterEach(() => vi.unstubAllGlobals());

  it('a page of fifty video cards starts no player until a card comes into view, and loads no outside script', () => {
    const resources = Array.from({ length: 50 }, (_, i) => youtube(`v${i}`));
    renderWithProviders(<div>{resources.map((r) => card(r))}</div>);
    expect(document.querySelectorAll('iframe')).toHaveLength(0);
    expect(outsideScripts()).toEqual([]);

    const first = document.querySelector('[data-resource-id="v0"] .embed-container')!;
    act(() => viewport.bringIntoView([first]));
    const frames = document.querySelectorAll('iframe');
    expect(frames).toHaveLength(1);
    expect(frames[0]!.getAttribute('src')).toBe('https://www.youtube.com/embed/abcdefghijk');
    expect(outsideScripts()).toEqual([]);
  });

  it('a post on X is built in a sandboxed frame with an opaque origin, never in the page', () => {
    const post: Resource = {
      id: 'x1',
      title: 'Post',
      link: 'https://x.com/someone/status/12345',
      resourceType: 'twitter',
    };
    renderWithProviders(card(post));
    act(() => viewport.bringIntoView());
    const frame = document.querySelector('iframe')!;
    const sandbox = frame.getAttribute('sandbox')!.split(' ');
    expect(sandbox).toContain('allow-scripts');
    expect(sandbox).not.toContain('allow-same-origin');
    expect(frame.getAttribute('srcdoc')).toBe(xPostDocument('12345'));
    expect(outsideScripts()).toEqual([]);
  });

  it('a link that only looks like a post builds no frame and no markup from its text', () => {
    const post: Resource = {
      id: 'x2',
      title: 'Post',
      link: 'https://x.com/a/status/1"><script>alert(1)</script>',
      resourceType: 'twitter',
    };
    renderWithProviders(card(post));
    act(() => viewport.bringIntoView());
    const srcdoc = document.querySelector('iframe')?.getAttribute('srcdoc') ?? '';
    expect(srcdoc).not.toContain('alert');
  });

  // Every card frame is sandboxed, and none may move the window or let a popup out.
  it.each([
    ['https://www.linkedin.com/feed/update/urn:li:ugcPost:7000000000000000000/', 'linkedin'],
    ['https://x.com/someone/status/12345', 'twitter'],
    ['https://www.youtube.com/watch?v=abcdefghijk', 'youtube'],
  ])('the frame of %s is sandboxed without top navigation', (link, resourceType) => {
    renderWithProviders(card({ id: 'f1', title: 'Post', link, resourceType }));
    act(() => viewport.bringIntoView());
    const frames = [...document.querySelectorAll('iframe')];
    expect(frames).toHaveLength(1);
    const sandbox = frames[0]!.getAttribute('sandbox');
    expect(sandbox).toMatch(/\ballow-scripts\b/);
    expect(sandbox).not.toMatch(/top-navigation|escape-sandbox/);
    expect(outsideScripts()).toEqual([]);
  });

  it.each([
    'https://evil.test/frame?linkedin.com',
    'https://evil.test/frame?linkedin.com/feed/update/urn:li:ugcPost:7000000000000000000',
    'https://www.linkedin.com@evil.test/posts/ada-activity-1-x',
  ])('a look-alike LinkedIn link %s is a web page card, with no frame', (link) => {
    renderWithProviders(card({ id: 'l1', title: 'Post', link, resourceType: 'linkedin' }));
    act(() => viewport.bringIntoView());
    expect(document.querySelectorAll('iframe')).toHaveLength(0);
    expect(document.querySelector('.preview-card')).not.toBeNull();
  });
});

describe('YouTube availability', () => {
  let viewport: ReturnType<typeof installFakeIntersectionObserver>;
  beforeEach(() => {
    vi.useFakeTimers();
    viewport = installFakeIntersectionObserver();
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  function startedCard(resource: Resource) {
    const view = renderWithProviders(card(resource));
    act(() => viewport.bringIntoView());
    return view;
  }

  function sizeFrames(width: number, height: number) {
    vi.spyOn(HTMLIFrameElement.prototype, 'getBoundingClientRect').mockReturnValue({
      width,
      height,
    } as DOMRect);
  }

  it('a frame that is laid out at full size keeps the player', () => {
    sizeFrames(400, 225);
    startedCard(youtube('a'));
    act(() => vi.advanceTimersByTime(12000));
    expect(document.querySelector('iframe')).not.toBeNull();
    expect(screen.queryByAltText('YouTube video thumbnail')).toBeNull();
  });

  it('a frame under 50 px (not laid out) is judged unavailable at the first check', () => {
    sizeFrames(0, 0);
    startedCard(youtube('a'));
    act(() => vi.advanceTimersByTime(1999));
    expect(screen.queryByAltText('YouTube video thumbnail')).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByAltText('YouTube video thumbnail')).toHaveAttribute(
      'src',
      'https://i.ytimg.com/vi/abcdefghijk/maxresdefault.jpg',
    );
    expect(document.querySelector('iframe')).toBeNull();
  });

  it('an unavailability phrase in the container judges the video unavailable', async () => {
    sizeFrames(400, 225);
    startedCard(youtube('a'));
    const container = document.querySelector('.embed-container')!;
    // The observer's check runs as soon as the mutation is delivered, before any timer.
    await act(async () => {
      container.append('Video unavailable');
    });
    expect(screen.getByAltText('YouTube video thumbnail')).toBeInTheDocument();
  });

  it('a container without a frame is judged unavailable 4 s after the 2 s check', () => {
    // Every YouTube card builds its frame; the watch still covers a container that never gets one.
    const container = document.createElement('div');
    document.body.appendChild(container);
    const unavailable = vi.fn();
    function Watched() {
      useYouTubeAvailability(container, true, unavailable);
      return null;
    }
    renderWithProviders(<Watched />);
    act(() => vi.advanceTimersByTime(5999));
    expect(unavailable).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(unavailable).toHaveBeenCalledTimes(1);
    container.remove();
  });

  it('the thumbnail steps down the sizes on load failures and stops after the smallest', () => {
    sizeFrames(0, 0);
    startedCard(youtube('a'));
    act(() => vi.advanceTimersByTime(2000));
    const image = screen.getByAltText('YouTube video thumbnail');
    const seen = [image.getAttribute('src')];
    for (let i = 0; i < 5; i += 1) {
      fireEvent.error(image);
      seen.push(image.getAttribute('src'));
    }
    expect([...new Set(seen)]).toEqual([
      'https://i.ytimg.com/vi/abcdefghijk/maxresdefault.jpg',
      'https://i.ytimg.com/vi/abcdefghijk/sddefault.jpg',
      'https://i.ytimg.com/vi/abcdefghijk/hqdefault.jpg',
      'https://i.ytimg.com/vi/abcdefghijk/default.jpg',
    ]);
  });

  it('a card that is never seen runs no checks and no timers', () => {
    renderWithProviders(card(youtube('a')));
    expect(vi.getTimerCount()).toBe(0);
  });

  it('unmounting releases the observer and every timer', () => {
    sizeFrames(400, 225);
    const view = startedCard(youtube('a'));
    expect(vi.getTimerCount()).toBeGreaterThan(0);
    view.unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('the card', () => {
  beforeEach(() => {
    installFakeIntersectionObserver();
  });
  afterEach(() => vi.unstubAllGlobals());

  it('renders user text as text, never as markup', () => {
    const nasty = '<img src=x onerror="window.__hit=1">';
    renderWithProviders(
      card({
        id: 'n',
        title: nasty,
        link: 'https://example.test/page',
        resourceType: 'webpage',
        metadata: { uploader: nasty },
      }),
    );
    expect(screen.getAllByText(nasty).length).toBeGreaterThan(0);
    expect(document.querySelector('img[src="x"]')).toBeNull();
  });

  it('renders nothing without a link', () => {
    const { container } = renderWithProviders(
      card({ id: 'e', title: 'Empty', link: '', resourceType: 'webpage' }),
    );
    expect(container).toBeEmptyDOMElement();
  });

  it.each([
    [{ New: 0, Learned: 0 }, false, 'No learning progress yet'],
    [{ New: 1, Learned: 2 }, false, '2/3 learned'],
    [{ New: 1, Learned: 2 }, true, null],
    [{ New: 1 }, false, null],
  ])('learning counts %j (public %s) show %s', (learningCounts, isPublic, text) => {
    renderWithProviders(
      card(
        {
          id: 'l',
          title: 'L',
          link: 'https://example.test/l',
          resourceType: 'webpage',
          learningCounts,
        },
        { isPublic },
      ),
    );
    const box = document.querySelector('.learning-progress');
    if (text === null) expect(box).toBeNull();
    else expect(box).toHaveTextContent(text);
    if (text === '2/3 learned')
      expect(document.querySelector('.progress-fill')).toHaveStyle({ width: '66.66666666666666%' });
  });

  it('shows one playlist by name and several as a count', () => {
    const base = { id: 'p', title: 'P', link: 'https://example.test/p', resourceType: 'webpage' };
    const onPlaylistSelect = vi.fn();
    const view = renderWithProviders(
      card({ ...base, playlists: [{ id: 'a', name: 'Week 1' }] }, { onPlaylistSelect }),
    );
    fireEvent.click(screen.getByRole('button', { name: 'Filter by playlist Week 1' }));
    expect(onPlaylistSelect).toHaveBeenCalledWith('a');
    view.unmount();
    renderWithProviders(
      card({
        ...base,
        playlists: [
          { id: 'a', name: 'Week 1' },
          { id: 'b', name: 'Week 2' },
        ],
      }),
    );
    expect(screen.getByRole('button', { name: 'Show 2 playlists' })).toHaveTextContent(
      '2 Playlists',
    );
  });

  it('in select mode the analysis button toggles the selection and opens nothing', () => {
    const onToggleSelect = vi.fn();
    const setViewType = vi.fn();
    renderWithProviders(
      card(
        { id: 's', title: 'S', link: 'https://example.test/s', resourceType: 'webpage' },
        { selectMode: true, onToggleSelect, setViewType },
      ),
    );
    fireEvent.click(screen.getByRole('button', { name: /Deep Dive/ }));
    expect(onToggleSelect).toHaveBeenCalledWith('s');
    expect(setViewType).not.toHaveBeenCalled();
    fireEvent.keyDown(screen.getByRole('button', { name: 'Select' }), { key: ' ' });
    expect(onToggleSelect).toHaveBeenCalledTimes(2);
  });
});
