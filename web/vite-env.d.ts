/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** Origin of the back end; the REST base is this followed by "/api/v1". */
  readonly VITE_API_HOST?: string;
  /** Origin of the sign-in service. */
  readonly VITE_SIGN_IN_HOST?: string;
  readonly VITE_SIGN_IN_PROJECT_ID?: string;
  readonly VITE_ANALYTICS_KEY?: string;
  readonly VITE_ANALYTICS_HOST?: string;
  readonly VITE_CHAT_WIDGET_ID?: string;
  /** Address of the support-chat widget service; the local widget is used without it. */
  readonly VITE_CHAT_WIDGET_URL?: string;
  /** Host names of the widget service's frames, comma-separated. */
  readonly VITE_CHAT_WIDGET_HOSTS?: string;
  readonly VITE_SITE_URL?: string;
  /** Address of the guide-recording service whose session pages the help centre frames. */
  readonly VITE_GUIDE_URL?: string;
  /** Address of the payment provider's browser script; no script tag without it. */
  readonly VITE_STRIPE_SCRIPT_URL?: string;
  /** Host names of the hosted checkout page, comma-separated. */
  readonly VITE_CHECKOUT_HOSTS?: string;
  /** Host names of the hosted billing portal, comma-separated. */
  readonly VITE_BILLING_PORTAL_HOSTS?: string;
  /** The support address behind "Contact Us". */
  readonly VITE_SUPPORT_EMAIL?: string;
  /** The product demo video's id, and the video service's address. */
  readonly VITE_DEMO_VIDEO_ID?: string;
  readonly VITE_DEMO_VIDEO_HOST?: string;
  readonly VITE_BUG_REPORT_URL?: string;
  /** "true" only in the end-to-end test build: the page then installs its test hooks. */
  readonly VITE_TEST_HOOKS?: string;
}

/** Name of the window property under which the desktop host injects its bridge. */
declare const __HOST_BRIDGE_PROPERTY__: string;
