// The mind map alone on a page, drawn from a generated hierarchy, for the
// figures that bench/mind-map.mjs prints (timed by ../graphPage).
import { createMemoryRouter } from 'react-router';
import { createAppStore } from '../../web/app/store';
import type { AnalysisHierarchy } from '../../web/data/records';
import MindMapView from '../../web/features/workspace/views/mindmap/MindMapView';
import { timeGraphPage } from '../graphPage';
import { markMotionPace } from '../../web/shared/motion/motion';

const params = new URLSearchParams(location.search);
const branchCount = Number(params.get('branches') ?? 20);
const subsPerBranch = Number(params.get('subs') ?? 4);
const refsPerSub = Number(params.get('refs') ?? 5);

const words = 'insight pricing market growth habit learning memory signal noise model'.split(' ');
const phrase = (seed: number, length: number) =>
  Array.from({ length }, (_, i) => words[(seed * 7 + i * 3) % words.length]).join(' ');

const hierarchy: AnalysisHierarchy = {
  branches: Array.from({ length: branchCount }, (_, b) => ({
    name: phrase(b, 3),
    interest_type: b % 2 ? 'Key idea' : null,
    subbranches: Array.from({ length: subsPerBranch }, (_, s) => ({
      name: phrase(b + s, 5),
      interest_type: s % 3 ? null : 'Example',
      references: Array.from(
        { length: refsPerSub },
        (_, r) => `(${r}:${String(10 + s).padStart(2, '0')}) ${phrase(b + s + r, 8)}`,
      ),
    })),
  })),
};
window.benchNodes = branchCount * (1 + subsPerBranch * (1 + refsPerSub));

// The app's store and router stand before the map's module starts, as they
// do in the app, and the page's motion pace is chosen, as the app does at its start.
markMotionPace();
const store = createAppStore();
const router = createMemoryRouter(
  [
    {
      path: '/open-space/:spaceId/:resourceId?',
      element: (
        <div style={{ width: '100vw', height: '100vh' }}>
          <MindMapView
            analysisId="bench"
            selectedLink="https://example.com"
            zoomLevel={1}
            currentResourceId=""
            analysisData={hierarchy}
          />
        </div>
      ),
    },
  ],
  { initialEntries: ['/open-space/bench/r'] },
);

timeGraphPage(store, router);
