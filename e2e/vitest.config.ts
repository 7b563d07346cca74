import { defineConfig } from 'vitest/config';

// End-to-end runs drive real programs on fixed ports (the page's origin is
// always port 9527), so files run one after another, never in parallel.
export default defineConfig({
  test: {
    root: new URL('.', import.meta.url).pathname,
    include: ['**/*.e2e.test.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 60000,
    hookTimeout: 60000,
  },
});
