import { readFileSync } from 'node:fs';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SignInClient } from '../../data/signIn/signInClient';
import type * as ChatWidgetModule from './chatWidget';

const settings = vi.hoisted(() => ({ serviceUrl: '' }));
vi.mock('../../data/settings', () => ({
  get chatWidgetServiceUrl() {
    return settings.serviceUrl;
  },
  chatWidgetHosts: ['widget.test'],
}));

// The test runner leaves style sheets out, so layers are read from the sheets themselves.
const here = 'web/shared/support';

type ChatModule = typeof ChatWidgetModule;
type Widget = Record<string, unknown>;

let chat: ChatModule;
const profile = { id: 'p1', email: 'ada@example.com', name: 'Ada', createdAt: '' };

async function freshModule() {
  vi.resetModules();
  chat = await import('./chatWidget');
}

function setWidget(widget: Widget | undefined) {
  (window as unknown as Record<string, unknown>).qvChatWidget = widget;
}

function recordingWidget(calls: unknown[][]): Widget {
  const record =
    (name: string) =>
    (...args: unknown[]) =>
      void calls.push([name, ...args]);
  return {
    identify: record('identify'),
    setUser: record('setUser'),
    logActivity: record('logActivity'),
    resetSession: record('resetSession'),
  };
}

beforeEach(async () => {
  settings.serviceUrl = '';
  vi.stubEnv('VITE_TEST_HOOKS', 'true');
  sessionStorage.clear();
  document.body.innerHTML = '';
  setWidget(undefined);
  delete window.__qvChatWidgetLog;
  await freshModule();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllEnvs();
});

