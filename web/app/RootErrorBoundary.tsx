import { Component, type ErrorInfo, type ReactNode } from 'react';
import { AnalyticsContext } from './analytics/AnalyticsContext';

interface RootErrorBoundaryProps {
  fallback: ReactNode;
  /** Names the boundary's place in the reports. */
  action: string;
  tags?: Record<string, string>;
  children?: ReactNode;
}

/**
 * Catches a render error anywhere below it, reports it to the analytics
 * service and from then on shows the fallback; only a reload brings the
 * children back.
 */
export class RootErrorBoundary extends Component<RootErrorBoundaryProps, { hasError: boolean }> {
  static override contextType = AnalyticsContext;
  declare context: React.ContextType<typeof AnalyticsContext>;

  override state = { hasError: false };

  static getDerivedStateFromError() {
    return { hasError: true };
  }

  override componentDidCatch(error: Error, info: ErrorInfo) {
    this.context?.captureException(error, {
      action: this.props.action,
      ...this.props.tags,
      $exception_component_stack: info.componentStack ?? '',
    });
  }

  override render() {
    return this.state.hasError ? this.props.fallback : this.props.children;
  }
}
