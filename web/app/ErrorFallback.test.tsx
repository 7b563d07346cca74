import { fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ErrorFallback } from './ErrorFallback';

afterEach(() => vi.unstubAllGlobals());

describe('the error screen', () => {
  it('keeps its two texts and offers the one way out: the app loads again at its start page', () => {
    const assign = vi.fn();
    vi.stubGlobal('location', { ...window.location, assign });
    render(<ErrorFallback />);
    expect(screen.getByRole('heading', { name: 'Something went wrong' })).toBeInTheDocument();
    expect(
      screen.getByText("We've been notified and will fix this issue as soon as possible."),
    ).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Reload Quorvandelle' }));
    expect(assign).toHaveBeenCalledWith('/');
  });
});
