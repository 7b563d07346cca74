import { httpUrlOrNull } from './linkSafety';

/** YouTube's public addresses (the end-to-end test build may put a stand-in player in their place). */
export const youtubeHosts: Record<'standard' | 'noCookie' | 'watch' | 'thumbnails', string> = {
  standard: 'https://www.youtube.com',
  noCookie: 'https://www.youtube-nocookie.com',
  watch: 'https://www.youtube.com/watch',
  thumbnails: 'https://i.ytimg.com/vi',
};

export function isHttpOrigin(origin: string): boolean {
  return /^https?:\/\//i.test(origin);
}

/** The player variables for a page on `origin`. */
export function playerVarsFor(origin: string): Record<string, string | number> {
  const vars: Record<string, string | number> = { enablejsapi: 1, rel: 0 };
  if (isHttpOrigin(origin)) {
    vars.origin = origin;
    vars.widget_referrer = origin;
  }
  return vars;
}

/** The watch page of the video, else the link itself. */
export function buildWatchUrl(videoId: string, link: string): string {
  const id = videoId.trim();
  return id ? `${youtubeHosts.watch}?v=${encodeURIComponent(id)}` : link;
}

/** The watch page at a time, in whole seconds. */
export function buildWatchUrlAt(videoId: string, link: string, seconds?: number | null): string {
  const whole = Math.max(0, Math.floor(Number.isFinite(seconds) ? (seconds as number) : 0));
  const address = buildWatchUrl(videoId, link);
  try {
    const url = new URL(address);
    url.searchParams.set('t', `${whole}s`);
    return url.toString();
  } catch {
    return `${address}${address.includes('?') ? '&' : '?'}t=${whole}s`;
  }
}

/** An address that may become an `href` or a new window: http(s) only. */
export function watchHref(address: string): string | undefined {
  return httpUrlOrNull(address) ?? undefined;
}

export function getYouTubeErrorText(code: number | null, isDesktopPreview: boolean): string {
  switch (code) {
    case 2:
      return 'Invalid YouTube video request. Please check the URL/video ID.';
    case 5:
      return 'The desktop player could not initialize this video. Try opening it on YouTube.';
    case 100:
      return 'This video is private or was removed from YouTube.';
    case 101:
    case 150:
      return 'Playback on embedded players is disabled by the video owner.';
    default:
      return isDesktopPreview
        ? 'This video failed to load in desktop preview. Open it on YouTube to continue.'
        : 'This video is currently unavailable in the embedded player.';
  }
}

/** A player error's code: its data as a finite number, else none. */
export function youtubeErrorCode(data: unknown): number | null {
  if (data === null || data === undefined || data === '') return null;
  const code = typeof data === 'number' ? data : Number(data);
  return Number.isFinite(code) ? code : null;
}
