import { act, fireEvent, screen } from '@testing-library/react';
import toast from 'react-hot-toast';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { logChatActivity } from '../../shared/support/chatWidget';
import type { Plan, Subscription } from '../../data/billing/billingService';
import { installFakeApi } from '../../test/fakeApi';
import { renderWithProviders } from '../../test/renderWithProviders';
import { TeamSeatsModal, type TeamSeatsModalProps } from './TeamSeatsModal';

vi.mock('react-hot-toast', () => ({ default: { success: vi.fn(), error: vi.fn() } }));
vi.mock('../../shared/support/chatWidget', () => ({ logChatActivity: vi.fn() }));

const api = installFakeApi();

const team: Plan = {
  id: 'team',
  name: 'Team',
  description: 'For teams',
  popular: false,
  features: [],
  userLimit: 4,
  pricePerUser: { monthly: 10, yearly: 100 },
  monthly_price: { amount: 40, priceId: 'price_team_monthly', additionalMemberPriceId: 'seat_m' },
  yearly_price: { amount: 400, priceId: 'price_team_yearly', additionalMemberPriceId: 'seat_y' },
};

function showDialog(props: Partial<TeamSeatsModalProps> = {}) {
  const closeModal = vi.fn();
  renderWithProviders(
    <TeamSeatsModal
      isOpen
      closeModal={closeModal}
      plan={team}
      billingCycle="monthly"
      isUpdate={false}
      updateMode={null}
      currentSubscription={null}
      {...props}
    />,
  );
  return { closeModal };
}

const seats = () => screen.getByLabelText(/ seats$/).textContent;
const press = (name: string) => fireEvent.click(screen.getByRole('button', { name }));

beforeEach(() => {
  vi.mocked(toast.error).mockClear();
  vi.mocked(logChatActivity).mockClear();
});

describe('the seats dialog in checkout mode', () => {
  it('keeps space between the title’s divider and the first sentence', () => {
    showDialog();
    const content = document.querySelector('.MuiDialogContent-root')!;
    expect(content.previousElementSibling).toHaveClass('MuiDialogTitle-root');
    // The library's rule for content right after a title sets its top padding to 0.
    expect(getComputedStyle(content).paddingTop).toBe('16px');
    expect(getComputedStyle(content).borderTopStyle).toBe('solid');
  });

  it('prices the seats beyond those included and checks out for them', async () => {
    const { closeModal } = showDialog();
    expect(screen.getByRole('dialog', { name: 'Update Extra Seats' })).toBeInTheDocument();
    expect(seats()).toBe('4');
    expect(screen.getByRole('button', { name: 'Remove a seat' })).toBeDisabled();
    press('Add a seat');
    press('Add a seat');
    expect(seats()).toBe('6');
    expect(screen.getByText('+$20')).toBeInTheDocument();
    expect(screen.getByText('$60.00')).toBeInTheDocument();
    expect(screen.getByText(/\( 4 Covered\)/)).toBeInTheDocument();

    press('Update Subscription');
    await act(async () => {});
    expect(api.requests[0]).toMatchObject({
      method: 'POST',
      url: '/billing/checkout',
      body: { priceId: 'price_team_monthly', additionalUserCount: 2 },
    });
    expect(logChatActivity).toHaveBeenCalledWith('checkout_initiated');
    expect(closeModal).toHaveBeenCalled();
  });

  it.each([
    ['checkout', { isUpdate: false, updateMode: null }],
    ['base-plan', { isUpdate: true, updateMode: 'UPDATE_BASE_PLAN' as const }],
  ])('in %s mode, totals a plan without a per-user price at its cycle amount', (_, mode) => {
    const { pricePerUser: _unpriced, ...withoutSeatPrice } = team;
    showDialog({ ...mode, plan: withoutSeatPrice as Plan });
    expect(screen.getByText('Team Plan Subtotal')).toBeInTheDocument();
    expect(screen.getByText('$40.00')).toBeInTheDocument();
    expect(screen.queryByText('$0.00')).toBeNull();
  });

  it('"Back" closes without a request', () => {
    const { closeModal } = showDialog();
    press('Back');
    expect(closeModal).toHaveBeenCalled();
    expect(api.requests).toEqual([]);
  });
});

describe('the seats dialog in seat mode', () => {
  const subscription: Subscription = {
    id: 's1',
    priceId: 'price_team_monthly',
    status: 'active',
    plan: team,
    userSeats: 6,
  };

  it('starts at the subscription\u2019s seats and refuses an unchanged count', () => {
    const { closeModal } = showDialog({
      isUpdate: true,
      updateMode: 'UPDATE_USER_SEATS',
      currentSubscription: subscription,
    });
    expect(seats()).toBe('6');
    press('Update Subscription');
    expect(toast.error).toHaveBeenCalledWith('You have not changed the number of seats. ');
    expect(closeModal).not.toHaveBeenCalled();
    expect(api.requests).toEqual([]);
  });

  const seatless: Plan = {
    ...team,
    monthly_price: { amount: 40, priceId: 'price_team_monthly' },
  } as Plan;

  it.each([
    ['without a plan anywhere', { plan: null }, 'Current plan not found'],
    [
      'for a plan without a seat price',
      {
        plan: seatless,
        currentSubscription: { ...subscription, plan: seatless },
      },
      'Additional price ID not found',
    ],
  ])('%s, says so and sends nothing', (_, props, message) => {
    const { closeModal } = showDialog({
      isUpdate: true,
      updateMode: 'UPDATE_USER_SEATS',
      ...props,
    });
    press('Add a seat');
    press('Update Subscription');
    expect(toast.error).toHaveBeenCalledWith(message);
    expect(closeModal).not.toHaveBeenCalled();
    expect(api.requests).toEqual([]);
  });
});

describe('the price per extra seat', () => {
  const unpriced = { ...team, pricePerUser: undefined } as unknown as Plan;
  const monthlyOnly = { ...team, pricePerUser: { monthly: 10 } } as unknown as Plan;
  const subscription: Subscription = {
    id: 's1',
    priceId: 'price_team_monthly',
    status: 'active',
    plan: unpriced,
    userSeats: 6,
  };

  it.each([
    ['checkout, priced', {}, '$10 per user per month'],
    ['checkout, no per-user price', { plan: unpriced }, null],
    ['checkout, none for the cycle', { plan: monthlyOnly, billingCycle: 'yearly' as const }, null],
    [
      'a base-plan change, no per-user price',
      { plan: unpriced, isUpdate: true, updateMode: 'UPDATE_BASE_PLAN' as const },
      null,
    ],
    [
      'a seat change, no per-user price',
      {
        plan: unpriced,
        isUpdate: true,
        updateMode: 'UPDATE_USER_SEATS' as const,
        currentSubscription: subscription,
      },
      null,
    ],
  ])('%s', (_case, props, line) => {
    showDialog(props);
    const dialog = screen.getByRole('dialog');
    expect(dialog.textContent).not.toContain('undefined');
    const shown = screen.queryByText(/ per user per /);
    if (line === null) expect(shown).toBeNull();
    else expect(shown).toHaveTextContent(line);
  });
});
