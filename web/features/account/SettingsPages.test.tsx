import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import toast from 'react-hot-toast';
import { Navigate } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { readFileSync } from 'node:fs';
import postcss, { type AtRule, type Rule } from 'postcss';
import type { Plan, Subscription } from '../../data/billing/billingService';
import { hostBridgeProperty } from '../../shared/host/isDesktopHost';
import { openExternalUrl } from '../../shared/host/openExternalUrl';
import { installFakeApi, type RecordedRequest } from '../../test/fakeApi';
import { renderWithProviders } from '../../test/renderWithProviders';
import { BillingSettings, subscriptionCycle } from './BillingSettings';
import { comingSoonText } from './ComingSoonSection';
import { DiscountDialog } from './DiscountDialog';
import SettingsLayout, { activeSettingsSection } from './SettingsLayout';
import SettingsSection from './SettingsSection';

vi.mock('../../shared/host/openExternalUrl', () => ({ openExternalUrl: vi.fn() }));
vi.mock('react-hot-toast', () => ({ default: { success: vi.fn(), error: vi.fn() } }));

const api = installFakeApi();

const team: Plan = {
  id: 'team',
  name: 'Team',
  description: 'Team plan',
  popular: false,
  features: [],
  userLimit: 4,
  pricePerUser: { monthly: 10, yearly: 100 },
  monthly_price: { amount: 40, priceId: 'price_team_monthly', additionalMemberPriceId: 'seat_m' },
  yearly_price: { amount: 400, priceId: 'price_team_yearly', additionalMemberPriceId: 'seat_y' },
};
const subscription = (overrides: Partial<Subscription> = {}): Subscription => ({
  id: 'sub_1',
  priceId: 'price_team_yearly',
  status: 'active',
  plan: team,
  userSeats: 6,
  ...overrides,
});

function answer(
  sub: Subscription | null,
  portal: unknown = 'http://127.0.0.1:8790/fake-portal?session=s',
) {
  api.answer = (request: RecordedRequest) => {
    if (request.url === '/billing/subscription')
      return { status: 200, body: { success: true, data: { subscription: sub, usage: null } } };
    if (request.url === '/billing/billingPortalSession')
      return { status: 200, body: { success: true, data: portal } };
    return { status: 200, body: { success: true, data: [] } };
  };
}

beforeEach(() => {
  vi.mocked(openExternalUrl).mockClear();
  vi.mocked(toast.error).mockClear();
  vi.mocked(toast.success).mockClear();
});

