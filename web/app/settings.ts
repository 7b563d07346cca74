/**
 * Deployment settings, compiled in at build time from `VITE_*` variables.
 * The defaults point at the local stand-in services on the loopback interface.
 */
const env = import.meta.env;

function setting(value: string | undefined, fallback: string): string {
  return value && value.trim() !== '' ? value.trim() : fallback;
}

function withoutTrailingSlash(url: string): string {
  return url.replace(/\/+$/, '');
}

const localServices = 'http://127.0.0.1:8790';

export const apiHost = withoutTrailingSlash(setting(env.VITE_API_HOST, localServices));
export const apiBaseUrl = `${apiHost}/api/v1`;

export const signInHost = withoutTrailingSlash(setting(env.VITE_SIGN_IN_HOST, apiHost));
export const signInProjectId = setting(env.VITE_SIGN_IN_PROJECT_ID, 'P7nBxv4QoeLs9TyUk3GdaWm6JcRf');

export const analyticsKey = setting(
  env.VITE_ANALYTICS_KEY,
  'phc_Qw7mPzLr2VbTx9KcJd4HsNf8GyRp3WaEu6MkZo1Xq5B',
);
export const analyticsHost = withoutTrailingSlash(setting(env.VITE_ANALYTICS_HOST, localServices));

export const chatWidgetId = setting(env.VITE_CHAT_WIDGET_ID, 'k4rwe7-qz3np');

/**
 * The support-chat widget service: its address (the loader is its
 * "/auto-load.js") and the host names of its frames, comma-separated. Without
 * an address the page loads the local widget bundled with the client.
 */
export const chatWidgetServiceUrl = withoutTrailingSlash(setting(env.VITE_CHAT_WIDGET_URL, ''));
export const chatWidgetHosts = setting(env.VITE_CHAT_WIDGET_HOSTS, '')
  .split(',')
  .map((host) => host.trim())
  .filter((host) => host !== '');

export const siteUrl = setting(env.VITE_SITE_URL, 'https://quorvandelle.ai');
/** The guide-recording service whose public session pages the help centre frames. */
export const guideServiceUrl = withoutTrailingSlash(
  setting(env.VITE_GUIDE_URL, `${localServices}/guides`),
);

export const bugReportUrl = setting(env.VITE_BUG_REPORT_URL, `${localServices}/api/bug-reports`);
