import { lazy, Suspense, useEffect, useState } from 'react';
import { onOpenFailure, type OpenFailure } from '../host/openFailures';

// The dialog and its MUI parts come with the first failure, not with the page.
const OpenFailureDialogView = lazy(() => import('./OpenFailureDialogView'));

/**
 * The window's one answer to a link the system could not open (`openOutside`,
 * or a link click the host's script handed on): a dialog with the system's
 * reason and the address to open by hand. The latest failure replaces one
 * still shown.
 */
export function OpenFailureDialog() {
  const [failure, setFailure] = useState<OpenFailure | null>(null);
  const [open, setOpen] = useState(false);
  useEffect(
    () =>
      onOpenFailure((next) => {
        setFailure(next);
        setOpen(true);
      }),
    [],
  );
  if (!failure) return null;
  return (
    <Suspense fallback={null}>
      <OpenFailureDialogView failure={failure} open={open} onClose={() => setOpen(false)} />
    </Suspense>
  );
}
