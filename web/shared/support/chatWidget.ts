import { chatWidgetHosts, chatWidgetServiceUrl } from '../../data/settings';
import type { UserProfile } from '../../data/users/userRecords';
import { widgetObject, type WidgetObject } from './widgetObject';

/** Calls the widget's operation when the widget is there; quietly nothing before. */
function quietly(name: string, ...args: unknown[]): void {
  const widget = widgetObject();
  const operation = widget?.[name];
  if (typeof operation === 'function') operation.apply(widget, args);
}

/** Calls the widget's operation, failing when the widget has none of that name. */
function strictly(name: string) {
  return (...args: unknown[]): unknown => {
    const widget = widgetObject();
    const operation = widget?.[name];
    if (typeof operation !== 'function') throw new Error(`The chat widget has no ${name}`);
    return operation.apply(widget, args);
  };
}

const openNames = [
  'show',
  'open',
  'toggle',
  'display',
  'launch',
  'start',
  'focus',
  'trigger',
  'activate',
] as const;
const sendNames = [
  'sendMessage',
  'setMessage',
  'startConversation',
  'send',
  'setInitialMessage',
  'startChat',
] as const;

let loaderScript: HTMLScriptElement | null = null;

function whenWidgetExists(timeoutMs = 30000): Promise<void> {
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const look = () => {
      if (widgetObject()) resolve();
      else if (Date.now() - started > timeoutMs) reject(new Error('The chat widget did not load'));
      else setTimeout(look, 100);
    };
    look();
  });
}

/**
 * The widget service's browser surface. `load` adds the service's loader
 * script once (or, without a configured service, the local widget bundled
 * with the client) and finishes when the widget object exists; until then
 * the other operations do nothing.
 */
export const ChatWidget = {
  /**
   * Requests the load; throws when the request itself fails (the script
   * cannot be added), else resolves once the widget has arrived.
   */
  load(widgetId: string): Promise<void> {
    if (!chatWidgetServiceUrl) {
      return import('./localChatWidget').then(({ installLocalChatWidget }) =>
        installLocalChatWidget(widgetId),
      );
    }
    if (!loaderScript) {
      const script = document.createElement('script');
      script.async = true;
      script.defer = true;
      script.src = `${chatWidgetServiceUrl}/auto-load.js?widgetId=${encodeURIComponent(widgetId)}`;
      document.head.appendChild(script);
      loaderScript = script;
    }
    return whenWidgetExists();
  },
  identify: (user: { id: string; firstName: string; primaryEmail: string }) =>
    quietly('identify', user),
  setUser: (user: { name: string; email: string }) => quietly('setUser', user),
  logActivity: (activity: { eventName: string }) => quietly('logActivity', activity),
  resetSession: () => quietly('resetSession'),
  ...Object.fromEntries([...openNames, ...sendNames].map((name) => [name, strictly(name)])),
} as {
  load(widgetId: string): Promise<void>;
  identify(user: { id: string; firstName: string; primaryEmail: string }): void;
  setUser(user: { name: string; email: string }): void;
  logActivity(activity: { eventName: string }): void;
  resetSession(): void;
} & Record<string, unknown>;

let ready = false;

/** Set once the widget's load has been requested; never cleared. */
export function chatWidgetReady(): boolean {
  return ready;
}

/** Requests the widget's load once per page; a failed request leaves the flag unset. */
export function loadChatWidget(widgetId: string): void {
  if (ready) return;
  try {
    void ChatWidget.load(widgetId).catch(() => undefined);
    ready = true;
  } catch {
    // The widget stays unused for this page's life.
  }
}

/**
 * Requests the widget's load once the page has loaded and drawn its first
 * frame, so that the widget's script and sheet never hold the first screen's
 * paint. Answers a function that calls it off while it still waits.
 */
