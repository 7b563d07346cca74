import { defineConfig } from 'vitest/config';

// The PDF preview's bench, on the end-to-end harness (Chromium).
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
