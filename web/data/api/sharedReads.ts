/**
 * One read per key at a time, and its answer kept for a moment. A caller
 * that asks for a key while a read of it is under way waits for that read
 * and gets its answer (or its failure) instead of sending a request of its
 * own; so does one that asks within `keepMs` of a successful answer, as
 * the screens of one page load do when they mount one after another. After
 * that the next caller reads afresh. A write seen since a read began
 * (`forget`) leaves that read, and every kept answer, to the callers they
 * already had: whoever asks after the write gets a read of its own, which
 * sees the write.
 */
export interface SharedReads {
  read<T>(key: string, start: () => Promise<T>): Promise<T>;
  forget(): void;
}

export function createSharedReads(
  keepMs: number,
  now: () => number = () => performance.now(),
): SharedReads {
  const underWay = new Map<string, Promise<unknown>>();
  const kept = new Map<string, { answer: unknown; at: number }>();
  let generation = 0;
  return {
    read<T>(key: string, start: () => Promise<T>): Promise<T> {
      const running = underWay.get(key);
      if (running) return running as Promise<T>;
      const answered = kept.get(key);
      if (answered && now() - answered.at < keepMs) return Promise.resolve(answered.answer as T);
      const begun = generation;
      const reading = start();
      underWay.set(key, reading);
      const settled = () => {
        if (underWay.get(key) === reading) underWay.delete(key);
      };
      reading.then((answer) => {
        settled();
        if (begun === generation) kept.set(key, { answer, at: now() });
      }, settled);
      return reading;
    },
    forget() {
      generation += 1;
      underWay.clear();
      kept.clear();
    },
  };
}

/**
 * The API's reads made with `getShared`: one in flight per address and
 * query, its answer kept for the few seconds in which one page load's
 * screens ask for it.
 */
export const apiReads = createSharedReads(5000);

/** The key of a read of `address` with its query: the same address and values, in any order, are one key. */
export function readKey(address: string, query: Record<string, string | number> = {}): string {
  const values = Object.keys(query)
    .sort()
    .map((name) => `${encodeURIComponent(name)}=${encodeURIComponent(String(query[name]))}`);
  return values.length > 0 ? `${address}?${values.join('&')}` : address;
}
