import { hostBridgeProperty } from './isDesktopHost';
import { openExternalUrl } from './openExternalUrl';

/** A link the system could not open: its error text and the address to open by hand. */
export interface OpenFailure {
  url: string;
  error: string;
}

/**
 * The window event the host's link-click script sends when the system could
 * not open a link it was given (its detail is an `OpenFailure`). Named after
 * the bridge's property, as the host names it.
 */
export const openFailedEvent = `${hostBridgeProperty}:open-failed`;

type Listener = (failure: OpenFailure) => void;
const listeners = new Set<Listener>();

/** Tells whoever answers failed opens (the app's one notice) of a failure. */
export function reportOpenFailure(failure: OpenFailure): void {
  for (const listener of listeners) listener(failure);
}

/** Calls `listener` with every failed open, reported here or by the host's click script. */
export function onOpenFailure(listener: Listener): () => void {
  listeners.add(listener);
  const fromHost = (event: Event) => {
    const failure = asOpenFailure((event as CustomEvent<unknown>).detail);
    if (failure) listener(failure);
  };
  window.addEventListener(openFailedEvent, fromHost);
  return () => {
    listeners.delete(listener);
    window.removeEventListener(openFailedEvent, fromHost);
  };
}

function asOpenFailure(detail: unknown): OpenFailure | null {
  if (!detail || typeof detail !== 'object') return null;
  const { url, error } = detail as Record<string, unknown>;
  if (typeof url !== 'string' || !url) return null;
  return {
    url,
    error: typeof error === 'string' && error ? error : 'The system could not open the link',
  };
}

/**
 * Opens a link outside the application (`openExternalUrl`) and, when the
 * system could not open it, reports the failure so that the window shows
 * the system's reason and the address to open by hand. Every control that
 * opens an outside address goes this way. Never rejects; answers whether the
 * link was handed on to be opened.
 */
export async function openOutside(url: string | null | undefined): Promise<boolean> {
  if (!url) return false;
  const error = await openExternalUrl(url);
  if (error) reportOpenFailure({ url, error });
  return !error;
}
