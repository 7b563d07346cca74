import { describe, expect, it } from 'vitest';
import { buildHighlightMarkers, colorForInterestType } from './highlightMarkers';
import {
  buildWatchUrlAt,
  getYouTubeErrorText,
  playerVarsFor,
  watchHref,
  youtubeErrorCode,
} from './youtubeRules';

const sub = (references: string[], interest_type = 'signal') => ({
  name: 's',
  interest_type,
  references,
});

describe('highlight markers', () => {
  it('places each branch with sub-branches at its earliest referenced time, sorted, and keeps the branch indexes', () => {
    const markers = buildHighlightMarkers({
      branches: [
        { name: 'late', subbranches: [sub(['(1:02:03) a', '12:30 b']), sub(['0:00 none'])] },
        { name: 'empty', subbranches: [] },
        { name: 'untimed', subbranches: [sub(['no time here'])] },
        { name: 'early', subbranches: [sub(['(3:02:03) c']), sub(['1:02 d'])] },
      ],
    });
    expect(markers.map((m) => [m.id, m.branchIndex, m.timestamp, m.branchName])).toEqual([
      ['branch-2', 2, 2, 'untimed'],
      ['branch-3', 3, 62, 'early'],
      ['branch-0', 0, 750, 'late'],
    ]);
    expect(markers[2]!.subbranches).toEqual([
      {
        name: 's',
        interest_type: 'signal',
        references: ['(1:02:03) a', '12:30 b'],
        color: '#45b7d1',
      },
      { name: 's', interest_type: 'signal', references: ['0:00 none'], color: '#45b7d1' },
    ]);
  });

  it('reads the branches of an analysis that holds its hierarchy, and none of nothing', () => {
    const hierarchy = { branches: [{ name: 'b', subbranches: [sub([])] }] };
    expect(buildHighlightMarkers({ hierarchy })).toHaveLength(1);
    expect(buildHighlightMarkers(null)).toEqual([]);
    expect(buildHighlightMarkers({ branches: [] })).toEqual([]);
  });

  it.each([
    ['abc', '#ff6b6b'],
    ['signal', '#45b7d1'],
    [undefined, '#ff6b6b'],
  ])('colours the interest type %j %s', (type, colour) => {
    expect(colorForInterestType(type)).toBe(colour);
  });
});

describe('the YouTube viewer rules', () => {
  it.each([
    [2, false, 'Invalid YouTube video request. Please check the URL/video ID.'],
    [5, false, 'The desktop player could not initialize this video. Try opening it on YouTube.'],
    [100, false, 'This video is private or was removed from YouTube.'],
    [101, true, 'Playback on embedded players is disabled by the video owner.'],
    [150, false, 'Playback on embedded players is disabled by the video owner.'],
    [null, true, 'This video failed to load in desktop preview. Open it on YouTube to continue.'],
    [7, false, 'This video is currently unavailable in the embedded player.'],
  ])('error %j (desktop preview %s) reads %j', (code, desktop, text) => {
    expect(getYouTubeErrorText(code, desktop)).toBe(text);
  });

  it.each([
    [150, 150],
    ['5', 5],
    [new Error('script failed'), null],
    [undefined, null],
  ])('takes the error data %j as the code %j', (data, code) => {
    expect(youtubeErrorCode(data)).toBe(code);
  });

  it('opens the watch page at whole seconds, and only http(s) addresses become links', () => {
    expect(buildWatchUrlAt('dQw4w9WgXcQ', '', 62.9)).toBe(
      'https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=62s',
    );
    expect(buildWatchUrlAt('', 'https://youtu.be/x?a=1', -3)).toBe('https://youtu.be/x?a=1&t=0s');
    expect(watchHref(buildWatchUrlAt('', 'javascript:alert(1)//youtube.com', 5))).toBeUndefined();
  });

  it('gives the page origin to the player only on an http(s) page', () => {
    expect(playerVarsFor('http://localhost:9527')).toEqual({
      enablejsapi: 1,
      rel: 0,
      origin: 'http://localhost:9527',
      widget_referrer: 'http://localhost:9527',
    });
    expect(playerVarsFor('app://localhost')).toEqual({ enablejsapi: 1, rel: 0 });
  });
});
