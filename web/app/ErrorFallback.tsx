export function ErrorFallback() {
  return (
    <div className="error-fallback">
      <h2>Something went wrong</h2>
      <p>We&apos;ve been notified and will fix this issue as soon as possible.</p>
    </div>
  );
}
