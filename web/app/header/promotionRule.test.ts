import { describe, expect, it } from 'vitest';
import { isPromotionShown } from './promotionRule';

describe('the first-time promotion', () => {
  it.each([
    ['2025-12-31T23:59:58Z', true],
    ['2025-12-31T23:59:59Z', true],
    ['2025-12-31T23:59:59.000Z', true],
    ['2026-01-01T00:00:00Z', false],
    ['2025-12-31T23:59:59.001Z', false],
    ['2020-05-01T10:00:00Z', true],
    ['not a date', false],
    ['', false],
    [undefined, false],
  ])('for an account created at %j shows: %s', (createdAt, shown) => {
    expect(isPromotionShown({ profileCheckDone: true, subscription: null, createdAt })).toBe(shown);
  });

  it('waits for the profile check to finish', () => {
    expect(
      isPromotionShown({ profileCheckDone: false, subscription: null, createdAt: '2025-01-01' }),
    ).toBe(false);
  });

  it('is hidden for a subscriber', () => {
    expect(
      isPromotionShown({
        profileCheckDone: true,
        subscription: { plan: 'Pro' },
        createdAt: '2025-01-01T00:00:00Z',
      }),
    ).toBe(false);
  });
});
