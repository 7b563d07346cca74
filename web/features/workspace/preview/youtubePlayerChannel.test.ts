import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { listeningIntervalMs, PlayerChannel, playerFrameAddress } from './youtubePlayerChannel';

const origin = 'https://www.youtube.com';

function fakePlayer() {
  const sent: Record<string, unknown>[] = [];
  const playerWindow = {
    postMessage: vi.fn((data: string, target: string) => {
      expect(target).toBe(origin);
      sent.push(JSON.parse(data) as Record<string, unknown>);
    }),
  };
  const frame = { contentWindow: playerWindow } as unknown as HTMLIFrameElement;
  const page = new EventTarget() as Window;
  const events = {
    onReady: vi.fn(),
    onError: vi.fn(),
    onStateChange: vi.fn(),
    onDelivery: vi.fn(),
  };
  const channel = new PlayerChannel(frame, origin, events, page);
  const tell = (message: unknown) =>
    page.dispatchEvent(
      new MessageEvent('message', {
        data: JSON.stringify(message),
        origin,
        source: playerWindow as unknown as Window,
      }),
    );
  return { channel, sent, events, tell, frame };
}

describe('the player channel', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('calls to the player until it answers, then asks for its state changes and errors once', () => {
    const { channel, sent, tell } = fakePlayer();
    channel.attach();
    vi.advanceTimersByTime(listeningIntervalMs * 2);
    expect(sent.map((m) => m.event)).toEqual(['listening', 'listening', 'listening']);
    tell({ event: 'initialDelivery', info: {} });
    tell({ event: 'onReady' });
    vi.advanceTimersByTime(listeningIntervalMs * 4);
    expect(sent.slice(3)).toEqual([
      {
        event: 'command',
        func: 'addEventListener',
        args: ['onStateChange'],
        id: 1,
        channel: 'widget',
      },
      { event: 'command', func: 'addEventListener', args: ['onError'], id: 1, channel: 'widget' },
    ]);
    channel.dispose();
  });

  it('stops calling and listening once disposed', () => {
    const { channel, sent, tell, events } = fakePlayer();
    channel.attach();
    channel.dispose();
    vi.advanceTimersByTime(listeningIntervalMs * 4);
    tell({ event: 'onReady' });
    expect(sent).toHaveLength(1);
    expect(events.onReady).not.toHaveBeenCalled();
  });

  it("answers time, duration and state from the player's last report and sends its commands", () => {
    const { channel, sent, tell, events, frame } = fakePlayer();
    channel.attach();
    expect([channel.getCurrentTime(), channel.getDuration(), channel.getPlayerState()]).toEqual([
      0, 0, -1,
    ]);
    tell({ event: 'infoDelivery', info: { currentTime: 31.5, duration: 212, playerState: 2 } });
    tell({ event: 'infoDelivery', info: { currentTime: 'soon', duration: null } });
    expect(events.onDelivery.mock.calls.map(([event]) => event.data)).toEqual([
      { currentTime: 31.5, duration: 212, playerState: 2 },
      { currentTime: null, duration: null, playerState: null },
    ]);
    expect([channel.getCurrentTime(), channel.getDuration(), channel.getPlayerState()]).toEqual([
      31.5, 212, 2,
    ]);
    tell({ event: 'onStateChange', info: 1 });
    expect(channel.getPlayerState()).toBe(1);
    expect(events.onStateChange).toHaveBeenCalledWith({ target: channel, data: 1 });
    tell({ event: 'onStateChange', info: 'playing' });
    expect(events.onStateChange).toHaveBeenCalledTimes(1);
    tell({ event: 'onError', info: 150 });
    expect(events.onError).toHaveBeenCalledWith({ target: channel, data: 150 });

    sent.length = 0;
    channel.seekTo(42, true);
    channel.pauseVideo();
    channel.playVideo();
    expect(sent.map(({ func, args }) => [func, args])).toEqual([
      ['seekTo', [42, true]],
      ['pauseVideo', []],
      ['playVideo', []],
    ]);
    expect(channel.getIframe()).toBe(frame);
    channel.dispose();
  });
});

describe('playerFrameAddress', () => {
  it("embeds the video with the page's variables and the player API switched on", () => {
    const address = new URL(
      playerFrameAddress('https://www.youtube-nocookie.com', 'dQw4w9WgXcQ', {
        rel: 0,
        origin: 'http://127.0.0.1:9527',
      }),
    );
    expect(address.origin + address.pathname).toBe(
      'https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ',
    );
    expect(Object.fromEntries(address.searchParams)).toEqual({
      rel: '0',
      origin: 'http://127.0.0.1:9527',
      enablejsapi: '1',
      widgetid: '1',
    });
  });
});
