import { describe, expect, it } from 'vitest';
import {
  getSignalUsefulnessLabel,
  isResourceAnalysed,
  publicSpaceLink,
  sectionKey,
  spaceResourceCount,
  toSignalUsefulnessScore,
  type SignalUsefulnessKey,
} from './records';

describe('usefulness', () => {
  it.each<[SignalUsefulnessKey, string]>([
    ['NotUseful', 'Not Useful'],
    ['Useful', 'Useful'],
    ['VeryUseful', 'Very Useful'],
  ])('labels %s as %j', (key, label) => {
    expect(getSignalUsefulnessLabel(key)).toBe(label);
  });

  it.each([
    ['Not Useful', 1],
    ['Useful', 2],
    ['Very Useful', 3],
    ['useful', 0],
    ['VeryUseful', 0],
    [undefined, 0],
    [null, 0],
  ])('scores %j as %i', (label, score) => {
    expect(toSignalUsefulnessScore(label)).toBe(score);
  });
});

describe('derived facts of records', () => {
  it.each([
    [undefined, false],
    [{}, false],
    [{ a: { count: 0, highlights: [] }, b: { count: 0 } }, false],
    [{ a: { count: 0 }, b: { count: 2 } }, true],
  ])('counts a resource with the tag highlights %j as analysed: %s', (tagHighlights, analysed) => {
    expect(isResourceAnalysed({ tagHighlights })).toBe(analysed);
  });

  it.each([
    [{ resourceCount: 3, sharedResourcesCount: 9 }, 3],
    [{ resourceCount: 0, sharedResourcesCount: 9 }, 0],
    [{ sharedResourcesCount: 9 }, 9],
    [{ resourceCount: null, sharedResourcesCount: null }, 0],
    [{}, 0],
  ])('counts the resources of %j as %i', (space, count) => {
    expect(spaceResourceCount(space)).toBe(count);
  });

  it('keys branch memory by "branch_" and the index, and builds the shareable link', () => {
    expect(sectionKey(0)).toBe('branch_0');
    expect(publicSpaceLink('http://localhost:9527', 's 1', 'a&b')).toBe(
      'http://localhost:9527/public/spaces/s%201?token=a%26b',
    );
  });
});
