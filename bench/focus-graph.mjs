// The focus page's gap graph: a generated queue of 300 boxes.
// Goals: first render within 300 ms; a pan frame within 16.7 ms at the 95th
// percentile. Usage: node bench/focus-graph.mjs [pan steps] [rounds] [nodes]
import { runGraphBench } from './graphBench.mjs';

await runGraphBench({
  folder: 'focusgraph',
  path: `/?nodes=${Number(process.argv[4] ?? 300)}`,
  steps: Number(process.argv[2] ?? 120),
  rounds: Number(process.argv[3] ?? 5),
  what: 'gap graph',
  drawnWhat: 'every node in view drawn',
});
