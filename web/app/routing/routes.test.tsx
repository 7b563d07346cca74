import { screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { installFakeApi } from '../../test/fakeApi';
import { renderWithProviders } from '../../test/renderWithProviders';
import { fakeSignInClient, sessionAnswer, storeSession, testUser } from '../../test/signIn';
import { appRoutes } from './routes';

const api = installFakeApi();

function openAt(path: string, { signedIn }: { signedIn: boolean }) {
  if (signedIn) storeSession();
  const { client } = fakeSignInClient((_, servicePath) =>
    servicePath === '/auth/me' ? { status: 200, body: { user: testUser } } : sessionAnswer(),
  );
  const view = renderWithProviders(appRoutes, { path, signIn: client });
  return { router: view.router, view };
}

const shownScreen = () =>
  waitFor(() => {
    const shown = document.querySelector('[data-screen]');
    if (!shown) throw new Error('no screen yet');
    return shown;
  });

beforeEach(() => {
  localStorage.clear();
  api.answer = () => ({ status: 404 });
});

describe('routes', () => {
  // First, while the header's module has not been loaded by any other case.
  it('shows the signed-in frame only together with its header', async () => {
    const framesWithoutHeader: string[] = [];
    const watch = new MutationObserver(() => {
      const frame = document.querySelector('.main-layout');
      if (frame && !frame.querySelector(':scope > header.app-header'))
        framesWithoutHeader.push(frame.innerHTML);
    });
    watch.observe(document.body, { childList: true, subtree: true });
    openAt('/', { signedIn: true });
    expect((await shownScreen())?.getAttribute('data-screen')).toBe('HomePage');
    watch.disconnect();
    expect(document.querySelector('.main-layout > header.app-header')).not.toBeNull();
    expect(framesWithoutHeader).toEqual([]);
  });

  it('ends "/settings" at "/settings/general", replacing the entry', async () => {
    const { router } = openAt('/settings', { signedIn: true });
    await screen.findByRole('complementary', { name: 'Settings' });
    await waitFor(() => expect(router.state.location.pathname).toBe('/settings/general'));
    expect(router.state.historyAction).toBe('REPLACE');
    await screen.findByRole('heading', { name: 'General Information' });
  });

  it.each([
    ['/settings/org-members', 'OrganizationMembersPage'],
    ['/SETTINGS/Org-Members/', 'OrganizationMembersPage'],
  ])('shows the members page for %s, inside the settings frame', async (path, inner) => {
    const { view } = openAt(path, { signedIn: true });
    await screen.findByRole('heading', { name: 'Members' });
    await waitFor(() =>
      expect(
        view.container.querySelector(`.settings-content [data-screen="${inner}"]`),
      ).not.toBeNull(),
    );
  });

  it.each([
    ['billing', '.billing-page'],
    ['notifications', '.coming-soon-container'],
  ])('shows /settings/%s as a settings section of that name', async (section, shown) => {
    const { view } = openAt(`/settings/${section}`, { signedIn: true });
    await screen.findByRole('complementary', { name: 'Settings' });
    await waitFor(() =>
      expect(view.container.querySelector(`.settings-content ${shown}`)).not.toBeNull(),
    );
  });

  it('sends an unknown path home, leaving it out of the history', async () => {
    const { router } = openAt('/guide', { signedIn: true });
    expect((await shownScreen())?.getAttribute('data-screen')).toBe('HomePage');
    expect(router.state.location.pathname).toBe('/');
    expect(router.state.historyAction).toBe('REPLACE');
  });

  it.each([
    ['/open-space/s1', { space: 's1', resource: '', public: 'false' }],
    ['/open-space/s1/r2', { space: 's1', resource: 'r2', public: 'false' }],
  ])('opens %s as the signed-in space page', async (path, expected) => {
    const { view } = openAt(path, { signedIn: true });
    await shownScreen();
    const marks = view.container.querySelector('[data-space-id]')!;
    expect({
      space: marks.getAttribute('data-space-id'),
      resource: marks.getAttribute('data-resource-id'),
      public: marks.getAttribute('data-public'),
    }).toEqual(expected);
    expect(view.container.querySelector('.main-layout')).not.toBeNull();
  });

  it('opens a public space without a session and without the signed-in header', async () => {
    const { router, view } = openAt('/public/spaces/s1?token=pub', { signedIn: false });
    await shownScreen();
    expect(router.state.location.pathname).toBe('/public/spaces/s1');
    expect(view.container.querySelector('.main-layout')).toBeNull();
    expect(view.container.querySelector('[data-public="true"]')).not.toBeNull();
    expect(screen.getByRole('link', { name: '🎉 Try For Free' })).toHaveAttribute('href', '/login');
    expect(screen.getByAltText('Quorvandelle.ai Logo').closest('a')).toHaveAttribute(
      'rel',
      'noopener noreferrer',
    );
  });

  it('guards "/onboarding" but shows it without the header', async () => {
    const { view } = openAt('/onboarding', { signedIn: true });
    await screen.findByRole('heading', { name: 'Welcome to Quorvandelle.ai! 🎉' });
    expect(view.container.querySelector('.onboarding-chatbot')).not.toBeNull();
    expect(view.container.querySelector('.main-layout')).toBeNull();
  });

  it.each(['/', '/focus', '/onboarding', '/settings/general', '/open-space/s1'])(
    'sends a visitor without a session from %s to login',
    async (path) => {
      const { router } = openAt(path, { signedIn: false });
      await screen.findByRole('button', { name: 'Continue' });
      expect(router.state.location.pathname).toBe('/login');
    },
  );

  it('shows the sign-in flow to a signed-in user who opens "/login"', async () => {
    const { router } = openAt('/login', { signedIn: true });
    await screen.findByRole('button', { name: 'Continue' });
    expect(router.state.location.pathname).toBe('/login');
  });
});
