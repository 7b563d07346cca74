import { render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { AnalyticsClient } from './analytics/analyticsClient';
import { AnalyticsContext } from './analytics/AnalyticsContext';
import { ErrorFallback } from './ErrorFallback';
import { RootErrorBoundary } from './RootErrorBoundary';

function Broken(): never {
  throw new Error('render failed');
}

describe('RootErrorBoundary', () => {
  it('reports a render error with its place and component stack, then shows the fallback', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const captureException = vi.fn();
    const analytics = { captureException } as unknown as AnalyticsClient;

    render(
      <AnalyticsContext.Provider value={analytics}>
        <RootErrorBoundary fallback={<ErrorFallback />} action="App Root" tags={{ level: 'root' }}>
          <p>application</p>
          <Broken />
        </RootErrorBoundary>
      </AnalyticsContext.Provider>,
    );

    expect(screen.getByRole('heading', { name: 'Something went wrong' })).toBeInTheDocument();
    expect(
      screen.getByText("We've been notified and will fix this issue as soon as possible."),
    ).toBeInTheDocument();
    expect(screen.queryByText('application')).not.toBeInTheDocument();
    expect(captureException).toHaveBeenCalledTimes(1);
    const [error, properties] = captureException.mock.calls[0]!;
    expect(error).toMatchObject({ message: 'render failed' });
    expect(properties).toMatchObject({ action: 'App Root', level: 'root' });
    expect(properties.$exception_component_stack).toContain('Broken');
  });

  it('renders its children while nothing fails, also without analytics', () => {
    render(
      <RootErrorBoundary fallback={<ErrorFallback />} action="App Root">
        <p>application</p>
      </RootErrorBoundary>,
    );
    expect(screen.getByText('application')).toBeInTheDocument();
  });
});
