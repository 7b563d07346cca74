import { LoadingSpinner } from '../../shared/components/LoadingSpinner';
import { aheadOfTime } from './aheadOfTime';

/** What a resource's address shows while its workspace is not here yet. */
export function LoadingResource() {
  return <LoadingSpinner label="Loading resource" />;
}

/** The resource workspace's module, which the space page shows at a resource's address. */
export const resourceWorkspace = aheadOfTime(
  () => import('../../features/workspace/ResourceWorkspace'),
  <LoadingResource />,
);
