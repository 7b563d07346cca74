import { openOutside } from '../../../shared/host/openFailures';
import { isHttpUrl } from './linkSafety';
import './loadFailure.css';

/**
 * What is said when the content (a page, a video or a PDF) cannot be
 * loaded, with a new try and the link to open it outside.
 */
export function LoadFailure({
  text,
  link,
  onRetry,
  kind,
}: {
  text: string;
  /** The address "Open in new tab" opens; offered only for a web address. */
  link: string;
  onRetry: () => void;
  /** A class naming the pane that gave up, beside the panel's own (the PDF pane's is "pdf-error"). */
  kind?: string;
}) {
  return (
    <div className={kind ? `preview-load-error ${kind}` : 'preview-load-error'} role="alert">
      <p className="preview-load-error-text">{text}</p>
      <div className="preview-load-error-actions">
        <button type="button" className="preview-load-error-button" onClick={onRetry}>
          Try again
        </button>
        {isHttpUrl(link) && (
          <button
            type="button"
            className="preview-load-error-button"
            onClick={() => void openOutside(link)}
          >
            Open in new tab
          </button>
        )}
      </div>
    </div>
  );
}
