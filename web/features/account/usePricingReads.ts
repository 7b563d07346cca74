import { useCallback, useEffect, useState } from 'react';
import { billingThunks } from '../../data/billing/billingThunks';
import { useAppDispatch } from '../../data/hooks';
import { useSubscriptionRead } from './useSubscriptionRead';

/**
 * The pricing page's two reads, the plans and the subscription, sent when
 * the page opens. The plan rules start from the subscription this page
 * read itself: until that read has succeeded (or after it failed) no plan
 * change starts. `retry` sends again only the reads that failed.
 */
export function usePricingReads() {
  const dispatch = useAppDispatch();
  const { read: statusRead, readSubscription } = useSubscriptionRead();
  const [plansFailed, setPlansFailed] = useState(false);
  const readPlans = useCallback(() => {
    void dispatch(billingThunks.getPlans()).then((action) => {
      setPlansFailed(billingThunks.getPlans.rejected.match(action));
    });
  }, [dispatch]);

  useEffect(() => {
    readPlans();
    readSubscription();
  }, [readPlans, readSubscription]);

  const retry = () => {
    if (plansFailed) readPlans();
    if (statusRead !== 'read') readSubscription();
  };

  return { statusRead, readSubscription, plansFailed, retry };
}
