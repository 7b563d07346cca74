/**
 * The test build's record of every call the local chat widget was given, in
 * `window.__qvChatWidgetLog` and, across reloads of the same tab, in session
 * storage, so an end-to-end spec can check what the page told the widget
 * (also before a logout's reload). Only the test build includes this module.
 */

/** One call the local widget was given, in order. */
export interface ChatWidgetLogEntry {
  call: string;
  args: unknown[];
}

declare global {
  interface Window {
    __qvChatWidgetLog?: ChatWidgetLogEntry[];
  }
}

const storageKey = 'qv.chatWidget.log';

function restoredLog(): ChatWidgetLogEntry[] {
  try {
    const stored: unknown = JSON.parse(sessionStorage.getItem(storageKey) ?? '[]');
    return Array.isArray(stored) ? (stored as ChatWidgetLogEntry[]) : [];
  } catch {
    return [];
  }
}

/** Starts the log (taking over this tab's earlier entries); returns the recorder. */
export function startChatWidgetLog(): (call: string, args: unknown[]) => void {
  const log = restoredLog();
  window.__qvChatWidgetLog = log;
  return (call, args) => {
    log.push({ call, args });
    try {
      sessionStorage.setItem(storageKey, JSON.stringify(log));
    } catch {
      // The in-page log is enough then.
    }
  };
}
