import type { RouteObject } from 'react-router';
import { SpaceScreenRoute } from './SpaceScreenRoute';

/**
 * The child routes of the space page: below its header, the gallery at the
 * space's address, the workspace of one resource at the resource's.
 */
export const spaceScreens: RouteObject[] = [
  { index: true, element: <SpaceScreenRoute /> },
  { path: ':resourceId', element: <SpaceScreenRoute /> },
];
