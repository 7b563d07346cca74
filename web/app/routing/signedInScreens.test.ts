import { afterEach, describe, expect, it, vi } from 'vitest';
import { preloadSignedInHome } from './signedInScreens';

const loaded = vi.hoisted(() => [] as string[]);
vi.mock('../layouts/MainLayout', () => {
  loaded.push('MainLayout');
  return { default: () => null };
});
vi.mock('../../features/home/HomePage', () => {
  loaded.push('HomePage');
  return { default: () => null };
});

describe('preloadSignedInHome', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('fetches the frame and the home once the page is idle, and not when called off first', async () => {
    const idle: (() => void)[] = [];
    vi.stubGlobal(
      'requestIdleCallback',
      vi.fn((run: () => void) => idle.push(run)),
    );
    vi.stubGlobal('cancelIdleCallback', vi.fn());
    const cancel = preloadSignedInHome();
    expect(loaded).toEqual([]);
    cancel();
    expect(window.cancelIdleCallback).toHaveBeenCalledWith(1);

    preloadSignedInHome();
    idle[1]!();
    await vi.waitFor(() => expect([...loaded].sort()).toEqual(['HomePage', 'MainLayout']));
  });
});
