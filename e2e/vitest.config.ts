import { defineConfig } from 'vitest/config';

/**
 * Specs that use Playwright beyond the driver layer (request routing,
 * Chromium's own events), so they run in Chromium only. Every other spec
 * runs in both engines: `npm run e2e` (Chromium) and `npm run e2e:webkit`.
 */
const chromiumOnly = [
  'foundation.e2e.test.ts',
  'smoke.e2e.test.ts',
  'workspace-previews.e2e.test.ts',
  'space-exports.e2e.test.ts',
];

// End-to-end runs drive real programs on fixed ports (the page's origin is
// always port 9527), so files run one after another, never in parallel.
export default defineConfig({
  test: {
    root: new URL('.', import.meta.url).pathname,
    include: ['**/*.e2e.test.ts'],
    exclude: process.env.QV_E2E_ENGINE === 'webkit' ? chromiumOnly : [],
    environment: 'node',
    fileParallelism: false,
    // Safety nets only (waits end on the state they wait for), wide enough for
    // a machine whose every core is busy; `harness/driver.ts` stretches the
    // tests' own limits the same way.
    testTimeout: 240000,
    hookTimeout: 180000,
    expect: { poll: { timeout: 30000, interval: 100 } },
  },
});
