import { act, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { billingThunks } from '../../data/billing/billingThunks';
import { installFakeApi, type RecordedRequest } from '../../test/fakeApi';
import { renderWithProviders } from '../../test/renderWithProviders';
import { PlanSelection } from './PlanSelection';
import PricingPage from './PricingPage';

// The plan screens given a plans answer with one entry they cannot show:
// the entry is refused with the whole answer, and the screen stays up.

vi.mock('react-hot-toast', () => ({ default: { success: vi.fn(), error: vi.fn() } }));

const api = installFakeApi();

const plan = (name: string) => ({
  id: name.toLowerCase(),
  name,
  description: `${name} plan`,
  popular: name === 'Pro',
  features: [`${name} feature`],
  userLimit: name === 'Team' ? 4 : 1,
  pricePerUser: { monthly: 10, yearly: 100 },
  monthly_price: { amount: 10, priceId: `price_${name.toLowerCase()}_monthly` },
  yearly_price: { amount: 100, priceId: `price_${name.toLowerCase()}_yearly` },
});

const badEntries = [
  ['features as one text', { ...plan('Pro'), features: 'Everything' }],
  ['features holding an object', { ...plan('Pro'), features: [{ text: 'Everything' }] }],
  ['a description that is an object', { ...plan('Pro'), description: { text: 'Pro plan' } }],
] as const;

function answerPlans(entry: unknown) {
  api.answer = (request: RecordedRequest) => {
    if (request.url === '/billing/plans')
      return { status: 200, body: { success: true, data: [plan('Hobby'), entry, plan('Team')] } };
    if (request.url === '/billing/subscription')
      return { status: 200, body: { success: true, data: { subscription: null, usage: null } } };
    return undefined;
  };
}

describe('a plans answer with an entry the screens cannot show', () => {
  it.each(badEntries)('the pricing page shows its load failure for %s', async (_case, entry) => {
    answerPlans(entry);
    const view = renderWithProviders(<PricingPage />, { path: '/upgrade' });
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Failed to load pricing plans. Please try again.',
    );
    expect(screen.getByRole('heading', { name: 'Pricing', level: 1 })).toBeInTheDocument();
    expect(document.querySelectorAll('.pricing-card')).toHaveLength(0);
    expect(view.store.getState().billing.availablePlans).toEqual([]);
  });

  it.each(badEntries)('the onboarding plan grid shows no plan for %s', async (_case, entry) => {
    answerPlans(entry);
    const view = renderWithProviders(
      <PlanSelection
        accountType="personal"
        setOpenDialog={vi.fn()}
        setSelectedCurrentPlan={vi.fn()}
        setCurrentBillingCycle={vi.fn()}
      />,
      { path: '/onboarding' },
    );
    await act(async () => {
      await view.store.dispatch(billingThunks.getPlans());
    });
    expect(view.store.getState().billing.error).toBe('The plans answer is not a list of plans');
    expect(screen.getByRole('button', { name: 'Monthly' })).toBeInTheDocument();
    expect(document.querySelectorAll('.pricing-card')).toHaveLength(0);
  });
});
