/**
 * The card's outside embeds. They start only once the card comes near the
 * viewport, so a page of fifty cards starts only the players that are seen.
 * No script of another site is ever loaded into the app's own page (it would
 * reach the page's host bridge): the YouTube player and LinkedIn's post are
 * the services' own frames, sandboxed without top navigation, and a post on
 * X, which needs the service's widget script, is built inside a sandboxed
 * frame with an opaque origin (app/components/OutsideFrames).
 */
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { isHostOrSubdomain, linkHosts, parseYouTubeUrl } from '../../../data/links/linkKinds';
import { youtubeUnavailablePhrases } from './tileRules';

/** How far outside the viewport a card's embed is started. */
const startMargin = '200px';

/** True once the element has come within the start margin of the viewport. */
export function useNearViewport(element: Element | null): boolean {
  const [near, setNear] = useState(false);
  useEffect(() => {
    if (near || !element || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) setNear(true);
      },
      { rootMargin: startMargin },
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, [element, near]);
  return near;
}

/** Renders its children once its box has come near the viewport, and keeps them. */
export function NearViewport({ children, className }: { children: ReactNode; className?: string }) {
  const [box, setBox] = useState<HTMLDivElement | null>(null);
  const near = useNearViewport(box);
  return (
    <div ref={setBox} className={className} data-embed-started={near ? 'true' : 'false'}>
      {near ? children : null}
    </div>
  );
}

const frameSandbox = 'allow-scripts allow-same-origin allow-presentation allow-popups';

const youtubePlayer = 'https://www.youtube.com/embed/';

/**
 * The player address of a link on YouTube's hosts: its video's, else its
 * playlist's series, else the bare player (a channel page has nothing to
 * play, and the player says so); nothing for a link on any other host.
 */
function youtubePlayerAddress(link: string): string | null {
  const { embedUrl, videoId } = parseYouTubeUrl(link);
  if (videoId) return embedUrl.startsWith(youtubePlayer) ? embedUrl : null;
  let address: URL;
  try {
    address = new URL(/^[a-z][a-z\d+.-]*:/i.test(link) ? link : `https://${link}`);
  } catch {
    return null;
  }
  const host = address.hostname.replace(/\.$/, '');
  const onYouTube =
    (address.protocol === 'https:' || address.protocol === 'http:') &&
    (isHostOrSubdomain(host, linkHosts.youtube) || isHostOrSubdomain(host, linkHosts.youtubeShort));
  if (!onYouTube) return null;
  const list = address.searchParams.get('list');
  return list && /^[A-Za-z0-9_-]+$/.test(list)
    ? `${youtubePlayer}videoseries?list=${list}`
    : youtubePlayer;
}

/** The YouTube player frame of a link on YouTube's hosts; nothing for any other link. */
export function YouTubePlayerFrame({ link }: { link: string }) {
  const src = youtubePlayerAddress(link);
  if (!src) return null;
  return (
    <iframe
      title="YouTube video player"
      src={src}
      width="100%"
      height={315}
      loading="lazy"
      sandbox={frameSandbox}
      allow="encrypted-media; picture-in-picture; fullscreen"
      referrerPolicy="strict-origin-when-cross-origin"
    />
  );
}

export {
  LinkedInPostFrame,
  XPostFrame,
  xPostDocument,
} from '../../../shared/components/OutsideFrames';

/**
 * Watches a YouTube embed's container and calls `onUnavailable` once the
 * video looks unplayable: no frame 4 s after a check, a frame under 50 px,
 * an unavailability phrase in the container, or an error address. Checks run
 * on every batch of mutations and 2, 5 and 8 s after set-up; everything is
 * released on tear-down.
 */
export function useYouTubeAvailability(
  container: HTMLElement | null,
  active: boolean,
  onUnavailable: () => void,
): void {
  const report = useRef(onUnavailable);
  useEffect(() => {
    report.current = onUnavailable;
  });
  useEffect(() => {
    if (!container || !active) return;
    let judged = false;
    const timers: ReturnType<typeof setTimeout>[] = [];
    const judge = () => {
      if (judged) return;
      judged = true;
      report.current();
    };
    const check = () => {
      if (judged) return;
      const frame = container.querySelector('iframe');
      if (!frame) {
        timers.push(
          setTimeout(() => {
            if (!container.querySelector('iframe')) judge();
          }, 4000),
        );
        return;
      }
      const box = frame.getBoundingClientRect();
      if (box.height < 50 || box.width < 50) return judge();
      const text = (container.textContent ?? '').toLowerCase();
      if (youtubeUnavailablePhrases.some((phrase) => text.includes(phrase))) return judge();
      const src = frame.getAttribute('src') ?? '';
      if (src.includes('error') || src.includes('unavailable')) judge();
    };
    const observer = new MutationObserver(() => check());
    observer.observe(container, {
      childList: true,
      subtree: true,
      characterData: true,
      attributes: true,
    });
    for (const ms of [2000, 5000, 8000]) timers.push(setTimeout(check, ms));
    return () => {
      observer.disconnect();
      for (const timer of timers) clearTimeout(timer);
    };
  }, [container, active]);
}
