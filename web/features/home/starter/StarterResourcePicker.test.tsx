import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { createAppStore } from '../../../app/store';
import { getResourceTypeFromUrl } from '../../../data/links/linkKinds';
import { installFakeApi, type FakeAnswer } from '../../../test/fakeApi';
import { renderWithProviders } from '../../../test/renderWithProviders';
import { StarterResourcePicker } from './StarterResourcePicker';
import { categoryColor, starterResources } from './starterResources';

const api = installFakeApi();

const user = { id: 'u-new', email: 'new@example.test', name: 'New', createdAt: '' };

function renderPicker(signedIn = true, spacePageCome?: Promise<void>) {
  const store = createAppStore();
  if (signedIn) store.dispatch({ type: 'users/getUserProfile/fulfilled', payload: user });
  return renderWithProviders(
    [
      { path: '/', element: <StarterResourcePicker /> },
      {
        path: '/open-space/:spaceId',
        element: <p>Space page</p>,
        loader: spacePageCome && (() => spacePageCome.then(() => null)),
      },
    ],
    { store, path: '/' },
  );
}

const card = (title: string) => screen.getByText(title).closest('.suggested-card') as HTMLElement;
const [report, paper, remember, truths] = starterResources.map((item) => item.title) as [
  string,
  string,
  string,
  string,
];

describe('starterResources', () => {
  it('holds the four items in order, each link of its kind', () => {
    expect(starterResources.map((item) => [item.id, item.category, item.estimatedTime])).toEqual([
      ['suggested-2', 'ai', 30],
      ['suggested-3', 'ai', 45],
      ['suggested-4', 'learning', 20],
      ['suggested-6', 'productivity', 60],
    ]);
    for (const item of starterResources)
      expect(getResourceTypeFromUrl(item.url)).toBe(item.resourceType);
    expect(starterResources[2]!.url).toMatch(/^https:\/\/youtu\.be\/[\w-]{11}\?si=/);
    expect(starterResources[3]!.title).toMatch(
      /^44 Harsh Truths About The Game Of Life - .+ \(4K\)$/,
    );
  });

  it.each([
    ['tech', '#3b82f6'],
    ['productivity', '#10b981'],
    ['learning', '#f59e0b'],
    ['ai', '#8b5cf6'],
    ['design', '#ec4899'],
    ['cooking', '#6b7280'],
  ])('colours the category %s %s', (category, color) => {
    expect(categoryColor(category)).toBe(color);
  });
});

describe('StarterResourcePicker', () => {
  it('counts the chosen items on the button and hides it when none is left', async () => {
    renderPicker();
    expect(screen.queryByRole('button', { name: /Create Space/ })).toBeNull();
    await userEvent.click(card(paper));
    expect(card(paper)).toHaveClass('selected');
    expect(card(paper).querySelector('.selected-overlay .checkmark')?.textContent).toBe('✓');
    expect(screen.getByRole('button', { name: 'Create Space with 1 item' })).toBeInTheDocument();
    await userEvent.click(
      within(card(truths)).getByRole('button', { name: `Add to selection: ${truths}` }),
    );
    expect(screen.getByRole('button', { name: 'Create Space with 2 items' })).toBeInTheDocument();
    const toggle = within(card(truths)).getByRole('button', {
      name: `Remove from selection: ${truths}`,
    });
    expect(toggle).toHaveAttribute('aria-pressed', 'true');
    await userEvent.click(toggle);
    await userEvent.click(card(paper));
    expect(screen.queryByRole('button', { name: /Create Space/ })).toBeNull();
    expect(card(paper)).not.toHaveClass('selected');
  });

  it('creates "🚀 Examples" with the chosen links in the list’s order and opens the new space', async () => {
    let release: (() => void) | undefined;
    api.answer = (request) =>
      request.method === 'POST'
        ? new Promise<FakeAnswer>((resolve) => {
            release = () =>
              resolve({ status: 201, body: { id: 'new space', title: '🚀 Examples' } });
          })
        : undefined;
    const { router } = renderPicker();
    await userEvent.click(card(truths));
    await userEvent.click(card(report));
    await userEvent.click(screen.getByRole('button', { name: 'Create Space with 2 items' }));

    const creating = screen.getByRole('button', { name: 'Creating...' });
    expect(creating).toBeDisabled();
    expect(api.requests).toHaveLength(1);
    expect(api.requests[0]).toMatchObject({ method: 'POST', url: '/spaces' });
    expect(api.requests[0]!.body).toEqual({
      userId: 'u-new',
      title: '🚀 Examples',
      description: 'Curated resources to kickstart my learning',
      resources: [starterResources[0]!, starterResources[3]!].map(({ title, url }) => ({
        title,
        url,
      })),
    });
    await act(async () => release!());
    await waitFor(() => expect(router.state.location.pathname).toBe('/open-space/new%20space'));
  });

  it('stays "Creating..." until the new space’s page has come, taking no second press', async () => {
    let spacePageHere: () => void = () => {};
    const spacePage = new Promise<void>((resolve) => (spacePageHere = resolve));
    api.answer = () => ({ status: 201, body: { id: 'made' } });
    const { router } = renderPicker(true, spacePage);
    await userEvent.click(card(report));
    await userEvent.click(screen.getByRole('button', { name: 'Create Space with 1 item' }));
    await waitFor(() => expect(router.state.navigation.state).toBe('loading'));
    const creating = screen.getByRole('button', { name: 'Creating...' });
    expect(creating).toBeDisabled();
    await userEvent.click(creating);
    expect(api.requests).toHaveLength(1);
    await act(async () => spacePageHere());
    expect(router.state.location.pathname).toBe('/open-space/made');
    expect(screen.getByText('Space page')).toBeInTheDocument();
  });

  it.each<[string, FakeAnswer]>([
    ['an answer without an id', { status: 201, body: {} }],
    ['a failure', { status: 500, body: { error: 'Database down' } }],
  ])('stays on the picker after %s, saying nothing', async (_name, answer) => {
    api.answer = () => answer;
    const { router } = renderPicker();
    await userEvent.click(card(remember));
    await userEvent.click(screen.getByRole('button', { name: 'Create Space with 1 item' }));
    await waitFor(() =>
      expect(screen.getByRole('button', { name: 'Create Space with 1 item' })).toBeEnabled(),
    );
    expect(router.state.location.pathname).toBe('/');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('creates nothing without a signed-in user', async () => {
    renderPicker(false);
    await userEvent.click(card(report));
    await userEvent.click(screen.getByRole('button', { name: 'Create Space with 1 item' }));
    expect(api.requests).toHaveLength(0);
  });

  it('leaves the user where they went when the new space arrives after they left', async () => {
    let release: (() => void) | undefined;
    api.answer = () =>
      new Promise<FakeAnswer>((resolve) => {
        release = () => resolve({ status: 201, body: { id: 'late' } });
      });
    const { router, unmount } = renderPicker();
    await userEvent.click(card(report));
    await userEvent.click(screen.getByRole('button', { name: 'Create Space with 1 item' }));
    await act(async () => {
      await router.navigate('/open-space/elsewhere');
    });
    expect(screen.getByText('Space page')).toBeInTheDocument();
    await act(async () => release!());
    expect(router.state.location.pathname).toBe('/open-space/elsewhere');
    unmount();
  });
});
