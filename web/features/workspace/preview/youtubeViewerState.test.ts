import { describe, expect, it } from 'vitest';
import { youtubeHosts } from './youtubeRules';
import {
  initialViewerState,
  viewerStep,
  type PlayerSource,
  type ViewerMessage,
  type ViewerState,
} from './youtubeViewerState';

const video = 'dQw4w9WgXcQ';
const other = 'oHg5SJYRHA0';
const standard: PlayerSource = { videoId: video, playerHost: youtubeHosts.standard };
const noCookie: PlayerSource = { videoId: video, playerHost: youtubeHosts.noCookie };
const otherPlayer: PlayerSource = { videoId: other, playerHost: youtubeHosts.standard };

const reset = (videoId = video): ViewerMessage => ({ type: 'reset', videoId });
const delivery = (from: PlayerSource, duration: number | null, currentTime = 0): ViewerMessage => ({
  type: 'delivery',
  from,
  currentTime,
  duration,
});
const ready = (from: PlayerSource): ViewerMessage => ({ type: 'ready', from });
const error = (from: PlayerSource, data: unknown): ViewerMessage => ({ type: 'error', from, data });
const state = (from: PlayerSource, value: number): ViewerMessage => ({
  type: 'stateChange',
  from,
  state: value,
});

/** Every merge of the sequences in which each keeps its own order. */
function interleavings<T>(sequences: T[][]): T[][] {
  const rest = sequences.filter((sequence) => sequence.length > 0);
  if (rest.length === 0) return [[]];
  return rest.flatMap((sequence, index) =>
    interleavings(rest.map((other, at) => (at === index ? other.slice(1) : other))).map((tail) => [
      sequence[0]!,
      ...tail,
    ]),
  );
}

/**
 * The orders the channel can deliver: the pane's first reset names the
 * video, so it comes before anything its player says; then each player's
 * messages in one of the orders it may send them, and the later resets of
 * the same video anywhere among them.
 */
function orders(players: ViewerMessage[][][], resets: number): ViewerMessage[][] {
  const choices = players.reduce<ViewerMessage[][][]>(
    (chosen, alternatives) =>
      chosen.flatMap((picked) => alternatives.map((sequence) => [...picked, sequence])),
    [[]],
  );
  const seen = new Map<string, ViewerMessage[]>();
  for (const picked of choices) {
    const later = Array.from({ length: resets }, () => reset());
    for (const order of interleavings([...picked, later]))
      seen.set(JSON.stringify(order), [reset(), ...order]);
  }
  return [...seen.values()];
}

/** The state after the messages, and the pane's loading text, which shows at first. */
function run(messages: ViewerMessage[], isDesktopPreview: boolean) {
  let current: ViewerState = initialViewerState;
  let loading = true;
  for (const message of messages) {
    const step = viewerStep(current, message, isDesktopPreview);
    current = step.state;
    loading = step.loading ?? loading;
  }
  return { ...current, loading };
}

interface Case {
  name: string;
  desktop?: boolean;
  /** For each player, the orders in which it may send its messages. */
  players: ViewerMessage[][][];
  /** Resets of the same video, from the space's list and the current resource settling. */
  resets?: number;
  ends: Partial<ReturnType<typeof run>>;
}

const shownError = (code: number | null) => ({
  hasError: true,
  youtubeErrorCode: code,
  loading: false,
});

const cases: Case[] = [
  {
    name: 'an error at once stays shown',
    players: [[[delivery(standard, 0), error(standard, 150)]]],
    resets: 2,
    ends: { ...shownError(150), isPlayerReady: false, videoDuration: 600, isPlaying: false },
  },
  {
    name: 'an error after ready stays shown, and the player stays ready',
    players: [[[delivery(standard, 0), ready(standard), error(standard, '101')]]],
    resets: 2,
    ends: { ...shownError(101), isPlayerReady: true },
  },
  {
    name: 'the length told after or before the change to playing replaces 600',
    players: [
      [
        [delivery(standard, 0), ready(standard), state(standard, 1), delivery(standard, 1200, 3)],
        [delivery(standard, 0), ready(standard), delivery(standard, 1200, 3), state(standard, 1)],
        [delivery(standard, 1200, 3), ready(standard), state(standard, 1)],
      ],
    ],
    resets: 2,
    ends: {
      isPlayerReady: true,
      hasError: false,
      isPlaying: true,
      videoDuration: 1200,
      currentTime: 3,
      loading: false,
    },
  },
  {
    name: 'a length told while playing stays after a pause',
    players: [
      [
        [
          delivery(standard, null),
          ready(standard),
          state(standard, 1),
          delivery(standard, 0, 1),
          delivery(standard, 1200, 2),
          state(standard, 2),
          delivery(standard, 0, 2),
        ],
      ],
    ],
    resets: 1,
    ends: { isPlaying: false, videoDuration: 1200, currentTime: 2 },
  },
  {
    name: 'the length stays 600 until the video plays',
    players: [[[delivery(standard, 1200), ready(standard), state(standard, 3)]]],
    resets: 2,
    ends: { isPlayerReady: true, isPlaying: false, videoDuration: 600, loading: false },
  },
  {
    name: 'without an http origin, error 5 is retried once on the no-cookie host, whose error shows',
    desktop: true,
    // The no-cookie player is built on the first one's error; the first may still say a word.
    players: [
      interleavings([[delivery(noCookie, 0), error(noCookie, 5)], [delivery(standard, 600)]]).map(
        (rest) => [delivery(standard, 0), error(standard, 5), ...rest],
      ),
    ],
    ends: { ...shownError(5), playerHost: youtubeHosts.noCookie, triedNoCookieHost: true },
  },
  {
    name: "a reset back to the standard host builds a new player: the no-cookie one's words are not taken",
    desktop: true,
    players: [
      interleavings([[delivery(noCookie, 0), error(noCookie, 150)], [reset()]]).map((rest) => [
        delivery(standard, 0),
        error(standard, null),
        ...rest,
      ]),
    ],
    ends: {
      playerHost: youtubeHosts.standard,
      triedNoCookieHost: false,
      hasError: false,
      youtubeErrorCode: null,
      loading: true,
    },
  },
  {
    name: 'on an http origin, an error without a code shows at once',
    players: [[[delivery(standard, 0), error(standard, undefined)]]],
    resets: 2,
    ends: { ...shownError(null), playerHost: youtubeHosts.standard, triedNoCookieHost: false },
  },
  {
    name: "another video's reset builds a new player: the old one's words are not taken",
    players: [
      [[delivery(standard, 1200), ready(standard), state(standard, 1), error(standard, 150)]],
      [[reset(other), delivery(otherPlayer, 0), error(otherPlayer, 100)]],
    ],
    ends: {
      videoId: other,
      ...shownError(100),
      isPlaying: false,
      videoDuration: 600,
      hasPlayed: false,
    },
  },
];

describe('the viewer state after the messages of its player and the resets of the pane', () => {
  it.each(cases)('$name, in every order the channel can deliver', (row) => {
    const all = orders(row.players, row.resets ?? 0);
    expect(all.length).toBeGreaterThan(0);
    for (const messages of all)
      expect({ order: messages, ...run(messages, row.desktop ?? false) }).toMatchObject({
        order: messages,
        ...row.ends,
      });
  });
});
