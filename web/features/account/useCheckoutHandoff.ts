import { useEffect } from 'react';
import toast from 'react-hot-toast';
import { useAppDispatch, useAppSelector } from '../../data/hooks';
import { clearCheckoutSession, selectCheckoutSession } from './billingSlice';
import { isAcceptedCheckoutUrl } from './checkoutAddress';
import type { HandoffKind } from './useBrowserHandoff';

/**
 * Opens a checkout page once the store holds its address, and clears it so it
 * opens once; an address that is not the payment provider's is refused.
 */
export function useCheckoutHandoff(handOff: (url: string, kind: HandoffKind) => void): void {
  const dispatch = useAppDispatch();
  const checkoutSession = useAppSelector(selectCheckoutSession);

  useEffect(() => {
    const url = checkoutSession?.url;
    if (!url) return;
    dispatch(clearCheckoutSession());
    if (isAcceptedCheckoutUrl(url)) handOff(url, 'checkout');
    else toast.error('The checkout page could not be opened');
  }, [checkoutSession, dispatch, handOff]);
}
