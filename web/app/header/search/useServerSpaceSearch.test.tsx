import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setSearchQuery } from '../../../data/spaces/spacesSlice';
import { installFakeApi, type FakeAnswer } from '../../../test/fakeApi';
import { withProviders } from '../../../test/renderWithProviders';
import type { SpaceSearchOption } from './searchOptions';
import { useServerSpaceSearch } from './useServerSpaceSearch';

const api = installFakeApi();

interface Pending {
  query: string;
  reply: (answer: FakeAnswer) => Promise<void>;
}

let pending: Pending[];

beforeEach(() => {
  vi.useFakeTimers();
  pending = [];
  api.answer = (request) =>
    new Promise<FakeAnswer>((resolve) => {
      const query = (request.body as { query: string }).query;
      pending.push({
        query,
        reply: async (answer) => {
          resolve(answer);
          await flush();
        },
      });
    });
});

afterEach(() => {
  vi.useRealTimers();
});

async function flush() {
  for (let i = 0; i < 5; i += 1) await act(async () => await Promise.resolve());
}

const hits = (...titles: string[]) => ({
  status: 200,
  body: { success: true, data: titles.map((title) => ({ id: title, title })) },
});

function renderSearch(user: string | null = 'u1', local: SpaceSearchOption[] = []) {
  const userId = user ?? undefined;
  const { store, wrapper } = withProviders();
  const view = renderHook(
    ({ text, id }: { text: string; id: string | undefined }) =>
      useServerSpaceSearch(text, id, local),
    { wrapper, initialProps: { text: '', id: userId } },
  );
  const type = (text: string) =>
    act(() => {
      store.dispatch(setSearchQuery(text));
      view.rerender({ text, id: userId });
    });
  return { ...view, type, store };
}

const wait = (ms: number) => act(async () => void vi.advanceTimersByTime(ms));
const searches = () => api.requests.filter((request) => request.url === '/spaces/search');

describe('the header server search', () => {
  it('sends one request 500 ms after the last change, with the user and a limit of 10', async () => {
    const { type } = renderSearch();
    type('rus');
    await wait(300);
    type('rust');
    await wait(499);
    expect(searches()).toHaveLength(0);
    await wait(1);
    expect(searches().map((request) => request.body)).toEqual([
      { userId: 'u1', query: 'rust', limit: 10 },
    ]);
  });

  it.each(['', 'a', 'ab'])('sends nothing for %j', async (text) => {
    const { type, result } = renderSearch();
    type(text);
    await wait(2000);
    expect(searches()).toHaveLength(0);
    expect(result.current).toEqual({ results: [], isLoading: false });
  });

  it('sends nothing without a user', async () => {
    const { type } = renderSearch(null);
    type('rust');
    await wait(2000);
    expect(searches()).toHaveLength(0);
  });

  it('is loading while the request runs, then shows the hits', async () => {
    const { type, result } = renderSearch();
    type('rust');
    await wait(500);
    expect(result.current.isLoading).toBe(true);
    await pending[0]!.reply(hits('Rust Book'));
    expect(result.current.isLoading).toBe(false);
    expect(result.current.results.map((option) => option.label)).toEqual(['Rust Book']);
  });

  it('drops a reply that arrives after the text changed', async () => {
    const { type, result } = renderSearch();
    type('rust');
    await wait(500);
    type('rusty');
    await pending[0]!.reply(hits('Old Answer'));
    expect(result.current.results).toEqual([]);
  });

  it('drops a reply of an older request once a newer one started', async () => {
    const { type, result } = renderSearch();
    type('rust');
    await wait(500);
    type('rusty');
    await wait(500);
    // The box shows the first text again, but the first request is no longer the latest.
    type('rust');
    await pending[0]!.reply(hits('Stale'));
    expect(result.current.results).toEqual([]);
    await pending[1]!.reply(hits('Also stale'));
    expect(result.current.results).toEqual([]);
  });

  it.each([
    ['a newer request starts', 'rusty'],
    ['the text gets short', 'ru'],
  ])('cancels the request in flight when %s', async (_, next) => {
    const { type } = renderSearch();
    type('rust');
    await wait(500);
    expect(searches()[0]?.signal?.aborted).toBe(false);
    type(next);
    await wait(500);
    expect(searches()[0]?.signal?.aborted).toBe(true);
  });

  it('cancels the request in flight when the search goes away', async () => {
    const { type, unmount } = renderSearch();
    type('rust');
    await wait(500);
    unmount();
    expect(searches()[0]?.signal?.aborted).toBe(true);
  });

  it('keeps loading for the latest request when an older one finishes first', async () => {
    const { type, result } = renderSearch();
    type('rust');
    await wait(500);
    type('rusty');
    await wait(500);
    await pending[0]!.reply(hits('Old'));
    expect(result.current.isLoading).toBe(true);
    await pending[1]!.reply(hits('New'));
    expect(result.current).toMatchObject({ isLoading: false });
    expect(result.current.results.map((option) => option.label)).toEqual(['New']);
  });

  it('clears the hits at once when the text changes', async () => {
    const { type, result } = renderSearch();
    type('rust');
    await wait(500);
    await pending[0]!.reply(hits('Rust Book'));
    type('rusts');
    expect(result.current.results).toEqual([]);
  });

  it('ignores a reply whose data is no list, and a failed request, leaving no hits', async () => {
    const { type, result } = renderSearch();
    type('rust');
    await wait(500);
    await pending[0]!.reply({ status: 200, body: { success: true, data: { id: 'x' } } });
    expect(result.current).toEqual({ results: [], isLoading: false });
    type('rusty');
    await wait(500);
    await pending[1]!.reply({ status: 500, body: { error: 'boom' } });
    expect(result.current).toEqual({ results: [], isLoading: false });
  });

  it('a short text drops the reply still in flight', async () => {
    const { type, result } = renderSearch();
    type('rust');
    await wait(500);
    type('ru');
    await wait(500);
    expect(result.current.isLoading).toBe(false);
    type('rust');
    await pending[0]!.reply(hits('Too late'));
    expect(result.current.results).toEqual([]);
  });

  it('leaves out hits that are already local matches', async () => {
    const local = [{ id: 'Rust Book', label: 'Rust Book', type: 'space' }];
    const { type, result } = renderSearch('u1', local);
    type('rust');
    await wait(500);
    await pending[0]!.reply(hits('Rust Book', 'Rust Nomicon'));
    expect(result.current.results.map((option) => option.id)).toEqual(['Rust Nomicon']);
  });
});
