import { isTokenExpired, tokenExpiry } from './jwt';

/** The signed-in person as the sign-in service describes them. */
export interface SignInUser {
  userId: string;
  email: string;
  name: string;
  createdTime?: number | string;
  picture?: string;
}

export interface SignInSnapshot {
  sessionToken: string | null;
  refreshToken: string | null;
  user: SignInUser | null;
  isAuthenticated: boolean;
}

export interface SignUpOrInResult {
  user: SignInUser;
  firstSeen: boolean;
  sessionJwt: string;
  refreshJwt: string;
}

/** A refusal by the sign-in service; `status` is absent when no answer came. */
export class SignInError extends Error {
  override name = 'SignInError';
  constructor(
    message: string,
    readonly status?: number,
  ) {
    super(message);
  }
}

export interface SignInClientOptions {
  projectId: string;
  baseUrl: string;
  storage?: Storage;
  fetch?: typeof fetch;
  now?: () => number;
}

/** Never schedule a refresh sooner than this, whatever the lifetime left. */
const minRefreshDelayMs = 1_000;
/** After a refresh that got no answer, try again this much later. */
const retryDelayMs = 15_000;

interface SessionAnswer {
  sessionJwt: string;
  refreshJwt: string;
  user: SignInUser;
}

function isSessionAnswer(body: unknown): body is SessionAnswer {
  return (
    !!body &&
    typeof body === 'object' &&
    typeof (body as SessionAnswer).sessionJwt === 'string' &&
    typeof (body as SessionAnswer).refreshJwt === 'string'
  );
}

/**
 * How long to wait before refreshing a session with `lifetimeLeftMs` to go:
 * half the time left, so a short session is refreshed as early as a long one
 * in proportion, and never less than a second, so that a service handing out
 * very short sessions cannot make the page refresh in a tight loop.
 */
export function refreshDelay(lifetimeLeftMs: number): number {
  return Math.max(minRefreshDelayMs, lifetimeLeftMs / 2);
}

function sameUser(a: SignInUser | null, b: SignInUser | null): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

/**
 * The page's side of the sign-in service: holds the session and refresh
 * tokens in local storage, refreshes the session shortly before it expires,
 * and tells subscribers whenever the session or the user changes.
 */
export class SignInClient {
  private readonly storage: Storage | undefined;
  private readonly fetchImpl: typeof fetch;
  private readonly now: () => number;
  private readonly keys: { session: string; refresh: string; user: string };
  private readonly listeners = new Set<() => void>();
  private readonly elsewhereListeners = new Set<(change: 'signed-out' | 'other-user') => void>();
  private snapshot: SignInSnapshot;
  private refreshTimer: ReturnType<typeof setTimeout> | undefined;
  private refreshInFlight: Promise<boolean> | undefined;
  /** True while the session held is one the service gave this page (a sign-in or a refresh). */
  private confirmedHere = false;

  constructor(private readonly options: SignInClientOptions) {
    this.storage =
      options.storage ?? (typeof localStorage === 'undefined' ? undefined : localStorage);
    this.fetchImpl = options.fetch ?? ((...args) => fetch(...args));
    this.now = options.now ?? Date.now;
    const prefix = `qv.signin.${options.projectId}`;
    this.keys = {
      session: `${prefix}.session`,
      refresh: `${prefix}.refresh`,
      user: `${prefix}.user`,
    };
    this.snapshot = this.readStored();
    this.scheduleRefresh();
    if (typeof window !== 'undefined') window.addEventListener('storage', this.onStorage);
  }

  getSnapshot = (): SignInSnapshot => this.snapshot;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** The current session token, or an empty text when there is no live session. */
  getSessionToken = (): string => {
    const token = this.snapshot.sessionToken;
    return token && !isTokenExpired(token, this.now()) ? token : '';
  };

  getRefreshToken = (): string => this.snapshot.refreshToken ?? '';

  /**
   * True when the live session is one the service handed this page itself,
   * by a sign-in or a refresh, rather than one read back from storage: it
   * needs no restoring.
   */
  holdsConfirmedSession = (): boolean => this.confirmedHere && this.getSessionToken() !== '';

