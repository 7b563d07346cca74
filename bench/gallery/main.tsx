/**
 * The benchmark page: the resource gallery of a space of N resources (the
 * query's `n`, 2,000 by default) on the app's store and theme, built in
 * production mode. It times the first render up to the next frame, then one
 * filter change (a click on "PDFs") up to the next frame, over several
 * rounds, and leaves the figures on `window.__galleryBench`. Each round also
 * times its floor: the same DOM, as React left it at each of the two
 * moments, inserted as static HTML into the emptied container and timed to
 * the next frame in the same way (the browser's own share of the work).
 */
import { ThemeProvider } from '@mui/material/styles';
import { createRoot } from 'react-dom/client';
import { Provider } from 'react-redux';
import { MemoryRouter } from 'react-router';
import { createAppStore } from '../../web/app/store';
import { userThunks } from '../../web/data/users/userSlice';
import type { Resource } from '../../web/data/records';
import { setCurrentSpace } from '../../web/data/spaces/spacesSlice';
import ResourceGallery from '../../web/features/spaces/gallery/ResourceGallery';
import { appTheme } from '../../web/styles/appTheme';
import '../../web/styles/global.css';

const count = Number(new URLSearchParams(location.search).get('n') ?? 2000);
const rounds = Number(new URLSearchParams(location.search).get('rounds') ?? 5);

function resources(n: number): Resource[] {
  const kinds = [
    (i: number) => `https://articles.example.test/post/${i}`,
    (i: number) => `https://papers.example.test/${i}.pdf`,
    (i: number) => `https://www.youtube.com/watch?v=${String(i).padStart(11, 'v')}`,
    (i: number) => `https://x.com/someone/status/${1000 + i}`,
    (i: number) => `https://github.com/org/repo${i}`,
  ];
  return Array.from({ length: n }, (_, i) => ({
    id: `r${i}`,
    title: `Resource ${i} about topic ${i % 37}`,
    link: kinds[i % kinds.length]!(i),
    resourceType: 'webpage',
    description: 'A saved link',
    updatedAt: new Date(Date.UTC(2025, 0, 1) + i * 3600_000).toISOString(),
    metadata: { siteName: 'Example', uploader: `Author ${i % 11}`, upload_date: '2025-03-04' },
    learningCounts: { New: i % 5, Learned: i % 3 },
    tagHighlights: { [`tag${i % 23}`]: { count: 1 + (i % 4) }, [`tag${i % 7}`]: { count: 1 } },
    playlists: i % 9 === 0 ? [{ id: 'p1', name: 'Week 1' }] : [],
  }));
}

const nextFrame = () =>
  new Promise<number>((resolve) =>
    requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0)),
  );

async function round(list: Resource[]) {
  const store = createAppStore();
  const user = { id: 'u1', email: 'a@example.test', name: 'A', createdAt: '' };
  store.dispatch(userThunks.getUserProfile.fulfilled(user as never, 'bench', user.email));
  store.dispatch(
    setCurrentSpace({
      id: 's1',
      title: 'Bench',
      user: { id: 'u1', name: 'A', email: '' },
      resources: list,
    }),
  );
  const host = document.getElementById('root')!;
  const root = createRoot(host);
  const start = performance.now();
  root.render(
    <Provider store={store}>
      <ThemeProvider theme={appTheme}>
        <MemoryRouter>
          <ResourceGallery
            viewMode="card"
            sortOption="date-desc"
            selectMode={false}
            onSelectModeChange={() => undefined}
            openSidebar={false}
            setOpenSideBar={() => undefined}
            onSpaceSettings={() => undefined}
            onResourceSelect={() => undefined}
            setViewType={() => undefined}
            setSelectedLink={() => undefined}
          />
        </MemoryRouter>
      </ThemeProvider>
    </Provider>,
  );
  while (!host.querySelector('.resource-card')) await nextFrame();
  const firstRender = (await nextFrame()) - start;
  const firstHtml = host.innerHTML;
  const pdfs = host.querySelector<HTMLButtonElement>('button[aria-label^="Filter by PDFs"]')!;
  const clicked = performance.now();
  pdfs.click();
  await Promise.resolve();
  const filterCommit = performance.now() - clicked;
  const filterChange = (await nextFrame()) - clicked;
  const cards = host.querySelectorAll('.resource-card').length;
  const filteredHtml = host.innerHTML;
  // The cards' menu buttons are built in a deferred pass after that frame.
  while (host.querySelectorAll('.card-menu-button').length < cards) await nextFrame();
  const filterSettled = (await nextFrame()) - clicked;
  root.unmount();
  await nextFrame();

  // The floors: the same two DOMs as static HTML, timed the same way.
  let floorStart = performance.now();
  host.innerHTML = firstHtml;
  while (!host.querySelector('.resource-card')) await nextFrame();
  const firstRenderFloor = (await nextFrame()) - floorStart;
  floorStart = performance.now();
  host.innerHTML = filteredHtml;
  const filterChangeFloor = (await nextFrame()) - floorStart;
  host.innerHTML = '';
  await nextFrame();
  return {
    firstRender,
    filterCommit,
    filterChange,
    filterSettled,
    cards,
    firstRenderFloor,
    filterChangeFloor,
  };
}

async function run() {
  const list = resources(count);
  const results = [];
  for (let i = 0; i < rounds; i += 1) results.push(await round(list));
  (window as unknown as { __galleryBench: unknown }).__galleryBench = { count, results };
}

void run();
