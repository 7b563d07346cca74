import { Suspense, useEffect, type ReactNode } from 'react';
import { useOutletContext, useParams } from 'react-router';
import type { SpaceOutletContext } from '../../features/spaces/spaceOutlet';
import { preparePdf } from '../../features/workspace/preview/pdfPrefetch';
import { LoadingResource } from './workspaceModule';

/**
 * What the space page shows below its header: at a resource's address the
 * workspace of that resource once the page has opened it, else the gallery
 * (at the space's address, or when the space has no such resource). Both
 * child routes render this one element, so a gallery on screen stays
 * mounted while the address changes between them.
 */
export function SpaceScreenRoute(): ReactNode {
  const { resourceId = '' } = useParams();
  const { gallery, resourceStatus, Workspace, workspace } = useOutletContext<SpaceOutletContext>();
  // A PDF's file is asked for while the workspace's modules and other answers load.
  const link = resourceId
    ? workspace.userSpace?.resources?.find((resource) => resource.id === resourceId)?.link
    : undefined;
  useEffect(() => {
    if (resourceStatus !== 'absent') preparePdf(link);
  }, [link, resourceStatus]);
  if (resourceStatus === 'absent') return gallery;
  if (resourceStatus === 'opening') return <LoadingResource />;
  return (
    <Suspense fallback={<LoadingResource />}>
      <Workspace key={resourceId} resourceId={resourceId} {...workspace} />
    </Suspense>
  );
}