  /**
   * The session token for a request to the back end. A session whose token
   * has expired while its refresh token still stands (a restart after a
   * while, a refresh under way) is renewed first, so no request of a session
   * goes out without its token; an empty text when there is no session.
   */
  liveSessionToken = async (): Promise<string> => {
    const token = this.getSessionToken();
    if (token || !this.snapshot.refreshToken) return token;
    try {
      await this.refresh();
    } catch {
      // No answer from the service: decided by whatever session is held.
    }
    return this.getSessionToken();
  };

  /**
   * Calls `listener` when another page of this origin ended this page's
   * session or put another user's session in its place.
   */
  onSessionReplacedElsewhere = (
    listener: (change: 'signed-out' | 'other-user') => void,
  ): (() => void) => {
    this.elsewhereListeners.add(listener);
    return () => this.elsewhereListeners.delete(listener);
  };

  async signUpOrIn(credentials: {
    email: string;
    name: string;
    password: string;
  }): Promise<SignUpOrInResult> {
    const body = await this.request('/auth/sign-up-or-in', { method: 'POST', body: credentials });
    if (!isSessionAnswer(body)) throw new SignInError('Authentication failed. Please try again.');
    this.setSession(body);
    return { ...body, firstSeen: (body as { firstSeen?: unknown }).firstSeen === true };
  }

  /**
   * Exchanges the refresh token for a new session. Resolves true when a new
   * session was stored, false when the service refused the token (the session
   * then ends); rejects when no answer came.
   */
  refresh(refreshToken: string = this.getRefreshToken()): Promise<boolean> {
    if (!refreshToken) return Promise.resolve(false);
    this.refreshInFlight ??= this.doRefresh(refreshToken).finally(() => {
      this.refreshInFlight = undefined;
    });
    return this.refreshInFlight;
  }

  /** Reads the current user from the service; null when there is no session. */
  async me(): Promise<SignInUser | null> {
    const token = this.getSessionToken();
    if (!token) return null;
    try {
      const body = (await this.request('/auth/me', { method: 'GET', token })) as {
        user?: SignInUser;
      };
      if (!body?.user) return null;
      this.update({ user: body.user });
      return body.user;
    } catch (error) {
      if (error instanceof SignInError && error.status === 401) return null;
      throw error;
    }
  }

  /** Ends the session at the service (best effort) and forgets every stored token. */
  async logout(): Promise<void> {
    const refreshJwt = this.getRefreshToken();
    this.clearSession();
    if (!refreshJwt) return;
    try {
      await this.request('/auth/logout', { method: 'POST', body: { refreshJwt } });
    } catch {
      // The tokens are gone from this page either way.
    }
  }

  /** Stops the refresh timer; for tests and page teardown. */
  dispose(): void {
    clearTimeout(this.refreshTimer);
    this.listeners.clear();
    this.elsewhereListeners.clear();
    if (typeof window !== 'undefined') window.removeEventListener('storage', this.onStorage);
  }

  /** Another page of this origin signed in, refreshed or signed out: take its tokens over. */
  private onStorage = (event: StorageEvent) => {
    if (event.key !== null && !Object.values(this.keys).includes(event.key)) return;
    const before = this.snapshot;
    this.adoptStored();
    const after = this.snapshot;
    if (!before.refreshToken) return;
    let change: 'signed-out' | 'other-user' | null = null;
    if (!after.refreshToken) change = 'signed-out';
    else if (after.user && before.user && after.user.userId !== before.user.userId)
      change = 'other-user';
    if (change) for (const listener of this.elsewhereListeners) listener(change);
  };

  private adoptStored(): void {
    this.confirmedHere = false;
    const stored = this.readStored();
    this.snapshot = {
      ...stored,
      user: sameUser(stored.user, this.snapshot.user) ? this.snapshot.user : stored.user,
    };
    this.scheduleRefresh();
    for (const listener of this.listeners) listener();
  }

  private async doRefresh(refreshToken: string): Promise<boolean> {
    try {
      const body = await this.request('/auth/refresh', {
        method: 'POST',
        body: { refreshJwt: refreshToken },
      });
      if (!isSessionAnswer(body)) return false;
      this.setSession(body);
      return true;
    } catch (error) {
      if (error instanceof SignInError && error.status !== undefined && error.status < 500) {
        // Refresh tokens are used once: another page may have used this one
        // and stored its successor, which then stands.
        const stored = this.storage?.getItem(this.keys.refresh);
        if (stored && stored !== refreshToken) {
          this.adoptStored();
          return this.snapshot.isAuthenticated;
        }
        this.clearSession();
        return false;
      }
      this.expireIfDue();
      this.scheduleRetry();
      throw error;
    }
  }

