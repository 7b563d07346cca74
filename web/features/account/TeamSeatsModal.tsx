import AddIcon from '@mui/icons-material/Add';
import RemoveIcon from '@mui/icons-material/Remove';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import IconButton from '@mui/material/IconButton';
import Typography from '@mui/material/Typography';
import { useState } from 'react';
import toast from 'react-hot-toast';
import { useAppDispatch } from '../../data/hooks';
import { logChatActivity } from '../../shared/support/chatWidget';
import type {
  BillingCycle,
  Plan,
  Subscription,
  SubscriptionChange,
} from '../../data/billing/billingService';
import { billingThunks } from '../../data/billing/billingThunks';

export type UpdateMode = 'UPDATE_BASE_PLAN' | 'UPDATE_USER_SEATS';

export interface TeamSeatsModalProps {
  isOpen: boolean;
  closeModal: () => void;
  plan: Plan | null;
  billingCycle: BillingCycle;
  isUpdate: boolean;
  updateMode: UpdateMode | null;
  currentSubscription: Subscription | null;
}

const cycleAmount = (plan: Plan | null | undefined, cycle: BillingCycle) =>
  (cycle === 'monthly' ? plan?.monthly_price?.amount : plan?.yearly_price?.amount) ?? 0;

const cycleWord = (cycle: BillingCycle) => (cycle === 'monthly' ? 'month' : 'year');

const numberOr0 = (value: number) => (Number.isFinite(value) ? value : 0);

/**
 * The seats dialog: the user sets the total number of seats and commits it,
 * as a checkout (`isUpdate` false), a move to another base plan, or a change
 * of the current plan's seats ("UPDATE_USER_SEATS").
 */
