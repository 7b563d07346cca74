// First render and one filter change of the resource gallery with 2,000
// resources, on a production build, in headless Chromium.
//
//   node bench/gallery-render.mjs [resources] [rounds]
//
// Builds bench/gallery/ (the gallery on the app's store and theme) in
// production mode into a scratch folder, serves it on loopback, and prints
// the median and the worst of the rounds after one warm-up round, each
// beside its floor: the same final DOM inserted as static HTML into the
// emptied container and timed to the next frame the same way (what the
// browser alone needs). Requests that leave loopback (the cards' outside
// embeds) are aborted.
import { launchBenchBrowser, servedBenchPage } from './benchPage.mjs';

const resources = Number(process.argv[2] ?? 2000);
const rounds = Number(process.argv[3] ?? 7);

let served;
let browser;
try {
  served = await servedBenchPage('gallery');
  const { origin } = served;
  browser = await launchBenchBrowser();
  const page = await browser.newPage({ viewport: { width: 1600, height: 1000 } });
  await page.route('**/*', (route) =>
    new URL(route.request().url()).origin === origin ? route.continue() : route.abort(),
  );
  await page.goto(`${origin}/?n=${resources}&rounds=${rounds + 1}`);
  const figures = await page.waitForFunction(() => globalThis.__galleryBench, null, {
    timeout: 120000,
  });
  const { count, results } = await figures.jsonValue();
  const measured = results.slice(1);
  const stat = (key) => {
    const values = measured.map((r) => r[key]).sort((a, b) => a - b);
    return { median: values[Math.floor(values.length / 2)], worst: values[values.length - 1] };
  };
  const show = ({ median, worst }) =>
    `median ${median.toFixed(1)} ms, worst ${worst.toFixed(1)} ms`;
  console.log(`gallery of ${count} resources, ${measured.length} rounds after a warm-up`);
  const first = stat('firstRender');
  const firstFloor = stat('firstRenderFloor');
  const filter = stat('filterChange');
  const filterFloor = stat('filterChangeFloor');
  // Each round's figure over its own floor, so that a change in the
  // machine's load between rounds cancels out; the median of those.
  const times = (key) => {
    const ratios = measured.map((r) => r[key] / r[`${key}Floor`]).sort((a, b) => a - b);
    return `${ratios[Math.floor(ratios.length / 2)].toFixed(2)}× the floor (median of the rounds)`;
  };
  console.log(
    `first render (to the next frame): ${show(first)}, ${times('firstRender')}  (goal ≤ 500 ms)`,
  );
  console.log(`  floor, the same DOM as static HTML: ${show(firstFloor)}`);
  console.log(
    `filter change to PDFs (to the next frame): ${show(filter)}, ${times('filterChange')}  (goal ≤ 100 ms and ≤ 2× the floor)`,
  );
  console.log(`  floor, the same DOM as static HTML: ${show(filterFloor)}`);
  console.log(`  of which React's render and commit: ${show(stat('filterCommit'))}`);
  console.log(
    `  until the cards' menu buttons, built just after, are drawn too: ${show(stat('filterSettled'))}`,
  );
  console.log(`cards on the first page: 50; after the filter: ${measured[0].cards}`);
} finally {
  await browser?.close();
  served?.close();
}
