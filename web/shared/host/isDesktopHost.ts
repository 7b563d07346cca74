/** The bridge that the desktop host injects into every page it shows. */
export interface HostBridge {
  /** Runs a host command; rejects with the host's error text. */
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  /** The address under which the host serves a local file. */
  convertFileSrc(path: string): string;
  /** How the host's window draws the page: with a graphics processor or in software. */
  readonly graphics?: 'hardware' | 'software';
}

export const hostBridgeProperty: string = __HOST_BRIDGE_PROPERTY__;

export function hostBridge(): HostBridge | undefined {
  if (typeof window === 'undefined') return undefined;
  const bridge = (window as unknown as Record<string, unknown>)[hostBridgeProperty];
  return bridge && typeof bridge === 'object' ? (bridge as HostBridge) : undefined;
}

/** True when the page runs inside the desktop host, that is when its bridge is present. */
export function isDesktopHost(): boolean {
  return hostBridge() !== undefined;
}