export function TeamSeatsModal({
  isOpen,
  closeModal,
  plan,
  billingCycle,
  isUpdate,
  updateMode,
  currentSubscription,
}: TeamSeatsModalProps) {
  const dispatch = useAppDispatch();
  const [seatCount, setSeatCount] = useState(() => plan?.userLimit || 4);
  const seatMode = updateMode === 'UPDATE_USER_SEATS';

  // The count follows the subscription in seat mode, else the plan's
  // included seats whenever the dialog opens or its plan changes.
  const syncedOn = [currentSubscription, plan, isOpen, updateMode] as const;
  const [lastSync, setLastSync] = useState<readonly unknown[] | null>(null);
  if (lastSync === null || syncedOn.some((value, index) => value !== lastSync[index])) {
    setLastSync(syncedOn);
    if (seatMode && currentSubscription) setSeatCount(currentSubscription.userSeats);
    else if (isOpen && plan?.userLimit) setSeatCount(plan.userLimit);
  }

  const actingPlan = seatMode ? currentSubscription?.plan : plan;
  const figuresPlan = seatMode && currentSubscription ? currentSubscription.plan : plan;
  const coveredSeats =
    seatMode && currentSubscription ? currentSubscription.userSeats : plan?.userLimit;
  const word = cycleWord(billingCycle);
  // A plan without a price per extra seat shows no such price.
  const perUserPrice = plan?.pricePerUser?.[billingCycle];

  const extraCost = (() => {
    if (seatMode && currentSubscription) {
      const perUser = currentSubscription.plan?.pricePerUser?.[billingCycle];
      if (perUser == null) return 0;
      return numberOr0((seatCount - currentSubscription.userSeats) * perUser);
    }
    const perUser = plan?.pricePerUser?.[billingCycle];
    if (perUser == null) return 0;
    return numberOr0((seatCount - (plan?.userLimit ?? 0)) * perUser);
  })();

  // What the cycle costs: in seat mode only the change of seats is priced;
  // otherwise the plan's amount, plus the seats beyond those it includes
  // when it prices them (a plan without a per-user price costs its amount).
  const total = (() => {
    if (!figuresPlan) return 0;
    const perUser = figuresPlan.pricePerUser?.[billingCycle];
    if (seatMode) {
      if (perUser == null) return 0;
      return numberOr0((seatCount - (currentSubscription?.userSeats ?? 0)) * perUser);
    }
    const extraSeats = perUser == null ? 0 : (seatCount - (figuresPlan.userLimit ?? 0)) * perUser;
    return numberOr0(cycleAmount(figuresPlan, billingCycle) + extraSeats);
  })();

  const minimum = plan?.userLimit || 1;

  const close = () => {
    setSeatCount(0);
    closeModal();
  };

  const confirm = () => {
    if (!actingPlan) {
      toast.error('Current plan not found');
      return;
    }
    const price = billingCycle === 'monthly' ? actingPlan.monthly_price : actingPlan.yearly_price;
    const basePriceId = price?.priceId ?? null;
    const additionalUserCount = seatCount - (actingPlan.userLimit ?? 0);
    if (isUpdate) {
      const additionalPriceId = price?.additionalMemberPriceId;
      let change: SubscriptionChange;
      if (seatMode) {
        if (!additionalPriceId) {
          toast.error('Additional price ID not found');
          return;
        }
        if (currentSubscription?.userSeats === seatCount) {
          toast.error('You have not changed the number of seats. ');
          return;
        }
        change = {
          basePriceId,
          additionalPriceId,
          additionalUserCount,
          updateMode: 'UPDATE_USER_SEATS',
        };
      } else {
        logChatActivity('subscription_upgraded');
        change = {
          basePriceId,
          additionalPriceId: additionalPriceId ?? null,
          additionalUserCount,
          updateMode: 'UPDATE_BASE_PLAN',
        };
      }
      void dispatch(billingThunks.updateSubscription(change));
    } else {
      logChatActivity('checkout_initiated');
      void dispatch(
        billingThunks.createCheckoutSession({ priceId: basePriceId ?? '', additionalUserCount }),
      );
    }
    close();
  };

  const introduction = currentSubscription ? (
    <Typography>
      You current plan is {currentSubscription.plan?.name}: $
      {cycleAmount(currentSubscription.plan, billingCycle)} / {word}, up to{' '}
      {currentSubscription.plan?.userLimit} total{' '}
      {currentSubscription.plan?.userLimit === 1 ? 'user' : 'users'}. You can add more user seats if
      you want.
    </Typography>
  ) : (
    <Typography sx={{ fontWeight: 600, fontSize: '18px', mb: 2 }}>
      You are about to checkout for the {plan?.name} Plan. ${cycleAmount(plan, billingCycle)} per{' '}
      {word}, {plan?.userLimit} {plan?.userLimit === 1 ? 'seat' : 'seats'} covered. You can add more
      user seats if you want.
    </Typography>
  );

  const stepperBorder = '1px solid #d3d3d3';

  return (
    <Dialog
      open={isOpen}
      onClose={closeModal}
      aria-labelledby="user-seats-dialog-title"
      maxWidth="sm"
      fullWidth
    >
      <DialogTitle id="user-seats-dialog-title">Update Extra Seats</DialogTitle>
      {/* Divided content: the library keeps its top padding after the title. */}
      <DialogContent dividers>
        {introduction}
        <Box
          sx={{ display: 'flex', alignItems: 'center', justifyContent: 'center', gap: 2, my: 2 }}
        >
          <IconButton
            aria-label="Remove a seat"
            disabled={seatCount <= minimum}
            onClick={() => setSeatCount((count) => (count > 1 ? count - 1 : count))}
            sx={{
              border: stepperBorder,
              '&.Mui-disabled': { border: '1px solid #eeeeee', color: 'grey.500' },
            }}
          >
            <RemoveIcon />
          </IconButton>
          <Typography
            variant="h4"
            component="span"
            aria-live="polite"
            aria-label={`${seatCount} seats`}
            sx={{ minWidth: '60px', textAlign: 'center', fontWeight: 500 }}
          >
            {seatCount}
          </Typography>
          <IconButton
            aria-label="Add a seat"
            onClick={() => setSeatCount((count) => count + 1)}
            sx={{ border: stepperBorder }}
          >
            <AddIcon />
          </IconButton>
        </Box>
        {perUserPrice != null && (
          <Typography color="text.secondary" sx={{ textAlign: 'center', mb: 2 }}>
            ${perUserPrice} per user per {word}
          </Typography>
        )}
        {updateMode !== 'UPDATE_USER_SEATS' && (
          <Box sx={{ display: 'flex', justifyContent: 'space-between', mb: 1 }}>
            <Typography>{plan?.name} Plan Subtotal</Typography>
            <Typography sx={{ fontWeight: 'bold', color: 'success.main' }}>
              ${cycleAmount(plan, billingCycle)}
            </Typography>
          </Box>
        )}
        <Box sx={{ display: 'flex', justifyContent: 'space-between', mb: 1 }}>
          <Typography>Total User Seats</Typography>
          <Box sx={{ display: 'flex', gap: 1 }}>
            <Typography color="text.secondary">
              {seatCount} <span>( {coveredSeats} Covered)</span>
            </Typography>
            <Typography sx={{ fontWeight: 'bold', color: 'success.main' }}>
              +${extraCost}
            </Typography>
          </Box>
        </Box>
        <Box
          sx={{
            display: 'flex',
            justifyContent: 'space-between',
            borderTop: '2px solid #d3d3d3',
            pt: 1,
          }}
        >
          <Typography sx={{ fontWeight: 'bold' }}>Total</Typography>
          <Typography sx={{ fontWeight: 'bold', color: 'success.main' }}>
            ${total.toFixed(2)}
          </Typography>
        </Box>
      </DialogContent>
      <DialogActions>
        <Button variant="outlined" onClick={close}>
          Back
        </Button>
        <Button variant="contained" onClick={confirm} autoFocus>
          Update Subscription
        </Button>
      </DialogActions>
    </Dialog>
  );
}

export default TeamSeatsModal;
