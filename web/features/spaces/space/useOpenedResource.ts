import { useCallback, useLayoutEffect, useReducer } from 'react';
import { useParams } from 'react-router';
import type { ViewType } from '../../../data/analysis/views';
import { useAppDispatch } from '../../../data/hooks';
import { clearMemory } from '../../../data/memory/memorySlice';
import type { Space } from '../../../data/records';
import { clearAllAnalyses, setCurrentResource } from '../../../data/resources/resourceSlice';
import type { RouteResourceStatus } from '../spaceOutlet';

/**
 * Which resource the analysis state was last reset for (the workspace waits
 * for it), and the workspace's view while a resource is open: "resource"
 * once the gallery has been asked for. Opening a resource shows its map.
 */
interface OpenedState {
  resetFor: string;
  viewType: ViewType;
}

type OpenedChange =
  { type: 'reset'; resourceId: string } | { type: 'left' } | { type: 'view'; view: ViewType };

function reduceOpened(state: OpenedState, change: OpenedChange): OpenedState {
  switch (change.type) {
    case 'reset':
      return { resetFor: change.resourceId, viewType: 'mindmap' };
    case 'left':
      return { ...state, resetFor: '' };
    case 'view':
      return { ...state, viewType: change.view };
  }
}

/**
 * The resource the address names, and the workspace's view of it. Once the
 * resource is in the loaded space, the analysis state is reset for it and it
 * opens in the map view, every way of opening it alike (a card, the
 * directory, a typed or shared address). The gallery's address clears it.
 * The reset runs before paint, so that the workspace mounts on the reset
 * state; until then the resource is "opening".
 */
export function useOpenedResource(currentSpace: Space | null) {
  const { resourceId } = useParams();
  const dispatch = useAppDispatch();
  const [state, change] = useReducer(reduceOpened, { resetFor: '', viewType: 'mindmap' });
  const { resetFor, viewType } = state;
  if (!resourceId && resetFor) change({ type: 'left' });

  const sharingSetting = currentSpace?.sharingSetting;
  const routeResource = resourceId
    ? currentSpace?.resources?.find((resource) => resource.id === resourceId)
    : undefined;
  useLayoutEffect(() => {
    if (!currentSpace) return;
    if (resourceId) {
      if (!routeResource || resetFor === resourceId) return;
      dispatch(clearAllAnalyses());
      dispatch(clearMemory());
      dispatch(setCurrentResource(routeResource));
      change({ type: 'reset', resourceId });
      return;
    }
    dispatch(clearAllAnalyses());
    dispatch(clearMemory());
    dispatch(setCurrentResource(null));
  }, [dispatch, currentSpace, sharingSetting, resourceId, routeResource, resetFor]);

  const status: RouteResourceStatus =
    !routeResource || viewType === 'resource'
      ? 'absent'
      : resetFor === resourceId
        ? 'open'
        : 'opening';
  /** The view the header shows: the gallery's unless a resource is open or opening. */
  const shownView: ViewType = status === 'absent' ? 'resource' : viewType;
  const setViewType = useCallback((view: ViewType) => change({ type: 'view', view }), []);
  return { resourceId, status, viewType, setViewType, shownView };
}
