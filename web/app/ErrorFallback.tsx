import './errorFallback.css';

/** Leaves whatever failed: the application loads again from its start page. */
function reloadFromStart() {
  window.location.assign('/');
}

export function ErrorFallback() {
  return (
    <div className="error-fallback">
      <h2>Something went wrong</h2>
      <p>We&apos;ve been notified and will fix this issue as soon as possible.</p>
      <button type="button" className="error-fallback-reload" onClick={reloadFromStart}>
        Reload Quorvandelle
      </button>
    </div>
  );
}
