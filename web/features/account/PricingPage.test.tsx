import { fireEvent, screen, waitFor } from '@testing-library/react';
import toast from 'react-hot-toast';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Plan, Subscription } from '../../data/billing/billingService';
import { openExternalUrl } from '../../shared/host/openExternalUrl';
import { logChatActivity } from '../../shared/support/chatWidget';
import { installFakeApi, type RecordedRequest } from '../../test/fakeApi';
import { renderWithProviders } from '../../test/renderWithProviders';
import { planChange } from './planChange';
import PricingPage from './PricingPage';

vi.mock('../../shared/support/chatWidget', () => ({ logChatActivity: vi.fn() }));
vi.mock('../../shared/host/openExternalUrl', () => ({ openExternalUrl: vi.fn() }));
vi.mock('react-hot-toast', () => ({ default: { success: vi.fn(), error: vi.fn() } }));

const api = installFakeApi();

const plan = (name: string, id: string, popular = false): Plan => ({
  id,
  name,
  description: `${name} plan`,
  popular,
  features: [`${name} feature`],
  userLimit: name === 'Team' ? 4 : 1,
  pricePerUser: name === 'Team' ? { monthly: 10, yearly: 100 } : { monthly: 0, yearly: 0 },
  monthly_price: { amount: name === 'Hobby' ? 0 : 10, priceId: `price_${id}_monthly` },
  yearly_price: {
    amount: name === 'Hobby' ? 0 : 100,
    priceId: `price_${id}_yearly`,
    ...(name === 'Team' ? { additionalMemberPriceId: 'price_team_seat_yearly' } : {}),
  },
});
const plans = [plan('Hobby', 'hobby'), plan('Pro', 'pro', true), plan('Team', 'team')];

const subscribed = (priceId: string, status = 'active'): Subscription => {
  const id = priceId.split('_')[1];
  const subscribedPlan = plans.find((p) => p.id === id) ?? plan('Hobby', 'hobby');
  return {
    id: 'sub_1',
    priceId,
    status,
    plan: subscribedPlan,
    userSeats: subscribedPlan.userLimit,
  };
};

function answerWith(
  subscription: Subscription | null,
  checkoutUrl = 'http://127.0.0.1:8790/fake-checkout?session=abc',
) {
  api.answer = (request: RecordedRequest) => {
    if (request.url === '/billing/plans')
      return { status: 200, body: { success: true, data: plans } };
    if (request.url === '/billing/subscription')
      return { status: 200, body: { success: true, data: { subscription, usage: null } } };
    if (request.url === '/billing/checkout')
      return { status: 200, body: { success: true, data: { url: checkoutUrl } } };
    return { status: 200, body: { success: true, data: subscription } };
  };
}

const posts = () => api.requests.filter((request) => request.method === 'POST');
const card = (name: string) =>
  screen.getByRole('heading', { name, level: 3 }).closest('.pricing-card') as HTMLElement;
const cardButton = (name: string) => card(name).querySelector('.plan-button') as HTMLButtonElement;

async function openPricing(subscription: Subscription | null, path = '/upgrade', url?: string) {
  answerWith(subscription, url);
  const view = renderWithProviders(<PricingPage />, { path });
  await screen.findByRole('heading', { name: 'Team', level: 3 });
  await waitFor(() =>
    expect(view.store.getState().billing.subscription?.priceId).toBe(subscription?.priceId),
  );
  return view;
}

beforeEach(() => {
  vi.mocked(toast.error).mockClear();
  vi.mocked(logChatActivity).mockClear();
  vi.mocked(openExternalUrl).mockClear();
});

describe('the plan-change rules', () => {
  // Every current plan against every chosen plan.
  it.each([
    ['hobby', 'Hobby', 'already-subscribed'],
    ['hobby', 'Pro', 'checkout'],
    ['hobby', 'Team', 'checkout'],
    ['pro', 'Hobby', 'cancel'],
    ['pro', 'Pro', 'already-subscribed'],
    ['pro', 'Team', 'seats'],
    ['team', 'Hobby', 'cancel'],
    ['team', 'Pro', 'update'],
    ['team', 'Team', 'already-subscribed'],
    ['', 'Pro', 'already-subscribed'],
    ['Gold', 'Hobby', 'already-subscribed'],
  ])('from %s, choosing %s: %s', (current, chosen, action) => {
    expect(planChange(current, chosen)).toBe(action);
  });
});

