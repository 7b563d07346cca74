/** Builds `bench/<folder>` in production mode and serves it on loopback. */
export function servedBenchPage(folder: string): Promise<{ origin: string; close: () => void }>;
export function launchBenchBrowser(): Promise<import('playwright-core').Browser>;
