/**
 * Talks to YouTube's embedded player by messages, as the service's player
 * API does, without loading that API's script into the app's page: the
 * player is YouTube's own frame (sandboxed, without top navigation), and
 * the page only trades JSON messages with it. Only messages from that very
 * frame, on the player's origin and of the expected shape, are taken in.
 */

/** What the workspace asks of the player; answers come from the player's last report. */
export interface YouTubePlayerLike {
  seekTo: (seconds: number, allowSeekAhead: boolean) => void;
  playVideo: () => void;
  pauseVideo: () => void;
  getCurrentTime: () => number;
  getDuration: () => number;
  getPlayerState: () => number;
  getIframe: () => HTMLIFrameElement | null;
}

export interface PlayerEvent<T = unknown> {
  target: YouTubePlayerLike;
  data: T;
}

/** What a delivery of the player tells of it; a value it did not tell is null. */
export interface PlayerReport {
  currentTime: number | null;
  duration: number | null;
  playerState: number | null;
}

export interface PlayerEvents {
  onReady: (event: PlayerEvent<null>) => void;
  onError: (event: PlayerEvent<unknown>) => void;
  onStateChange: (event: PlayerEvent<number>) => void;
  /** Its first delivery and every one after. */
  onDelivery: (event: PlayerEvent<PlayerReport>) => void;
}

/** How often the page calls to a player that has not answered yet. */
export const listeningIntervalMs = 250;

const widgetId = 1;

/** The player's address for a video on a host, with the variables it is given. */
export function playerFrameAddress(
  host: string,
  videoId: string,
  playerVars: Record<string, string | number>,
): string {
  const query = new URLSearchParams();
  for (const [name, value] of Object.entries(playerVars)) query.set(name, String(value));
  query.set('enablejsapi', '1');
  query.set('widgetid', String(widgetId));
  return `${host}/embed/${encodeURIComponent(videoId)}?${query.toString()}`;
}

interface PlayerInfo {
  currentTime?: unknown;
  duration?: unknown;
  playerState?: unknown;
}

/** The player's message as JSON, or null when it is not one of its messages. */
function readMessage(data: unknown): { event: string; info: unknown } | null {
  if (typeof data !== 'string' || data.length > 100_000) return null;
  let value: unknown;
  try {
    value = JSON.parse(data);
  } catch {
    return null;
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const { event, info } = value as { event?: unknown; info?: unknown };
  return typeof event === 'string' ? { event, info } : null;
}

const finiteNumber = (value: unknown): number | null =>
  typeof value === 'number' && Number.isFinite(value) ? value : null;

/**
 * One player frame's channel. `attach` starts listening on the page's
 * messages and calling to the player until it answers; `dispose` stops both.
 */
export class PlayerChannel implements YouTubePlayerLike {
  private currentTime = 0;
  private duration = 0;
  private playerState = -1;
  private answered = false;
  private timer: ReturnType<typeof setInterval> | null = null;
  private readonly onMessage = (event: MessageEvent) => this.receive(event);

  constructor(
    private readonly frame: HTMLIFrameElement,
    private readonly playerOrigin: string,
    private readonly events: PlayerEvents,
    private readonly messageTarget: Window = window,
  ) {}

  attach() {
    this.messageTarget.addEventListener('message', this.onMessage);
    this.callPlayer();
    this.timer = setInterval(() => this.callPlayer(), listeningIntervalMs);
  }

  dispose() {
    this.messageTarget.removeEventListener('message', this.onMessage);
    this.stopCalling();
  }

  /** Called again when the frame has loaded: the player may have missed the earlier calls. */
  frameLoaded() {
    if (!this.answered) this.callPlayer();
  }

  seekTo(seconds: number, allowSeekAhead: boolean) {
    this.command('seekTo', [seconds, allowSeekAhead]);
  }
  playVideo() {
    this.command('playVideo', []);
  }
  pauseVideo() {
    this.command('pauseVideo', []);
  }
  getCurrentTime() {
    return this.currentTime;
  }
  getDuration() {
    return this.duration;
  }
  getPlayerState() {
    return this.playerState;
  }
  getIframe() {
    return this.frame;
  }

  private post(message: Record<string, unknown>) {
    try {
      this.frame.contentWindow?.postMessage(
        JSON.stringify({ ...message, id: widgetId, channel: 'widget' }),
        this.playerOrigin,
      );
    } catch {
      // A frame that is gone takes no messages.
    }
  }

  private command(func: string, args: unknown[]) {
    this.post({ event: 'command', func, args });
  }

  private callPlayer() {
    this.post({ event: 'listening' });
  }

  private stopCalling() {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
  }

  private receive(event: MessageEvent) {
    if (event.source === null || event.source !== this.frame.contentWindow) return;
    if (event.origin !== this.playerOrigin) return;
    const message = readMessage(event.data);
    if (!message) return;
    if (!this.answered) {
      this.answered = true;
      this.stopCalling();
      this.command('addEventListener', ['onStateChange']);
      this.command('addEventListener', ['onError']);
    }
    const { event: name, info } = message;
    if (name === 'initialDelivery' || name === 'infoDelivery') {
      this.takeInfo(info);
    } else if (name === 'onReady') {
      this.events.onReady({ target: this, data: null });
    } else if (name === 'onStateChange') {
      const state = finiteNumber(info);
      if (state === null) return;
      this.playerState = state;
      this.events.onStateChange({ target: this, data: state });
    } else if (name === 'onError') {
      this.events.onError({ target: this, data: info });
    }
  }

  private takeInfo(info: unknown) {
    if (typeof info !== 'object' || info === null) return;
    const { currentTime, duration, playerState } = info as PlayerInfo;
    const report: PlayerReport = {
      currentTime: finiteNumber(currentTime),
      duration: finiteNumber(duration),
      playerState: finiteNumber(playerState),
    };
    this.currentTime = report.currentTime ?? this.currentTime;
    this.duration = report.duration ?? this.duration;
    this.playerState = report.playerState ?? this.playerState;
    this.events.onDelivery({ target: this, data: report });
  }
}
