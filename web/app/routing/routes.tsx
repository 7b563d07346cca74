import { lazy } from 'react';
import type { ComponentType, ReactNode } from 'react';
import { Navigate, type RouteObject } from 'react-router';
import { LoginPage } from '../auth/LoginPage';
import { PublicLayout } from '../layouts/PublicLayout';
import { RouteErrorScreen } from '../RouteErrorScreen';
import { aheadOfTime } from './aheadOfTime';
import { ProtectedRoute } from './ProtectedRoute';
import { PublicRoute } from './PublicRoute';
import { HomePage, MainLayout, SpaceRoute } from './signedInScreens';
import { spaceScreens } from './spaceScreens';

// Every screen behind the sign-in lives in a module of its own, requested the
// first time its route renders, so the login screen paints without them.
// Until it is here the area it takes stays empty; the screen left behind
// never stays on the page.
const screenModule = <P extends object>(
  fetchModule: () => Promise<{ default: ComponentType<P> }>,
) => aheadOfTime(fetchModule).Screen;

// The signed-in frame and its header come as one module, on the first
// signed-in route; the sign-in screen fetches it and the home ahead.
const FocusRoute = screenModule(() => import('./FocusRoute'));
const SpacesPage = screenModule(() => import('../../features/spaces/SpacesPage'));
const OrganizationMembersPage = screenModule(
  () => import('../../features/collaboration/OrganizationMembersPage'),
);
const CreateSpacePage = screenModule(() => import('../../features/assistant/CreateSpacePage'));
const AgentsPage = screenModule(() => import('../../features/assistant/AgentsPage'));
const ResourcesPage = screenModule(() => import('../../features/spaces/ResourcesPage'));
const SettingsLayout = screenModule(() => import('../../features/account/SettingsLayout'));
const SettingsSection = screenModule(() => import('../../features/account/SettingsSection'));
const HelpCenterPage = screenModule(() => import('../help/HelpCenterPage'));
const PricingPage = screenModule(() => import('../../features/account/PricingPage'));
const OnboardingPage = screenModule(() => import('./OnboardingRoute'));
const AcceptInvitationPage = screenModule(
  () => import('../../features/collaboration/AcceptInvitationPage'),
);

// The end-to-end test build's bare host of the resource gallery; the
// production build drops it with its branch.
const GalleryTestHost =
  import.meta.env.VITE_TEST_HOOKS === 'true'
    ? lazy(() => import('../../features/spaces/gallery/GalleryTestHost'))
    : null;

/** The test build's screen that throws while it renders, as a broken screen would. */
function ThrowingTestScreen(): never {
  throw new Error('A screen of the test build that throws while it renders');
}

const signedIn = (screen: ReactNode) => (
  <ProtectedRoute>
    <MainLayout>{screen}</MainLayout>
  </ProtectedRoute>
);

const screenRoutes: RouteObject[] = [
  {
    path: '/login',
    element: (
      <PublicRoute>
        <LoginPage />
      </PublicRoute>
    ),
  },
  { path: '/', element: signedIn(<HomePage />) },
  { path: '/focus', element: signedIn(<FocusRoute />) },
  { path: '/spaces', element: signedIn(<SpacesPage />) },
  { path: '/org-members', element: signedIn(<OrganizationMembersPage />) },
  { path: '/create-space', element: signedIn(<CreateSpacePage />) },
  {
    path: '/open-space/:spaceId',
    element: signedIn(<SpaceRoute isPublic={false} />),
    children: spaceScreens,
  },
  {
    path: '/public/spaces/:spaceId',
    element: (
      <PublicRoute>
        <PublicLayout>
          <SpaceRoute isPublic />
        </PublicLayout>
      </PublicRoute>
    ),
    children: spaceScreens,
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
        { path: '/__test/throws', element: <ThrowingTestScreen /> },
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

/**
 * Every screen under one route whose error element is the application's
 * error screen: a screen that throws while it renders is replaced by it
 * (and reported), never by the router's default display.
 */
export const appRoutes: RouteObject[] = [
  { errorElement: <RouteErrorScreen />, children: screenRoutes },
];
