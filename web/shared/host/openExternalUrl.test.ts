import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { hostBridgeProperty, isDesktopHost } from './isDesktopHost';
import { openExternalUrl } from './openExternalUrl';

const host = window as unknown as Record<string, unknown>;
let windowOpen: ReturnType<typeof vi.fn>;

function installHost(
  invoke: (command: string, args?: Record<string, unknown>) => Promise<unknown>,
) {
  const bridge = {
    invoke: vi.fn(invoke),
    convertFileSrc: vi.fn((path: string) => `host://${path}`),
  };
  host[hostBridgeProperty] = bridge;
  return bridge;
}

beforeEach(() => {
  windowOpen = vi.fn();
  vi.stubGlobal('open', windowOpen);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  delete host[hostBridgeProperty];
  vi.unstubAllGlobals();
});

describe('openExternalUrl', () => {
  it('opens a link in a new browsing context without opener or referrer in a browser', async () => {
    expect(isDesktopHost()).toBe(false);
    await openExternalUrl('https://example.com/article');
    expect(windowOpen).toHaveBeenCalledWith(
      'https://example.com/article',
      '_blank',
      'noopener,noreferrer',
    );
  });

  it('sends the current window to the link for the web target "_self"', async () => {
    const assign = vi.fn();
    vi.stubGlobal('location', { ...window.location, assign });
    await openExternalUrl('https://example.com/checkout', { webTarget: '_self' });
    expect(assign).toHaveBeenCalledWith('https://example.com/checkout');
    expect(windowOpen).not.toHaveBeenCalled();
  });

  it.each([
    'https://example.com/a',
    'http://example.com/b',
    'mailto:team@example.com',
    'tel:+4412345',
  ])('hands %s to the host opener inside the desktop host', async (url) => {
    const bridge = installHost(() => Promise.resolve(null));
    await openExternalUrl(url);
    expect(bridge.invoke).toHaveBeenCalledWith('plugin:opener|open_url', { url });
    expect(windowOpen).not.toHaveBeenCalled();
  });

  it.each([
    ['the host error text', 'xdg-open exited with status 4', 'xdg-open exited with status 4'],
    [
      'an error',
      new Error('The desktop host is not available'),
      'The desktop host is not available',
    ],
    ['nothing to say', undefined, 'The system could not open the link'],
  ])(
    'answers %s when the host cannot open the link, for either web target, and stays',
    async (_, rejection, text) => {
      const assign = vi.fn();
      vi.stubGlobal('location', { ...window.location, assign });
      installHost(() => Promise.reject(rejection));
      await expect(
        openExternalUrl('https://example.com/checkout', { webTarget: '_self' }),
      ).resolves.toBe(text);
      await expect(openExternalUrl('https://example.com/manual.pdf')).resolves.toBe(text);
      expect(assign).not.toHaveBeenCalled();
      expect(windowOpen).not.toHaveBeenCalled();
    },
  );

  it('answers no error once the host has opened the link', async () => {
    installHost(() => Promise.resolve(null));
    await expect(
      openExternalUrl('https://example.com/checkout', { webTarget: '_self' }),
    ).resolves.toBeUndefined();
  });

  it.each([
    ['a script link', 'javascript:alert(document.cookie)'],
    ['a local file', 'file:///etc/passwd'],
    ['a data document', 'data:text/html,<script>alert(1)</script>'],
    ['a relative path', '/spaces'],
    ['text that is no address', 'not a link'],
  ])('refuses %s everywhere', async (_, url) => {
    const bridge = installHost(() => Promise.resolve(null));
    await openExternalUrl(url);
    delete host[hostBridgeProperty];
    await openExternalUrl(url);
    expect(bridge.invoke).not.toHaveBeenCalled();
    expect(windowOpen).not.toHaveBeenCalled();
  });

  it.each([[''], [null], [undefined]])('does nothing for the empty link %j', async (url) => {
    await openExternalUrl(url);
    expect(windowOpen).not.toHaveBeenCalled();
  });

  it('never rejects, even when the browser refuses to open', async () => {
    windowOpen.mockImplementation(() => {
      throw new Error('blocked');
    });
    await expect(openExternalUrl('https://example.com')).resolves.toBeUndefined();
  });
});

describe('host commands', () => {
  it('sends defined arguments only and passes the host error text on', async () => {
    const bridge = installHost((command) =>
      command === 'read_file_as_base64'
        ? Promise.resolve('aGVsbG8=')
        : Promise.reject('Command not allowed'),
    );
    const { invokeHostCommand, hostFileToUrl } = await import('./hostCommands');

    await expect(
      invokeHostCommand('read_file_as_base64', { path: '/tmp/a.png', extra: undefined }),
    ).resolves.toBe('aGVsbG8=');
    expect(bridge.invoke).toHaveBeenCalledWith('read_file_as_base64', { path: '/tmp/a.png' });
    await expect(invokeHostCommand('plugin:screenshots|get_screenshotable_windows')).rejects.toBe(
      'Command not allowed',
    );
    expect(bridge.invoke).toHaveBeenLastCalledWith(
      'plugin:screenshots|get_screenshotable_windows',
      {},
    );
    expect(hostFileToUrl('/tmp/a.png')).toBe('host:///tmp/a.png');
  });

  it('knows the desktop host only by its bridge object', () => {
    host[hostBridgeProperty] = 'not a bridge';
    expect(isDesktopHost()).toBe(false);
    installHost(() => Promise.resolve(null));
    expect(isDesktopHost()).toBe(true);
  });
});