describe('the settings frame', () => {
  it.each([
    ['/settings/billing', 'billing'],
    ['/settings', 'general'],
    ['/settings/org-members/', 'org-members'],
  ])('takes the section of %s as %s', (path, section) => {
    expect(activeSettingsSection(path)).toBe(section);
  });

  it('reaches the members page from its "Members" entry, which is then the active one', async () => {
    const routes = [
      {
        path: '/settings',
        element: <SettingsLayout />,
        children: [
          { index: true, element: <Navigate to="general" replace /> },
          { path: 'org-members', element: <h1>Organization members</h1> },
          { path: ':section', element: <SettingsSection /> },
        ],
      },
    ];
    answer(null);
    const view = renderWithProviders(routes, { path: '/settings/billing' });
    fireEvent.click(await screen.findByRole('button', { name: 'Members' }));
    expect(
      await screen.findByRole('heading', { name: 'Organization members' }),
    ).toBeInTheDocument();
    expect(view.router.state.location.pathname).toBe('/settings/org-members');
    expect(screen.getByRole('button', { name: 'Members' })).toHaveAttribute('aria-current', 'page');
    expect(screen.getByRole('button', { name: 'Billing' })).not.toHaveAttribute('aria-current');
    expect(screen.getByRole('heading', { name: 'Contact Us' })).toBeInTheDocument();
  });

  it('puts the Contact Us box away with its "×", and the placeholder\'s "Invite" leads to the members page', async () => {
    const routes = [
      {
        path: '/settings',
        element: <SettingsLayout />,
        children: [
          { path: 'org-members', element: <h1>Organization members</h1> },
          { path: ':section', element: <SettingsSection /> },
        ],
      },
    ];
    const view = renderWithProviders(routes, { path: '/settings/members' });
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('heading', { name: 'Contact Us' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Invite' }));
    expect(
      await screen.findByRole('heading', { name: 'Organization members' }),
    ).toBeInTheDocument();
    expect(view.router.state.location.pathname).toBe('/settings/org-members');
  });

  it('puts a space between the Contact Us text and the address', () => {
    renderWithProviders(<SettingsLayout />, { path: '/settings/general' });
    expect(document.querySelector('.contact-us-text')?.textContent).toMatch(
      /please email \S+@\S+$/,
    );
  });

  it('steps the settings card padding down at each width', () => {
    const sheet = postcss.parse(readFileSync('web/features/account/account.css', 'utf8'));
    // The last padding of `.settings-card` in force at each media condition.
    const padding = new Map<string, string>();
    sheet.walkRules((rule: Rule) => {
      if (!rule.selectors.includes('.settings-card')) return;
      const media = rule.parent?.type === 'atrule' ? (rule.parent as AtRule).params : 'all';
      rule.walkDecls('padding', (decl) => void padding.set(media, decl.value));
    });
    expect(Object.fromEntries(padding)).toEqual({
      all: '24px',
      '(max-width: 1024px)': '20px',
      '(max-width: 768px)': '16px',
      '(max-width: 480px)': '12px',
    });
  });

  it.each([
    ['privacy', 'Privacy & Security', 3],
    ['foo', 'Foo', 0],
  ])('names the section %s "%s" with %i features', (section, title, count) => {
    const text = comingSoonText(section);
    expect(text.title).toBe(title);
    expect(text.features).toHaveLength(count);
  });
});

describe('the billing section', () => {
  it.each([
    ['price_team_yearly', [team], 'yearly'],
    ['price_team_monthly', [team], 'monthly'],
    ['price_team_yearly', [], 'monthly'],
  ])('the price %s with %j plans has the cycle %s', (priceId, plans, cycle) => {
    expect(subscriptionCycle(plans, priceId, null) ?? 'monthly').toBe(cycle);
  });

  it('shows the seats as they are, unclamped, and opens the seats dialog on its own yearly cycle', async () => {
    answer(subscription());
    renderWithProviders(<BillingSettings />, { path: '/settings/billing' });
    expect(await screen.findByText('Total User Seats (4)')).toBeInTheDocument();
    const stats = document.querySelectorAll('.stats-value');
    expect([...stats].map((stat) => stat.textContent)).toEqual(['6', '-2']);
    expect((document.querySelector('.progress-bar') as HTMLElement).style.width).toBe('150%');
    expect(screen.getByText('$40')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Update Plan' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Update Seats' }));
    // The plans were not loaded here: the subscription's own plan tells the cycle.
    expect(await screen.findByText(/\$400 \/ year/)).toBeInTheDocument();
  });

  it("reads the cycle from the loaded plans when the subscription's own plan does not tell it", async () => {
    answer(
      subscription({
        plan: { ...team, monthly_price: undefined as never, yearly_price: undefined as never },
      }),
    );
    const view = renderWithProviders(<BillingSettings />, { path: '/settings/billing' });
    act(() => {
      view.store.dispatch({ type: 'billing/getPlans/fulfilled', payload: [team] });
    });
    await screen.findByText('Total User Seats (4)');
    fireEvent.click(screen.getByRole('button', { name: 'Update Seats' }));
    expect(await screen.findByText(/Team: \$0 \/ year/)).toBeInTheDocument();
  });

  it('names the free plan for an account without a subscription', async () => {
    answer(null);
    renderWithProviders(<BillingSettings />, { path: '/settings/billing' });
    expect(await screen.findByRole('heading', { name: 'Hobby' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Update Plan' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Manage Subscription' })).toBeNull();
  });

  it('offers "Re-activate Plan" for a cancelled status and hides the portal without an id', async () => {
    answer(subscription({ status: 'CANCELED', id: '' }));
    renderWithProviders(<BillingSettings />, { path: '/settings/billing' });
    expect(await screen.findByRole('button', { name: 'Re-activate Plan' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Manage Subscription' })).toBeNull();
  });

  it.each([
    ['the stand-in portal', 'http://127.0.0.1:8790/fake-portal?session=s', true],
    ['the provider portal', 'https://billing.stripe.com/p/session/x', true],
    ['a plain http page', 'http://billing.stripe.com/p/session/x', false],
    ['another site', 'https://evil.test/fake-portal', false],
    ['no address', null, false],
  ])('follows %s only when allowed', async (_, url, followed) => {
    answer(subscription(), url);
    renderWithProviders(<BillingSettings />, { path: '/settings/billing' });
    fireEvent.click(await screen.findByRole('button', { name: 'Manage Subscription' }));
    if (followed) {
      await waitFor(() =>
        expect(openExternalUrl).toHaveBeenCalledWith(url, { webTarget: '_self' }),
      );
    } else {
      await waitFor(() =>
        expect(toast.error).toHaveBeenCalledWith('Failed to manage subscription'),
      );
      expect(openExternalUrl).not.toHaveBeenCalled();
    }
  });

  it('in the desktop window, says the portal is in the browser and reads the plan again on return', async () => {
    const host = window as unknown as Record<string, unknown>;
    host[hostBridgeProperty] = { invoke: vi.fn(async () => null), convertFileSrc: String };
    try {
      answer(subscription());
      renderWithProviders(<BillingSettings />, { path: '/settings/billing' });
      fireEvent.click(await screen.findByRole('button', { name: 'Manage Subscription' }));
      expect(await screen.findByRole('status')).toHaveTextContent(
        'Your subscription opens in your browser.',
      );
      answer(subscription({ userSeats: 8 }));
      act(() => {
        window.dispatchEvent(new Event('focus'));
      });
      await waitFor(() =>
        expect([...document.querySelectorAll('.stats-value')].map((s) => s.textContent)).toEqual([
          '8',
          '-4',
        ]),
      );
      expect(screen.queryByRole('status')).toBeNull();
    } finally {
      delete host[hostBridgeProperty];
    }
  });

  it('in the desktop window, reads the plan once when the window comes back focused and shown', async () => {
    const host = window as unknown as Record<string, unknown>;
    host[hostBridgeProperty] = { invoke: vi.fn(async () => null), convertFileSrc: String };
    try {
      answer(subscription());
      const view = renderWithProviders(<BillingSettings />, { path: '/settings/billing' });
      fireEvent.click(await screen.findByRole('button', { name: 'Manage Subscription' }));
      await screen.findByRole('status');
      await waitFor(() => expect(view.store.getState().billing.isLoading).toBe(false));
      const reads = () => api.requests.filter((r) => r.url === '/billing/subscription').length;
      const before = reads();
      answer(subscription({ userSeats: 8 }));
      act(() => {
        window.dispatchEvent(new Event('focus'));
        document.dispatchEvent(new Event('visibilitychange'));
      });
      await waitFor(() => expect(view.store.getState().billing.subscription?.userSeats).toBe(8));
      expect(reads()).toBe(before + 1);
    } finally {
      delete host[hostBridgeProperty];
    }
  });

  it('shows its own error, not a crash, for a subscription whose plan has a field of the wrong kind', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    answer(
      subscription({
        plan: { ...team, monthly_price: { amount: { value: 40 } as never, priceId: 'p' } },
      }),
    );
    renderWithProviders(<BillingSettings />, { path: '/settings/billing' });
    expect(
      await screen.findByText(
        'Failed to load billing information: The subscription answer is not a subscription',
      ),
    ).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Retry' })).toBeInTheDocument();
  });

  it('shows the error view with a retry that asks for the status again', async () => {
    api.answer = () => ({ status: 500, body: {} });
    renderWithProviders(<BillingSettings />, { path: '/settings/billing' });
    expect(
      await screen.findByText(
        'Failed to load billing information: Request failed with status code 500',
      ),
    ).toBeInTheDocument();
    answer(subscription());
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(await screen.findByText('Total User Seats (4)')).toBeInTheDocument();
  });
});

describe('the discount dialog', () => {
  afterEach(() => vi.useRealTimers());

  it('marks the code copied for two seconds after the clipboard took it', async () => {
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    renderWithProviders(<DiscountDialog open onClose={() => {}} />, { path: '/' });
    vi.useFakeTimers();
    const copy = screen.getByRole('button', { name: 'Copy discount code' });
    await act(async () => {
      fireEvent.click(copy);
    });
    expect(copy).toHaveClass('copied');
    expect(toast.success).toHaveBeenCalledWith('Discount code copied!');
    act(() => vi.advanceTimersByTime(1999));
    expect(copy).toHaveClass('copied');
    act(() => vi.advanceTimersByTime(1));
    expect(copy).not.toHaveClass('copied');
  });

  it('changes nothing when the clipboard refuses', async () => {
    const writeText = vi.fn().mockRejectedValue(new Error('denied'));
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    renderWithProviders(<DiscountDialog open onClose={() => {}} />, { path: '/' });
    const copy = screen.getByRole('button', { name: 'Copy discount code' });
    await act(async () => {
      fireEvent.click(copy);
    });
    expect(copy).not.toHaveClass('copied');
    expect(toast.success).not.toHaveBeenCalled();
  });

  it('"Apply Discount" closes and opens the pricing page with the code', () => {
    const onClose = vi.fn();
    const view = renderWithProviders(<DiscountDialog open onClose={onClose} />, { path: '/' });
    fireEvent.click(screen.getByRole('button', { name: 'Apply Discount' }));
    expect(onClose).toHaveBeenCalled();
    expect(view.router.state.location.pathname + view.router.state.location.search).toBe(
      '/upgrade?discount=FIRSTYEAR50',
    );
  });
});
