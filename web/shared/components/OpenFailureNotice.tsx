import { useId, useState } from 'react';
import type { OpenFailure } from '../host/openFailures';
import './openFailure.css';

/**
 * What the window shows when the system could not open a link: the
 * system's reason and the address in a read-only field with "Copy", to be
 * opened by hand. `byHand` introduces the address.
 */
export function OpenFailureNotice({
  failure,
  byHand = 'Open this address in your browser:',
}: {
  failure: OpenFailure;
  byHand?: string;
}) {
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
    <div className="open-failure" role="alert">
      <p className="open-failure-error">The browser could not be opened: {failure.error}</p>
      <label className="open-failure-by-hand" htmlFor={field}>
        {byHand}
      </label>
      <div className="open-failure-address">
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
