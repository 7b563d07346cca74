import { aheadOfTime } from './aheadOfTime';

/** The resource workspace's module, which the space page shows at a resource's address. */
export const resourceWorkspace = aheadOfTime(
  () => import('../../features/workspace/ResourceWorkspace'),
);
