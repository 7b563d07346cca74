import { invokeHostCommand } from './hostCommands';

/** Asks the host to open a link with the system's default handler. */
export async function openUrlWithHost(url: string): Promise<void> {
  await invokeHostCommand('plugin:opener|open_url', { url });
}