describe('the support widget calls', () => {
  it('do nothing before the widget load was requested, and never throw', () => {
    const calls: unknown[][] = [];
    setWidget(recordingWidget(calls));
    chat.setChatUser(profile);
    chat.identifyChatUser({ id: 'p1', firstName: 'Ada', email: 'ada@example.com' });
    chat.logChatActivity('login');
    chat.resetChatSession();
    expect(calls).toEqual([]);
    expect(chat.chatWidgetReady()).toBe(false);
  });

  it('lose what is said before the widget has arrived, then reach it', async () => {
    chat.loadChatWidget('k4rwe7-qz3np');
    expect(chat.chatWidgetReady()).toBe(true);
    chat.logChatActivity('early');
    await vi.waitFor(() => expect(window.__qvChatWidgetLog).toBeDefined());

    chat.setChatUser(profile);
    chat.logChatActivity('login');

    expect(window.__qvChatWidgetLog).toEqual([
      { call: 'load', args: ['k4rwe7-qz3np'] },
      { call: 'setUser', args: [{ name: 'Ada', email: 'ada@example.com' }] },
      {
        call: 'identify',
        args: [{ id: 'p1', firstName: 'Ada', primaryEmail: 'ada@example.com' }],
      },
      { call: 'logActivity', args: [{ eventName: 'login' }] },
    ]);
  });

  it('load the widget at most once per page', async () => {
    chat.loadChatWidget('k4rwe7-qz3np');
    chat.loadChatWidget('k4rwe7-qz3np');
    await vi.waitFor(() => expect(window.__qvChatWidgetLog).toBeDefined());
    chat.loadChatWidget('k4rwe7-qz3np');
    await Promise.resolve();
    expect(document.querySelectorAll('.cc-widget-container')).toHaveLength(1);
    expect(window.__qvChatWidgetLog?.filter((entry) => entry.call === 'load')).toHaveLength(1);
  });

  it('keep the local chat out of sight and below the dialogs until the page opens it', async () => {
    chat.loadChatWidget('k4rwe7-qz3np');
    await vi.waitFor(() => expect(document.querySelector('.cc-chat-panel')).not.toBeNull());
    const panel = document.querySelector<HTMLElement>('.cc-chat-panel')!;
    expect(panel).not.toBeVisible();

    vi.useFakeTimers();
    chat.openChatWithMessage('book call');
    expect(panel).toBeVisible();

    const zIndex = (css: string, selector: string) =>
      Number(new RegExp(`${selector.replace('.', '\\.')} \\{[^}]*z-index: (\\d+)`).exec(css)?.[1]);
    const widgetLayer = zIndex(
      readFileSync(`${here}/localChatWidget.css`, 'utf8'),
      '.cc-widget-container',
    );
    const dialogLayer = zIndex(
      readFileSync('web/shared/components/ConfirmationDialog.css', 'utf8'),
      '.confirmation-overlay',
    );
    expect(widgetLayer).toBeLessThan(dialogLayer);
    expect(panel.closest<HTMLElement>('.cc-widget-container')!.style.zIndex).toBe('');
  });

  it('keep no log of what they are told outside the test build', async () => {
    vi.stubEnv('VITE_TEST_HOOKS', '');
    chat.loadChatWidget('k4rwe7-qz3np');
    await vi.waitFor(() => expect(document.querySelector('.cc-widget-container')).not.toBeNull());
    chat.setChatUser(profile);
    expect(window.__qvChatWidgetLog).toBeUndefined();
    expect(sessionStorage.length).toBe(0);
  });

  it('stay unready when the load cannot even be requested', () => {
    settings.serviceUrl = 'https://widget.test';
    vi.spyOn(document.head, 'appendChild').mockImplementation(() => {
      throw new Error('blocked');
    });
    chat.loadChatWidget('k4rwe7-qz3np');
    expect(chat.chatWidgetReady()).toBe(false);
  });

  it.each([
    [{ id: 'p1', firstName: '', email: 'grace@example.com' }, 'grace'],
    [{ id: 'p1', firstName: 'Grace', email: 'grace@example.com' }, 'Grace'],
  ])('identify %j with the first name %j', (user, firstName) => {
    const calls: unknown[][] = [];
    chat.loadChatWidget('id');
    setWidget(recordingWidget(calls));
    chat.identifyChatUser(user);
    expect(calls).toEqual([
      ['identify', { id: 'p1', firstName, primaryEmail: 'grace@example.com' }],
    ]);
  });

  it('identify nobody without a first name and an e-mail', () => {
    const calls: unknown[][] = [];
    chat.loadChatWidget('id');
    setWidget(recordingWidget(calls));
    chat.identifyChatUser({ id: 'p1', firstName: '', email: '' });
    expect(calls).toEqual([]);
  });

  it('swallow a widget that throws', () => {
    chat.loadChatWidget('id');
    const boom = () => {
      throw new Error('widget broke');
    };
    setWidget({ identify: boom, setUser: boom, logActivity: boom, resetSession: boom });
    expect(() => {
      chat.setChatUser(profile);
      chat.logChatActivity('x');
      chat.resetChatSession();
      chat.openChatWithMessage('hi');
    }).not.toThrow();
  });

  it('at logout tell the widget "logout", then reset it, then sign out', async () => {
    chat.loadChatWidget('id');
    const steps: string[] = [];
    setWidget({
      logActivity: ({ eventName }: { eventName: string }) => steps.push(`activity ${eventName}`),
      resetSession: () => steps.push('reset'),
    });
    vi.doMock('./chatWidget', () => chat);
    const { logout } = await import('../../app/auth/logout');
    const client = { logout: async () => void steps.push('sign-out') } as unknown as SignInClient;
    await logout(client, (path) => steps.push(`to ${path}`));
    expect(steps).toEqual(['activity logout', 'reset', 'sign-out', 'to /login']);
    vi.doUnmock('./chatWidget');
  });
});

