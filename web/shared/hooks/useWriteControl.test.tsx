import { act, fireEvent, render, screen } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { describe, expect, it } from 'vitest';
import { useNavigatingWriteControl, useWriteControl } from './useWriteControl';

function answer() {
  let settle = { resolve: () => {}, reject: (_: unknown) => {} };
  const promise = new Promise<void>((resolve, reject) => (settle = { resolve, reject }));
  return { promise, ...settle };
}

describe('a control that starts a write', () => {
  it.each(['succeeds', 'fails'])(
    'takes one of two quick presses and is free again when its write %s',
    async (outcome) => {
      const pending = answer();
      let writes = 0;
      function Save() {
        const { busy, run } = useWriteControl();
        const write = () => {
          writes++;
          return pending.promise;
        };
        return (
          <button type="button" disabled={busy} onClick={() => void run(write)}>
            Save
          </button>
        );
      }
      render(<Save />);
      const button = screen.getByRole('button', { name: 'Save' });
      // Both presses land before the first one's render.
      act(() => {
        fireEvent.click(button);
        button.dispatchEvent(new MouseEvent('click', { bubbles: true }));
      });
      expect(writes).toBe(1);
      expect(button).toHaveProperty('disabled', true);
      await act(async () => {
        if (outcome === 'succeeds') pending.resolve();
        else pending.reject(new Error('refused'));
        await pending.promise.catch(() => undefined);
      });
      expect(button).toHaveProperty('disabled', false);
    },
  );

  it('stays disabled after a write that moves until the router has arrived', async () => {
    const pending = answer();
    function Rename() {
      const { busy, run } = useNavigatingWriteControl();
      return (
        <button
          type="button"
          disabled={busy}
          onClick={() =>
            void run(async (navigate) => {
              await pending.promise;
              navigate('/renamed');
            })
          }
        >
          Rename
        </button>
      );
    }
    // Both addresses show the same screen, which stays mounted; the new one's
    // data comes only when the test lets it.
    const data = answer();
    const router = createMemoryRouter(
      [
        { path: '/named', element: <Rename /> },
        { path: '/renamed', element: <Rename />, loader: () => data.promise.then(() => null) },
      ],
      { initialEntries: ['/named'] },
    );
    render(<RouterProvider router={router} />);
    const button = screen.getByRole('button', { name: 'Rename' });
    fireEvent.click(button);
    expect(button).toHaveProperty('disabled', true);
    await act(async () => {
      pending.resolve();
      await pending.promise;
    });
    // The write has ended; its navigation has not arrived.
    expect(router.state.navigation.state).toBe('loading');
    expect(screen.getByRole('button', { name: 'Rename' })).toHaveProperty('disabled', true);
    await act(async () => {
      data.resolve();
      await data.promise;
    });
    expect(router.state.location.pathname).toBe('/renamed');
    expect(screen.getByRole('button', { name: 'Rename' })).toBe(button);
    expect(button).toHaveProperty('disabled', false);
  });
});
