// The home page (or, with ?page=focus, the focus page) of a returning user
// (with ?user=new, of a user who has saved nothing yet),
// for the idle figures that bench/home-idle.mjs prints. With ?floor=1 the
// same page without its star field and mascots: the floor.
import { ThemeProvider } from '@mui/material/styles';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { Provider } from 'react-redux';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { createAppStore } from '../../web/app/store';
import type { RecentResource } from '../../web/data/records';
import { resourceThunks } from '../../web/data/resources/resourceThunks';
import FocusPage from '../../web/features/home/FocusPage';
import HomePage from '../../web/features/home/HomePage';
import type { FocusSpaceCardProps } from '../../web/features/home/focus/focusSpaceParts';
import { TodaysLearningPanel } from '../../web/features/home/list/TodaysLearningPanel';
import { appTheme } from '../../web/styles/appTheme';
import '../../web/styles/global.css';
import '../../web/features/home/home.css';

const params = new URLSearchParams(location.search);
const floor = params.get('floor') === '1';
const page = params.get('page') ?? 'home';

// The focus page's floor: no drawing context and no animations, so its
// backgrounds never start; the bench then takes their elements out.
if (floor && page === 'focus') {
  HTMLCanvasElement.prototype.getContext = () => null;
  Reflect.deleteProperty(Element.prototype, 'animate');
}

const store = createAppStore();
store.dispatch({
  type: 'users/getUserProfile/fulfilled',
  payload: {
    id: 'u1',
    email: 'bench@example.test',
    name: 'Bench',
    createdAt: '2025-01-01T00:00:00Z',
  },
});
const resources: RecentResource[] = Array.from({ length: 10 }, (_, i) => ({
  id: `r${i}`,
  spaceId: 's1',
  spaceTitle: 'Jazz piano',
  title: `Lesson ${i + 1}: voicings in the left hand`,
  link: i % 2 ? `https://example.com/lesson/${i}` : `https://www.youtube.com/watch?v=bench${i}`,
  resourceType: i % 2 ? 'webpage' : 'youtube',
  duration: 300 + 60 * i,
  createdAt: new Date(Date.UTC(2025, 0, 20 - i)).toISOString(),
  learningCounts: { Learned: i, New: 10 - i },
}));
// ?user=new: a user without resources, who sees the starter picker.
if (params.get('user') !== 'new')
  store.dispatch(resourceThunks.getRecentResources.fulfilled(resources, 'bench', { limit: 10 }));

function Card({ space }: FocusSpaceCardProps) {
  return <div className="compact-space-card">{space.title}</div>;
}
const useSpaceActions = () => ({ handleOpenSpace: () => undefined });

// The floor: the page's own content, without the backgrounds.
function FloorHome() {
  return (
    <div className="home-container" data-screen="HomePage">
      <div className="home-content">
        <TodaysLearningPanel />
      </div>
    </div>
  );
}

const element =
  page === 'focus' ? (
    <FocusPage SpaceCard={Card} useSpaceActions={useSpaceActions} />
  ) : floor ? (
    <FloorHome />
  ) : (
    <HomePage />
  );
const router = createMemoryRouter([{ path: '/', element }], { initialEntries: ['/'] });

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ThemeProvider theme={appTheme}>
      <Provider store={store}>
        <RouterProvider router={router} />
      </Provider>
    </ThemeProvider>
  </StrictMode>,
);
