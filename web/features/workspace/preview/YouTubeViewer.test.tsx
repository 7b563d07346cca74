import { act, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../../../app/store';
import type { AnalysisHierarchy, Resource, Space } from '../../../data/records';
import { setCurrentResource } from '../../../data/resources/resourceSlice';
import { setCurrentSpace } from '../../../data/spaces/spacesSlice';
import { settle } from '../../../test/fakeEventSource';
import { renderWithProviders } from '../../../test/renderWithProviders';
import { previewLoadLimitMs } from './loadLimit';
import { ResourcePreview } from './ResourcePreview';

const youtube = 'https://www.youtube.com';

const frame = () => document.querySelector<HTMLIFrameElement>('iframe.youtube-preview-frame')!;

/** A message as YouTube's player frame sends it to the page. */
function fromPlayer(
  message: unknown,
  {
    source = frame().contentWindow,
    origin = youtube,
  }: { source?: Window | null; origin?: string } = {},
) {
  window.dispatchEvent(
    new MessageEvent('message', {
      data: typeof message === 'string' ? message : JSON.stringify(message),
      origin,
      source,
    }),
  );
}

/** The commands the page has sent the player frame since `watchPlayer`. */
function watchPlayer() {
  const post = vi.spyOn(frame().contentWindow!, 'postMessage');
  return {
    commands: (func: string) =>
      post.mock.calls
        .map(
          ([data]) =>
            JSON.parse(data as string) as { event: string; func?: string; args?: unknown[] },
        )
        .filter((message) => message.event === 'command' && message.func === func)
        .map((message) => message.args),
    clear: () => post.mockClear(),
  };
}

const link = 'https://www.youtube.com/watch?v=dQw4w9WgXcQ';

const talk: Resource = { id: 'r1', title: 'Talk', link, resourceType: 'youtube' };

function renderVideo(
  timestamp: number | null,
  onPlaybackTimeChange = vi.fn(),
  { wide = false, analysisData }: { wide?: boolean; analysisData?: AnalysisHierarchy } = {},
) {
  let space = { id: 's1', resources: [talk] } as Space;
  const store = createAppStore();
  store.dispatch(setCurrentSpace(space));
  let time = timestamp;
  const ui = () => (
    <ResourcePreview
      selectedLink={link}
      userSpace={space}
      timestamp={time}
      analysisData={analysisData}
      isPreviewPanelExpanded={wide}
      onPreviewExpandChange={() => {}}
      onPlaybackTimeChange={onPlaybackTimeChange}
    />
  );
  const view = renderWithProviders(ui(), { store });
  return {
    ...view,
    setTime: (next: number | null) => {
      time = next;
      view.rerender(ui());
    },
    /** The space's list comes again and the store's current resource with it, as in a workspace's first seconds. */
    settleSpace: () => {
      space = { ...space, resources: space.resources!.map((resource) => ({ ...resource })) };
      view.rerender(ui());
      store.dispatch(setCurrentResource({ ...talk }));
    },
  };
}

describe('the YouTube viewer', () => {
  afterEach(() => vi.useRealTimers());

  it('seeks to a time chosen before the player was ready once it is, and reports every chosen time', async () => {
    const reported = vi.fn();
    const { setTime } = renderVideo(42, reported);
    await act(settle);
    expect(frame().getAttribute('src')).toMatch(
      /^https:\/\/www\.youtube\.com\/embed\/dQw4w9WgXcQ\?/,
    );
    const player = watchPlayer();
    expect(screen.getByText('Loading preview...')).toBeInTheDocument();
    expect(player.commands('seekTo')).toEqual([]);
    expect(reported).toHaveBeenCalledWith(42);

    await act(async () => fromPlayer({ event: 'onReady', id: 1, channel: 'widget' }));
    expect(player.commands('seekTo')).toEqual([[42, true]]);
    expect(screen.queryByText('Loading preview...')).not.toBeInTheDocument();

    player.clear();
    setTime(42);
    await act(settle);
    expect(player.commands('seekTo')).toEqual([]);
    setTime(90);
    await act(settle);
    expect(player.commands('seekTo')).toEqual([[90, true]]);
    expect(reported).toHaveBeenLastCalledWith(90);
  });

  it.each([
    [
      150,
      'Playback on embedded players is disabled by the video owner.',
      'YouTube error code: 150',
    ],
    [undefined, 'This video is currently unavailable in the embedded player.', null],
  ])(
    'on a page of an http origin, error %j shows its text at once, with no retry',
    async (code, text, line) => {
      renderVideo(null);
      await act(settle);
      await act(async () => fromPlayer({ event: 'onError', info: code, id: 1 }));
      expect(screen.getByText('Video Unavailable')).toBeInTheDocument();
      expect(screen.getByText(text)).toBeInTheDocument();
      if (line) expect(screen.getByText(line)).toBeInTheDocument();
      else expect(screen.queryByText(/YouTube error code/)).toBeNull();
      expect(frame().getAttribute('src')).toMatch(/^https:\/\/www\.youtube\.com\/embed\//);
      expect(screen.getByRole('link', { name: /Watch on YouTube$/ })).toHaveAttribute(
        'href',
        'https://www.youtube.com/watch?v=dQw4w9WgXcQ',
      );
    },
  );

  it('holds the player in a sandboxed frame of its own and loads no script into the page', async () => {
    renderVideo(null);
    await act(settle);
    const sandbox = frame().getAttribute('sandbox')!.split(' ');
    expect(sandbox).toEqual(expect.arrayContaining(['allow-scripts', 'allow-same-origin']));
    expect(sandbox.filter((token) => /top-navigation|escape-sandbox/.test(token))).toEqual([]);
    expect(frame().getAttribute('src')).toContain('enablejsapi=1');
    expect(document.querySelectorAll('script')).toHaveLength(0);
  });

  const otherFrame = () => {
    const other = document.createElement('iframe');
    document.body.appendChild(other);
    return other.contentWindow;
  };

  it.each([
    ['another frame', () => fromPlayer({ event: 'onReady' }, { source: otherFrame() })],
    ['the page itself', () => fromPlayer({ event: 'onReady' }, { source: window })],
    ['no source', () => fromPlayer({ event: 'onReady' }, { source: null })],
    ['another origin', () => fromPlayer({ event: 'onReady' }, { origin: 'https://evil.test' })],
    [
      'the no-cookie origin',
      () => fromPlayer({ event: 'onReady' }, { origin: 'https://www.youtube-nocookie.com' }),
    ],
    ['text that is no JSON', () => fromPlayer('{"event":"onReady"')],
    ['a JSON list', () => fromPlayer('["onReady"]')],
    ['an object without an event name', () => fromPlayer({ info: 1 })],
    [
      'an object that is no JSON text',
      () =>
        window.dispatchEvent(
          new MessageEvent('message', {
            data: { event: 'onReady' },
            origin: youtube,
            source: frame().contentWindow,
          }),
        ),
    ],
  ])('takes no message from %s', async (_, send) => {
    renderVideo(null);
    await act(settle);
    await act(async () => send());
    expect(screen.getByText('Loading preview...')).toBeInTheDocument();
    await act(async () => fromPlayer({ event: 'onReady' }));
    expect(screen.queryByText('Loading preview...')).not.toBeInTheDocument();
  });

  it("reports the playing video's time from what the player tells, once a second", async () => {
    const reported = vi.fn();
    renderVideo(null, reported);
    await act(settle);
    await act(async () => {
      fromPlayer({ event: 'onReady' });
      fromPlayer({
        event: 'infoDelivery',
        info: { currentTime: 12.5, duration: 300, playerState: 1 },
      });
      fromPlayer({ event: 'onStateChange', info: 1 });
    });
    // Reported on a real one-second beat: ten times that at least.
    await vi.waitFor(() => expect(reported).toHaveBeenCalledWith(12.5), { timeout: 20000 });
  });
  it('keeps the error a player reported at once through the resets of the same video and host, past the load limit', async () => {
    vi.useFakeTimers();
    const { settleSpace } = renderVideo(null);
    await act(settle);
    const player = frame();
    await act(async () => {
      fromPlayer({
        event: 'initialDelivery',
        info: { duration: 0, currentTime: 0, playerState: -1 },
      });
      fromPlayer({ event: 'onError', info: 150 });
    });
    expect(screen.getByText('Video Unavailable')).toBeInTheDocument();
    await act(async () => settleSpace());
    await act(async () => settleSpace());
    await act(() => vi.advanceTimersByTimeAsync(previewLoadLimitMs + 1000));
    expect(screen.getByText('Video Unavailable')).toBeInTheDocument();
    expect(
      screen.getByText('Playback on embedded players is disabled by the video owner.'),
    ).toBeInTheDocument();
    expect(screen.getByText('YouTube error code: 150')).toBeInTheDocument();
    expect(screen.queryByText('This video could not be loaded.')).toBeNull();
    expect(screen.queryByText('Loading preview...')).toBeNull();
    // The player was not built again: it would not say it again.
    expect(frame()).toBe(player);
  });

  // A branch whose earliest reference is at 5:00, 300 s into the video.
  const analysis = {
    branches: [
      {
        name: 'Opening',
        interest_type: 'signal',
        subbranches: [{ name: 'Intro', interest_type: 'signal', references: ['5:00 the start'] }],
      },
    ],
  } as unknown as AnalysisHierarchy;
  const markerLeft = () => document.querySelector<HTMLElement>('.highlight-marker')!.style.left;
  const delivery = (duration: number, currentTime = 0) => ({
    event: 'infoDelivery',
    info: { duration, currentTime },
  });

  it.each([
    ['after the change to playing', [{ event: 'onStateChange', info: 1 }, delivery(1200, 1)]],
    [
      'in a later delivery while playing',
      [{ event: 'onStateChange', info: 1 }, delivery(0, 0.25), delivery(1200, 0.5)],
    ],
    ['before playback began', [delivery(1200), { event: 'onStateChange', info: 1 }]],
  ])(
    'takes the length the player reports %s for the markers, and 600 until then',
    async (_, messages) => {
      renderVideo(null, vi.fn(), { wide: true, analysisData: analysis });
      await act(settle);
      await act(async () => {
        fromPlayer({
          event: 'initialDelivery',
          info: { duration: 0, currentTime: 0, playerState: -1 },
        });
        fromPlayer({ event: 'onReady' });
      });
      expect(markerLeft()).toBe('50%');
      const [, ...rest] = messages;
      await act(async () => fromPlayer(messages[0]!));
      if (messages[0]!.event !== 'onStateChange') expect(markerLeft()).toBe('50%');
      await act(async () => rest.forEach((message) => fromPlayer(message)));
      expect(markerLeft()).toBe('25%');
      // A pause and a later report keep the length.
      await act(async () => {
        fromPlayer({ event: 'onStateChange', info: 2 });
        fromPlayer(delivery(0, 2));
      });
      expect(markerLeft()).toBe('25%');
    },
  );
});
