import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../../../app/store';
import { userThunks } from '../../../data/users/userSlice';
import type { Space } from '../../../data/records';
import { setCurrentSpace } from '../../../data/spaces/spacesSlice';
import { installFakeApi, type FakeAnswer } from '../../../test/fakeApi';
import { renderWithProviders } from '../../../test/renderWithProviders';
import { fakeSignInClient } from '../../../test/signIn';
import { SpaceActionBar, writeClipboardText } from './SpaceActionBar';

vi.mock('react-hot-toast', () => {
  const toast = Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn(), loading: vi.fn() });
  return { default: toast, toast };
});

const api = installFakeApi();

const restricted: Space = {
  id: 's1',
  title: 'Focus',
  user: { id: 'u-1', name: 'Ada', email: 'ada@example.com' },
  sharingSetting: { isPublic: false, sharedUsers: [], sharedTeams: [] },
  resources: [],
};

/** Stands in for ClipboardItem, which jsdom lacks: keeps what it was given. */
class FakeClipboardItem {
  constructor(readonly items: Record<string, Blob | Promise<Blob>>) {}
}

/** A blob's text, read the way jsdom offers. */
function textOf(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as string);
    reader.onerror = () => reject(reader.error ?? new Error('unreadable blob'));
    reader.readAsText(blob);
  });
}

/** The clipboard: each write as it was started, the texts once they arrived. */
function fakeClipboard({ withItems }: { withItems: boolean }) {
  const started: string[] = [];
  const texts: string[] = [];
  let refuse = false;
  const clipboard = {
    writeText: vi.fn(async (text: string) => {
      started.push('writeText');
      if (refuse) throw new DOMException('Not allowed', 'NotAllowedError');
      texts.push(text);
    }),
    write: vi.fn(async (items: FakeClipboardItem[]) => {
      started.push('write');
      const blob = await items[0]!.items['text/plain']!;
      if (refuse) throw new DOMException('Not allowed', 'NotAllowedError');
      texts.push(await textOf(blob));
    }),
  };
  Object.defineProperty(navigator, 'clipboard', { configurable: true, value: clipboard });
  if (withItems) vi.stubGlobal('ClipboardItem', FakeClipboardItem);
  else vi.stubGlobal('ClipboardItem', undefined);
  return {
    started,
    texts,
    refuse: (value: boolean) => {
      refuse = value;
    },
  };
}

/** Answers held back until the test opens the gate; later ones pass at once. */
function gatedAnswers(answer: (url: string, method: string) => FakeAnswer) {
  let open: () => void = () => undefined;
  const gate = new Promise<void>((resolve) => (open = resolve));
  api.answer = async (request) => {
    await gate;
    return answer(request.url, request.method);
  };
  return { open: () => act(async () => open()) };
}

const publicLink = 'http://localhost:3000/public/spaces/s1?token=tok';

function spaceAnswers(url: string, method: string): FakeAnswer {
  if (method === 'POST' && url.replace(/^\//, '') === 'spaces/s1/share')
    return {
      status: 200,
      body: { data: { sharingSetting: { isPublic: true, sharedUsers: [], sharedTeams: [] } } },
    };
  if (url === '/spaces/s1/public') return { status: 200, body: publicLink };
  return { status: 404, body: {} };
}

async function openShareDialog() {
  const store = createAppStore();
  store.dispatch(setCurrentSpace(restricted));
  store.dispatch(
    userThunks.getUserProfile.fulfilled(
      { id: 'u-1', name: 'Ada', email: 'ada@example.com' } as never,
      'r',
      'ada@example.com',
    ),
  );
  renderWithProviders(
    <SpaceActionBar viewType="resource" onEdit={() => undefined} spaceId="s1" isPublic={false} />,
    { store, signIn: fakeSignInClient().client, path: '/open-space/s1' },
  );
  fireEvent.click(await screen.findByRole('button', { name: 'Share' }));
  return store;
}

describe('copying the public link from the Share dialog', () => {
  beforeEach(() => {
    vi.useRealTimers();
  });
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('starts the clipboard write within the click, before the space is made public', async () => {
    const clipboard = fakeClipboard({ withItems: true });
    const gate = gatedAnswers(spaceAnswers);
    await openShareDialog();
    const enable = screen.getByRole('button', { name: 'Enable & Copy link' });
    enable.focus();
    fireEvent.click(enable);
    // Nothing has been answered yet, and the write is already under way.
    expect(clipboard.started).toEqual(['write']);
    // While it loads the button holds the focus, so Escape still closes the dialog, and a
    // second click starts nothing.
    const loading = screen.getByRole('button', { name: 'Loading...' });
    expect(loading).toHaveAttribute('aria-disabled', 'true');
    expect(loading).not.toBeDisabled();
    expect(document.activeElement).toBe(loading);
    fireEvent.click(loading);
    expect(clipboard.started).toEqual(['write']);
    await gate.open();
    await screen.findAllByRole('button', { name: 'Copied' });
    expect(clipboard.texts).toEqual([publicLink]);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('clears an earlier failure once the link is copied', async () => {
    const clipboard = fakeClipboard({ withItems: true });
    api.answer = (request) => spaceAnswers(request.url, request.method);
    await openShareDialog();
    clipboard.refuse(true);
    fireEvent.click(screen.getByRole('button', { name: 'Enable & Copy link' }));
    await screen.findByText('Failed to copy link to clipboard');
    clipboard.refuse(false);
    fireEvent.click(screen.getAllByRole('button', { name: 'Copy Link' })[0]!);
    await screen.findAllByRole('button', { name: 'Copied' });
    expect(screen.queryByText('Failed to copy link to clipboard')).toBeNull();
    // The link was known by then: the second copy wrote the text itself.
    expect(clipboard.started).toEqual(['write', 'writeText']);
    expect(clipboard.texts).toEqual([publicLink]);
  });

  it('shows why the link could not be had, not a clipboard failure', async () => {
    fakeClipboard({ withItems: true });
    api.answer = (request) =>
      request.url.endsWith('spaces/s1/share') ? { status: 500, body: {} } : undefined;
    await openShareDialog();
    fireEvent.click(screen.getByRole('button', { name: 'Enable & Copy link' }));
    await screen.findByText('Failed to enable public sharing');
    expect(screen.queryByText('Failed to copy link to clipboard')).toBeNull();
  });
});

describe('writing a text to the clipboard', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('writes a text that is still on its way once it arrives where clipboard items are missing', async () => {
    const clipboard = fakeClipboard({ withItems: false });
    let arrive: (text: string) => void = () => undefined;
    const written = writeClipboardText(new Promise<string>((resolve) => (arrive = resolve)));
    expect(clipboard.started).toEqual([]);
    arrive('later');
    await written;
    expect(clipboard.started).toEqual(['writeText']);
    expect(clipboard.texts).toEqual(['later']);
  });

  it('fails when the promised text fails', async () => {
    fakeClipboard({ withItems: true });
    await expect(writeClipboardText(Promise.reject(new Error('no link')))).rejects.toThrow(
      'no link',
    );
  });
});
