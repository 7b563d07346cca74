import SpacePage from '../../features/spaces/SpacePage';
import { AppThemed } from '../../shared/components/AppThemed';
import { resourceWorkspace } from './workspaceModule';

// Loaded with the space page, so the workspace's module is requested the
// first time a resource's address is shown (at once when the page was
// opened at one).
const ResourceWorkspace = resourceWorkspace.Screen;

/** The space page, with the workspace it shows at a resource's address. */
export default function SpaceRoute({ isPublic }: { isPublic: boolean }) {
  // Themed here too: the public space page shows outside the signed-in frame.
  return (
    <AppThemed>
      <SpacePage isPublic={isPublic} workspace={ResourceWorkspace} />
    </AppThemed>
  );
}
