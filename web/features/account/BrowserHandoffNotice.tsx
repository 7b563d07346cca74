import './browserHandoff.css';

/** The desktop window's line while the system's browser holds a payment page. */
export function BrowserHandoffNotice({ notice }: { notice: string | null }) {
  if (!notice) return null;
  return (
    <div className="browser-handoff" role="status">
      {notice}
    </div>
  );
}
