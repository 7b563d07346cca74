import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import toast from 'react-hot-toast';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Space } from '../../../../data/records';
import { installFakeApi } from '../../../../test/fakeApi';
import { renderWithProviders } from '../../../../test/renderWithProviders';
import { SpaceEditor } from './SpaceEditor';

// What the owner does in the editor: adding, removing and reordering rows,
// the marks a row shows, leaving with or without changes, saving and deleting.

vi.mock('react-hot-toast', () => {
  const toast = Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn(), loading: vi.fn() });
  return { default: toast, toast };
});

const api = installFakeApi();

const space: Space = {
  id: 's/1',
  title: 'Reading',
  resources: [
    { id: 'r1', title: 'One', link: 'https://one.test/', resourceType: 'webpage' },
    { id: 'r2', title: 'Two', link: 'https://two.test/', resourceType: 'webpage' },
  ],
};

/** Probes answer at once: reachable unless the address names "down". */
beforeEach(() => {
  vi.stubGlobal(
    'fetch',
    vi.fn(async (address: string) => {
      if (address.includes('down')) throw new TypeError('refused');
      return new Response(null);
    }),
  );
  vi.mocked(toast.success).mockClear();
  vi.mocked(toast.error).mockClear();
});
afterEach(() => vi.unstubAllGlobals());

function renderEditor() {
  const onDiscover = vi.fn();
  const onCancel = vi.fn();
  const view = renderWithProviders(
    <SpaceEditor userSpace={space} onDiscover={onDiscover} onCancel={onCancel} />,
    { path: '/open-space/s%2F1/edit' },
  );
  return { ...view, onDiscover, onCancel };
}

const probeWait = { timeout: 5000 };

const urls = () =>
  screen.getAllByLabelText(/^URL of link \d+$/).map((input) => (input as HTMLInputElement).value);
const titles = () =>
  screen.getAllByLabelText(/^Title of link \d+$/).map((input) => (input as HTMLInputElement).value);

describe('the rows of the editor', () => {
  it('adds a row on top, reorders by keyboard and removes a row', async () => {
    const user = userEvent.setup();
    renderEditor();
    expect(urls()).toEqual(['https://one.test/', 'https://two.test/']);
    await user.click(screen.getByRole('button', { name: 'Add more links' }));
    expect(urls()).toEqual(['', 'https://one.test/', 'https://two.test/']);

    screen.getByRole('button', { name: 'Drag to reorder link 2' }).focus();
    await user.keyboard('{ArrowDown}');
    expect(titles()).toEqual(['', 'Two', 'One']);
    // Beyond either end nothing moves.
    screen.getByRole('button', { name: 'Drag to reorder link 1' }).focus();
    await user.keyboard('{ArrowUp}');
    expect(titles()).toEqual(['', 'Two', 'One']);

    await user.click(screen.getByRole('button', { name: 'Remove link 1' }));
    await user.click(screen.getByRole('button', { name: 'Remove link 1' }));
    expect(urls()).toEqual(['https://one.test/']);
    // The last row cannot be removed.
    expect(screen.queryByRole('button', { name: 'Remove link 1' })).toBeNull();
  });

  it('marks a duplicate, a malformed link and an unreachable one, and a reachable one', async () => {
    const user = userEvent.setup();
    renderEditor();
    await user.click(screen.getByRole('button', { name: 'Add more links' }));
    const first = screen.getByLabelText('URL of link 1');
    await user.type(first, 'https://two.test/');
    expect(screen.getByText('This URL already exists')).toBeInTheDocument();

    await user.clear(first);
    await user.type(first, 'not a link');
    expect(screen.queryByText('This URL already exists')).toBeNull();
    expect(first).toHaveAttribute('aria-invalid', 'true');
    expect(within(first.parentElement!).getByRole('status')).toHaveAccessibleName('Link not valid');

    await user.clear(first);
    await user.type(first, 'https://down.test/a.pdf');
    const status = within(first.parentElement!).getByRole('status');
    expect(status).toHaveAccessibleName('Checking link');
    expect(first.parentElement).toHaveTextContent('PDF');
    // A probe goes out once the address has rested for half a second.
    await waitFor(
      () => expect(status).toHaveAccessibleName('Link not reachable; it is saved anyway'),
      probeWait,
    );
    expect(first).toHaveClass('link-input', 'invalid');

    await user.clear(first);
    await user.type(first, 'https://three.test/');
    await waitFor(() => expect(status).toHaveAccessibleName('Link reachable'), probeWait);
    expect(first).toHaveClass('link-input', 'valid');
  });
});

