import SpacePage from '../../features/spaces/SpacePage';
import { resourceWorkspace } from './workspaceModule';

// Loaded with the space page, so the workspace's module is requested the
// first time a resource's address is shown (at once when the page was
// opened at one).
const ResourceWorkspace = resourceWorkspace.Screen;

/** The space page, with the workspace it shows at a resource's address. */
export default function SpaceRoute({ isPublic }: { isPublic: boolean }) {
  return <SpacePage isPublic={isPublic} workspace={ResourceWorkspace} />;
}
