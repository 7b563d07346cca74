import { useEffect, useState } from 'react';
import { useStore } from 'react-redux';
import { billingThunks } from '../../data/billing/billingThunks';
import { useAppDispatch } from '../../data/hooks';
import type { AppStore } from '../store';
import { userThunks } from '../../data/users/userSlice';

const useAppStore = useStore.withTypes<AppStore>();

/**
 * Whether the start-up check for the signed-in e-mail has finished: the
 * profile is loaded when the store has none, then the subscription is read.
 * Failures end the check quietly; a failed profile load skips the read.
 */
export function useProfileCheck(email: string | undefined): boolean {
  const dispatch = useAppDispatch();
  const store = useAppStore();
  const [checkedEmail, setCheckedEmail] = useState<string | null>(null);

  useEffect(() => {
    if (!email) return;
    let live = true;
    void (async () => {
      try {
        if (!store.getState().user.currentUser) {
          await dispatch(userThunks.getUserProfile(email)).unwrap();
        }
        await dispatch(billingThunks.getSubscriptionStatus()).unwrap();
      } catch {
        // The header shows nothing for a failed check.
      } finally {
        if (live) setCheckedEmail(email);
      }
    })();
    return () => {
      live = false;
    };
  }, [email, dispatch, store]);

  return !email || checkedEmail === email;
}
