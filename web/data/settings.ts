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

/**
 * The payment provider's hosted checkout: the host names, comma-separated,
 * whose https pages the plan screens may send the window to. The stand-in's
 * own checkout page (`/fake-checkout` on the API host) is accepted as well.
 */
export const checkoutHosts = setting(env.VITE_CHECKOUT_HOSTS, 'checkout.stripe.com')
  .split(',')
  .map((host) => host.trim().toLowerCase())
  .filter((host) => host !== '');

/**
 * The payment provider's hosted billing portal: the host names whose https
 * pages the Billing settings may send the window to. The stand-in's own
 * portal page (`/fake-portal` on the API host) is accepted as well.
 */
export const billingPortalHosts = setting(env.VITE_BILLING_PORTAL_HOSTS, 'billing.stripe.com')
  .split(',')
  .map((host) => host.trim().toLowerCase())
  .filter((host) => host !== '');

/** The product's support address, behind "Contact Us". */
export const supportEmail = setting(env.VITE_SUPPORT_EMAIL, 'support@quorvandelle.ai');

/** The product demo video's id on the outside video service, and that service's address. */
export const demoVideoId = setting(env.VITE_DEMO_VIDEO_ID, 'c3f1a9e27b5d4e60');
export const demoVideoHost = withoutTrailingSlash(
  setting(env.VITE_DEMO_VIDEO_HOST, 'https://www.loom.com'),
);
