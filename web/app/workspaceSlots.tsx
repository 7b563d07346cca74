import { lazy } from 'react';

/*
 * Screens of other features that the resource workspace hosts, each module
 * loaded the first time it is shown. Render them inside a Suspense boundary.
 */

export const MindMapView = lazy(() => import('../features/analysis/MindMapView'));
export const HighlightsView = lazy(() => import('../features/analysis/HighlightsView'));
export const QuestionsView = lazy(() => import('../features/analysis/QuestionsView'));
export const ExercisesView = lazy(() => import('../features/analysis/ExercisesView'));

export const HubRightPanel = lazy(() => import('../features/collaboration/HubRightPanel'));
export const CommentsTabButton = lazy(() => import('../features/collaboration/CommentsTabButton'));
