import { lazy } from 'react';

/*
 * Screens of one feature that another feature hosts. Features never import
 * each other; they meet here, each module loaded the first time it is shown.
 * Render them inside a Suspense boundary. The screens the workspace itself
 * hosts live in workspaceSlots.tsx, so that the workspace never imports the
 * module that loads it.
 */

export const ResourceWorkspace = lazy(() => import('../features/workspace/ResourceWorkspace'));
