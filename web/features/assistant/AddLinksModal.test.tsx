import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { installFakeApi } from '../../test/fakeApi';
import { renderWithProviders } from '../../test/renderWithProviders';
import { AddLinksModal } from './AddLinksModal';

installFakeApi();

function renderModal(open: boolean) {
  const onClose = vi.fn();
  const element = <AddLinksModal open={open} isAddPlaylistMode={false} onClose={onClose} />;
  const { router } = renderWithProviders(
    [
      { path: '/', element },
      { path: '/spaces', element },
    ],
    { path: '/' },
  );
  return { onClose, router };
}

describe('the add-links dialog', () => {
  it('closes itself when the route changes while it is open', async () => {
    const { onClose, router } = renderModal(true);
    expect(onClose).not.toHaveBeenCalled();
    await act(() => router.navigate('/spaces'));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('does nothing on a route change while it is closed', async () => {
    const { onClose, router } = renderModal(false);
    await act(() => router.navigate('/spaces'));
    expect(onClose).not.toHaveBeenCalled();
  });

  it('holds the assistant, closed by its close button and by Escape', async () => {
    const { onClose } = renderModal(true);
    const dialog = await screen.findByRole('dialog', { name: 'Add Links' });
    expect(dialog).toHaveTextContent("I'm Quibbo, your friendly link organizer!");
    fireEvent.click(screen.getByRole('button', { name: 'close' }));
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(dialog, { key: 'Escape' });
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(2));
  });
});
