import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { createAppStore, type AppStore } from '../../../app/store';
import type { RecentResource } from '../../../data/records';
import { installFakeApi, type FakeAnswer, type RecordedRequest } from '../../../test/fakeApi';
import { renderWithProviders } from '../../../test/renderWithProviders';
import { TodaysLearningPanel } from './TodaysLearningPanel';

const api = installFakeApi();

const user = { id: 'u-ann', email: 'ann@example.test', name: 'Ann', createdAt: '' };

const day = (n: number) => new Date(Date.UTC(2026, 11, n, 12)).toISOString();

const resource = (n: number, extra: Partial<RecentResource> = {}): RecentResource => ({
  id: `r${n}`,
  spaceId: `s${n}`,
  spaceTitle: `Space ${n}`,
  title: `Resource ${n}`,
  link: `https://example.com/${n}`,
  resourceType: 'webpage',
  duration: 125,
  createdAt: day(n),
  learningCounts: { New: 3, Learned: 1 },
  ...extra,
});

const metricsBody = {
  today: { date: '2026-12-16', resourcesSaved: 1, insightsLearned: 0, efficiency: 0 },
  summary: {
    totalResourcesSaved: 4,
    totalInsightsLearned: 2,
    averageEfficiency: 0.5,
    bestEfficiency: 1,
  },
  trend: [],
};

type Route = 'spaces' | 'recent' | 'metrics' | 'other';
const routeOf = (request: RecordedRequest): Route =>
  request.url.startsWith('/spaces/user/')
    ? 'spaces'
    : request.url.startsWith('/resources/recent')
      ? 'recent'
      : request.url.startsWith('/resources/metrics')
        ? 'metrics'
        : 'other';

/** A back end that answers at once, with `recent` for the plain list and `shuffled` for the shuffled one. */
function backEnd(recent: RecentResource[], shuffled: RecentResource[] = recent) {
  api.answer = (request): FakeAnswer => {
    switch (routeOf(request)) {
      case 'spaces':
        return { status: 200, body: { success: true, data: [] } };
      case 'recent':
        return { status: 200, body: request.params?.shuffle ? shuffled : recent };
      case 'metrics':
        return { status: 200, body: metricsBody };
      default:
        return { status: 200, body: {} };
    }
  };
}

function signedInStore(): AppStore {
  const store = createAppStore();
  store.dispatch({ type: 'users/getUserProfile/fulfilled', payload: user });
  store.dispatch({ type: 'spaces/getSpaceById/fulfilled', payload: { id: 'open', title: 'Open' } });
  return store;
}

const renderPanel = (store = signedInStore()) =>
  renderWithProviders(<TodaysLearningPanel />, { store, path: '/' });

const rowTitles = () =>
  [...document.querySelectorAll('.learning-item .title')].map((title) => title.textContent);

