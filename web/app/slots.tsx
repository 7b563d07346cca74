import { lazy } from 'react';

/*
 * Screens of one feature that another feature hosts. Features never import
 * each other; they meet here, each module loaded the first time it is shown.
 * Render them inside a Suspense boundary.
 */

export const ResourceWorkspace = lazy(() => import('../features/workspace/ResourceWorkspace'));

export const MindMapView = lazy(() => import('../features/analysis/MindMapView'));
export const HighlightsView = lazy(() => import('../features/analysis/HighlightsView'));
export const QuestionsView = lazy(() => import('../features/analysis/QuestionsView'));
export const ExercisesView = lazy(() => import('../features/analysis/ExercisesView'));

export const HubRightPanel = lazy(() => import('../features/collaboration/HubRightPanel'));
export const CommentsTabButton = lazy(() => import('../features/collaboration/CommentsTabButton'));
