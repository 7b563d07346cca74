import { getSpaceAhead } from '../../data/spaces/spaceService';
import { preparePdf } from '../../features/workspace/preview/pdfPrefetch';

/** The space and resource of a resource's workspace address, signed in or public; null for any other address. */
export function workspaceAddress(
  pathname: string,
): { spaceId: string; resourceId: string; isPublic: boolean } | null {
  const match = /^\/(open-space|public\/spaces)\/([^/]+)\/([^/]+)\/?$/.exec(pathname);
  if (!match) return null;
  try {
    return {
      spaceId: decodeURIComponent(match[2]!),
      resourceId: decodeURIComponent(match[3]!),
      isPublic: match[1] !== 'open-space',
    };
  } catch {
    return null;
  }
}

/**
 * Once the session of a page opened at a signed-in workspace's address is
 * restored, asks for its space at once, and for the resource's PDF as soon
 * as the answer names it, while the frame and the space page still load.
 */
export function askForOpenedWorkspace(pathname: string): void {
  const opened = workspaceAddress(pathname);
  if (!opened || opened.isPublic) return;
  getSpaceAhead(opened.spaceId).then(
    (space) =>
      preparePdf(space.resources?.find((resource) => resource.id === opened.resourceId)?.link),
    // The space page asks again and shows its own failure.
    () => undefined,
  );
}
