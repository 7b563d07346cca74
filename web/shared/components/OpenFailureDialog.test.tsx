import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { hostBridgeProperty } from '../host/isDesktopHost';
import { openFailedEvent, openOutside } from '../host/openFailures';
import { OpenFailureDialog } from './OpenFailureDialog';

const host = window as unknown as Record<string, unknown>;

function installHost(invoke: () => Promise<unknown>) {
  host[hostBridgeProperty] = { invoke: vi.fn(invoke), convertFileSrc: (path: string) => path };
}

afterEach(() => {
  delete host[hostBridgeProperty];
  vi.unstubAllGlobals();
});

const manual = 'https://docs.example.test/manual.pdf';

describe('a link the system could not open', () => {
  it.each([
    ['a control that opens it', () => openOutside(manual)],
    [
      'a link click the host handed on',
      () =>
        window.dispatchEvent(
          new CustomEvent(openFailedEvent, {
            detail: { url: manual, error: 'xdg-open exited with status 4' },
          }),
        ),
    ],
  ])('is answered, for %s, with the error and the address to copy', async (_, open) => {
    installHost(() => Promise.reject('xdg-open exited with status 4'));
    const writeText = vi.fn(() => Promise.resolve());
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
    render(<OpenFailureDialog />);
    await act(async () => {
      await open();
    });
    const dialog = await screen.findByRole('dialog', { name: 'The link could not be opened' });
    expect(within(dialog).getByRole('alert')).toHaveTextContent(
      'The browser could not be opened: xdg-open exited with status 4',
    );
    const field = within(dialog).getByLabelText('Open this address in your browser:');
    expect(field).toHaveValue(manual);
    expect(field).toHaveAttribute('readonly');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Copy' }));
    expect(await within(dialog).findByRole('button', { name: 'Copied' })).toBeInTheDocument();
    expect(writeText).toHaveBeenCalledWith(manual);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Close' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  it.each([
    ['the host opened it', () => installHost(() => Promise.resolve(null))],
    ['a browser opened it', () => vi.stubGlobal('open', vi.fn())],
  ])('shows nothing when %s', async (_, setUp) => {
    setUp();
    render(<OpenFailureDialog />);
    await act(() => openOutside(manual));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each([
    ['the host opened it', () => Promise.resolve(null), true],
    ['the host could not', () => Promise.reject('xdg-open exited with status 4'), false],
  ])('the opener answers whether the link went out: %s', async (_, invoke, opened) => {
    installHost(invoke);
    expect(await openOutside(manual)).toBe(opened);
    expect(await openOutside('')).toBe(false);
  });

  it('ignores a host event without an address', () => {
    render(<OpenFailureDialog />);
    act(() => {
      window.dispatchEvent(new CustomEvent(openFailedEvent, { detail: { error: 'x' } }));
    });
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
