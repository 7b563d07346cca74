import { readFileSync } from 'node:fs';
import postcss from 'postcss';
import { act, fireEvent, screen, within } from '@testing-library/react';
import toast from 'react-hot-toast';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { hostBridgeProperty } from '../../shared/host/isDesktopHost';
import { openExternalUrl } from '../../shared/host/openExternalUrl';
import type { Plan } from '../../data/billing/billingService';
import { installFakeApi } from '../../test/fakeApi';
import { renderWithProviders } from '../../test/renderWithProviders';
import { PlanSelection } from './PlanSelection';

vi.mock('react-hot-toast', () => ({ default: { success: vi.fn(), error: vi.fn() } }));
vi.mock('../../shared/host/openExternalUrl', () => ({ openExternalUrl: vi.fn() }));

const api = installFakeApi();

const plan = (name: string, monthly: number, yearly: number, extra: Partial<Plan> = {}): Plan => ({
  id: name.toLowerCase(),
  name,
  description: `${name} plan`,
  popular: name === 'Pro',
  features: [`${name} feature`],
  userLimit: name === 'Team' ? 4 : 1,
  pricePerUser: { monthly: name === 'Team' ? 10 : 0, yearly: name === 'Team' ? 100 : 0 },
  monthly_price: { amount: monthly, priceId: `price_${name.toLowerCase()}_monthly` },
  yearly_price: { amount: yearly, priceId: `price_${name.toLowerCase()}_yearly` },
  ...extra,
});

const plans = [plan('Hobby', 0, 0), plan('Pro', 10, 99), plan('Team', 40, 400)];

function showGrid(accountType: string, shown: Plan[] = plans) {
  const host = {
    setOpenDialog: vi.fn(),
    setSelectedCurrentPlan: vi.fn(),
    setCurrentBillingCycle: vi.fn(),
  };
  const view = renderWithProviders(
    [
      { path: '/onboarding', element: <PlanSelection accountType={accountType} {...host} /> },
      { path: '/', element: <p>Home</p> },
    ],
    { path: '/onboarding' },
  );
  act(() => {
    view.store.dispatch({ type: 'billing/getPlans/fulfilled', payload: shown });
  });
  return { ...view, host };
}

const planNames = () => screen.queryAllByRole('heading', { level: 3 }).map((h) => h.textContent);
const card = (name: string) =>
  screen.getByRole('heading', { level: 3, name }).closest('.pricing-card') as HTMLElement;
const getStarted = (name: string) => within(card(name)).getByRole('button');

beforeEach(() => {
  vi.mocked(openExternalUrl).mockClear();
  vi.mocked(toast.error).mockClear();
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(2026, 5, 1, 12, 0, 0));
});

afterEach(() => {
  vi.useRealTimers();
});

