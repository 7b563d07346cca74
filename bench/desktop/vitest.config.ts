import { defineConfig } from 'vitest/config';

// The desktop program's benches: one file at a time, on the end-to-end harness.
export default defineConfig({
  test: {
    root: new URL('.', import.meta.url).pathname,
    include: ['*.e2e.test.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 900000,
    hookTimeout: 180000,
  },
});
