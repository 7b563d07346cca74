/**
 * What a React Flow canvas needs of the browser that jsdom lacks: it
 * measures its boxes (ResizeObserver) and reads its zoom from the
 * viewport's transform (DOMMatrixReadOnly). Call from `beforeAll`.
 */
export function installFlowCanvasStandIns(): void {
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
  (globalThis as { DOMMatrixReadOnly?: unknown }).DOMMatrixReadOnly ??= class {
    m22 = 1;
    constructor(transform?: string) {
      const scale = /scale\(([\d.]+)\)/.exec(transform ?? '');
      this.m22 = scale ? Number(scale[1]) : 1;
    }
  };
}
