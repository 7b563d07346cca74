import { useId, useState } from 'react';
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
  const field = useId();
  const [copied, setCopied] = useState<string | null>(null);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(failure.url);
      setCopied(failure.url);
    } catch {
      // The field stays selectable for a copy by hand.
      setCopied(null);
    }
  };
  return (
    <div className="browser-handoff browser-handoff-failed" role="alert">
      <p className="browser-handoff-error">The browser could not be opened: {failure.error}</p>
      <label className="browser-handoff-by-hand" htmlFor={field}>
        {byHand[failure.kind]}
      </label>
      <div className="browser-handoff-address">
        <input
          id={field}
          type="text"
          readOnly
          value={failure.url}
          spellCheck={false}
          onFocus={(event) => event.currentTarget.select()}
        />
        <button type="button" onClick={() => void copy()}>
          {copied === failure.url ? 'Copied' : 'Copy'}
        </button>
      </div>
    </div>
  );
}
