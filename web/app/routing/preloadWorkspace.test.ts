import { expect, it, vi } from 'vitest';
import { preloadWorkspace } from './signedInScreens';

const loaded = vi.hoisted(() => new Set<string>());
for (const [path, name] of [
  ['../layouts/MainLayout', 'MainLayout'],
  ['../../features/home/HomePage', 'HomePage'],
  ['./SpaceRoute', 'SpaceRoute'],
  ['../../features/workspace/ResourceWorkspace', 'ResourceWorkspace'],
] as const)
  vi.doMock(path, () => {
    loaded.add(name);
    return { default: () => null };
  });
vi.mock('../../features/workspace/preview/pdfLibrary', () => ({
  loadPdfLibrary: vi.fn(() => {
    loaded.add('PDF.js');
    return Promise.resolve({});
  }),
  startPdfWorker: vi.fn(),
}));

it('fetches the modules of a workspace opened at its address at once, and nothing at other addresses', async () => {
  for (const other of [
    '/',
    '/spaces',
    '/open-space/s1',
    '/open-space/s1/',
    '/open-space/s1/r1/more',
  ])
    preloadWorkspace(other);
  await new Promise((resolve) => setTimeout(resolve));
  expect([...loaded]).toEqual([]);

  // The public page has no signed-in frame.
  preloadWorkspace('/public/spaces/s1/r1');
  await vi.waitFor(() =>
    expect([...loaded].sort()).toEqual(['PDF.js', 'ResourceWorkspace', 'SpaceRoute']),
  );
  preloadWorkspace('/open-space/s1/r1');
  await vi.waitFor(() => expect(loaded).toContain('MainLayout'));
  expect(loaded).not.toContain('HomePage');
});