describe('the plans shown', () => {
  it.each([
    ['personal', ['Hobby', 'Pro']],
    ['organization', ['Team']],
    ['join_org', ['Team']],
    ['anything else', ['Hobby', 'Pro', 'Team']],
  ])('for the account type %s: %j', (accountType, names) => {
    showGrid(accountType);
    expect(planNames()).toEqual(names);
  });

  it('starts on the yearly cycle and switches to monthly prices', () => {
    showGrid('personal');
    expect(screen.getByRole('button', { name: /Yearly/ })).toHaveClass('active');
    expect(within(card('Pro')).getByText('99')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Monthly' }));
    expect(screen.getByRole('button', { name: 'Monthly' })).toHaveClass('active');
    expect(within(card('Pro')).getByText('10')).toBeInTheDocument();
    expect(within(card('Pro')).getByText('/month')).toBeInTheDocument();
  });

  it('shows the promotional Pro price while the promotion runs', () => {
    vi.setSystemTime(new Date(2025, 11, 31, 23, 59, 59, 0));
    showGrid('personal');
    const pro = within(card('Pro'));
    expect(pro.getByText('99')).toHaveStyle({ textDecoration: 'line-through' });
    expect(pro.getByText('49')).toBeInTheDocument();
  });
});

describe('choosing a plan', () => {
  it('Hobby goes home without a purchase', async () => {
    const view = showGrid('personal');
    fireEvent.click(getStarted('Hobby'));
    await act(async () => {});
    expect(view.router.state.location.pathname).toBe('/');
    expect(api.requests).toEqual([]);
  });

  it('Team hands the plan and the cycle to the host and opens its seats dialog', () => {
    const { host } = showGrid('organization');
    fireEvent.click(screen.getByRole('button', { name: 'Monthly' }));
    fireEvent.click(getStarted('Team'));
    expect(host.setSelectedCurrentPlan).toHaveBeenCalledWith(plans[2]);
    expect(host.setCurrentBillingCycle).toHaveBeenCalledWith('monthly');
    expect(host.setOpenDialog).toHaveBeenCalledWith(true);
    expect(api.requests).toEqual([]);
  });

  it.each([
    ['yearly, during the promotion', new Date(2025, 11, 31, 23, 59, 59, 0), false, 'yearly'],
    ['yearly, after the promotion', new Date(2026, 0, 1, 0, 0, 0, 0), false, ''],
    ['monthly, during the promotion', new Date(2025, 6, 1), true, ''],
  ])('Pro %s asks for a checkout', async (_when, now, monthly, code) => {
    vi.setSystemTime(now);
    showGrid('personal');
    if (monthly) fireEvent.click(screen.getByRole('button', { name: 'Monthly' }));
    fireEvent.click(getStarted('Pro'));
    await act(async () => {});
    const checkout = api.requests.find((request) => request.url === '/billing/checkout');
    const body = checkout?.body as { priceId: string; promoCode: string };
    expect(body.priceId).toBe(monthly ? 'price_pro_monthly' : 'price_pro_yearly');
    if (code === '') expect(body.promoCode).toBe('');
    else expect(body.promoCode).toMatch(/^[A-Z0-9]+$/);
  });

  it('a paid plan whose price for the cycle is 0 or missing does nothing', async () => {
    showGrid('anything', [plan('Gold', 0, 0)]);
    fireEvent.click(getStarted('Gold'));
    await act(async () => {});
    expect(api.requests).toEqual([]);
  });

  it('while a checkout request runs, every button is disabled and all but Hobby read "Loading..."', () => {
    const view = showGrid('personal');
    act(() => {
      view.store.dispatch({ type: 'billing/createCheckoutSession/pending' });
    });
    expect(getStarted('Hobby')).toBeDisabled();
    expect(getStarted('Hobby')).toHaveTextContent('Get Started');
    expect(getStarted('Pro')).toBeDisabled();
    expect(getStarted('Pro')).toHaveTextContent('Loading...');
    expect(screen.getByRole('button', { name: 'Monthly' })).toBeEnabled();
  });
});

describe('going to checkout', () => {
  const session = (url: string) => ({
    type: 'billing/createCheckoutSession/fulfilled',
    payload: { url },
  });

  it('sends the window to an accepted checkout page and forgets the session', () => {
    const view = showGrid('personal');
    const url = 'https://checkout.stripe.com/c/pay/cs_1';
    act(() => {
      view.store.dispatch(session(url));
    });
    expect(openExternalUrl).toHaveBeenCalledWith(url, { webTarget: '_self' });
    expect(view.store.getState().billing.checkoutSession).toBeNull();
  });

  it('in the desktop window, says the payment continues in the browser and reads the plan on return', async () => {
    const host = window as unknown as Record<string, unknown>;
    host[hostBridgeProperty] = { invoke: vi.fn(async () => null), convertFileSrc: String };
    try {
      const view = showGrid('personal');
      act(() => {
        view.store.dispatch(session('https://checkout.stripe.com/c/pay/cs_1'));
      });
      expect(screen.getByRole('status')).toHaveTextContent(
        'The payment continues in your browser.',
      );
      act(() => {
        window.dispatchEvent(new Event('focus'));
      });
      await vi.waitFor(() =>
        expect(api.requests.some((request) => request.url === '/billing/subscription')).toBe(true),
      );
    } finally {
      delete host[hostBridgeProperty];
    }
  });

  it('in the desktop window, reads the plan once when the window comes back focused and shown', async () => {
    const host = window as unknown as Record<string, unknown>;
    host[hostBridgeProperty] = { invoke: vi.fn(async () => null), convertFileSrc: String };
    try {
      const view = showGrid('personal');
      act(() => {
        view.store.dispatch(session('https://checkout.stripe.com/c/pay/cs_1'));
      });
      act(() => {
        window.dispatchEvent(new Event('focus'));
        document.dispatchEvent(new Event('visibilitychange'));
      });
      await vi.waitFor(() => expect(view.store.getState().billing.isLoading).toBe(false));
      expect(
        api.requests.filter((request) => request.url === '/billing/subscription'),
      ).toHaveLength(1);
    } finally {
      delete host[hostBridgeProperty];
    }
  });

  it('back from a checkout paid in the browser, shows the plan and goes on', async () => {
    const host = window as unknown as Record<string, unknown>;
    host[hostBridgeProperty] = { invoke: vi.fn(async () => null), convertFileSrc: String };
    const team = plans[2]!;
    api.answer = (request) =>
      request.url === '/billing/subscription'
        ? {
            status: 200,
            body: {
              success: true,
              data: {
                subscription: {
                  id: 'sub1',
                  priceId: 'p',
                  status: 'active',
                  plan: team,
                  userSeats: 3,
                },
                usage: null,
              },
            },
          }
        : undefined;
    try {
      const view = showGrid('organization');
      act(() => {
        view.store.dispatch(session('https://checkout.stripe.com/c/pay/cs_1'));
      });
      act(() => {
        window.dispatchEvent(new Event('focus'));
      });
      await vi.waitFor(() =>
        expect(screen.getByRole('status')).toHaveTextContent('✅ Your Team plan is active.'),
      );
      expect(screen.queryByRole('button', { name: 'Get Started' })).toBeNull();
      fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
      expect(view.router.state.location.pathname).toBe('/');
    } finally {
      delete host[hostBridgeProperty];
    }
  });

  it('refuses any other address with an error toast', () => {
    const view = showGrid('personal');
    act(() => {
      view.store.dispatch(session('https://pay.evil.test/checkout'));
    });
    expect(openExternalUrl).not.toHaveBeenCalled();
    expect(toast.error).toHaveBeenCalled();
    expect(view.store.getState().billing.checkoutSession).toBeNull();
  });

  it('shows the back end\u2019s refusal of a checkout as an error toast', async () => {
    api.answer = () => ({
      status: 400,
      body: { error: 'priceId must name the price of a paid plan' },
    });
    showGrid('personal');
    fireEvent.click(getStarted('Pro'));
    await act(async () => {});
    expect(toast.error).toHaveBeenCalledWith('priceId must name the price of a paid plan');
    expect(openExternalUrl).not.toHaveBeenCalled();
  });
});

describe('the plan cards sheet', () => {
  it('lifts a hovered card above the enlarged popular card beside it', () => {
    const sheet = postcss.parse(readFileSync('web/features/account/planSelection.css', 'utf8'));
    const zIndexOf = (selector: string) => {
      let value: number | null = null;
      sheet.walkRules(selector, (rule) => {
        if (rule.parent?.type !== 'root') return;
        rule.walkDecls('z-index', (decl) => {
          value = Number(decl.value);
        });
      });
      return value;
    };
    expect(zIndexOf('.pricing-card:hover')).toBeGreaterThan(zIndexOf('.pricing-card.popular') ?? 0);
  });
});

describe('plans that cannot be read', () => {
  it('say so and are read again on "Retry"', async () => {
    const view = renderWithProviders(
      <PlanSelection
        accountType="personal"
        setOpenDialog={vi.fn()}
        setSelectedCurrentPlan={vi.fn()}
        setCurrentBillingCycle={vi.fn()}
      />,
      { path: '/onboarding' },
    );
    act(() => {
      view.store.dispatch({
        type: 'billing/getPlans/rejected',
        error: { message: 'down' },
        meta: { rejectedWithValue: false },
      });
    });
    expect(screen.getByRole('alert')).toHaveTextContent(
      'Failed to load pricing plans. Please try again.',
    );
    api.answer = (request) =>
      request.url.includes('plans')
        ? { status: 200, body: { success: true, data: plans } }
        : undefined;
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await vi.waitFor(() => expect(planNames()).toEqual(['Hobby', 'Pro']));
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
