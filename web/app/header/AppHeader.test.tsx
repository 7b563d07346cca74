import { readFileSync } from 'node:fs';
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import toast from 'react-hot-toast';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeApi, type FakeAnswer, type RecordedRequest } from '../../test/fakeApi';
import { matchMediaAtWidth } from '../../test/matchMedia';
import { sheetAtWidth } from '../../test/sheetAtWidth';
import { renderWithProviders } from '../../test/renderWithProviders';
import { fakeSignInClient, storeSession } from '../../test/signIn';
import { logout } from '../auth/logout';
import type { AppStore } from '../store';
import AppHeader from './AppHeader';

vi.mock('react-hot-toast', () => ({ default: { success: vi.fn(), error: vi.fn() } }));
vi.mock('../auth/logout', () => ({ logout: vi.fn(async () => undefined) }));

const api = installFakeApi();
const signedIn = { userId: 'u1', email: 'ada@example.com', name: 'ada lovelace' };
const profile = {
  id: 'p1',
  email: 'ada@example.com',
  name: 'Ada',
  createdAt: '2026-03-01T00:00:00Z',
};
const originalMatchMedia = window.matchMedia;

let answers: (request: RecordedRequest) => FakeAnswer | Promise<FakeAnswer> | undefined;

beforeEach(() => {
  localStorage.clear();
  answers = () => undefined;
  api.answer = (request) => {
    const own = answers(request);
    if (own) return own;
    if (request.url.startsWith('/users/email/')) return { status: 200, body: profile };
    if (request.url === '/billing/subscription')
      return { status: 200, body: { success: true, data: { subscription: null, usage: null } } };
    if (request.url.startsWith('/spaces/user/'))
      return {
        status: 200,
        body: [
          { id: 's1', title: 'Rust Book' },
          { id: 's2', title: '' },
        ],
      };
    if (request.url === '/spaces/search') return { status: 200, body: { success: true, data: [] } };
    return { status: 404, body: {} };
  };
  window.matchMedia = matchMediaAtWidth(1200);
});

afterEach(async () => {
  // Unmount and let requests already on their way reach the fake before it goes.
  vi.useRealTimers();
  cleanup();
  await new Promise((resolve) => setTimeout(resolve, 0));
  window.matchMedia = originalMatchMedia;
});

function renderHeader({
  path = '/',
  user = signedIn as Record<string, unknown>,
}: { path?: string; user?: Record<string, unknown> } = {}) {
  storeSession({ user });
  const { client } = fakeSignInClient();
  return { ...renderWithProviders(<AppHeader />, { path, signIn: client }), client };
}

const searchField = () => screen.getByPlaceholderText('Search or create space...');
const typeSearch = (text: string) => fireEvent.change(searchField(), { target: { value: text } });
const loaded = (store: AppStore) =>
  waitFor(() => expect(store.getState().spaces.searchableSpaces).toHaveLength(2));

describe('the header search', () => {
  it('offers only the create row at once for two characters that match nothing', async () => {
    const { store } = renderHeader();
    await loaded(store);
    typeSearch('zz');
    expect(await screen.findByRole('option')).toHaveTextContent('Create New Space: "zz "');
    expect(screen.getAllByRole('option')).toHaveLength(1);
  });

  it('lists the local matches, an untitled space under its fallback name', async () => {
    const { store } = renderHeader();
    await loaded(store);
    typeSearch('untitled');
    expect(await screen.findByRole('option')).toHaveTextContent('Untitled Space');
  });

  it('opens a chosen space and empties the box', async () => {
    const { store, router } = renderHeader();
    await loaded(store);
    typeSearch('rust');
    fireEvent.click(await screen.findByText('Rust Book'));
    expect(router.state.location.pathname).toBe('/open-space/s1');
    expect(store.getState().spaces.searchQuery).toBe('');
  });

  it('opens a resource hit of the server inside its space', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    answers = (request) =>
      request.url === '/spaces/search'
        ? {
            status: 200,
            body: {
              success: true,
              data: [{ id: 'r1', title: 'Ownership', spaceType: 'resource', spaceId: 's9' }],
            },
          }
        : undefined;
    const { store, router } = renderHeader();
    await loaded(store);
    typeSearch('owner');
    await act(async () => void vi.advanceTimersByTime(500));
    fireEvent.click(await screen.findByText('Ownership'));
    expect(router.state.location.pathname).toBe('/open-space/s9/r1');
  });

  it('creates a space from the create row and opens it on the create-space page', async () => {
    answers = (request) =>
      request.method === 'POST' && request.url === '/spaces'
        ? { status: 201, body: { id: 'new 1', title: 'Jazz Theory' } }
        : undefined;
    const { store, router } = renderHeader();
    await loaded(store);
    typeSearch('Jazz Theory');
    fireEvent.click(await screen.findByText('Create New Space: "Jazz Theory "'));

    await waitFor(() => expect(router.state.location.pathname).toBe('/create-space'));
    expect(router.state.location.search).toBe('?spaceId=new%201');
    const created = api.requests.find((r) => r.method === 'POST' && r.url === '/spaces');
    expect(created?.body).toEqual({
      userId: 'p1',
      title: 'Jazz Theory',
      description: '',
      resources: [],
    });
    expect(toast.success).toHaveBeenCalledWith('Created space "Jazz Theory"');
    expect(store.getState().spaces.searchQuery).toBe('');
  });

  it.each([
    [{ status: 403, body: { error: 'Space limit reached' } }, 'Space limit reached'],
    [{ status: 500, body: {} }, 'Failed to create space'],
  ])('shows the rejection text when creating fails (%j)', async (answer, text) => {
    answers = (request) =>
      request.method === 'POST' && request.url === '/spaces' ? answer : undefined;
    const { store, router } = renderHeader({ path: '/spaces' });
    await loaded(store);
    typeSearch('Jazz');
    fireEvent.click(await screen.findByText('Create New Space: "Jazz "'));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith(text));
    expect(router.state.location.pathname).toBe('/spaces');
    expect(store.getState().spaces.searchQuery).toBe('');
    expect(searchField()).toHaveValue('');
  });
});

