import { act } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { renderWithProviders } from '../../test/renderWithProviders';
import { AddLinksModal } from './AddLinksModal';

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
});
