import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import toast from 'react-hot-toast';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Plan, Subscription } from '../../data/billing/billingService';
import { hostBridgeProperty } from '../../shared/host/isDesktopHost';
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

  it.each(['Pro', 'Team'])(
    'starts a checkout when %s is chosen after the subscription has ended',
    async (name) => {
      await openPricing(subscribed('price_pro_monthly', 'canceled'));
      expect(cardButton('Pro')).toHaveTextContent('Re-activate');
      fireEvent.click(cardButton(name));
      await waitFor(() => expect(posts()).toHaveLength(1));
      expect(posts()[0]).toMatchObject({
        url: '/billing/checkout',
        body: { priceId: `price_${name.toLowerCase()}_monthly` },
      });
    },
  );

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

describe('the pricing page before the subscription is known', () => {
  /** Answers as `answerWith`, but fails the subscription reads while `failing` is true. */
  function failSubscriptionReads(subscription: Subscription | null) {
    const control = { failing: true };
    answerWith(subscription);
    const answer = api.answer!;
    api.answer = (request: RecordedRequest) =>
      request.url === '/billing/subscription' && control.failing
        ? { status: 503, body: { success: false, message: 'Service unavailable' } }
        : answer(request);
    return control;
  }

  it.each([
    ['a discount address', '/upgrade?discount=FIRSTYEAR50'],
    ['a click on Pro or Team', '/upgrade'],
  ])(
    'starts no checkout after a failed read, for %s, until Retry reads it',
    async (_case, path) => {
      const control = failSubscriptionReads(null);
      renderWithProviders(<PricingPage />, { path });
      const alert = await screen.findByRole('alert');
      await screen.findByRole('heading', { name: 'Team', level: 3 });
      expect(alert).toHaveTextContent('Failed to load pricing plans. Please try again.');
      fireEvent.click(cardButton('Pro'));
      fireEvent.click(cardButton('Team'));
      expect(posts()).toEqual([]);
      expect(openExternalUrl).not.toHaveBeenCalled();

      control.failing = false;
      fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
      await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
      if (path.includes('discount')) {
        await waitFor(() => expect(posts()).toHaveLength(1));
        expect(posts()[0]?.body).toMatchObject({
          priceId: 'price_pro_yearly',
          promoCode: 'FIRSTYEAR50',
        });
      } else {
        await waitFor(() => expect(cardButton('Pro')).toBeEnabled());
        expect(posts()).toEqual([]);
      }
    },
  );

  it.each([
    ['an object', { plans: [] }],
    ['a text', 'Hobby, Pro, Team'],
    ['a list of something else', [1, 2]],
  ])('shows its error line when the plans answer is %s', async (_case, data) => {
    answerWith(null);
    const answer = api.answer!;
    api.answer = (request: RecordedRequest) =>
      request.url === '/billing/plans'
        ? { status: 200, body: { success: true, data } }
        : answer(request);
    const view = renderWithProviders(<PricingPage />, { path: '/upgrade' });
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Failed to load pricing plans. Please try again.',
    );
    expect(screen.getByRole('heading', { name: 'Pricing', level: 1 })).toBeInTheDocument();
    expect(view.store.getState().billing.availablePlans).toEqual([]);
  });

  it('leaves the per-user price out of the Team description when the plan has none', async () => {
    const unpriced = plans.map((p) =>
      p.name === 'Team' ? { ...p, pricePerUser: undefined as unknown as Plan['pricePerUser'] } : p,
    );
    answerWith(null);
    const answer = api.answer!;
    api.answer = (request: RecordedRequest) =>
      request.url === '/billing/plans'
        ? { status: 200, body: { success: true, data: unpriced } }
        : answer(request);
    renderWithProviders(<PricingPage />, { path: '/upgrade' });
    await screen.findByRole('heading', { name: 'Team', level: 3 });
    expect(card('Team').querySelector('.plan-description')?.textContent).toBe('Team plan');
  });

  it('drops the discount from the address in place once it is applied', async () => {
    const view = await openPricing(null, '/upgrade?discount=FIRSTYEAR50');
    await waitFor(() => expect(view.router.state.location.search).toBe(''));
    expect(view.router.state.location.pathname).toBe('/upgrade');
    expect(view.router.state.historyAction).toBe('REPLACE');
    expect(posts()).toHaveLength(1);
    // The code stays for a later checkout during this visit.
    fireEvent.click(screen.getByRole('button', { name: 'Monthly' }));
    fireEvent.click(cardButton('Team'));
    await waitFor(() => expect(posts()).toHaveLength(2));
    expect(posts()[1]?.body).toMatchObject({
      priceId: 'price_team_monthly',
      promoCode: 'FIRSTYEAR50',
    });
  });
});

