import { flushSync } from 'react-dom';
import type { ViewType } from '../../../data/analysis/views';
import { clearMemory } from '../../../data/memory/memorySlice';
import type { Resource } from '../../../data/records';
import { clearAllAnalyses, setCurrentResource } from '../../../data/resources/resourceSlice';

export interface OpenResourceContext {
  selectMode: boolean;
  onResourceSelect?: (resourceId: string) => void;
  setSelectedLink: (link: string) => void;
  setViewType: (view: ViewType) => void;
  dispatch: (action: { type: string; payload?: unknown }) => unknown;
}

/**
 * Opens a resource in the workspace's mind-map view: tells the space page
 * which resource and link, resets the analysis state and makes it current in
 * one flush, then switches the view. Does nothing in select mode.
 */
export function openResource(resource: Resource, context: OpenResourceContext): void {
  if (context.selectMode) return;
  context.onResourceSelect?.(resource.id);
  context.setSelectedLink(resource.link ?? '');
  flushSync(() => {
    context.dispatch(clearAllAnalyses());
    context.dispatch(clearMemory());
    context.dispatch(setCurrentResource(resource));
  });
  context.setViewType('mindmap');
}
