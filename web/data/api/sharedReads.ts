/**
 * One read in flight per key. A caller that asks for a key while a read of
 * it is under way waits for that read and gets its answer (or its failure)
 * instead of sending a request of its own; once the read has settled, the
 * next caller reads afresh. A write seen since a read began (`forget`)
 * leaves that read to the callers it already has: whoever asks after the
 * write gets a read of its own, which sees the write.
 */
export interface SharedReads {
  read<T>(key: string, start: () => Promise<T>): Promise<T>;
  forget(): void;
}

export function createSharedReads(): SharedReads {
  const underWay = new Map<string, Promise<unknown>>();
  return {
    read<T>(key: string, start: () => Promise<T>): Promise<T> {
      const running = underWay.get(key);
      if (running) return running as Promise<T>;
      const settled = () => {
        if (underWay.get(key) === reading) underWay.delete(key);
      };
      const reading = start();
      underWay.set(key, reading);
      reading.then(settled, settled);
      return reading;
    },
    forget() {
      underWay.clear();
    },
  };
}

/** The key of a read of `address` with its query: the same address and values, in any order, are one key. */
export function readKey(address: string, query: Record<string, string | number> = {}): string {
  const values = Object.keys(query)
    .sort()
    .map((name) => `${encodeURIComponent(name)}=${encodeURIComponent(String(query[name]))}`);
  return values.length > 0 ? `${address}?${values.join('&')}` : address;
}
