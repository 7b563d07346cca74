import type { ViewType } from '../../../data/analysis/views';
import type { Resource } from '../../../data/records';

export interface OpenResourceContext {
  selectMode: boolean;
  onResourceSelect?: (resourceId: string) => void;
  setSelectedLink?: (link: string) => void;
  setViewType: (view: ViewType) => void;
}

/**
 * Opens a resource in the workspace's mind-map view: asks the host to show
 * the resource (the space page goes to its address, which resets the
 * analysis state), tells it the link, then switches the view. Does nothing
 * in select mode.
 */
export function openResource(resource: Resource, context: OpenResourceContext): void {
  if (context.selectMode) return;
  context.onResourceSelect?.(resource.id);
  context.setSelectedLink?.(resource.link ?? '');
  context.setViewType('mindmap');
}