  private async request(
    path: string,
    init: { method: 'GET' | 'POST'; body?: unknown; token?: string },
  ): Promise<unknown> {
    const headers: Record<string, string> = {};
    if (init.body !== undefined) headers['Content-Type'] = 'application/json';
    if (init.token) headers.Authorization = `Bearer ${init.token}`;
    let response: Response;
    try {
      response = await this.fetchImpl(`${this.options.baseUrl}${path}`, {
        method: init.method,
        headers,
        body: init.body === undefined ? undefined : JSON.stringify(init.body),
        credentials: 'omit',
      });
    } catch (error) {
      throw new SignInError(error instanceof Error ? error.message : 'Network Error');
    }
    const text = await response.text();
    let body: unknown = text;
    try {
      body = text ? JSON.parse(text) : null;
    } catch {
      // Not JSON: keep the text.
    }
    if (!response.ok) {
      const message =
        body && typeof body === 'object' && typeof (body as { error?: unknown }).error === 'string'
          ? (body as { error: string }).error
          : `Request failed with status code ${response.status}`;
      throw new SignInError(message, response.status);
    }
    return body;
  }

  private setSession(answer: SessionAnswer): void {
    this.confirmedHere = true;
    this.update({
      sessionToken: answer.sessionJwt,
      refreshToken: answer.refreshJwt,
      user: answer.user ?? null,
    });
    this.scheduleRefresh();
  }

  private clearSession(): void {
    this.confirmedHere = false;
    clearTimeout(this.refreshTimer);
    this.update({ sessionToken: null, refreshToken: null, user: null });
  }

  private expireIfDue(): void {
    const token = this.snapshot.sessionToken;
    if (token && isTokenExpired(token, this.now())) this.update({ sessionToken: null });
  }

  private scheduleRefresh(): void {
    clearTimeout(this.refreshTimer);
    const { sessionToken, refreshToken } = this.snapshot;
    if (!refreshToken) return;
    const exp = sessionToken ? tokenExpiry(sessionToken) : null;
    if (exp === null) return;
    this.refreshTimer = setTimeout(
      () => {
        this.refresh().catch(() => undefined);
      },
      refreshDelay(exp * 1000 - this.now()),
    );
  }

  private scheduleRetry(): void {
    clearTimeout(this.refreshTimer);
    this.refreshTimer = setTimeout(() => {
      this.refresh().catch(() => undefined);
    }, retryDelayMs);
  }

  private update(change: Partial<Omit<SignInSnapshot, 'isAuthenticated'>>): void {
    const next = { ...this.snapshot, ...change };
    if (change.user && sameUser(change.user, this.snapshot.user)) next.user = this.snapshot.user;
    this.snapshot = { ...next, isAuthenticated: this.isLive(next.sessionToken) };
    this.writeStored();
    for (const listener of this.listeners) listener();
  }

  private isLive(token: string | null): boolean {
    return !!token && !isTokenExpired(token, this.now());
  }

  private readStored(): SignInSnapshot {
    const sessionToken = this.storage?.getItem(this.keys.session) ?? null;
    const refreshToken = this.storage?.getItem(this.keys.refresh) ?? null;
    let user: SignInUser | null = null;
    try {
      const stored = this.storage?.getItem(this.keys.user);
      user = stored ? (JSON.parse(stored) as SignInUser) : null;
    } catch {
      user = null;
    }
    return { sessionToken, refreshToken, user, isAuthenticated: this.isLive(sessionToken) };
  }

  private writeStored(): void {
    if (!this.storage) return;
    const entries: [string, string | null][] = [
      [this.keys.session, this.snapshot.sessionToken],
      [this.keys.refresh, this.snapshot.refreshToken],
      [this.keys.user, this.snapshot.user ? JSON.stringify(this.snapshot.user) : null],
    ];
    for (const [key, value] of entries) {
      if (value === null) this.storage.removeItem(key);
      else this.storage.setItem(key, value);
    }
  }
}
