import { act, render, screen } from '@testing-library/react';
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
});
