// What the graph bench pages share: the window fields that bench/graphBench.mjs
// reads, the timing of the first render, and the floor. With `benchFloorHtml`
// set before the page loads, a page inserts that markup (the graph's DOM as
// an earlier page drew it) as static HTML instead of rendering, and times it
// the same way.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { Provider } from 'react-redux';
import { RouterProvider } from 'react-router';
import type { createMemoryRouter } from 'react-router';
import type { AppStore } from '../web/app/store';

declare global {
  interface Window {
    benchNodes: number;
    benchFirstRender?: number;
    benchDrawn?: number;
    benchHtml?: string;
    benchFloorHtml?: string;
  }
}

/**
 * Renders `router` (or the floor's markup) into #root and records the time
 * from this call until the canvas has drawn the nodes in view, each visible
 * (the canvas draws the others when panned to), with the count and the DOM.
 */
export function timeGraphPage(store: AppStore, router: ReturnType<typeof createMemoryRouter>) {
  // Marked for a trace of the page (QV_BENCH_TRACE).
  const started = performance.mark('bench-start').startTime;
  const watchFirstRender = () => {
    const drawn = [...document.querySelectorAll<HTMLElement>('.react-flow__node')];
    if (drawn.length > 0 && drawn.every((node) => node.style.visibility !== 'hidden')) {
      requestAnimationFrame(() => {
        window.benchFirstRender = performance.mark('bench-first-render').startTime - started;
        window.benchDrawn = document.querySelectorAll('.react-flow__node').length;
        window.benchHtml = document.getElementById('root')!.innerHTML;
        console.info('bench-first-render');
      });
      return;
    }
    requestAnimationFrame(watchFirstRender);
  };
  requestAnimationFrame(watchFirstRender);

  if (window.benchFloorHtml !== undefined) {
    document.getElementById('root')!.innerHTML = window.benchFloorHtml;
    return;
  }
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <Provider store={store}>
        <RouterProvider router={router} />
      </Provider>
    </StrictMode>,
  );
}
