import { useCallback, useState } from 'react';
import toast from 'react-hot-toast';
import type { BillingCycle, Plan, Subscription } from '../../data/billing/billingService';
import { billingThunks } from '../../data/billing/billingThunks';
import { useAppDispatch } from '../../data/hooks';
import { useWriteControl } from '../../shared/hooks/useWriteControl';
import { logChatActivity } from '../../shared/support/chatWidget';
import { planChoice, planMove } from './planChange';
import type { HandoffKind } from './useBrowserHandoff';
import { useCheckoutHandoff } from './useCheckoutHandoff';
import type { SubscriptionRead } from './useSubscriptionRead';

/** A plan change waiting for the user's word: a cancellation or an update. */
export interface ConfirmState {
  isOpen: boolean;
  action: 'cancel' | 'update' | null;
  priceId?: string;
  planName?: string;
}

const closedConfirm: ConfirmState = { isOpen: false, action: null };

/**
 * Choosing a plan on the pricing page: `choose` applies the plan-change
 * rules to the subscription the page read (nothing starts before that read
 * has succeeded), starting a checkout, a re-activation, the seats dialog or
 * a confirmation; `confirm` sends the confirmed change. The window goes to
 * the hosted checkout page as soon as a session is held; the session is
 * forgotten first, so a return to the page never follows it again.
 */
export function usePlanChoice(
  subscription: Subscription | null | undefined,
  statusRead: SubscriptionRead,
  handOff: (url: string, kind: HandoffKind) => void,
) {
  const dispatch = useAppDispatch();
  // One subscription change or checkout per press, until its answer has come.
  const { run: runPayment } = useWriteControl();
  const [selectedPlan, setSelectedPlan] = useState<Plan | null>(null);
  const [isSeatsDialogOpen, setIsSeatsDialogOpen] = useState(false);
  const [confirmState, setConfirmState] = useState<ConfirmState>(closedConfirm);

  useCheckoutHandoff(handOff);

  const choose = useCallback(
    (plan: Plan, cycle: BillingCycle, code: string | null) => {
      if (statusRead !== 'read') return;
      const choice = planChoice(subscription, plan, cycle);
      if (!choice) return;
      const { priceId } = choice;
      switch (choice.kind) {
        case 'reactivate':
          void runPayment(() =>
            dispatch(
              billingThunks.updateSubscription({
                basePriceId: priceId,
                additionalPriceId: choice.additionalPriceId,
                additionalUserCount: choice.additionalUserCount,
                updateMode: 'UPDATE_BASE_PLAN',
              }),
            ),
          );
          return;
        case 'checkout':
          void runPayment(async () => {
            logChatActivity('checkout_initiated');
            setSelectedPlan(plan);
            await dispatch(
              billingThunks.createCheckoutSession(
                code ? { priceId, promoCode: code } : { priceId },
              ),
            );
          });
          return;
        case 'cancel':
          setConfirmState({ isOpen: true, action: 'cancel', planName: plan.name });
          return;
        case 'update':
          setConfirmState({ isOpen: true, action: 'update', priceId, planName: plan.name });
          return;
        case 'seats':
          setSelectedPlan(plan);
          setIsSeatsDialogOpen(true);
          return;
        case 'already-subscribed':
          toast.error('You are already subscribed to this plan');
      }
    },
    [dispatch, runPayment, statusRead, subscription],
  );

  const confirm = () => {
    const state = confirmState;
    if (state.action === 'cancel') {
      logChatActivity('subscription_cancelled');
      void dispatch(billingThunks.cancelSubscription());
    } else if (state.action === 'update' && state.priceId) {
      const move = planMove(subscription?.plan?.name, state.planName);
      if (move === 'upgrade') logChatActivity('subscription_upgraded');
      else if (move === 'downgrade') logChatActivity('subscription_downgraded');
      void dispatch(
        billingThunks.updateSubscription({
          basePriceId: state.priceId,
          additionalPriceId: null,
          additionalUserCount: null,
          updateMode: 'UPDATE_BASE_PLAN',
        }),
      );
    }
    setConfirmState(closedConfirm);
  };

  return {
    choose,
    selectedPlan,
    isSeatsDialogOpen,
    closeSeats: () => setIsSeatsDialogOpen(false),
    confirmState,
    confirm,
    closeConfirm: () => setConfirmState(closedConfirm),
  };
}
