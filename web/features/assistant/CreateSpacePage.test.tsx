import { screen, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { createAppStore } from '../../app/store';
import { userThunks } from '../../data/users/userSlice';
import type { Space } from '../../data/records';
import { spacesActions } from '../../data/spaces/spacesSlice';
import { installFakeApi } from '../../test/fakeApi';
import { renderWithProviders } from '../../test/renderWithProviders';
import CreateSpacePage from './CreateSpacePage';

const api = installFakeApi();

const jazz: Space = { id: 's1', title: 'Jazz', resources: [] };
const older: Space = { id: 's0', title: 'Older', resources: [] };

function renderPage(path: string, spaceAnswer: number) {
  api.answer = (request) => {
    if (request.url.startsWith('/spaces/user/u1'))
      return { status: 200, body: { success: true, data: [] } };
    if (request.url === '/spaces/s1')
      return spaceAnswer === 200 ? { status: 200, body: jazz } : { status: spaceAnswer, body: {} };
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

  it('clears the current space when the requested one fails to load', async () => {
    const { store } = renderPage('/create-space?spaceId=s1', 404);
    await waitFor(() => expect(store.getState().spaces.currentSpace).toBeNull());
    expect(api.requests.some((r) => r.url === '/spaces/s1')).toBe(true);
  });
});