export function loadChatWidgetAfterPaint(widgetId: string): () => void {
  let cancelled = false;
  let frame = 0;
  const load = () => {
    frame = requestAnimationFrame(() =>
      setTimeout(() => {
        if (!cancelled) loadChatWidget(widgetId);
      }, 0),
    );
  };
  if (document.readyState === 'complete') load();
  else window.addEventListener('load', load, { once: true });
  return () => {
    cancelled = true;
    cancelAnimationFrame(frame);
    window.removeEventListener('load', load);
  };
}

function guarded(call: () => void): void {
  if (!ready) return;
  try {
    call();
  } catch {
    // The page never fails because of the widget.
  }
}

export function identifyChatUser({
  id,
  firstName,
  email,
}: {
  id: string;
  firstName: string;
  email: string;
}) {
  const name = firstName || (email ? email.split('@')[0] : '');
  if (!name && !email) return;
  guarded(() => ChatWidget.identify({ id, firstName: name ?? '', primaryEmail: email }));
}

export function setChatUser(profile: UserProfile | null | undefined): void {
  if (!profile) return;
  guarded(() => ChatWidget.setUser({ name: profile.name, email: profile.email }));
  identifyChatUser({ id: profile.id, firstName: profile.name, email: profile.email });
}

export function logChatActivity(eventName: string): void {
  guarded(() => ChatWidget.logActivity({ eventName }));
}

export function resetChatSession(): void {
  guarded(() => ChatWidget.resetSession());
}

// ---------------------------------------------------------------------------
// Opening the chat with a prepared message.

function attempt(call: () => void): boolean {
  try {
    call();
    return true;
  } catch {
    return false;
  }
}

function callFirst(names: readonly string[], ...args: unknown[]): boolean {
  return names.some((name) => {
    const operation = ChatWidget[name];
    return typeof operation === 'function' && attempt(() => operation(...args));
  });
}

/** The frames of the widget service, by their address. */
function widgetFrames(): HTMLIFrameElement[] {
  if (chatWidgetHosts.length === 0) return [];
  return [...document.querySelectorAll('iframe')].filter((frame) => {
    const address = frame.src || frame.getAttribute('src') || '';
    return chatWidgetHosts.some((host) => address.includes(host));
  });
}

function isPageFrame(element: Element | null): boolean {
  return !element || element === document.body || element === document.documentElement;
}

const widgetClassSelector = '[class^="cc-"], [class*=" cc-"], [id^="cc-"]';

/**
 * The widget's own containers: the parents of its frames (never the page's
 * body) and the outermost elements carrying the widget's class prefix. Only
 * inside these does the page click or type on the widget's behalf.
 */
function widgetContainers(): Element[] {
  const roots: Element[] = [];
  for (const frame of widgetFrames()) {
    if (!isPageFrame(frame.parentElement)) roots.push(frame.parentElement as Element);
  }
  for (const element of document.querySelectorAll(widgetClassSelector)) {
    if (!element.parentElement?.closest(widgetClassSelector)) roots.push(element);
  }
  return roots.filter((root, index) => roots.indexOf(root) === index);
}

/** The documents whose fields belong to the widget: its containers and its readable frames. */
function widgetSearchScopes(): ParentNode[] {
  const scopes: ParentNode[] = [...widgetContainers()];
  for (const frame of widgetFrames()) {
    try {
      if (frame.contentDocument) scopes.push(frame.contentDocument);
    } catch {
      // A frame of another origin keeps its fields to itself.
    }
  }
  return scopes;
}

function click(element: Element): void {
  try {
    (element as HTMLElement).click();
  } catch {
    // Keep going with the next one.
  }
}

function clickFrameLaunchers(): void {
  const frames = widgetFrames();
  const frame = frames[frames.length - 1];
  const container = frame?.parentElement;
  if (!frame || !container || isPageFrame(container)) return;
  const launchers = container.querySelectorAll(
    'button, [role="button"], div[onclick], div[style*="cursor"]',
  );
  for (const element of launchers) {
    const style = getComputedStyle(element);
    const anchored = style.bottom !== 'auto' || style.right !== 'auto' || style.left !== 'auto';
    if (style.position === 'fixed' && anchored) click(element);
  }
  for (const child of container.children) {
    if (child === frame) continue;
    const fixedDiv = child.tagName === 'DIV' && getComputedStyle(child).position === 'fixed';
    if (child.tagName === 'BUTTON' || fixedDiv) click(child);
  }
}