describe('leaving, saving and deleting', () => {
  it('closes at once without changes, and asks before discarding changes', async () => {
    const user = userEvent.setup();
    const first = renderEditor();
    await user.click(screen.getByRole('button', { name: 'Cancel and close' }));
    expect(first.onCancel).toHaveBeenCalledTimes(1);
    first.unmount();

    const { onCancel } = renderEditor();
    await user.type(screen.getByLabelText('Space name'), '!');
    await user.click(screen.getByRole('button', { name: 'Cancel and close' }));
    expect(screen.getByText('Discard Unsaved Changes?')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Continue Editing' }));
    expect(onCancel).not.toHaveBeenCalled();
    expect(screen.getByLabelText('Space name')).toHaveValue('Reading!');
    await user.click(screen.getByRole('button', { name: 'Cancel and close' }));
    await user.click(screen.getByRole('button', { name: 'Discard' }));
    expect(onCancel).toHaveBeenCalledTimes(1);
  });

  it('refuses a save with a blank row, then saves, opens the space and hands its links on', async () => {
    const user = userEvent.setup();
    api.answer = (request) =>
      request.method === 'PUT' ? { status: 200, body: { ...space } } : undefined;
    const { onDiscover, router } = renderEditor();
    await user.click(screen.getByRole('button', { name: 'Add more links' }));
    await user.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() =>
      expect(toast.error).toHaveBeenCalledWith(
        'Please fill in all resource links or remove empty rows',
      ),
    );
    expect(api.requests.filter((r) => r.method === 'PUT')).toHaveLength(0);

    await user.type(screen.getByLabelText('URL of link 1'), 'three.test/x');
    await user.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(onDiscover).toHaveBeenCalled());
    expect(onDiscover).toHaveBeenCalledWith([
      'https://three.test/x',
      'https://one.test/',
      'https://two.test/',
    ]);
    expect(toast.success).toHaveBeenCalledWith('Update space successfully!');
    expect(router.state.location.pathname).toBe('/open-space/s%2F1');
  });

  it('keeps Save off while no row has a link', async () => {
    const user = userEvent.setup();
    renderEditor();
    await user.clear(screen.getByLabelText('URL of link 1'));
    expect(screen.getByRole('button', { name: 'Save' })).toBeEnabled();
    await user.clear(screen.getByLabelText('URL of link 2'));
    expect(screen.getByRole('button', { name: 'Save' })).toBeDisabled();
  });

  it('deletes the space after confirmation and goes home; a refusal stays', async () => {
    const user = userEvent.setup();
    api.answer = () => ({ status: 500, body: {} });
    const { router } = renderEditor();
    await user.click(screen.getByRole('button', { name: 'Delete space' }));
    expect(
      screen.getByText('Are you sure you want to delete "Reading"? This action cannot be undone.'),
    ).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Delete' }));
    await waitFor(() =>
      expect(toast.error).toHaveBeenCalledWith('Failed to delete space. Please try again.'),
    );
    expect(router.state.location.pathname).toBe('/open-space/s%2F1/edit');

    api.answer = () => ({ status: 200, body: {} });
    await user.click(screen.getByRole('button', { name: 'Delete space' }));
    await user.click(screen.getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(router.state.location.pathname).toBe('/'));
    expect(toast.success).toHaveBeenCalledWith('Space deleted successfully!');
    expect(api.requests.filter((r) => r.method === 'DELETE').map((r) => r.url)).toEqual([
      '/spaces/s%2F1',
      '/spaces/s%2F1',
    ]);
  });
});
