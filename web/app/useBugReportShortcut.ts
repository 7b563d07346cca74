import { useEffect } from 'react';

/** Ctrl+B exactly: no Shift, no Command, lower-case key value. */
function isBugReportShortcut(event: KeyboardEvent): boolean {
  return event.ctrlKey && event.key === 'b';
}

/** Binds Ctrl+B on the whole window to `open`, in place of the browser's own action. */
export function useBugReportShortcut(open: () => void): void {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!isBugReportShortcut(event)) return;
      event.preventDefault();
      open();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [open]);
}