describe('opening the chat with a message', () => {
  function pageWithWidget() {
    document.body.innerHTML = `
      <form id="page-form"><input type="text" id="page-field" /><button type="submit" id="page-send">Go</button></form>
      <button id="page-fixed" style="position: fixed; bottom: 0">Page action</button>
      <div class="cc-widget" style="position: fixed; bottom: 0; right: 0">
        <button class="cc-chat-bubble" id="bubble">Chat</button>
        <textarea placeholder="Type a message" id="widget-field"></textarea>
        <button type="submit" id="widget-send">Send</button>
        <div class="cc-frame-holder"><iframe src="http://widget.test/frame" id="widget-frame"></iframe></div>
      </div>
      <iframe src="http://127.0.0.1:8790/guides/x" id="other-frame"></iframe>`;
    const clicks: string[] = [];
    document.addEventListener('click', (event) => {
      clicks.push((event.target as HTMLElement).id);
    });
    document
      .getElementById('page-form')!
      .addEventListener('submit', (event) => event.preventDefault());
    return clicks;
  }

  it('with a widget that offers no operations clicks its bubble once and types only into its field', async () => {
    vi.useFakeTimers();
    const clicks = pageWithWidget();
    const frame = document.getElementById('widget-frame') as HTMLIFrameElement;
    const other = document.getElementById('other-frame') as HTMLIFrameElement;
    const framePost = vi.spyOn(frame.contentWindow!, 'postMessage');
    const otherPost = vi.spyOn(other.contentWindow!, 'postMessage');
    setWidget({});

    chat.openChatWithMessage('book call');
    vi.advanceTimersByTime(100);
    expect(clicks.filter((id) => id === 'bubble')).toHaveLength(1);
    vi.advanceTimersByTime(900);
    expect(clicks.filter((id) => id === 'bubble')).toHaveLength(1);

    vi.advanceTimersByTime(500);
    expect((document.getElementById('widget-field') as HTMLTextAreaElement).value).toBe(
      'book call',
    );
    expect((document.getElementById('page-field') as HTMLInputElement).value).toBe('');
    expect(framePost.mock.calls).toEqual([
      [{ type: 'sendMessage', message: 'book call' }, 'http://widget.test'],
      [{ type: 'message', text: 'book call' }, 'http://widget.test'],
      [{ action: 'sendMessage', data: 'book call' }, 'http://widget.test'],
    ]);
    expect(otherPost).not.toHaveBeenCalled();

    vi.advanceTimersByTime(500);
    expect(clicks).toContain('widget-send');
    expect(clicks).not.toContain('page-send');
    expect(clicks).not.toContain('page-fixed');
  });

  it('never types into or submits the page when the widget has no field of its own', () => {
    vi.useFakeTimers();
    document.body.innerHTML = `
      <form id="page-form"><input type="text" id="page-field" /><button type="submit" id="page-send">Go</button></form>
      <button id="page-fixed" style="position: fixed; bottom: 0">Page action</button>
      <iframe src="http://widget.test/frame"></iframe>`;
    const clicks: string[] = [];
    document.addEventListener('click', (event) => clicks.push((event.target as HTMLElement).id));
    setWidget({});

    chat.openChatWithMessage('book call');
    vi.advanceTimersByTime(3000);

    expect((document.getElementById('page-field') as HTMLInputElement).value).toBe('');
    expect(clicks).toEqual([]);
  });

  it('uses the widget own open and send operations when it has them', () => {
    vi.useFakeTimers();
    chat.loadChatWidget('id');
    const calls: unknown[][] = [];
    setWidget({
      ...recordingWidget(calls),
      open: () => void calls.push(['open']),
      sendMessage: (text: string) => void calls.push(['sendMessage', text]),
    });
    document.body.innerHTML =
      '<div class="cc-widget"><textarea id="widget-field"></textarea></div>';

    chat.openChatWithMessage('book call');
    vi.advanceTimersByTime(2500);

    expect(calls).toEqual([
      ['logActivity', { eventName: 'book_call_clicked' }],
      ['open'],
      ['sendMessage', 'book call'],
    ]);
    expect((document.getElementById('widget-field') as HTMLTextAreaElement).value).toBe('');
  });

  it('tries the next open operation when one throws', () => {
    vi.useFakeTimers();
    const calls: string[] = [];
    setWidget({
      show: () => {
        throw new Error('no');
      },
      open: () => void calls.push('open'),
      toggle: () => void calls.push('toggle'),
    });
    chat.openChatWithMessage('hi');
    expect(calls).toEqual(['open']);
  });
});
