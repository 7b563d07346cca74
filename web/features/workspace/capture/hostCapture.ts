import { hostFileToUrl, invokeHostCommand } from '../../../shared/host/hostCommands';

/** A window that the host's capture service can photograph. */
export interface ScreenshotableWindow {
  id: number;
  name?: string;
  title?: string;
  appName?: string;
}

/** The desktop host's window capture as the preview uses it; loaded on the first desktop capture. */
export interface CaptureHost {
  listWindows(): Promise<ScreenshotableWindow[]>;
  /** Writes a PNG of the window into the service's folder and resolves with its path. */
  captureWindow(id: number): Promise<string>;
  removeWindowCapture(id: number): Promise<unknown>;
  readFileAsBase64(path: string): Promise<string>;
  fileToUrl(path: string): string;
}

export const captureHost: CaptureHost = {
  listWindows: () =>
    invokeHostCommand<ScreenshotableWindow[]>('plugin:screenshots|get_screenshotable_windows'),
  captureWindow: (id) =>
    invokeHostCommand<string>('plugin:screenshots|get_window_screenshot', { id }),
  removeWindowCapture: (id) =>
    invokeHostCommand('plugin:screenshots|remove_window_screenshot', { id }),
  readFileAsBase64: (path) => invokeHostCommand<string>('read_file_as_base64', { path }),
  fileToUrl: hostFileToUrl,
};
