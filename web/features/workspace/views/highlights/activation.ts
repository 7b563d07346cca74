import type { KeyboardEvent, MouseEvent } from 'react';

/**
 * What makes a non-button element act as a button: its role, a tab stop, and
 * a click, Enter or Space that calls `activate`.
 */
export function buttonLike(activate: () => void) {
  return {
    role: 'button' as const,
    tabIndex: 0,
    onClick: (_event: MouseEvent) => activate(),
    onKeyDown: (event: KeyboardEvent) => {
      if (event.key !== 'Enter' && event.key !== ' ') return;
      event.preventDefault();
      activate();
    },
  };
}
