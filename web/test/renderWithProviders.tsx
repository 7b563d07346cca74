import { ThemeProvider } from '@mui/material/styles';
import { render, type queries, type RenderResult } from '@testing-library/react';
import { Suspense, type ReactElement, type ReactNode } from 'react';
import { Provider } from 'react-redux';
import { createMemoryRouter, RouterProvider, type RouteObject } from 'react-router';
import type { SignInClient } from '../data/signIn/signInClient';
import { SignInProvider } from '../app/signIn/SignInProvider';
import { createAppStore, type AppStore } from '../app/store';
import { appTheme } from '../styles/appTheme';
import { testProjectId } from './signIn';

export interface ProviderOptions {
  /** A fresh store unless given. */
  store?: AppStore;
  /** The sign-in client the page sees (see `fakeSignInClient`); none unless given. */
  signIn?: SignInClient;
}

export interface RoutedOptions extends ProviderOptions {
  /** The address the memory router starts at. */
  path: string;
}

export type ProvidedView = RenderResult & { store: AppStore };
export type RoutedView = ProvidedView & { router: ReturnType<typeof createMemoryRouter> };

/**
 * Renders `ui` inside the providers the app puts around its screens: the
 * store, the sign-in context when a client is given, the app's theme and a
 * suspense boundary for screens that load on demand. With a `path`, `ui`
 * (or a list of routes) is rendered by a memory router started there; a
 * lone element then stands at every address.
 */
export function renderWithProviders(
  ui: ReactElement | RouteObject[],
  options: RoutedOptions,
): RoutedView;
export function renderWithProviders(ui: ReactElement, options?: ProviderOptions): ProvidedView;
export function renderWithProviders(
  ui: ReactElement | RouteObject[],
  options: ProviderOptions & { path?: string } = {},
): ProvidedView | RoutedView {
  const { store, wrapper } = withProviders(options);
  if (options.path === undefined) {
    if (Array.isArray(ui)) throw new Error('routes need a path to start at');
    return { ...render<typeof queries>(ui, { wrapper }), store };
  }
  const routes = Array.isArray(ui) ? ui : [{ path: '*', element: ui }];
  const router = createMemoryRouter(routes, { initialEntries: [options.path] });
  return {
    ...render<typeof queries>(<RouterProvider router={router} />, { wrapper }),
    store,
    router,
  };
}

/** The providers of `renderWithProviders` as a wrapper, for `renderHook`; and their store. */
export function withProviders({ store = createAppStore(), signIn }: ProviderOptions = {}) {
  function wrapper({ children }: { children: ReactNode }) {
    const themed = (
      <ThemeProvider theme={appTheme}>
        <Suspense fallback={null}>{children}</Suspense>
      </ThemeProvider>
    );
    return (
      <Provider store={store}>
        {signIn ? (
          <SignInProvider projectId={testProjectId} client={signIn}>
            {themed}
          </SignInProvider>
        ) : (
          themed
        )}
      </Provider>
    );
  }
  return { store, wrapper };
}
