import { startChatWidgetLog } from './chatWidgetTestLog';
import { installWidgetObject, widgetObject } from './widgetObject';
import './localChatWidget.css';

/**
 * The support-chat widget this build uses when no widget service is
 * configured: a small chat panel of our own. Like the service's widget it
 * stays out of sight until the page opens the chat; the test build also
 * keeps a log of every call it is given.
 */
export function installLocalChatWidget(widgetId: string): void {
  if (widgetObject()) return;
  const record =
    import.meta.env.VITE_TEST_HOOKS === 'true' ? startChatWidgetLog() : () => undefined;

  const container = document.createElement('div');
  container.className = 'cc-widget-container';
  container.dataset.widgetId = widgetId;

  const bubble = document.createElement('button');
  bubble.type = 'button';
  bubble.className = 'cc-chat-bubble';
  bubble.setAttribute('aria-label', 'Open chat');
  bubble.textContent = 'Chat';

  const panel = document.createElement('form');
  panel.className = 'cc-chat-panel';
  panel.setAttribute('aria-label', 'Support chat');
  panel.hidden = true;
  const header = document.createElement('div');
  header.className = 'cc-chat-header';
  const heading = document.createElement('span');
  heading.textContent = 'Support chat';
  const close = document.createElement('button');
  close.type = 'button';
  close.className = 'cc-chat-close';
  close.setAttribute('aria-label', 'Close chat');
  close.textContent = '×';
  header.append(heading, close);
  const transcript = document.createElement('ol');
  transcript.className = 'cc-chat-transcript';
  const field = document.createElement('textarea');
  field.className = 'cc-input';
  field.placeholder = 'Type your message';
  field.setAttribute('aria-label', 'Message');
  const send = document.createElement('button');
  send.type = 'submit';
  send.className = 'cc-send-button';
  send.textContent = 'Send';
  panel.append(header, transcript, field, send);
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
  close.addEventListener('click', () => {
    panel.hidden = true;
  });
  panel.addEventListener('submit', (event) => {
    event.preventDefault();
    if (field.value === '') return;
    record('messageSent', [field.value]);
    say(field.value);
    field.value = '';
  });

  record('load', [widgetId]);
  installWidgetObject({
    identify: (user: unknown) => record('identify', [user]),
    setUser: (user: unknown) => record('setUser', [user]),
    logActivity: (activity: unknown) => record('logActivity', [activity]),
    resetSession: () => {
      record('resetSession', []);
      transcript.replaceChildren();
      panel.hidden = true;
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
  });
}
