/** The first-year discount on Pro: its code and the label beside the offer price. */
export const discountCode = 'FIRSTYEAR50';
export const offerLabel = 'Promo';

/** The last moment of the promotion, on the device's own clock. */
const promotionEnd = () => new Date(2025, 11, 31, 23, 59, 59, 0);

/** Whether the promotion still runs at `now` (local time, end inclusive). */
export function isPromoActive(now: Date = new Date()): boolean {
  return now.getTime() <= promotionEnd().getTime();
}
