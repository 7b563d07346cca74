// The mind map alone on a page, drawn from a generated hierarchy, for the
// figures that bench/mind-map.mjs prints. With `benchFloorHtml` set before
// the page loads, the page instead inserts that markup (the map's DOM as an
// earlier page drew it) as static HTML and times it the same way: the floor.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { Provider } from 'react-redux';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { createAppStore } from '../../web/app/store';
import type { AnalysisHierarchy } from '../../web/data/records';
import MindMapView from '../../web/features/analysis/MindMapView';

declare global {
  interface Window {
    benchNodes: number;
    benchFirstRender?: number;
    benchDrawn?: number;
    benchHtml?: string;
    benchFloorHtml?: string;
  }
}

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
// do in the app.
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

const started = performance.now();
// First render: until the canvas has drawn its nodes, each with its measured
// size (the canvas draws the nodes in view; the others when panned to).
function watchFirstRender() {
  const nodes = [...document.querySelectorAll<HTMLElement>('.react-flow__node')];
  if (nodes.length > 0 && nodes.every((node) => node.style.visibility !== 'hidden')) {
    requestAnimationFrame(() => {
      window.benchFirstRender = performance.now() - started;
      window.benchDrawn = document.querySelectorAll('.react-flow__node').length;
      window.benchHtml = document.getElementById('root')!.innerHTML;
    });
    return;
  }
  requestAnimationFrame(watchFirstRender);
}
requestAnimationFrame(watchFirstRender);

if (window.benchFloorHtml !== undefined) {
  document.getElementById('root')!.innerHTML = window.benchFloorHtml;
} else {
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <Provider store={store}>
        <RouterProvider router={router} />
      </Provider>
    </StrictMode>,
  );
}
