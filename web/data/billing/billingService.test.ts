import { describe, expect, it } from 'vitest';
import { installFakeApi } from '../../test/fakeApi';
import { getPlans, getSubscriptionStatus, isPlan } from './billingService';

const api = installFakeApi();

const team = {
  id: 'team',
  name: 'Team',
  description: 'For groups',
  popular: false,
  featuresHeader: 'Everything in Pro, plus',
  features: ['Shared spaces', 'Roles'],
  userLimit: 4,
  pricePerUser: { monthly: 10, yearly: 100 },
  monthly_price: { amount: 40, priceId: 'price_team_monthly', additionalMemberPriceId: 'seat_m' },
  yearly_price: { amount: 400, priceId: 'price_team_yearly', additionalMemberPriceId: 'seat_y' },
  originalPrice: 12,
};

/** The Team plan with one field changed (`undefined` removes it). */
const teamWith = (field: string, value: unknown) => {
  const entry: Record<string, unknown> = { ...team, [field]: value };
  if (value === undefined) delete entry[field];
  return entry;
};

describe('isPlan', () => {
  it.each([
    ['a whole plan', team],
    ['only a name', { name: 'Hobby' }],
    ['no features', teamWith('features', undefined)],
    ['no description', teamWith('description', undefined)],
    ['null for what may be missing', { ...team, featuresHeader: null, originalPrice: null }],
    ['no per-user price', teamWith('pricePerUser', undefined)],
    ['a price without an id', teamWith('monthly_price', { amount: 0 })],
    ['an empty feature list', teamWith('features', [])],
  ])('takes %s', (_case, entry) => {
    expect(isPlan(entry)).toBe(true);
  });

  it.each([
    ['not an object', 'Team'],
    ['a list', [team]],
    ['null', null],
    ['no name', teamWith('name', undefined)],
    ['a number as name', teamWith('name', 3)],
    ['features as one text', teamWith('features', 'Shared spaces')],
    ['features as an object', teamWith('features', { first: 'Shared spaces' })],
    ['features holding an object', teamWith('features', ['Roles', { text: 'Shared' }])],
    ['features holding a number', teamWith('features', ['Roles', 2])],
    ['a description that is an object', teamWith('description', { text: 'For groups' })],
    ['a description that is a list', teamWith('description', ['For groups'])],
    ['a features header that is an object', teamWith('featuresHeader', { text: 'All' })],
    ['popular as a text', teamWith('popular', 'yes')],
    ['an id that is an object', teamWith('id', { value: 'team' })],
    ['a seat count as a text', teamWith('userLimit', '4')],
    ['a per-user price as a number', teamWith('pricePerUser', 10)],
    ['a per-user price as a text', teamWith('pricePerUser', { monthly: '10', yearly: 100 })],
    ['a price as a number', teamWith('yearly_price', 400)],
    ['an amount as a text', teamWith('monthly_price', { amount: '40', priceId: 'p' })],
    ['a price id as a number', teamWith('yearly_price', { amount: 400, priceId: 7 })],
    ['a seat price id as an object', teamWith('yearly_price', { additionalMemberPriceId: {} })],
    ['an original price as a text', teamWith('originalPrice', '12')],
  ])('refuses %s', (_case, entry) => {
    expect(isPlan(entry)).toBe(false);
  });
});

describe('getPlans', () => {
  it('resolves with well-formed plans and refuses a list with one bad entry', async () => {
    api.answer = () => ({ status: 200, body: { success: true, data: [team] } });
    await expect(getPlans()).resolves.toEqual({ data: [team] });
    api.answer = () => ({
      status: 200,
      body: { success: true, data: [team, teamWith('features', 'Shared spaces')] },
    });
    await expect(getPlans()).rejects.toThrow('The plans answer is not a list of plans');
  });
});

describe('getSubscriptionStatus', () => {
  const subscription = {
    id: 'sub_1',
    priceId: 'price_team_monthly',
    status: 'active',
    userSeats: 4,
    plan: team,
  };
  const answering = (data: unknown) => {
    api.answer = () => ({ status: 200, body: { success: true, data } });
  };

  it.each([
    ['a whole subscription', { subscription, usage: { links: 3 } }],
    ['no subscription', { subscription: null, usage: null }],
    [
      'a subscription with fields missing',
      { subscription: { plan: { name: 'Pro' } }, usage: null },
    ],
  ])('takes %s', async (_case, data) => {
    answering(data);
    await expect(getSubscriptionStatus()).resolves.toEqual({ data });
  });

  it.each([
    [
      'a price amount that is an object',
      { ...subscription, plan: teamWith('monthly_price', { amount: { value: 40 } }) },
    ],
    ['a plan without a name', { ...subscription, plan: teamWith('name', undefined) }],
    ['a plan that is a text', { ...subscription, plan: 'Team' }],
    ['a seat count as a text', { ...subscription, userSeats: '4' }],
    ['a status that is an object', { ...subscription, status: { text: 'active' } }],
    ['a subscription that is a list', [subscription]],
  ])('refuses a subscription with %s, as it refuses bad plans', async (_case, bad) => {
    answering({ subscription: bad, usage: null });
    await expect(getSubscriptionStatus()).rejects.toThrow(
      'The subscription answer is not a subscription',
    );
  });
});
