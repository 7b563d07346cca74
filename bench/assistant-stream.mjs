// A free-chat reply of 2,000 tokens applied to the link-organizer
// assistant's chat panel, on a production build, in headless Chromium.
//
//   node bench/assistant-stream.mjs [tokens] [rounds]
//
// Builds bench/assistant/ (the panel on the app's store and theme) in
// production mode into a scratch folder and serves it on loopback; the
// panel's calls to the back end are answered by the script (no spaces, no
// intent, and a streamed reply of the given number of tokens). Each round
// loads the page afresh, sends a sentence that is no command and waits for
// the reply to be drawn whole. It prints, as the median and the worst of the
// rounds after one warm-up round: the longest main-thread task (long-task
// observer: only tasks over 50 ms are reported, so "0" means none) and the
// total time from the reply's arrival to the first frame drawn after its
// last token; each beside its floor, the reply's final DOM inserted as
// static HTML into a static copy of the panel and timed to the next frame
// the same way (what the browser alone needs). Goal: no task over 50 ms.
/* global window */
import { launchBenchBrowser, servedBenchPage } from './benchPage.mjs';

const tokens = Number(process.argv[2] ?? 2000);
const rounds = Number(process.argv[3] ?? 7);

const words = 'the quick lemur reads a long note about pricing habits and memory signals'.split(
  ' ',
);
const replyTokens = Array.from({ length: tokens }, (_, i) => {
  const word = words[(i * 7) % words.length];
  return i % 40 === 39 ? `${word}\n` : `${word} `;
});
const reply = replyTokens.join('');
const streamBody =
  replyTokens.map((token) => `data: ${JSON.stringify({ token })}\n`).join('') + 'data: [DONE]\n';

// The answers of the compiled-in back end address, which the page calls.
function answer(route) {
  const url = new URL(route.request().url());
  const json = (body) =>
    route.fulfill({
      status: 200,
      contentType: 'application/json',
      headers: { 'Access-Control-Allow-Origin': '*' },
      body: JSON.stringify(body),
    });
  if (route.request().method() === 'OPTIONS')
    return route.fulfill({
      status: 204,
      headers: {
        'Access-Control-Allow-Origin': '*',
        'Access-Control-Allow-Headers': '*',
        'Access-Control-Allow-Methods': 'GET, POST, PUT, DELETE',
      },
    });
  if (url.pathname.endsWith('/chat/stream'))
    return route.fulfill({
      status: 200,
      contentType: 'text/event-stream',
      headers: { 'Access-Control-Allow-Origin': '*' },
      body: streamBody,
    });
  if (url.pathname.endsWith('/chat/classify')) return json({ success: true, data: {} });
  if (url.pathname.includes('/spaces/user/')) return json({ success: true, data: [] });
  return json({});
}

let served;
let browser;
try {
  served = await servedBenchPage('assistant');
  const { origin } = served;
  browser = await launchBenchBrowser();
  const results = [];
  for (let round = 0; round <= rounds; round += 1) {
    const page = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
    await page.route('**/*', (route) => {
      const url = new URL(route.request().url());
      if (url.origin === origin) return route.continue();
      if (url.origin === 'http://127.0.0.1:8790') return answer(route);
      return route.abort();
    });
    await page.goto(`${origin}/?length=${reply.trimEnd().length}`);
    const box = page.getByPlaceholder('Type your message...');
    await box.fill('tell me about lemurs');
    await box.press('Enter');
    const measured = await page.waitForFunction(() => window.__assistantBench, null, {
      timeout: 120000,
    });
    const run = await measured.jsonValue();
    const floor = await page.evaluate(() => window.__assistantFloor());
    results.push({ run, floor });
    await page.close();
  }

  const measured = results.slice(1);
  const stat = (pick) => {
    const values = measured.map(pick).sort((a, b) => a - b);
    return { median: values[Math.floor(values.length / 2)], worst: values[values.length - 1] };
  };
  const show = ({ median, worst }) =>
    `median ${median.toFixed(1)} ms, worst ${worst.toFixed(1)} ms`;
  const longest = stat((r) => r.run.longestTask);
  console.log(
    `a free-chat reply of ${tokens} tokens (${measured[0].run.replyLength} characters shown), ${measured.length} rounds after a warm-up`,
  );
  console.log(
    `longest main-thread task while it is applied: ${show(longest)}  (goal: none over 50 ms; 0 = none over 50 ms)`,
  );
  console.log(`  floor, the reply's DOM as static HTML: ${show(stat((r) => r.floor.longestTask))}`);
  console.log(
    `  rounds with a task over 50 ms: ${measured.filter((r) => r.run.longTasks > 0).length} of ${measured.length}`,
  );
  console.log(
    `total, from the reply's arrival to the frame after its last token: ${show(stat((r) => r.run.total))}`,
  );
  console.log(`  floor, the reply's DOM as static HTML: ${show(stat((r) => r.floor.total))}`);
  console.log(
    `  of which until the final text stands in the DOM (the page's turn to read the answer, then applying its tokens and React's render and commit): ${show(stat((r) => r.run.applied))}`,
  );
  console.log(`    floor, inserting the static HTML: ${show(stat((r) => r.floor.applied))}`);
  if (longest.worst > 50) process.exitCode = 1;
} finally {
  await browser?.close();
  served?.close();
}
