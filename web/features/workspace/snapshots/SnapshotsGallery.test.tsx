import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../../../app/store';
import { addPendingSnapshot } from '../../../data/files/snapshotsSlice';
import type { PendingSnapshot, Resource } from '../../../data/records';
import { setCurrentResource } from '../../../data/resources/resourceSlice';
import { installFakeApi, type RecordedRequest } from '../../../test/fakeApi';
import { renderWithProviders } from '../../../test/renderWithProviders';
import SnapshotsGallery, { formatMarkTime } from './SnapshotsGallery';

const api = installFakeApi();

const files = [
  { id: 'f1', fileName: 'first.jpg' },
  { id: 'f2', fileName: '<b>second</b>.jpg' },
];

function answerFiles(list = files, failPreview: string[] = []) {
  api.answer = (request: RecordedRequest) => {
    if (request.url.startsWith('/getFiles/'))
      return { status: 200, body: { success: true, data: list } };
    const preview = /\/file\/previewUrl\/(?:public\/)?([^/?]+)/.exec(request.url);
    if (preview) {
      if (failPreview.includes(preview[1]!)) return { status: 500, body: {} };
      return {
        status: 200,
        body: { success: true, data: { url: `https://img.test/${preview[1]}` } },
      };
    }
    return { status: 200, body: { success: true } };
  };
}

const mark = (id: string, resourceId: string, timestamp: number): PendingSnapshot => ({
  id,
  resourceId,
  timestamp,
  fileName: `Marked at ${id}`,
  status: 'pending',
  createdAt: '2026-01-01T00:00:00.000Z',
});

function renderGallery(props: { isPublic?: boolean; accessToken?: string } = {}) {
  const store = createAppStore();
  store.dispatch(setCurrentResource({ id: 'r1', link: 'https://example.com' } as Resource));
  return renderWithProviders(<SnapshotsGallery {...props} />, { store });
}

describe('SnapshotsGallery', () => {
  it.each([
    [75.9, '1:15'],
    [3725, '62:05'],
    [0, '0:00'],
  ])('writes a mark at %s s as %s', (seconds, text) => {
    expect(formatMarkTime(seconds)).toBe(text);
  });

  it('lists the screenshots whose thumbnails arrived and the marks of every resource', async () => {
    answerFiles(files, ['f1']);
    const { store, container } = renderGallery();
    act(() => {
      store.dispatch(addPendingSnapshot(mark('pending-1', 'r1', 75.9)));
      store.dispatch(addPendingSnapshot(mark('pending-2', 'other', 3725)));
    });

    expect(await screen.findByAltText('<b>second</b>.jpg')).toHaveAttribute(
      'src',
      'https://img.test/f2',
    );
    expect(screen.queryByAltText('first.jpg')).toBeNull();
    expect(container.querySelector('b')).toBeNull();
    expect([...container.querySelectorAll('.pending-timestamp')].map((n) => n.textContent)).toEqual(
      ['1:15', '62:05'],
    );
    expect(api.requests.map((r) => `${r.method} ${r.url}`)).toEqual(
      expect.arrayContaining([
        'GET /getFiles/r1',
        'GET /file/previewUrl/f1',
        'GET /file/previewUrl/f2',
      ]),
    );
  });

  it('asks the preview to capture a mark and drops a mark without the server', async () => {
    answerFiles([]);
    const { store } = renderGallery();
    act(() => {
      store.dispatch(addPendingSnapshot(mark('pending-1', 'r1', 10)));
    });
    const heard = vi.fn();
    window.addEventListener('capturePendingSnapshot', heard);
    fireEvent.click(screen.getByRole('button', { name: '📸 Capture Now' }));
    window.removeEventListener('capturePendingSnapshot', heard);
    expect((heard.mock.calls[0]![0] as CustomEvent).detail).toEqual(mark('pending-1', 'r1', 10));
    expect(store.getState().snapshots.pendingSnapshots).toHaveLength(1);

    const before = api.requests.length;
    fireEvent.click(screen.getByRole('button', { name: 'Delete pending marker' }));
    expect(store.getState().snapshots.pendingSnapshots).toEqual([]);
    expect(api.requests.length).toBe(before);
  });

  it('deletes after the confirmation naming the file, and lists again', async () => {
    answerFiles(files.slice(1));
    renderGallery();
    await screen.findByAltText('<b>second</b>.jpg');
    fireEvent.click(screen.getByRole('button', { name: 'Delete snapshot' }));
    expect(
      screen.getByText(
        'Are you sure you want to delete "<b>second</b>.jpg"? This action cannot be undone.',
      ),
    ).toBeInTheDocument();
    // The confirmation is the only dialog: the viewer did not open.
    expect(screen.getAllByRole('dialog')).toEqual([
      screen.getByRole('dialog', { name: 'Delete Screenshot' }),
    ]);
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    await waitFor(() =>
      expect(api.requests.filter((r) => r.url.startsWith('/getFiles/'))).toHaveLength(2),
    );
    expect(api.requests.some((r) => r.method === 'DELETE' && r.url === '/deleteFile?id=f2')).toBe(
      true,
    );
  });

  it('steps through the viewer with its buttons and keys, and closes it clearing the address', async () => {
    answerFiles();
    const { store } = renderGallery();
    fireEvent.click(await screen.findByAltText('first.jpg'));
    const viewer = await screen.findByRole('dialog');
    expect(within(viewer).getByText('first.jpg')).toBeInTheDocument();
    expect(within(viewer).getByRole('button', { name: 'Previous screenshot' })).toBeDisabled();
    fireEvent.keyDown(viewer, { key: 'ArrowRight' });
    await waitFor(() => expect(within(viewer).getByText('<b>second</b>.jpg')).toBeInTheDocument());
    expect(within(viewer).getByRole('button', { name: 'Next screenshot' })).toBeDisabled();
    fireEvent.keyDown(viewer, { key: 'ArrowRight' });
    fireEvent.click(within(viewer).getByRole('button', { name: 'Close' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(store.getState().snapshots.previewUrl).toBe('');
  });

  it('uses the public addresses with the token and offers no deletion in public mode', async () => {
    answerFiles();
    const { store } = renderGallery({ isPublic: true, accessToken: 'tok en' });
    act(() => {
      store.dispatch(addPendingSnapshot(mark('pending-1', 'r1', 10)));
    });
    await screen.findByAltText('first.jpg');
    expect(api.requests.map((r) => r.url)).toEqual(
      expect.arrayContaining([
        '/getFiles/public/r1/?token=tok%20en',
        '/file/previewUrl/public/f1/?token=tok%20en',
      ]),
    );
    expect(screen.queryByRole('button', { name: /Delete/ })).toBeNull();
    expect(screen.getByRole('button', { name: '📸 Capture Now' })).toBeInTheDocument();
  });
});
