import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../../../app/store';
import { addPendingSnapshot, makePendingSnapshot } from '../../../data/files/snapshotsSlice';
import { installFakeApi } from '../../../test/fakeApi';
import { renderWithProviders } from '../../../test/renderWithProviders';
import type { CaptureEnvironment, CapturePlayer } from './captureSnapshot';
import { installFakeCanvas, paint } from '../../../test/fakeCanvas';
import { newCanvas } from './imageRoutines';
import { defaultRoadDeps } from './roads';
import { usePreviewCapture } from './usePreviewCapture';

const api = installFakeApi();

const environment: CaptureEnvironment = {
  isDesktopHost: () => false,
  wait: async () => {},
  roads: {
    ...defaultRoadDeps,
    html2canvas: async () => async () => paint(newCanvas(1000, 500), [30, 120, 200, 255]),
  },
};

function Preview({
  resourceId = 'r1',
  player,
}: {
  resourceId?: string;
  /** Makes the preview a YouTube one with this player. */
  player?: CapturePlayer;
}) {
  const capture = usePreviewCapture({
    selectedLink: 'https://example.com/a',
    linkKind: player ? 'youtube' : 'webpage',
    selectedResource: { id: resourceId, link: 'https://example.com/a' },
    player: () => player ?? null,
    isPlayerReady: !!player,
    environment,
  });
  return (
    <div>
      <div className={player ? 'youtube-preview preview-iframe' : 'webpage-preview-container'} />
      <button disabled={capture.isCapturing} onClick={() => void capture.captureSnapshot()}>
        {capture.isCapturing ? 'Capturing...' : 'Screenshot'}
      </button>
      <button onClick={() => void capture.markTimestamp()}>Quick Mark</button>
      {capture.screenshotDialog}
    </div>
  );
}

const box = { left: 0, top: 0, width: 800, height: 400, right: 800, bottom: 400, x: 0, y: 0 };

class LoadingImage {
  naturalWidth = 3840;
  naturalHeight = 1920;
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  set src(_value: string) {
    setTimeout(() => this.onload?.(), 0);
  }
}

beforeEach(() => {
  installFakeCanvas();
  Object.defineProperty(navigator, 'mediaDevices', { configurable: true, value: {} });
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(
    () => ({ ...box, toJSON: () => box }) as DOMRect,
  );
  vi.stubGlobal('Image', LoadingImage);
  HTMLCanvasElement.prototype.toBlob = function (done: BlobCallback) {
    done(new Blob(['jpeg'], { type: 'image/jpeg' }));
  };
});

afterEach(() => {
  vi.unstubAllGlobals();
});

function signedInStore() {
  const store = createAppStore();
  store.dispatch({
    type: 'users/getUserProfile/fulfilled',
    payload: { id: 'u1', email: 'ann@example.com', name: 'Ann', createdAt: '' },
  });
  return store;
}

async function openDialog() {
  fireEvent.click(screen.getByRole('button', { name: 'Screenshot' }));
  return screen.findByRole('dialog', { name: 'Screenshot Preview' });
}

