import { screen, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { createAppStore } from '../../app/store';
import { userThunks } from '../../data/users/userSlice';
import type { Space } from '../../data/records';
import { spacesActions } from '../../data/spaces/spacesSlice';
import { spaceThunks } from '../../data/spaces/spaceThunks';
import { installFakeApi } from '../../test/fakeApi';
import { renderWithProviders } from '../../test/renderWithProviders';
import CreateSpacePage from './CreateSpacePage';

const api = installFakeApi();

const jazz: Space = { id: 's1', title: 'Jazz', resources: [] };
const older: Space = { id: 's0', title: 'Older', resources: [] };

function renderPage(
  path: string,
  spaceAnswer: number,
  { searchable = [] as Space[], spaceArrives = Promise.resolve() } = {},
) {
  api.answer = (request) => {
    if (request.url.startsWith('/spaces/user/u1'))
      return { status: 200, body: { success: true, data: searchable } };
    if (request.url === '/spaces/s1')
      return spaceArrives.then(() =>
        spaceAnswer === 200 ? { status: 200, body: jazz } : { status: spaceAnswer, body: {} },
      );
    return undefined;
  };
  const store = createAppStore();
  store.dispatch(
    userThunks.getUserProfile.fulfilled(
      { id: 'u1', email: 'reader@example.test', name: 'Reader', createdAt: '2026-01-01' },
      'load',
      'reader@example.test',
    ),
  );
  store.dispatch(spacesActions.setCurrentSpace(older));
  store.dispatch(
    spaceThunks.getAllSearchableSpaces.fulfilled(searchable, 'load', {
      userId: 'u1',
      viewMode: 'search',
    }),
  );
  return renderWithProviders(<CreateSpacePage />, { path, store });
}

describe('the create-space page', () => {
  it('without a space clears the current one', async () => {
    const { store } = renderPage('/create-space', 200);
    await waitFor(() => expect(store.getState().spaces.currentSpace).toBeNull());
  });

  it('opens on the requested space once it is loaded', async () => {
    const { store, container } = renderPage('/create-space?spaceId=s1', 200);
    await screen.findByText('Please paste new link(s) for space "Jazz"...');
    expect(store.getState().spaces.currentSpace?.id).toBe('s1');
    expect(container.querySelector('.step.active')).toBeVisible();
  });

  it('opens on the requested space also when the searchable spaces arrive first', async () => {
    let arrive!: () => void;
    const spaceArrives = new Promise<void>((resolve) => (arrive = resolve));
    renderPage('/create-space?spaceId=s1', 200, { searchable: [older], spaceArrives });
    // The searchable spaces are in (kept from an earlier screen, and asked for again).
    await waitFor(() => expect(api.requests.some((r) => r.url === '/spaces/s1')).toBe(true));
    arrive();
    await screen.findByText('Please paste new link(s) for space "Jazz"...');
    expect(screen.queryByText('What should we call your new space?')).toBeNull();
  });

  it('clears the current space when the requested one fails to load, then greets for a new one', async () => {
    const { store } = renderPage('/create-space?spaceId=s1', 404, { searchable: [older] });
    await waitFor(() => expect(store.getState().spaces.currentSpace).toBeNull());
    expect(api.requests.some((r) => r.url === '/spaces/s1')).toBe(true);
    await screen.findByText('What should we call your new space?');
  });
});
