import { act, render, screen } from '@testing-library/react';
import { Component, Suspense, useLayoutEffect, type ReactNode } from 'react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { describe, expect, it, vi } from 'vitest';
import { aheadOfTime } from './aheadOfTime';

type Module = { default: (props: { label: string }) => ReactNode };
const shown: Module = { default: ({ label }) => <p>{label}</p> };

function arrival() {
  let settle = { resolve: (_: Module) => {}, reject: (_: unknown) => {} };
  const promise = new Promise<Module>((resolve, reject) => (settle = { resolve, reject }));
  return { promise, ...settle };
}

class Caught extends Component<{ children: ReactNode }, { error: unknown }> {
  override state = { error: null as unknown };
  static getDerivedStateFromError(error: unknown) {
    return { error };
  }
  override render() {
    return this.state.error ? <p>failed: {String(this.state.error)}</p> : this.props.children;
  }
}

describe('a screen fetched ahead', () => {
  it('renders a module that is here in the first render, without suspending', async () => {
    const ahead = aheadOfTime(() => Promise.resolve(shown), <p>placeholder</p>);
    await ahead.fetch();
    render(
      <Suspense fallback={<p>fallback</p>}>
        <ahead.Screen label="the screen" />
      </Suspense>,
    );
    expect(screen.getByText('the screen')).toBeTruthy();
    expect(screen.queryByText('fallback')).toBeNull();
  });

  it('shows its placeholder while on its way and itself when it comes, never suspending', async () => {
    // React holds a suspended boundary's reveal until 300 ms after the last
    // fallback shown; an arrival that never suspends is not held.
    const fallbacks = vi.fn();
    function Fallback() {
      fallbacks();
      return <p>fallback</p>;
    }
    const module = arrival();
    const ahead = aheadOfTime(() => module.promise, <p>placeholder</p>);
    void ahead.fetch();
    render(
      <Suspense fallback={<Fallback />}>
        <ahead.Screen label="the screen" />
      </Suspense>,
    );
    expect(screen.getByText('placeholder')).toBeTruthy();
    await act(async () => {
      module.resolve(shown);
      await module.promise;
    });
    expect(screen.getByText('the screen')).toBeTruthy();
    expect(fallbacks).not.toHaveBeenCalled();
  });

  it('gives way to a module that came between its render and its effect', async () => {
    // A module whose arrival is handed over at once, as it commits.
    let fulfil: (module: Module) => void = () => {};
    const comes = {
      then: (onArrived: (module: Module) => unknown) =>
        new Promise((resolve) => (fulfil = (module) => resolve(onArrived(module)))),
    } as unknown as Promise<Module>;
    const ahead = aheadOfTime(() => comes, <p>placeholder</p>);
    void ahead.fetch();
    function ArrivesAsItCommits() {
      useLayoutEffect(() => fulfil(shown), []);
      return null;
    }
    render(
      <>
        <ahead.Screen label="the screen" />
        <ArrivesAsItCommits />
      </>,
    );
    expect(await screen.findByText('the screen')).toBeTruthy();
  });

  it('shows its placeholder, never the screen it replaces, when nobody asked for it yet', async () => {
    // Router navigations run as transitions: a screen that suspended in one
    // kept the one it leaves on the page, live, until its module came.
    const module = arrival();
    const fetchModule = vi.fn(() => module.promise);
    const ahead = aheadOfTime(fetchModule, <p>placeholder</p>);
    const router = createMemoryRouter([
      { path: '/', element: <button type="button">old screen</button> },
      { path: '/next', element: <ahead.Screen label="the screen" /> },
    ]);
    render(
      <Suspense fallback={<p>fallback</p>}>
        <RouterProvider router={router} />
      </Suspense>,
    );
    expect(screen.getByText('old screen')).toBeTruthy();
    await act(() => router.navigate('/next'));
    expect(screen.queryByText('old screen')).toBeNull();
    expect(screen.getByText('placeholder')).toBeTruthy();
    await act(async () => {
      module.resolve(shown);
      await module.promise;
    });
    expect(screen.getByText('the screen')).toBeTruthy();
    expect(fetchModule).toHaveBeenCalledTimes(1);
  });

  it.each(['asked for ahead', 'asked for by its render'])(
    'throws a module that could not be had to the error screen (%s)',
    async (how) => {
      const module = arrival();
      const ahead = aheadOfTime(() => module.promise);
      if (how === 'asked for ahead') void ahead.fetch().catch(() => undefined);
      render(
        <Caught>
          <Suspense fallback={<p>fallback</p>}>
            <ahead.Screen label="the screen" />
          </Suspense>
        </Caught>,
      );
      await act(async () => {
        module.reject(new Error('offline'));
        await module.promise.catch(() => undefined);
      });
      expect(await screen.findByText('failed: Error: offline')).toBeTruthy();
    },
  );
});