describe('the preview capture and its annotation dialog', () => {
  it('draws an arrow, undoes and redoes it, and saves the flattened JPEG as a screenshot of the resource', async () => {
    renderWithProviders(<Preview />, { store: signedInStore() });
    await openDialog();
    const undo = screen.getByRole('button', { name: 'Undo last change' });
    const redo = screen.getByRole('button', { name: 'Redo last change' });
    expect(undo).toBeDisabled();

    fireEvent.click(screen.getByRole('button', { name: 'Arrow Tool' }));
    const surface = screen.getByTestId('annotation-surface');
    fireEvent.mouseDown(surface, { clientX: 100, clientY: 100, button: 0, detail: 1 });
    fireEvent.mouseMove(surface, { clientX: 300, clientY: 200 });
    fireEvent.mouseUp(surface, { clientX: 300, clientY: 200 });
    expect(surface.querySelectorAll('polygon')).toHaveLength(1);
    expect(screen.getByRole('button', { name: 'Select Tool' })).toHaveAttribute(
      'aria-pressed',
      'true',
    );

    // A drag shorter than 1 percent is dropped and the tool stays.
    fireEvent.click(screen.getByRole('button', { name: 'Rectangle Tool' }));
    fireEvent.mouseDown(surface, { clientX: 500, clientY: 300, button: 0, detail: 1 });
    fireEvent.mouseUp(surface, { clientX: 503, clientY: 301 });
    expect(surface.querySelectorAll('rect')).toHaveLength(0);
    expect(screen.getByRole('button', { name: 'Rectangle Tool' })).toHaveAttribute(
      'aria-pressed',
      'true',
    );

    fireEvent.click(undo);
    expect(surface.querySelectorAll('polygon')).toHaveLength(0);
    fireEvent.click(redo);
    expect(surface.querySelectorAll('polygon')).toHaveLength(1);
    expect(redo).toBeDisabled();

    api.answer = (request) =>
      request.url.startsWith('/getFiles/')
        ? { status: 200, body: { success: true, data: [{ id: 'f1', fileName: 'shot.jpg' }] } }
        : { status: 201, body: { success: true } };
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    await waitFor(() =>
      expect(api.requests.map((r) => `${r.method} ${r.url}`)).toEqual([
        'POST /uploadFile',
        'GET /getFiles/r1',
      ]),
    );
    const form = api.requests[0]!.body as FormData;
    expect(form.getAll('file')).toHaveLength(1);
    expect((form.get('file') as Blob).type).toBe('image/jpeg');
    expect(
      ['fileType', 'entityId', 'entityName', 'userResourceId'].map((key) => form.get(key)),
    ).toEqual(['screenshot', 'u1', 'Ann', 'r1']);
  });

  it('keeps the dialog open and uploads nothing without a signed-in user', async () => {
    renderWithProviders(<Preview />, { store: createAppStore() });
    await openDialog();
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(screen.getByRole('dialog', { name: 'Screenshot Preview' })).toBeInTheDocument();
    expect(api.requests).toEqual([]);
  });

  it('places a text by the text tool and keeps Escape inside its field from closing the dialog', async () => {
    renderWithProviders(<Preview />, { store: signedInStore() });
    await openDialog();
    fireEvent.click(screen.getByRole('button', { name: 'Text Tool (or double-click anywhere)' }));
    fireEvent.mouseDown(screen.getByTestId('annotation-surface'), {
      clientX: 40,
      clientY: 40,
      button: 0,
      detail: 1,
    });
    const field = screen.getByPlaceholderText('Type text here...');
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(screen.queryByPlaceholderText('Type text here...')).toBeNull();
    expect(screen.getByRole('button', { name: 'Undo last change' })).toBeDisabled();

    fireEvent.click(screen.getByRole('button', { name: 'Text Tool (or double-click anywhere)' }));
    fireEvent.mouseDown(screen.getByTestId('annotation-surface'), {
      clientX: 40,
      clientY: 40,
      button: 0,
      detail: 1,
    });
    fireEvent.change(screen.getByPlaceholderText('Type text here...'), {
      target: { value: '<img src=x onerror=alert(1)>' },
    });
    fireEvent.keyDown(screen.getByPlaceholderText('Type text here...'), { key: 'Escape' });
    expect(screen.getByRole('dialog', { name: 'Screenshot Preview' })).toBeInTheDocument();
    expect(document.querySelector('.annotation-text')).toBeNull();
  });

  it('keeps the focus in a new text field opened by a press, also after a colour was picked', async () => {
    const user = userEvent.setup();
    renderWithProviders(<Preview />, { store: signedInStore() });
    await openDialog();
    await user.click(screen.getByRole('button', { name: '#00ff00' }));
    await user.click(screen.getByRole('button', { name: 'Text Tool (or double-click anywhere)' }));
    await user.pointer({
      keys: '[MouseLeft]',
      target: screen.getByTestId('annotation-surface'),
      coords: { clientX: 40, clientY: 40 },
    });
    const field = screen.getByPlaceholderText('Type text here...');
    expect(field).toHaveFocus();
    await user.keyboard('Hello{Enter}');
    const text = document.querySelector<HTMLElement>('.annotation-text');
    expect(text).toHaveTextContent('Hello');
    expect(text!.style.color).toBe('rgb(0, 255, 0)');
  });

  it('moves a mark by the pointer, measured where the image is at the press', async () => {
    renderWithProviders(<Preview />, { store: signedInStore() });
    await openDialog();
    fireEvent.click(screen.getByRole('button', { name: 'Arrow Tool' }));
    const surface = screen.getByTestId('annotation-surface');
    fireEvent.mouseDown(surface, { clientX: 100, clientY: 100, button: 0, detail: 1 });
    fireEvent.mouseMove(surface, { clientX: 300, clientY: 100 });
    fireEvent.mouseUp(surface, { clientX: 300, clientY: 100 });
    const shaft = () => surface.querySelector('line')!;
    expect([shaft().getAttribute('x1'), shaft().getAttribute('y1')]).toEqual(['100', '100']);

    // The dialog scrolls by 120 px: the image, and the arrow on it, move up.
    const scrolled = { ...box, top: -120, bottom: 280, y: -120 };
    vi.mocked(HTMLElement.prototype.getBoundingClientRect).mockImplementation(
      () => ({ ...scrolled, toJSON: () => scrolled }) as DOMRect,
    );
    fireEvent.mouseDown(shaft(), { clientX: 200, clientY: -20, button: 0 });
    fireEvent.mouseMove(document, { clientX: 210, clientY: -10 });
    fireEvent.mouseUp(document, { clientX: 210, clientY: -10 });
    const start = [shaft().getAttribute('x1'), shaft().getAttribute('y1')].map(Number);
    expect(start[0]).toBeCloseTo(110);
    expect(start[1]).toBeCloseTo(110);
  });

  it('captures for a mark of the open resource only, and then drops that mark', async () => {
    const store = signedInStore();
    renderWithProviders(<Preview />, { store });
    const own = makePendingSnapshot('r1', 0, new Date(1000));
    const other = makePendingSnapshot('r2', 0, new Date(2000));
    act(() => {
      store.dispatch(addPendingSnapshot(own));
      store.dispatch(addPendingSnapshot(other));
    });

    act(() => {
      window.dispatchEvent(new CustomEvent('capturePendingSnapshot', { detail: other }));
    });
    expect(screen.queryByRole('dialog')).toBeNull();

    act(() => {
      window.dispatchEvent(new CustomEvent('capturePendingSnapshot', { detail: own }));
    });
    await screen.findByRole('dialog', { name: 'Screenshot Preview' });
    await waitFor(() =>
      expect(store.getState().snapshots.pendingSnapshots.map((m) => m.id)).toEqual([other.id]),
    );
  });

  it('drops the mark even when the capture meets a player whose state query fails', async () => {
    const store = signedInStore();
    const player: CapturePlayer = {
      getPlayerState: () => Promise.reject(new Error('player gone')),
      pauseVideo: () => undefined,
    };
    renderWithProviders(<Preview player={player} />, { store });
    const mark = makePendingSnapshot('r1', 0, new Date(1000));
    act(() => {
      store.dispatch(addPendingSnapshot(mark));
    });

    act(() => {
      window.dispatchEvent(new CustomEvent('capturePendingSnapshot', { detail: mark }));
    });
    await screen.findByRole('dialog', { name: 'Screenshot Preview' });
    await waitFor(() => expect(store.getState().snapshots.pendingSnapshots).toEqual([]));
  });

  it('marks the moment with a pending record of the resource', () => {
    const store = signedInStore();
    renderWithProviders(<Preview />, { store });
    fireEvent.click(screen.getByRole('button', { name: 'Quick Mark' }));
    const [mark] = store.getState().snapshots.pendingSnapshots;
    expect(mark).toMatchObject({ resourceId: 'r1', timestamp: 0, status: 'pending' });
    expect(mark!.id).toMatch(/^pending-\d+$/);
    expect(mark!.fileName).toMatch(/^Marked at /);
  });
});
