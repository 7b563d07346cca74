import './loadingSpinner.css';

/** A spinner centred in the space it is given, named for assistive technology. */
export function LoadingSpinner({ label }: { label: string }) {
  return (
    <div className="loading-container">
      <div className="loading-spinner" role="progressbar" aria-label={label} />
    </div>
  );
}
