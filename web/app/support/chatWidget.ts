import type { UserProfile } from '../user/userTypes';

/**
 * The support-chat widget's browser surface. No widget service is reachable
 * from this build, so its operations accept their calls and do nothing.
 */
interface ChatWidgetSdk {
  load(widgetId: string): Promise<void>;
  identify(user: { id: string; firstName: string; primaryEmail: string }): void;
  setUser(user: { name: string; email: string }): void;
  logActivity(activity: { eventName: string }): void;
  resetSession(): void;
}

const ChatWidget: ChatWidgetSdk = {
  load: () => Promise.resolve(),
  identify: () => undefined,
  setUser: () => undefined,
  logActivity: () => undefined,
  resetSession: () => undefined,
};

let ready = false;

/** Set once the widget's load has been requested; never cleared. */
export function chatWidgetReady(): boolean {
  return ready;
}

/** Requests the widget's load once per page; a throwing loader leaves the widget unused. */
export function loadChatWidget(widgetId: string): void {
  if (ready) return;
  try {
    void ChatWidget.load(widgetId).catch(() => undefined);
    ready = true;
  } catch {
    // The widget stays unused for this page's life.
  }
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
