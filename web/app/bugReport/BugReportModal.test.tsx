import { fireEvent, screen, waitFor } from '@testing-library/react';
import html2canvas from 'html2canvas';
import toast from 'react-hot-toast';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../store';
import type { FakeAnswer } from '../../test/fakeApi';
import { fakeFetch } from '../../test/fakeFetch';
import { renderWithProviders } from '../../test/renderWithProviders';
import { userThunks } from '../../data/users/userSlice';
import { BugReportModal } from './BugReportModal';

vi.mock('react-hot-toast', () => ({ default: { success: vi.fn(), error: vi.fn() } }));
vi.mock('html2canvas', () => ({ default: vi.fn() }));

let answer: FakeAnswer;
let calls: ReturnType<typeof fakeFetch>['calls'];

function canvasOf(dataUrl: string) {
  return { toDataURL: vi.fn(() => dataUrl) } as unknown as HTMLCanvasElement;
}

beforeEach(() => {
  answer = { status: 201, body: { id: 'b1' } };
  const fake = fakeFetch(() => answer);
  calls = fake.calls;
  vi.stubGlobal('fetch', fake.fetch);
});

afterEach(() => {
  vi.unstubAllGlobals();
});

function renderModal(store = createAppStore()) {
  const onClose = vi.fn();
  const view = renderWithProviders(<BugReportModal isOpen onClose={onClose} />, { store });
  const reopen = (isOpen: boolean) =>
    view.rerender(<BugReportModal isOpen={isOpen} onClose={onClose} />);
  return { onClose, reopen };
}

const describeBug = (text: string) =>
  fireEvent.change(screen.getByPlaceholderText('Describe the bug...'), {
    target: { value: text },
  });
const submit = () => fireEvent.click(screen.getByRole('button', { name: 'Submit' }));

describe('the bug report', () => {
  it('goes out as "Anonymous" without a profile, to the receiver, with no session token', async () => {
    const { onClose } = renderModal();
    describeBug('  the map is blank ');
    submit();

    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(calls).toHaveLength(1);
    const [call] = calls;
    expect(call?.path).toBe('/api/bug-reports');
    expect(call?.headers).toEqual({ 'Content-Type': 'application/json' });
    expect(call?.body).toEqual({
      description: '  the map is blank ',
      screenshot: null,
      userEmail: 'Anonymous',
      userAgent: navigator.userAgent,
      timestamp: expect.stringMatching(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/),
      url: window.location.href,
    });
    expect(toast.success).toHaveBeenCalledWith('Bug report submitted successfully!');
  });

  it('carries the signed-in e-mail when a profile is loaded', async () => {
    const store = createAppStore();
    store.dispatch({
      type: userThunks.getUserProfile.fulfilled.type,
      payload: { id: 'p1', email: 'ada@example.com', name: 'Ada', createdAt: '' },
    });
    renderModal(store);
    describeBug('x');
    submit();
    await waitFor(() => expect(calls).toHaveLength(1));
    expect(calls[0]?.body).toMatchObject({ userEmail: 'ada@example.com' });
  });

  it.each([
    [500, 'a server failure'],
    [413, 'a body over the receiver cap'],
    [302, 'a redirect'],
  ])('reports a %i answer (%s) as a failure and stays open', async (status) => {
    answer = { status };
    const { onClose } = renderModal();
    describeBug('x');
    submit();
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith('Failed to submit bug report'));
    expect(onClose).not.toHaveBeenCalled();
    expect(toast.success).not.toHaveBeenCalled();
    expect(screen.getByPlaceholderText('Describe the bug...')).toHaveValue('x');
  });

  it('reports a network failure as a failure', async () => {
    vi.stubGlobal('fetch', () => Promise.reject(new TypeError('Failed to fetch')));
    renderModal();
    describeBug('x');
    submit();
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith('Failed to submit bug report'));
  });

  it('sends the captured picture unchanged, however large', async () => {
    const large = `data:image/png;base64,${'A'.repeat(3_000_000)}`;
    vi.mocked(html2canvas).mockResolvedValue(canvasOf(large));
    renderModal();
    fireEvent.click(screen.getByRole('button', { name: 'Capture Screenshot' }));
    expect(await screen.findByAltText('Screenshot preview')).toHaveAttribute('src', large);
    expect(html2canvas).toHaveBeenCalledWith(document.body);
    describeBug('x');
    submit();
    await waitFor(() => expect(calls).toHaveLength(1));
    expect((calls[0]?.body as { screenshot: string }).screenshot).toBe(large);
  });

  it('keeps only the second of two pictures, and the earlier one when a capture fails', async () => {
    vi.mocked(html2canvas)
      .mockResolvedValueOnce(canvasOf('data:image/png;base64,first'))
      .mockResolvedValueOnce(canvasOf('data:image/png;base64,second'))
      .mockRejectedValueOnce(new Error('tainted'));
    renderModal();
    const capture = screen.getByRole('button', { name: 'Capture Screenshot' });
    fireEvent.click(capture);
    await screen.findByAltText('Screenshot preview');
    fireEvent.click(capture);
    await waitFor(() =>
      expect(screen.getByAltText('Screenshot preview')).toHaveAttribute(
        'src',
        'data:image/png;base64,second',
      ),
    );
    fireEvent.click(capture);
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith('Failed to capture screenshot'));
    expect(screen.getByAltText('Screenshot preview')).toHaveAttribute(
      'src',
      'data:image/png;base64,second',
    );
  });

  it('keeps the text and the picture after closing and after a sending', async () => {
    vi.mocked(html2canvas).mockResolvedValue(canvasOf('data:image/png;base64,kept'));
    const { reopen } = renderModal();
    describeBug('kept text');
    fireEvent.click(screen.getByRole('button', { name: 'Capture Screenshot' }));
    await screen.findByAltText('Screenshot preview');

    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    reopen(false);
    expect(screen.queryByText('Report a Bug')).toBeNull();
    reopen(true);
    expect(screen.getByPlaceholderText('Describe the bug...')).toHaveValue('kept text');
    expect(screen.getByAltText('Screenshot preview')).toBeInTheDocument();

    submit();
    await waitFor(() => expect(toast.success).toHaveBeenCalled());
    reopen(false);
    reopen(true);
    expect(screen.getByPlaceholderText('Describe the bug...')).toHaveValue('kept text');
  });

  it('does not send an empty description', () => {
    renderModal();
    submit();
    expect(calls).toHaveLength(0);
  });

  it('ignores a click on the overlay', () => {
    const { onClose } = renderModal();
    fireEvent.click(document.querySelector('.bug-report-overlay')!);
    expect(onClose).not.toHaveBeenCalled();
  });
});