function findBubble(): Element | null {
  const direct = document.querySelector('.cc-chat-bubble, [class*="cc-chat-bubble"]');
  if (direct) return direct;
  let found: Element | null = null;
  for (const element of document.querySelectorAll('[class*="cc-"], [id*="cc-"]')) {
    const className = (element as HTMLElement).className;
    if (typeof className !== 'string') continue;
    const lower = className.toLowerCase();
    if (lower.includes('cc-chat-bubble') || lower.includes('chat-bubble')) found = element;
  }
  return found;
}

/** One attempt at opening the chat by its own elements; true when the bubble was clicked. */
function openByClicking(): boolean {
  clickFrameLaunchers();
  const bubble = findBubble();
  if (!bubble) return false;
  bubble.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
  return true;
}

const fieldSelectors = [
  'textarea[placeholder*="message"]',
  'textarea[placeholder*="chat"]',
  'input[type="text"]',
  'textarea',
  '[contenteditable="true"]',
  '.cc-input',
  '[class*="cc-input"]',
  '[class*="chat-input"]',
];
const sendButtonSelector =
  'button[type="submit"], button[aria-label*="send"], button[aria-label*="Send"], .cc-send-button, [class*="send-button"]';

function findField(): { field: HTMLElement; scope: ParentNode } | null {
  const scopes = widgetSearchScopes();
  for (const selector of fieldSelectors) {
    for (const scope of scopes) {
      const field = scope.querySelector<HTMLElement>(selector);
      if (field) return { field, scope };
    }
  }
  return null;
}

function typeIntoWidget(message: string): void {
  const found = findField();
  if (!found) return;
  const { field, scope } = found;
  if (field instanceof HTMLTextAreaElement || field instanceof HTMLInputElement) {
    field.value = message;
    field.dispatchEvent(new Event('input', { bubbles: true }));
    field.dispatchEvent(new Event('change', { bubbles: true }));
  } else {
    field.textContent = message;
    field.dispatchEvent(new Event('input', { bubbles: true }));
  }
  setTimeout(() => {
    attempt(() => {
      const send = scope.querySelector(sendButtonSelector);
      if (send) click(send);
      else
        field.dispatchEvent(
          new KeyboardEvent('keydown', {
            key: 'Enter',
            code: 'Enter',
            keyCode: 13,
            bubbles: true,
            cancelable: true,
          }),
        );
    });
  }, 500);
}

function postToWidgetFrames(message: string): void {
  for (const frame of widgetFrames()) {
    attempt(() => {
      const origin = new URL(frame.src, window.location.href).origin;
      const target = frame.contentWindow;
      if (!target || origin === 'null') return;
      target.postMessage({ type: 'sendMessage', message }, origin);
      target.postMessage({ type: 'message', text: message }, origin);
      target.postMessage({ action: 'sendMessage', data: message }, origin);
    });
  }
}

/**
 * Opens the chat and hands it the message: the widget's own operations
 * first, then its bubble and its own input field, then its frames' message
 * channels. Returns at once; the later steps run from timers.
 */
export function openChatWithMessage(message: string): void {
  attempt(() => {
    logChatActivity('book_call_clicked');
    callFirst(openNames);
    const widget = widgetObject();
    for (const holder of [widget?.instance, widget?.default]) {
      const open = (holder as WidgetObject | undefined)?.open;
      if (typeof open === 'function') attempt(() => open.call(holder));
    }
  });

  let opened = false;
  setTimeout(() => {
    opened = attempt(() => {
      if (!openByClicking()) throw new Error('no bubble');
    });
  }, 100);
  setTimeout(() => {
    if (!opened) attempt(() => void openByClicking());
  }, 1000);
  setTimeout(() => {
    attempt(() => {
      if (callFirst(sendNames, message)) return;
      typeIntoWidget(message);
      postToWidgetFrames(message);
    });
  }, 1500);
}
