import { ConfirmationDialog } from '../../shared/components/ConfirmationDialog';
import type { ConfirmState } from './usePlanChoice';

/** The dialog's words for a cancellation back to the free plan or an update to another plan. */
function confirmTexts({ action, planName }: ConfirmState) {
  return action === 'cancel'
    ? {
        title: 'Cancel Subscription',
        message: `Are you sure you want to cancel your subscription and downgrade to the ${planName} plan? This will take effect at the end of your current billing period.`,
        confirmText: 'Cancel Subscription',
        type: 'danger' as const,
      }
    : {
        title: 'Update Subscription',
        message: `Are you sure you want to update your subscription to the ${planName} plan? Changes will be applied immediately.`,
        confirmText: 'Update Plan',
        type: 'warning' as const,
      };
}

/** Asks before a plan change that the pricing page does not start at once. */
export function PlanChangeConfirmation({
  state,
  onClose,
  onConfirm,
}: {
  state: ConfirmState;
  onClose: () => void;
  onConfirm: () => void;
}) {
  return (
    <ConfirmationDialog
      isOpen={state.isOpen}
      onClose={onClose}
      onConfirm={onConfirm}
      cancelText="Close"
      {...confirmTexts(state)}
    />
  );
}
