import { isDesktopHost } from './isDesktopHost';

const openableSchemes = new Set(['http:', 'https:', 'mailto:', 'tel:']);

/** Whether a link is one that may be opened outside the application. */
export function isOpenableUrl(url: string): boolean {
  try {
    return openableSchemes.has(new URL(url).protocol);
  } catch {
    return false;
  }
}

export interface OpenExternalUrlOptions {
  /** "_self" sends the current window to the link when the host cannot open it. */
  webTarget?: string;
}

/**
 * Opens a link outside the application: in the desktop host through the
 * system's browser, otherwise in a new browsing context without opener or
 * referrer. Only http, https, mailto and tel links are opened; anything else
 * is refused. Never rejects.
 *
 * Resolves with the host's error text when the desktop host could not open
 * the link: the desktop window never leaves the app's origin and has no
 * browser of its own to fall back on (a new window goes to the same
 * opener), so the caller is told instead. Resolves with undefined otherwise.
 */
export async function openExternalUrl(
  url: string | null | undefined,
  options: OpenExternalUrlOptions = {},
): Promise<string | undefined> {
  if (!url) return undefined;
  if (!isOpenableUrl(url)) {
    console.warn('Refused to open a link with an unsupported scheme');
    return undefined;
  }
  if (isDesktopHost()) {
    try {
      const { openUrlWithHost } = await import('./hostOpener');
      await openUrlWithHost(url);
      return undefined;
    } catch (error) {
      return hostErrorText(error);
    }
  }
  try {
    if (options.webTarget === '_self') window.location.assign(url);
    else window.open(url, '_blank', 'noopener,noreferrer');
  } catch {
    // Nothing more can be done; the caller is not told.
  }
  return undefined;
}

/** The host rejects with its error text; anything else is put in words. */
function hostErrorText(error: unknown): string {
  if (typeof error === 'string' && error) return error;
  if (error instanceof Error && error.message) return error.message;
  return 'The system could not open the link';
}