describe('the pricing page in the desktop window', () => {
  const host = window as unknown as Record<string, unknown>;
  beforeEach(() => {
    host[hostBridgeProperty] = {
      invoke: vi.fn(async () => null),
      convertFileSrc: (p: string) => p,
    };
  });
  afterEach(() => {
    delete host[hostBridgeProperty];
  });

  it('says the payment continues in the browser and shows the new plan when the window is back', async () => {
    let held: Subscription | null = null;
    await openPricing(null);
    const answer = api.answer!;
    api.answer = (request: RecordedRequest) =>
      request.url === '/billing/subscription'
        ? { status: 200, body: { success: true, data: { subscription: held, usage: null } } }
        : answer(request);
    fireEvent.click(cardButton('Pro'));
    const notice = await screen.findByRole('status');
    expect(notice).toHaveTextContent('The payment continues in your browser.');
    expect(openExternalUrl).toHaveBeenCalledTimes(1);

    const reads = () => api.requests.filter((r) => r.url === '/billing/subscription').length;
    const before = reads();
    act(() => {
      window.dispatchEvent(new Event('focus'));
    });
    await waitFor(() => expect(reads()).toBe(before + 1));
    expect(screen.getByRole('status')).toBeInTheDocument();

    held = subscribed('price_pro_monthly');
    act(() => {
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await waitFor(() => expect(reads()).toBe(before + 2));
    await waitFor(() => expect(cardButton('Pro')).toHaveTextContent('Current'));
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('when the system cannot open its browser, says why and offers the address instead of the notice', async () => {
    const address = 'http://127.0.0.1:8790/fake-checkout?session=abc';
    vi.mocked(openExternalUrl).mockResolvedValueOnce('xdg-open exited with status 4');
    const writeText = vi.fn(async () => undefined);
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
    try {
      await openPricing(null, '/upgrade', address);
      fireEvent.click(cardButton('Pro'));
      const failure = await screen.findByRole('alert');
      expect(failure).toHaveTextContent(
        'The browser could not be opened: xdg-open exited with status 4',
      );
      expect(screen.queryByRole('status')).toBeNull();
      expect(screen.queryByText(/continues in your browser/)).toBeNull();
      const field = screen.getByLabelText('To pay, open this address in your browser:');
      expect(field).toHaveValue(address);
      expect(field).toHaveAttribute('readonly');
      fireEvent.click(screen.getByRole('button', { name: 'Copy' }));
      await screen.findByRole('button', { name: 'Copied' });
      expect(writeText).toHaveBeenCalledWith(address);

      // The plan is still read when the user comes back from paying by hand.
      const reads = () => api.requests.filter((r) => r.url === '/billing/subscription').length;
      const before = reads();
      act(() => {
        window.dispatchEvent(new Event('focus'));
      });
      await waitFor(() => expect(reads()).toBe(before + 1));
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('leaves no notice in a browser, where the checkout replaces the page', async () => {
    delete host[hostBridgeProperty];
    await openPricing(null);
    fireEvent.click(cardButton('Pro'));
    await waitFor(() => expect(openExternalUrl).toHaveBeenCalled());
    expect(screen.queryByRole('status')).toBeNull();
  });
});

describe('the pricing page while its requests run or fail', () => {
  it('reads "Loading..." on the chosen card and holds every button until the checkout answers', async () => {
    await openPricing(null);
    const answer = api.answer!;
    let release: () => void = () => {};
    api.answer = (request: RecordedRequest) =>
      request.url === '/billing/checkout'
        ? new Promise((resolve) => {
            release = () => resolve(answer(request) as { status: number; body: unknown });
          })
        : answer(request);
    fireEvent.click(cardButton('Pro'));
    await waitFor(() => expect(cardButton('Pro')).toHaveTextContent('Loading...'));
    expect(cardButton('Team')).toHaveTextContent('Update');
    for (const name of ['Hobby', 'Pro', 'Team']) expect(cardButton(name)).toBeDisabled();
    expect(screen.getByRole('button', { name: /Yearly/ })).toBeDisabled();
    release();
    await waitFor(() => expect(openExternalUrl).toHaveBeenCalledTimes(1));
    expect(cardButton('Pro')).toHaveTextContent('Update');
  });

  it('reads only the plans again on Retry when only the plans failed', async () => {
    answerWith(null);
    const answer = api.answer!;
    let plansFail = true;
    api.answer = (request: RecordedRequest) =>
      request.url === '/billing/plans' && plansFail ? { status: 503, body: {} } : answer(request);
    renderWithProviders(<PricingPage />, { path: '/upgrade' });
    await screen.findByRole('alert');
    const reads = (url: string) => api.requests.filter((r) => r.url === url).length;
    await waitFor(() => expect(reads('/billing/subscription')).toBe(1));
    plansFail = false;
    fireEvent.click(await screen.findByRole('button', { name: 'Retry' }));
    await screen.findByRole('heading', { name: 'Team', level: 3 });
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
    expect(reads('/billing/plans')).toBe(2);
    expect(reads('/billing/subscription')).toBe(1);
  });

  it('shows a refused checkout on the error line, with no Retry, and keeps the plans usable', async () => {
    await openPricing(null);
    const answer = api.answer!;
    api.answer = (request: RecordedRequest) =>
      request.url === '/billing/checkout' ? { status: 500, body: {} } : answer(request);
    fireEvent.click(cardButton('Pro'));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Failed to load pricing plans. Please try again.',
    );
    expect(screen.queryByRole('button', { name: 'Retry' })).toBeNull();
    await waitFor(() => expect(cardButton('Pro')).toBeEnabled());
    expect(openExternalUrl).not.toHaveBeenCalled();
  });

  it('closes the confirmation with "Close" and sends nothing', async () => {
    await openPricing(subscribed('price_team_monthly'));
    fireEvent.click(cardButton('Pro'));
    expect(screen.getByText(/update your subscription to the Pro plan\?/)).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    await waitFor(() => expect(screen.queryByText(/update your subscription/)).toBeNull());
    expect(posts()).toEqual([]);
  });

  it('applies the discount again when the address arrives again', async () => {
    const view = await openPricing(null, '/upgrade?discount=FIRSTYEAR50');
    await waitFor(() => expect(view.router.state.location.search).toBe(''));
    expect(posts()).toHaveLength(1);
    await act(() => view.router.navigate('/upgrade?discount=SPRING20'));
    await waitFor(() => expect(posts()).toHaveLength(2));
    expect(posts()[1]?.body).toMatchObject({ priceId: 'price_pro_yearly', promoCode: 'SPRING20' });
    await waitFor(() => expect(view.router.state.location.search).toBe(''));
    expect(posts()).toHaveLength(2);
  });

  it('gives the seats dialog the chosen plan on the cycle shown', async () => {
    await openPricing(subscribed('price_pro_yearly'));
    fireEvent.click(screen.getByRole('button', { name: /Yearly/ }));
    fireEvent.click(cardButton('Team'));
    const dialog = await screen.findByRole('dialog', { name: 'Update Extra Seats' });
    expect(dialog).toHaveTextContent(/per user per year/);
    expect(dialog).not.toHaveTextContent(/per month/);
  });
});
