import { screen, waitFor } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { describe, expect, it, vi } from 'vitest';
import { installFakeApi } from '../test/fakeApi';
import { renderWithProviders } from '../test/renderWithProviders';
import { fakeSignInClient, sessionAnswer } from '../test/signIn';
import type { AnalyticsClient } from './analytics/analyticsClient';
import { AnalyticsContext } from './analytics/AnalyticsContext';
import { appRoutes } from './routing/routes';

installFakeApi();

vi.mock('../features/collaboration/AcceptInvitationPage', () => ({
  default: function Broken(): never {
    throw new Error('screen failed');
  },
}));

describe('a screen that throws while it renders', () => {
  it("shows the application's error screen and reports the error", async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const captureException = vi.fn();
    const analytics = { captureException } as unknown as AnalyticsClient;
    const router = createMemoryRouter(appRoutes, {
      initialEntries: ['/spaces/s1/accept-invitation/i1'],
    });
    const { client } = fakeSignInClient(() => sessionAnswer());
    renderWithProviders(
      <AnalyticsContext.Provider value={analytics}>
        <RouterProvider router={router} />
      </AnalyticsContext.Provider>,
      { signIn: client },
    );

    expect(
      await screen.findByRole('heading', { name: 'Something went wrong' }),
    ).toBeInTheDocument();
    expect(
      screen.getByText("We've been notified and will fix this issue as soon as possible."),
    ).toBeInTheDocument();
    expect(screen.queryByText(/Unexpected Application Error/)).toBeNull();
    await waitFor(() => expect(captureException).toHaveBeenCalledTimes(1));
    expect(captureException.mock.calls[0]![0]).toMatchObject({ message: 'screen failed' });
    expect(captureException.mock.calls[0]![1]).toMatchObject({ action: 'Route', level: 'route' });
  });
});
