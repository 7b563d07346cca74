// The focus page's gap graph alone on a page, drawn from a generated queue,
// for the figures that bench/focus-graph.mjs prints (timed by ../graphPage).
import { createMemoryRouter } from 'react-router';
import { createAppStore } from '../../web/app/store';
import type { GapGraphEdge, GapGraphNode } from '../../web/data/focus/gapQueue';
import { FocusGraphView } from '../../web/features/home/focus/graph/FocusGraph';
import { timeGraphPage } from '../graphPage';

const params = new URLSearchParams(location.search);
const wanted = Number(params.get('nodes') ?? 300);

// The goal, then gaps of ten drawn resources each until the wanted count of
// boxes is reached (the last gap takes what is left).
const nodes: GapGraphNode[] = [{ id: 'goal:bench', type: 'goal', label: 'Jazz piano voicings' }];
const edges: GapGraphEdge[] = [];
const words = 'harmony rhythm voicing scale chord modal swing bebop blues groove'.split(' ');
for (let g = 0; nodes.length < wanted; g++) {
  const gapId = `gap:${g}`;
  nodes.push({ id: gapId, type: 'gap', lens: `${words[g % words.length]} ${g}`, summary: '' });
  for (let r = 0; r < 10 && nodes.length < wanted; r++) {
    const id = `res:${g}-${r}`;
    nodes.push({
      id,
      type: 'resource',
      title: `${words[(g + r) % words.length]} lesson ${g}.${r}`,
      resourceType: r % 3 ? 'webpage' : 'youtube',
      link: r % 3 ? `https://example.com/${g}/${r}` : `https://www.youtube.com/watch?v=${g}x${r}`,
      learned: r % 4 === 0,
      gapScore: (r * 7) % 10,
      situationTotalCount: 8,
      situationLearnedCount: r % 9,
      resourceId: `${g}-${r}`,
      spaceId: 'bench',
    });
    edges.push({ source: gapId, target: id });
  }
}
window.benchNodes = nodes.length;

const store = createAppStore();
const router = createMemoryRouter(
  [
    {
      path: '/focus',
      element: (
        <div style={{ width: '100vw', height: '100vh' }}>
          <FocusGraphView nodes={nodes} edges={edges} />
        </div>
      ),
    },
  ],
  { initialEntries: ['/focus'] },
);

timeGraphPage(store, router);
