/**
 * Where the desktop bar gives way, as the header's sheet and its components
 * both read it. Only the left side gives way, never a control: the search
 * shrinks first, then the navigation group's labels go, and with the
 * promotion's two buttons in the right group (which never shrinks) their
 * words go after.
 */

/** Where only the navigation group's icons remain. */
export const navLabelsHiddenQuery = '(max-width: 1175px)';

/** The same with the promotion's buttons in the bar, which take the labels' room. */
export const navLabelsHiddenWithPromotionQuery = '(max-width: 1479px)';

/** Where the "Product Demo" button shows only its icon. */
export const demoWordsHiddenQuery = '(max-width: 1279px)';

/** Where the promotion button says only its offer. */
export const promotionShortQuery = '(max-width: 1151px)';