describe('the pricing page', () => {
  it('marks the yearly Pro subscription as current only on Yearly', async () => {
    await openPricing(subscribed('price_pro_yearly'));
    fireEvent.click(screen.getByRole('button', { name: /Yearly/ }));
    expect(cardButton('Pro')).toHaveTextContent('Current');
    expect(cardButton('Pro')).toBeDisabled();
    expect(cardButton('Pro').className).toBe('plan-button secondary');
    expect(cardButton('Team').className).toBe('plan-button primary');
    fireEvent.click(screen.getByRole('button', { name: 'Monthly' }));
    expect(cardButton('Pro')).toHaveTextContent('Update');
    expect(cardButton('Pro')).toBeEnabled();
    fireEvent.click(cardButton('Pro'));
    expect(toast.error).toHaveBeenCalledWith('You are already subscribed to this plan');
    expect(posts()).toEqual([]);
  });

  it('shows the Team price per user with the cycle', async () => {
    await openPricing(null);
    expect(card('Team').querySelector('.plan-description')).toHaveTextContent(
      'Team plan, $10 per user per month',
    );
  });

  it('goes from Hobby straight to a checkout of the chosen price, forgetting the session before it leaves', async () => {
    const view = await openPricing(null);
    fireEvent.click(cardButton('Team'));
    await waitFor(() => expect(openExternalUrl).toHaveBeenCalled());
    expect(logChatActivity).toHaveBeenCalledWith('checkout_initiated');
    expect(posts()[0]).toMatchObject({
      url: '/billing/checkout',
      body: { priceId: 'price_team_monthly', additionalUserCount: 0 },
    });
    expect(openExternalUrl).toHaveBeenCalledWith(
      'http://127.0.0.1:8790/fake-checkout?session=abc',
      {
        webTarget: '_self',
      },
    );
    expect(view.store.getState().billing.checkoutSession).toBeNull();
  });

  it.each([
    'http://checkout.stripe.com/c/pay',
    'javascript:alert(1)',
    'https://evil.test/fake-checkout',
    'http://127.0.0.1:8790/somewhere-else',
  ])('refuses to follow the checkout address %s', async (url) => {
    await openPricing(null, '/upgrade', url);
    fireEvent.click(cardButton('Pro'));
    await waitFor(() =>
      expect(toast.error).toHaveBeenCalledWith('The checkout page could not be opened'),
    );
    expect(openExternalUrl).not.toHaveBeenCalled();
  });

  it('asks before going back to Hobby, and cancels at the period end', async () => {
    await openPricing(subscribed('price_team_monthly'));
    fireEvent.click(cardButton('Hobby'));
    expect(
      screen.getByText(/downgrade to the Hobby plan\? This will take effect/),
    ).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel Subscription' }));
    await waitFor(() =>
      expect(posts()[0]).toMatchObject({
        url: '/billing/cancel',
        body: { cancelAtPeriodEnd: true },
      }),
    );
    expect(logChatActivity).toHaveBeenCalledWith('subscription_cancelled');
  });

  it('moves Team to Pro after the update confirmation, as a downgrade', async () => {
    await openPricing(subscribed('price_team_monthly'));
    fireEvent.click(cardButton('Pro'));
    fireEvent.click(screen.getByRole('button', { name: 'Update Plan' }));
    await waitFor(() =>
      expect(posts()[0]).toMatchObject({
        url: '/billing/update',
        body: {
          basePriceId: 'price_pro_monthly',
          additionalPriceId: null,
          additionalUserCount: null,
          updateMode: 'UPDATE_BASE_PLAN',
        },
      }),
    );
    expect(logChatActivity).toHaveBeenCalledWith('subscription_downgraded');
  });

  it('opens the seats dialog for Pro to Team and sends nothing until it is confirmed', async () => {
    await openPricing(subscribed('price_pro_monthly'));
    fireEvent.click(cardButton('Team'));
    expect(await screen.findByRole('dialog', { name: 'Update Extra Seats' })).toBeInTheDocument();
    expect(posts()).toEqual([]);
  });

  it('re-activates a cancelled subscription from its own card', async () => {
    await openPricing(subscribed('price_pro_monthly', 'Cancel_at_period_end'));
    expect(cardButton('Pro')).toHaveTextContent('Re-activate');
    expect(cardButton('Pro').className).toBe('plan-button primary');
    fireEvent.click(cardButton('Pro'));
    await waitFor(() =>
      expect(posts()[0]).toMatchObject({
        url: '/billing/update',
        body: { basePriceId: 'price_pro_monthly' },
      }),
    );
  });

  it('applies a discount address once: yearly Pro checkout with the code', async () => {
    await openPricing(null, '/upgrade?discount=FIRSTYEAR50');
    await waitFor(() => expect(posts()).toHaveLength(1));
    expect(posts()[0]?.body).toEqual({
      priceId: 'price_pro_yearly',
      promoCode: 'FIRSTYEAR50',
      additionalUserCount: 0,
    });
    expect(screen.getByRole('button', { name: /Yearly/ })).toHaveClass('active');
  });

  it('shows the load error line for any billing failure', async () => {
    api.answer = () => ({ status: 500, body: {} });
    renderWithProviders(<PricingPage />, { path: '/upgrade' });
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Failed to load pricing plans. Please try again.',
    );
  });
});
