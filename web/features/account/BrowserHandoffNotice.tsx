import { OpenFailureNotice } from '../../shared/components/OpenFailureNotice';
import type { HandoffFailure, HandoffKind } from './useBrowserHandoff';
import './browserHandoff.css';

const byHand: Record<HandoffKind, string> = {
  checkout: 'To pay, open this address in your browser:',
  portal: 'To manage your subscription, open this address in your browser:',
};

/**
 * The desktop window's line while the system's browser holds a payment page,
 * or, when the system could not open its browser, the reason and the address
 * to open by hand.
 */
export function BrowserHandoffNotice({
  notice,
  failure = null,
}: {
  notice: string | null;
  failure?: HandoffFailure | null;
}) {
  if (failure) return <HandoffFailureNotice failure={failure} />;
  if (!notice) return null;
  return (
    <div className="browser-handoff" role="status">
      {notice}
    </div>
  );
}

function HandoffFailureNotice({ failure }: { failure: HandoffFailure }) {
  return (
    <div className="browser-handoff-failed">
      <OpenFailureNotice failure={failure} byHand={byHand[failure.kind]} />
    </div>
  );
}
