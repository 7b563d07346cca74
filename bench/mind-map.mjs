// The mind map: a generated hierarchy of 500 nodes.
// Goals: first render within 300 ms and 3× its floor; a pan frame within
// 16.7 ms. Usage: node bench/mind-map.mjs [pan steps] [rounds]
import { runGraphBench } from './graphBench.mjs';

await runGraphBench({
  folder: 'mindmap',
  path: '/',
  steps: Number(process.argv[2] ?? 120),
  rounds: Number(process.argv[3] ?? 5),
  what: 'mind map',
  drawnWhat: 'the nodes in view drawn',
  maxRatio: 3,
});
