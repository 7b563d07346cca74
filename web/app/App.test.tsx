import { act, render, screen } from '@testing-library/react';
import toast from 'react-hot-toast';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { App } from './App';

afterEach(() => vi.unstubAllGlobals());

describe('App', () => {
  it('opens the bug report with Ctrl+B on the login screen and keeps its text across closing', async () => {
    const user = userEvent.setup();
    render(<App />);
    const emailField = await screen.findByLabelText('Email');
    expect(window.location.pathname).toBe('/login');

    await user.click(emailField);
    await user.keyboard('{Control>}b{/Control}');
    const description = await screen.findByPlaceholderText('Describe the bug...');
    expect(emailField).toHaveValue('');

    await user.type(description, 'The map froze');
    await user.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByText('Report a Bug')).not.toBeInTheDocument();

    await user.keyboard('{Control>}b{/Control}');
    expect(await screen.findByPlaceholderText('Describe the bug...')).toHaveValue('The map froze');
  });

  it('sends a bug report of an anonymous visitor to the receiver and closes on success', async () => {
    const fetchMock = vi.fn(async () => new Response('{}', { status: 201 }));
    vi.stubGlobal('fetch', fetchMock);
    const user = userEvent.setup();
    render(<App />);
    await screen.findByLabelText('Email');

    await act(async () => {
      window.dispatchEvent(
        new KeyboardEvent('keydown', { key: 'b', ctrlKey: true, cancelable: true }),
      );
    });
    await user.type(
      await screen.findByPlaceholderText('Describe the bug...'),
      '  spaces only is fine',
    );
    await user.click(screen.getByRole('button', { name: 'Submit' }));

    expect(await screen.findByText('Bug report submitted successfully!')).toBeInTheDocument();
    expect(screen.queryByText('Report a Bug')).not.toBeInTheDocument();
    const [url, init] = fetchMock.mock.calls[0] as unknown as [URL, RequestInit];
    expect(String(url)).toBe('http://127.0.0.1:8790/api/bug-reports');
    expect(init.headers).toEqual({ 'Content-Type': 'application/json' });
    expect(JSON.parse(String(init.body))).toMatchObject({
      description: '  spaces only is fine',
      screenshot: null,
      userEmail: 'Anonymous',
      url: 'http://localhost:3000/login',
    });
  });

  it('shows toasts below the header rows, where they neither catch the pointer nor stay for it', async () => {
    render(<App />);
    await screen.findByLabelText('Email');
    act(() => {
      toast.success('Map downloaded as PNG');
    });
    const bar = (await screen.findByText('Map downloaded as PNG')).closest('[role="status"]')!
      .parentElement as HTMLElement;
    const host = bar.closest('[data-rht-toaster]') as HTMLElement;
    expect(getComputedStyle(host).pointerEvents).toBe('none');
    expect(bar.style.pointerEvents).toBe('none');
    // Below the 64 px application header and the space page's header row under it.
    expect(parseFloat(host.style.top)).toBeGreaterThanOrEqual(64 + 72);
    expect(host.firstElementChild).toHaveStyle({ justifyContent: 'flex-end' });
    act(() => toast.remove());
  });
});