describe('the header at its widths', () => {
  it.each([1200, 1100, 900])('at %i px shows the desktop group without a menu button', (width) => {
    window.matchMedia = matchMediaAtWidth(width);
    renderHeader();
    expect(screen.getByRole('navigation', { name: 'Main' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'menu' })).toBeNull();
  });

  it.each([700, 500])('at %i px shows the menu button and the icon row', async (width) => {
    window.matchMedia = matchMediaAtWidth(width);
    renderHeader();
    expect(screen.getByRole('button', { name: 'menu' })).toBeInTheDocument();
    expect(screen.queryByRole('navigation', { name: 'Main' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Spaces' })).toBeInTheDocument();
  });

  it.each([1100, 1000, 900])(
    'at %i px, where only icons show, names each navigation button and shows its label as a tooltip',
    async (width) => {
      window.matchMedia = matchMediaAtWidth(width);
      renderHeader();
      const nav = screen.getByRole('navigation', { name: 'Main' });
      for (const label of ['Learning', 'Focus', 'Spaces']) {
        const button = within(nav)
          .getAllByRole('button')
          .find((element) => element.getAttribute('aria-label') === label);
        expect(button, label).toBeDefined();
        fireEvent.mouseOver(button!);
        expect(await screen.findByRole('tooltip', { name: label })).toBeInTheDocument();
        fireEvent.mouseLeave(button!);
      }
    },
  );

  it('at 1200 px, where the labels show, adds no tooltip to them', async () => {
    renderHeader();
    const nav = screen.getByRole('navigation', { name: 'Main' });
    fireEvent.mouseOver(within(nav).getByRole('button', { name: 'Spaces' }));
    await act(async () => undefined);
    expect(screen.queryByRole('tooltip', { name: 'Spaces' })).toBeNull();
  });

  it.each([
    ['/spaces', ['Spaces']],
    ['/', ['Learning']],
    ['/open-space/s1/r1', []],
  ])('on %s marks %j active', (path, labels) => {
    renderHeader({ path });
    const nav = screen.getByRole('navigation', { name: 'Main' });
    const active = ['Learning', 'Focus', 'Spaces'].filter((label) =>
      within(nav).getByRole('button', { name: label }).classList.contains('active'),
    );
    expect(active).toEqual(labels);
  });

  it.each([
    ['2025-12-31T23:59:59Z', 1200, true],
    ['2026-01-01T00:00:00Z', 1200, false],
    ['2025-12-31T23:59:59Z', 700, false],
  ])(
    'for an account created %s at %i px shows the promotion: %s',
    async (createdAt, width, shown) => {
      window.matchMedia = matchMediaAtWidth(width);
      answers = (request) =>
        request.url.startsWith('/users/email/')
          ? { status: 200, body: { ...profile, createdAt } }
          : undefined;
      const { store } = renderHeader();
      await waitFor(() => expect(store.getState().user.currentUser?.createdAt).toBe(createdAt));
      await waitFor(() =>
        expect(api.requests.some((request) => request.url === '/billing/subscription')).toBe(true),
      );
      if (shown) expect(await screen.findByText('🎉 50% off - First Time!')).toBeInTheDocument();
      else {
        await act(async () => undefined);
        expect(screen.queryByText('🎉 50% off - First Time!')).toBeNull();
        expect(screen.queryByText('Product Demo')).toBeNull();
      }
    },
  );

  it('shows the upper-cased initial when the picture fails to load', async () => {
    renderHeader({ user: { ...signedIn, picture: 'http://127.0.0.1:1/broken.png' } });
    const image = screen.getByRole('img', { name: 'ada lovelace' });
    fireEvent.error(image);
    expect(await screen.findByText('A')).toBeInTheDocument();
  });

  it('shows the generic person icon without a picture', async () => {
    renderHeader();
    expect(screen.getByTestId('PersonIcon')).toBeInTheDocument();
  });
});

describe('the desktop bar with the promotion', () => {
  const sheet = readFileSync('web/app/header/appHeader.css', 'utf8');
  let style: HTMLStyleElement | null = null;
  afterEach(() => {
    style?.remove();
    style = null;
  });

  /** The header as a window of `width` px draws it, its sheet applied at that width. */
  async function renderEligibleAt(width: number, createdAt = '2025-06-01T00:00:00Z') {
    window.matchMedia = matchMediaAtWidth(width);
    style = document.createElement('style');
    style.textContent = sheetAtWidth(sheet, width);
    document.head.append(style);
    answers = (request) =>
      request.url.startsWith('/users/email/')
        ? { status: 200, body: { ...profile, createdAt } }
        : undefined;
    const view = renderHeader();
    await waitFor(() => expect(view.store.getState().user.currentUser?.createdAt).toBe(createdAt));
    return view;
  }

  const hidden = (element: Element) => getComputedStyle(element).display === 'none';

  /** Whether hovering the button shows its tooltip reading `label`, once the tooltip's delay has run out. */
  function offersTooltip(button: HTMLElement, label: string) {
    vi.useFakeTimers();
    try {
      fireEvent.mouseOver(button);
      act(() => vi.advanceTimersByTime(1000));
      const shown = screen.queryByRole('tooltip', { name: label }) !== null;
      fireEvent.mouseLeave(button);
      act(() => vi.advanceTimersByTime(1000));
      return shown;
    } finally {
      vi.useRealTimers();
    }
  }

  // The right group never shrinks, so with the offer and the demo in it the
  // left side gives way sooner: the labels first, then the demo's words,
  // then the offer's; the sheet and the components agree on the widths.
  it.each([
    { width: 1480, labels: true, demoWords: true, offer: '🎉 50% off - First Time!' },
    { width: 1479, labels: false, demoWords: true, offer: '🎉 50% off - First Time!' },
    { width: 1280, labels: false, demoWords: true, offer: '🎉 50% off - First Time!' },
    { width: 1279, labels: false, demoWords: false, offer: '🎉 50% off - First Time!' },
    { width: 1152, labels: false, demoWords: false, offer: '🎉 50% off - First Time!' },
    { width: 1151, labels: false, demoWords: false, offer: '🎉 50% off' },
    { width: 900, labels: false, demoWords: false, offer: '🎉 50% off' },
  ])('at $width px: labels $labels, demo words $demoWords, offer "$offer"', async (row) => {
    await renderEligibleAt(row.width);
    // Named by the words it shows; the tip describes it.
    const offer = await screen.findByRole('button', { name: row.offer });
    expect(offer).toHaveAttribute('title', 'Click to upgrade!');

    const nav = screen.getByRole('navigation', { name: 'Main' });
    for (const label of ['Learning', 'Focus', 'Spaces']) {
      const button = within(nav).getByRole('button', { name: label });
      expect(hidden(button.querySelector('.nav-item-label')!), label).toBe(!row.labels);
      expect(offersTooltip(button, label), label).toBe(!row.labels);
    }
    expect(hidden(nav.querySelector('.nav-group-segment-label')!)).toBe(!row.labels);

    const demo = screen.getByRole('button', { name: 'Product Demo' });
    expect(hidden(demo.querySelector('.demo-text-desktop')!)).toBe(!row.demoWords);
    expect(offersTooltip(demo, 'Product Demo')).toBe(!row.demoWords);
  });

  it('leaves the labels to the plain widths without the promotion', async () => {
    await renderEligibleAt(1280, '2026-01-01T00:00:00Z');
    await waitFor(() =>
      expect(api.requests.some((request) => request.url === '/billing/subscription')).toBe(true),
    );
    await act(async () => undefined);
    expect(screen.queryByRole('button', { name: 'Product Demo' })).toBeNull();
    const nav = screen.getByRole('navigation', { name: 'Main' });
    const learning = within(nav).getByRole('button', { name: 'Learning' });
    expect(hidden(learning.querySelector('.nav-item-label')!)).toBe(false);
    expect(offersTooltip(learning, 'Learning')).toBe(false);
  });
});

describe('the header menus', () => {
  it.each([
    ['View Plans', '/upgrade'],
    ['Settings', '/settings/general'],
  ])('account menu %s goes to %s', async (label, path) => {
    const { router } = renderHeader();
    fireEvent.click(screen.getByRole('button', { name: 'Account settings' }));
    fireEvent.click(screen.getByRole('menuitem', { name: label }));
    expect(router.state.location.pathname).toBe(path);
  });

  it('account menu Logout runs the logout with the sign-in client', async () => {
    const { client } = renderHeader();
    fireEvent.click(screen.getByRole('button', { name: 'Account settings' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Logout' }));
    expect(logout).toHaveBeenCalledWith(client);
  });

  it.each([
    ['Get Started', 'get-started'],
    ['Release Update', 'release'],
    ['Learning Guides', 'learning-guides'],
  ])('help menu %s opens its section', async (label, id) => {
    const { router } = renderHeader();
    fireEvent.click(screen.getByRole('button', { name: /Help/ }));
    fireEvent.click(screen.getByRole('menuitem', { name: label }));
    expect(router.state.location.pathname + router.state.location.search).toBe(
      `/help?section=${id}`,
    );
  });
});
