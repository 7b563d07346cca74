import { hostBridge } from './isDesktopHost';

/**
 * Sends one command to the desktop host and resolves with its JSON answer.
 * Arguments left undefined are not sent. Rejects with the host's error text
 * when the command fails, is unknown or is not admitted for this page.
 */
export async function invokeHostCommand<T = unknown>(
  command: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  const bridge = hostBridge();
  if (!bridge) throw new Error('The desktop host is not available');
  const sent = Object.fromEntries(Object.entries(args).filter(([, value]) => value !== undefined));
  return (await bridge.invoke(command, sent)) as T;
}

/** The host's own address for a file on the host. */
export function hostFileToUrl(path: string): string {
  const bridge = hostBridge();
  if (!bridge) throw new Error('The desktop host is not available');
  return bridge.convertFileSrc(path);
}
