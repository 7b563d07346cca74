/**
 * The test build's hold on a screen's script: a spec keeps the module of a
 * named screen from arriving, as a slow network would, sees what the page
 * shows meanwhile, and lets it come. The production build keeps none of it:
 * `holdable` hands back the fetch unchanged there.
 */

interface Hold {
  asked: boolean;
  release: () => void;
  released: Promise<void>;
}

let holds: Map<string, Hold> | undefined;

function holdFor(name: string): Hold | undefined {
  return holds?.get(name);
}

/** Holds the next fetch of the named screen's module until `releaseScreen`. */
export function holdScreen(name: string): void {
  let release = () => {};
  const released = new Promise<void>((resolve) => (release = resolve));
  (holds ??= new Map()).set(name, { asked: false, release, released });
}

/** Whether the page has asked for the held screen's module and waits for it. */
export function screenHeld(name: string): boolean {
  return holdFor(name)?.asked === true;
}

export function releaseScreen(name: string): void {
  holdFor(name)?.release();
  holds?.delete(name);
}

function heldUntilReleased<T>(name: string, fetchModule: () => Promise<T>): () => Promise<T> {
  return async () => {
    const hold = holdFor(name);
    if (hold) {
      hold.asked = true;
      await hold.released;
    }
    return fetchModule();
  };
}

export const holdable: <T>(name: string, fetchModule: () => Promise<T>) => () => Promise<T> =
  import.meta.env.VITE_TEST_HOOKS === 'true'
    ? heldUntilReleased
    : (_name, fetchModule) => fetchModule;
