// The mind map: generated hierarchies of 50, 500 and 2,000 nodes (20 sub-branches
// and 100 references for every 4 branches).
// Goals: 500 nodes first drawn within 300 ms, 50 nodes within 3× their floor;
// a pan frame within 16.7 ms.
// Usage: node bench/mind-map.mjs [pan steps] [rounds] [node counts, comma-separated]
import { runGraphBench } from './graphBench.mjs';

const steps = Number(process.argv[2] ?? 120);
const rounds = Number(process.argv[3] ?? 5);
const counts = (process.argv[4] ?? '50,500,2000').split(',').map(Number);

for (const count of counts) {
  // 25 nodes a branch: the branch, 4 sub-branches and 5 references each.
  const branches = Math.max(1, Math.round(count / 25));
  await runGraphBench({
    folder: 'mindmap',
    path: `/?branches=${branches}`,
    steps,
    rounds,
    what: 'mind map',
    drawnWhat: 'the nodes in view drawn',
    // The goal bounds the small map by its floor and the middle one by 300 ms.
    maxRatio: count <= 50 ? 3 : undefined,
    maxMs: count <= 500 ? 300 : undefined,
  });
}
