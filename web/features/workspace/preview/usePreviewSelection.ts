import { useEffect, useMemo, useRef, type Dispatch } from 'react';
import { useAppDispatch, useAppSelector } from '../../../data/hooks';
import { getResourceTypeFromUrl } from '../../../data/links/linkKinds';
import { clearMemory } from '../../../data/memory/memorySlice';
import { ResourceType, type Resource, type Space } from '../../../data/records';
import { clearAllAnalyses, setCurrentResource } from '../../../data/resources/resourceSlice';
import { frameableUrl } from './linkSafety';
import type { PreviewAction } from './previewState';
import { previewAddressOf } from './previewRules';

export const pageKinds: readonly string[] = [ResourceType.WEBPAGE, ResourceType.CHATGPT];

/** The space's resource of a link, the one the pane shows. */
export function useSelectedResource(userSpace: Space | null, selectedLink: string) {
  const resources = userSpace?.resources;
  return useMemo(
    () => resources?.find((resource) => resource.link === selectedLink) ?? null,
    [resources, selectedLink],
  );
}

interface DerivedContent {
  linkKind: ResourceType | null;
  embedUrl: string | null;
  videoId: string;
  failed: boolean;
  refused: boolean;
}

/** The kind and addresses of a link; a page that may not be framed (our own origin) counts as refused at once. */
function contentOf(selectedLink: string): DerivedContent {
  if (!selectedLink)
    return { linkKind: null, embedUrl: null, videoId: '', failed: false, refused: false };
  let linkKind: ResourceType = getResourceTypeFromUrl(selectedLink);
  try {
    const derived = previewAddressOf(selectedLink);
    linkKind = derived.kind;
    const refused =
      pageKinds.includes(linkKind) && derived.embedUrl !== null && !frameableUrl(derived.embedUrl);
    return {
      linkKind,
      embedUrl: derived.embedUrl,
      videoId: derived.videoId,
      failed: false,
      refused,
    };
  } catch {
    return { linkKind, embedUrl: null, videoId: '', failed: true, refused: false };
  }
}

export interface SelectionSyncInputs {
  userSpace: Space | null;
  selectedLink: string;
  update: Dispatch<PreviewAction>;
  /** The rest of the reset: pending tests, the markdown request, the player; given the video id. */
  onReset: (videoId: string) => void;
}

/**
 * Keeps the store's current resource on the space's copy of the link's
 * resource, and sets the content back, at mount and whenever the space's list
 * or the store's current resource changes. A resource that was replaced in
 * the space, or left it, takes its analyses and memory with it.
 */
export function useSelectionSync({
  userSpace,
  selectedLink,
  update,
  onReset,
}: SelectionSyncInputs) {
  const dispatch = useAppDispatch();
  const currentResource = useAppSelector((state) => state.resources.currentResource);
  const previousResourceIdRef = useRef<string | null>(null);
  const resources = userSpace?.resources;
  useEffect(() => {
    if (userSpace) {
      const found: Resource | null =
        (resources ?? []).find((resource) => resource.link === selectedLink) ?? null;
      const previous = previousResourceIdRef.current;
      if (previous !== null && previous !== found?.id) {
        dispatch(clearAllAnalyses());
        dispatch(clearMemory());
      }
      previousResourceIdRef.current = found?.id ?? null;
      dispatch(setCurrentResource(found));
    }
    const { videoId, ...content } = contentOf(selectedLink);
    update({ type: 'reset', ...content });
    onReset(videoId);
    // The reset follows the list and the current resource only; the link never changes within a pane.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [resources, currentResource]);
}
