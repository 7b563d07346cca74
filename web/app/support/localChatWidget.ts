import { chatWidgetGlobal } from './chatWidget';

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
    const stored = JSON.parse(sessionStorage.getItem(storageKey) ?? '[]');
    return Array.isArray(stored) ? stored : [];
  } catch {
    return [];
  }
}

/**
 * The support-chat widget this build uses when no widget service is
 * configured: a small chat panel of our own that keeps a log of everything
 * it is told (in `window.__qvChatWidgetLog`, and across reloads of the same
 * tab in session storage), so that what the page told the widget can be
 * checked after a logout's reload too.
 */
export function installLocalChatWidget(widgetId: string): void {
  if ((window as unknown as Record<string, unknown>)[chatWidgetGlobal]) return;
  const log = restoredLog();
  window.__qvChatWidgetLog = log;
  const record = (call: string, args: unknown[]) => {
    log.push({ call, args });
    try {
      sessionStorage.setItem(storageKey, JSON.stringify(log));
    } catch {
      // The in-page log is enough then.
    }
  };

  const container = document.createElement('div');
  container.className = 'cc-widget-container';
  container.dataset.widgetId = widgetId;
  container.style.cssText = 'position:fixed;right:16px;bottom:16px;z-index:2000;';

  const bubble = document.createElement('button');
  bubble.type = 'button';
  bubble.className = 'cc-chat-bubble';
  bubble.setAttribute('aria-label', 'Open chat');
  bubble.textContent = 'Chat';

  const panel = document.createElement('form');
  panel.className = 'cc-chat-panel';
  panel.setAttribute('aria-label', 'Support chat');
  panel.hidden = true;
  panel.style.cssText =
    'width:280px;padding:12px;background:#2a2438;color:#fff;border-radius:12px;display:flex;flex-direction:column;gap:8px;';
  const transcript = document.createElement('ol');
  transcript.className = 'cc-chat-transcript';
  const field = document.createElement('textarea');
  field.className = 'cc-input';
  field.placeholder = 'Type your message';
  const send = document.createElement('button');
  send.type = 'submit';
  send.className = 'cc-send-button';
  send.textContent = 'Send';
  panel.append(transcript, field, send);
  container.append(panel, bubble);
  document.body.appendChild(container);

  const show = () => {
    panel.hidden = false;
  };
  const say = (text: string) => {
    const line = document.createElement('li');
    line.textContent = text;
    transcript.appendChild(line);
  };
  bubble.addEventListener('click', () => {
    record('bubbleClicked', []);
    show();
  });
  panel.addEventListener('submit', (event) => {
    event.preventDefault();
    if (field.value === '') return;
    record('messageSent', [field.value]);
    say(field.value);
    field.value = '';
  });

  record('load', [widgetId]);
  (window as unknown as Record<string, unknown>)[chatWidgetGlobal] = {
    identify: (user: unknown) => record('identify', [user]),
    setUser: (user: unknown) => record('setUser', [user]),
    logActivity: (activity: unknown) => record('logActivity', [activity]),
    resetSession: () => {
      record('resetSession', []);
      transcript.replaceChildren();
    },
    open: () => {
      record('open', []);
      show();
    },
    sendMessage: (text: unknown) => {
      record('sendMessage', [text]);
      show();
      say(String(text));
    },
  };
}
