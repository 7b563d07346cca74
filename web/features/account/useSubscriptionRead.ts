import { useCallback, useEffect, useRef, useState } from 'react';
import type { Subscription } from '../../data/billing/billingService';
import { useAppDispatch } from '../../data/hooks';
import { billingThunks } from '../../data/billing/billingThunks';

/** Where a screen's own read of the subscription stands. */
export type SubscriptionRead = 'reading' | 'read' | 'failed';

/**
 * The subscription as this screen read it: `read` only once an answer came
 * back, `failed` when the request failed (the store then keeps whatever it
 * held before, which says nothing about the account's plan). A read asked
 * for while one is under way is not sent twice.
 */
export function useSubscriptionRead() {
  const dispatch = useAppDispatch();
  const [read, setRead] = useState<SubscriptionRead>('reading');
  const inFlight = useRef(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const readSubscription = useCallback(() => {
    if (inFlight.current) return;
    inFlight.current = true;
    void dispatch(billingThunks.getSubscriptionStatus()).then((action) => {
      inFlight.current = false;
      if (!mounted.current) return;
      setRead(billingThunks.getSubscriptionStatus.fulfilled.match(action) ? 'read' : 'failed');
    });
  }, [dispatch]);

  return { read, readSubscription };
}

/** What tells one subscription (or its change) from another, for comparisons. */
export function subscriptionKey(subscription: Subscription | null | undefined): string {
  if (!subscription) return 'none';
  return [subscription.id, subscription.priceId, subscription.status, subscription.userSeats].join(
    '|',
  );
}
