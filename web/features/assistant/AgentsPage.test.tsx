import { screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { renderWithProviders } from '../../test/renderWithProviders';
import AgentsPage from './AgentsPage';

describe('the agents page', () => {
  it('lets the user try the first persona and marks the others as coming', async () => {
    const { router } = renderWithProviders(
      [
        { path: '/agents', element: <AgentsPage /> },
        { path: '/create-space', element: <p>create</p> },
      ],
      { path: '/agents' },
    );
    expect(screen.getByRole('heading', { name: '✨ Your AI Squad' })).toBeInTheDocument();
    for (const name of ['Quibbo', 'Zovi', 'Dorvish'])
      expect(screen.getByAltText(`${name} Agent`)).toBeInTheDocument();
    const coming = screen.getAllByRole('button', { name: 'Coming Soon' });
    expect(coming).toHaveLength(2);
    for (const button of coming) expect(button).toBeDisabled();

    await userEvent.setup().click(screen.getByRole('button', { name: 'Try Quibbo' }));
    await waitFor(() => expect(router.state.location.pathname).toBe('/create-space'));
  });
});