describe('TodaysLearningPanel', () => {
  it('asks for spaces, the recent list and the metrics together, then shows the panel and closes the open space', async () => {
    const held: ((answer: FakeAnswer) => void)[] = [];
    api.answer = () => new Promise<FakeAnswer>((resolve) => held.push(resolve));
    const { container, store } = renderPanel();
    await waitFor(() => expect(held).toHaveLength(3));
    expect(api.requests.map(routeOf)).toEqual(['spaces', 'recent', 'metrics']);
    expect(api.requests[0]!.url).toBe('/spaces/user/u-ann?viewMode=search');
    expect(api.requests[1]!.url).toBe('/resources/recent?limit=10&shuffle=false');
    expect(container.querySelector('.game-leaderboard')).toBeNull();

    await act(async () => {
      held[0]!({ status: 200, body: { success: true, data: [] } });
      held[1]!({ status: 200, body: [resource(1)] });
    });
    expect(container.querySelector('.game-leaderboard')).toBeNull();
    expect(store.getState().spaces.currentSpace).not.toBeNull();
    await act(async () => held[2]!({ status: 500, body: {} }));

    expect(await screen.findByText('🕐 What to learn next')).toHaveClass('learning-title');
    expect(container.querySelector('.game-leaderboard-metrics-wrap .metrics-title')).not.toBeNull();
    expect(store.getState().spaces.currentSpace).toBeNull();
  });

  it('shows its loading state at once and asks for the first figures once', async () => {
    const held: ((answer: FakeAnswer) => void)[] = [];
    api.answer = () => new Promise<FakeAnswer>((resolve) => held.push(resolve));
    renderPanel();
    expect(screen.getByRole('progressbar', { name: 'Loading your learning' })).toBeInTheDocument();
    await waitFor(() => expect(held).toHaveLength(3));
    await act(async () => {
      held[0]!({ status: 200, body: { success: true, data: [] } });
      held[1]!({ status: 200, body: [resource(1)] });
      held[2]!({ status: 200, body: metricsBody });
    });
    await screen.findByText('🕐 What to learn next');
    expect(screen.queryByRole('progressbar', { name: 'Loading your learning' })).toBeNull();
    expect(api.requests.filter((request) => routeOf(request) === 'metrics')).toHaveLength(1);
    expect(screen.getByText('4')).toBeInTheDocument();
  });

  it('shows ten of twelve resources, newest first, with their progress, age and minutes', async () => {
    const twelve = [5, 12, 1, 8, 3, 11, 7, 2, 10, 4, 9, 6].map((n) =>
      resource(n, n === 12 ? { learningCounts: { New: 0, Learned: 0 }, duration: undefined } : {}),
    );
    backEnd(twelve);
    renderPanel();
    await screen.findByText('Resource 12');
    expect(rowTitles()).toEqual([12, 11, 10, 9, 8, 7, 6, 5, 4, 3].map((n) => `Resource ${n}`));

    const rows = [...document.querySelectorAll<HTMLElement>('.leaderboard-item.learning-item')];
    expect(within(rows[0]!).getByText('#1')).toHaveClass('rank');
    expect(within(rows[0]!).getByText('No learning progress yet')).toHaveClass(
      'progress-label',
      'no-progress',
    );
    expect(within(rows[0]!).getByText('0 mins')).toHaveClass('duration-indicator');
    expect(rows[0]!.querySelector('.progress-bar')).toBeNull();
    expect(within(rows[1]!).getByText('#2')).toBeInTheDocument();
    expect(within(rows[1]!).getByText('1/4 learned')).toHaveClass('progress-label');
    expect(rows[1]!.querySelector<HTMLElement>('.progress-fill')!.style.width).toBe('25%');
    expect(within(rows[1]!).getByText('2 mins')).toBeInTheDocument();
    expect(rows[1]!.querySelector('.resource-date')?.textContent).toMatch(/ ago$/);
    expect(rows[1]!.style.animationDelay).toBe('0.1s');
    expect(rows[1]).toHaveAttribute('href', '/open-space/s11/r11');
  });

  it('tags a YouTube link by its link even when it was stored as a web page', async () => {
    backEnd([
      resource(1, { link: 'https://www.youtube.com/watch?v=abcdefghijk', resourceType: 'webpage' }),
      resource(2, { resourceType: '' }),
    ]);
    renderPanel();
    await screen.findByText('Resource 1');
    const [second, first] = [...document.querySelectorAll('.learning-item')];
    expect(first!.querySelector('.resource-type-tag')).toHaveClass('youtube');
    expect(first!.querySelector('[data-icon="youtube"]')).not.toBeNull();
    expect(second!.querySelector('.resource-type-tag')).toBeNull();
  });

  it('opens a row’s resource in its space', async () => {
    backEnd([resource(3, { spaceId: 'space/3', id: 'res 3' })]);
    const { router } = renderPanel();
    await userEvent.click(await screen.findByText('Resource 3'));
    expect(router.state.location.pathname).toBe('/open-space/space%2F3/res%203');
  });

  it('shows the starter picker instead of the list to a user without resources', async () => {
    backEnd([]);
    const { container } = renderPanel();
    expect(await screen.findByText('Ready to Learn? Pick Your Favorites!')).toBeInTheDocument();
    expect(container.querySelector('.leaderboard-columns')).toBeNull();
    expect(container.querySelector('.game-leaderboard-metrics-wrap')).not.toBeNull();
  });

  it('loads its list again when home is chosen anew while it shows', async () => {
    // The space made from the picker, or saved anywhere else meanwhile.
    let saved: RecentResource[] = [];
    backEnd([]);
    const answerAtFirst = api.answer!;
    api.answer = (request) =>
      routeOf(request) === 'recent' ? { status: 200, body: saved } : answerAtFirst(request);
    const { router } = renderPanel();
    expect(await screen.findByText('Ready to Learn? Pick Your Favorites!')).toBeInTheDocument();
    saved = [resource(5)];
    await act(() => router.navigate('/'));
    expect(await screen.findByText('Resource 5')).toBeInTheDocument();
    expect(screen.queryByText('Ready to Learn? Pick Your Favorites!')).toBeNull();
    expect(api.requests.filter((request) => routeOf(request) === 'recent')).toHaveLength(2);
  });

  it('shuffles: Shuffling... and locked while it runs, Recent still usable, then the random selection newest first', async () => {
    backEnd([resource(1), resource(2)]);
    const { store } = renderPanel();
    await screen.findByText('Resource 2');
    const shuffled = [resource(7), resource(9), resource(8)];
    let release: (() => void) | undefined;
    api.answer = (request) =>
      routeOf(request) === 'recent' && request.params?.shuffle
        ? new Promise<FakeAnswer>((resolve) => {
            release = () => resolve({ status: 200, body: shuffled });
          })
        : { status: 200, body: metricsBody };
    await userEvent.click(screen.getByRole('button', { name: 'Shuffle' }));
    const shuffle = screen.getByRole('button', { name: 'Shuffle' });
    expect(shuffle).toBeDisabled();
    expect(shuffle).toHaveClass('ai-shuffle-button', 'shuffle-button', 'is-shuffling');
    expect(within(shuffle).getByText('Shuffling...')).toHaveClass('button-text');
    expect(screen.getByRole('button', { name: 'Recent' })).toBeEnabled();
    expect(api.requests.at(-1)!.url).toBe('/resources/recent?limit=10&shuffle=true');
    expect(rowTitles()).toEqual(['Resource 2', 'Resource 1']);

    await act(async () => release!());
    await waitFor(() => expect(rowTitles()).toEqual(['Resource 9', 'Resource 8', 'Resource 7']));
    expect(screen.getByRole('button', { name: 'Shuffle' })).toBeEnabled();
    expect(store.getState().resources.isShuffled).toBe(true);
  });

  it('lets Recent win over a shuffle still on its way', async () => {
    backEnd([resource(1), resource(2)]);
    const { store } = renderPanel();
    await screen.findByText('Resource 2');
    let releaseShuffle: (() => void) | undefined;
    api.answer = (request) =>
      request.params?.shuffle
        ? new Promise<FakeAnswer>((resolve) => {
            releaseShuffle = () => resolve({ status: 200, body: [resource(9)] });
          })
        : { status: 200, body: [resource(3), resource(4)] };
    await userEvent.click(screen.getByRole('button', { name: 'Shuffle' }));
    await userEvent.click(screen.getByRole('button', { name: 'Recent' }));
    await waitFor(() => expect(rowTitles()).toEqual(['Resource 4', 'Resource 3']));
    expect(screen.getByRole('button', { name: 'Shuffle' })).toBeEnabled();
    await act(async () => releaseShuffle!());
    expect(rowTitles()).toEqual(['Resource 4', 'Resource 3']);
    expect(store.getState().resources.isShuffled).toBe(false);
    expect(store.getState().resources.error).toBeNull();
  });

  it('asks for a new random selection on the next visit after a shuffle', async () => {
    backEnd([resource(1)], [resource(5)]);
    const store = signedInStore();
    const first = renderPanel(store);
    await screen.findByText('Resource 1');
    await userEvent.click(screen.getByRole('button', { name: 'Shuffle' }));
    await screen.findByText('Resource 5');
    first.unmount();

    api.requests.length = 0;
    renderPanel(store);
    await screen.findByText('Resource 5');
    const recent = api.requests.filter((request) => routeOf(request) === 'recent');
    expect(recent.map((request) => request.url)).toEqual([
      '/resources/recent?limit=10&shuffle=true',
    ]);
  });

  it('keeps the list as it was when Recent fails', async () => {
    backEnd([resource(1), resource(2)]);
    renderPanel();
    await screen.findByText('Resource 2');
    api.answer = () => ({ status: 500, body: {} });
    await userEvent.click(screen.getByRole('button', { name: 'Recent' }));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Recent' })).toBeEnabled());
    expect(rowTitles()).toEqual(['Resource 2', 'Resource 1']);
  });

  it('lets the answers of a first load left unfinished change nothing', async () => {
    const held: ((answer: FakeAnswer) => void)[] = [];
    api.answer = () => new Promise<FakeAnswer>((resolve) => held.push(resolve));
    const store = signedInStore();
    const { unmount } = renderPanel(store);
    await waitFor(() => expect(held).toHaveLength(3));
    unmount();
    const before = store.getState();
    await act(async () => {
      held[0]!({ status: 200, body: { success: true, data: [{ id: 'x', title: 'X' }] } });
      held[1]!({ status: 200, body: [resource(1)] });
      held[2]!({ status: 200, body: metricsBody });
    });
    const after = store.getState();
    expect(after.resources.recentResources).toBe(before.resources.recentResources);
    expect(after.spaces.searchableSpaces).toBe(before.spaces.searchableSpaces);
    expect(after.spaces.currentSpace).not.toBeNull();
    expect(after.userMetrics.summary).toBe(before.userMetrics.summary);
    expect(after.spaces.error).toBeNull();
    expect(after.resources.error).toBeNull();
    const given = api.requests.filter((request) => routeOf(request) !== 'spaces');
    expect(given.map((request) => request.signal?.aborted)).toEqual([true, true]);
  });

  it('waits for the signed-in user before it loads', async () => {
    backEnd([resource(1)]);
    const store = createAppStore();
    renderPanel(store);
    await act(async () => undefined);
    expect(api.requests).toHaveLength(0);
    act(() => {
      store.dispatch({ type: 'users/getUserProfile/fulfilled', payload: user });
    });
    expect(await screen.findByText('Resource 1')).toBeInTheDocument();
  });
});
