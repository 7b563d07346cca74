import { lazy } from 'react';
import type { ReactNode } from 'react';
import { Navigate, type RouteObject } from 'react-router';
import { LoginPage } from '../auth/LoginPage';
import { PublicLayout } from '../layouts/PublicLayout';
import { ProtectedRoute } from './ProtectedRoute';
import { PublicRoute } from './PublicRoute';

// Every screen behind the sign-in lives in a module of its own, requested the
// first time its route renders, so the login screen loads none of them.
// The signed-in frame and its header come as one module, on the first
// signed-in route.
const MainLayout = lazy(() => import('../layouts/MainLayout'));
const HomePage = lazy(() => import('../../features/home/HomePage'));
const FocusPage = lazy(() => import('../../features/home/FocusPage'));
const SpacesPage = lazy(() => import('../../features/spaces/SpacesPage'));
const SpacePage = lazy(() => import('../../features/spaces/SpacePage'));
const OrganizationMembersPage = lazy(
  () => import('../../features/collaboration/OrganizationMembersPage'),
);
const CreateSpacePage = lazy(() => import('../../features/assistant/CreateSpacePage'));
const AgentsPage = lazy(() => import('../../features/assistant/AgentsPage'));
const ResourcesPage = lazy(() => import('../../features/spaces/ResourcesPage'));
const SettingsLayout = lazy(() => import('../../features/account/SettingsLayout'));
const SettingsSection = lazy(() => import('../../features/account/SettingsSection'));
const HelpCenterPage = lazy(() => import('../help/HelpCenterPage'));
const PricingPage = lazy(() => import('../../features/account/PricingPage'));
const OnboardingPage = lazy(() => import('../../features/assistant/OnboardingPage'));
const AcceptInvitationPage = lazy(
  () => import('../../features/collaboration/AcceptInvitationPage'),
);

// The end-to-end test build's bare host of the resource gallery; the
// production build drops it with its branch.
const GalleryTestHost =
  import.meta.env.VITE_TEST_HOOKS === 'true'
    ? lazy(() => import('../../features/spaces/gallery/GalleryTestHost'))
    : null;

const signedIn = (screen: ReactNode) => (
  <ProtectedRoute>
    <MainLayout>{screen}</MainLayout>
  </ProtectedRoute>
);

export const appRoutes: RouteObject[] = [
  {
    path: '/login',
    element: (
      <PublicRoute>
        <LoginPage />
      </PublicRoute>
    ),
  },
  { path: '/', element: signedIn(<HomePage />) },
  { path: '/focus', element: signedIn(<FocusPage />) },
  { path: '/spaces', element: signedIn(<SpacesPage />) },
  { path: '/org-members', element: signedIn(<OrganizationMembersPage />) },
  { path: '/create-space', element: signedIn(<CreateSpacePage />) },
  { path: '/open-space/:spaceId/:resourceId?', element: signedIn(<SpacePage isPublic={false} />) },
  {
    path: '/public/spaces/:spaceId/:resourceId?',
    element: (
      <PublicRoute>
        <PublicLayout>
          <SpacePage isPublic />
        </PublicLayout>
      </PublicRoute>
    ),
  },
  { path: '/resources', element: signedIn(<ResourcesPage />) },
  { path: '/agents', element: signedIn(<AgentsPage />) },
  {
    path: '/settings',
    element: signedIn(<SettingsLayout />),
    children: [
      { index: true, element: <Navigate to="general" replace /> },
      { path: 'org-members', element: <OrganizationMembersPage /> },
      { path: ':section', element: <SettingsSection /> },
    ],
  },
  { path: '/help', element: signedIn(<HelpCenterPage />) },
  { path: '/upgrade', element: signedIn(<PricingPage />) },
  {
    path: '/onboarding',
    element: (
      <ProtectedRoute>
        <OnboardingPage />
      </ProtectedRoute>
    ),
  },
  {
    path: '/spaces/:spaceId/accept-invitation/:identifier',
    element: (
      <PublicRoute>
        <AcceptInvitationPage />
      </PublicRoute>
    ),
  },
  ...(GalleryTestHost
    ? [
        { path: '/__test/gallery/:spaceId', element: signedIn(<GalleryTestHost />) },
        {
          path: '/__test/public-gallery/:spaceId',
          element: (
            <PublicLayout>
              <GalleryTestHost isPublic />
            </PublicLayout>
          ),
        },
      ]
    : []),
  { path: '*', element: <Navigate to="/" replace /> },
];
