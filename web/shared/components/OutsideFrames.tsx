/**
 * Frames of the outside services' posts, shared by the gallery's cards and
 * the workspace. No script of another site ever runs in the app's own page
 * (it would reach the page's host bridge and its session), and no frame may
 * move the window: every frame is sandboxed without top navigation, and its
 * popups stay in its sandbox (they can neither leave it nor navigate the
 * window that opened them).
 */
import type { SyntheticEvent } from 'react';
import { getLinkedInEmbedUrl, getTweetId } from '../../data/links/linkKinds';

/** The sandbox of a frame that shows a service's own page (on the service's origin). */
export const outsideFrameSandbox = 'allow-same-origin allow-scripts allow-popups allow-forms';

/**
 * The sandbox of a frame whose document we write ourselves (srcdoc): scripts
 * run, but with an opaque origin, apart from the page and its storage.
 */
export const ownDocumentFrameSandbox = 'allow-scripts allow-popups';

/** The sandbox of a recorded guide's frame: it plays (scripts, full screen), never moves the page that holds it. */
export const guideFrameSandbox = 'allow-scripts allow-same-origin allow-popups allow-presentation';

/** The document of the sandboxed frame that shows one post on X through the service's widget. */
export function xPostDocument(tweetId: string): string {
  const address = `https://twitter.com/i/status/${tweetId}`;
  return (
    '<!doctype html><html><head><meta charset="utf-8">' +
    '<style>html,body{margin:0;background:transparent;color:#fff;font:14px sans-serif}</style>' +
    '</head><body><blockquote class="twitter-tweet" data-dnt="true" data-theme="dark">' +
    `<a href="${address}">${address}</a></blockquote>` +
    '<script async src="https://platform.twitter.com/widgets.js"></script></body></html>'
  );
}

export interface OutsideFrameProps {
  link: string;
  height?: number | string;
  /** Leave the frame's loading to the engine until it nears the viewport. */
  lazy?: boolean;
  onLoad?: (event: SyntheticEvent<HTMLIFrameElement>) => void;
}

/**
 * A post on X in a sandboxed frame: the widget script runs there with an
 * opaque origin, apart from the page, its storage and its host bridge.
 */
export function XPostFrame({ link, height = 315, lazy = true, onLoad }: OutsideFrameProps) {
  const tweetId = getTweetId(link);
  if (!tweetId || !/^\d+$/.test(tweetId)) return null;
  return (
    <iframe
      title="Post on X"
      srcDoc={xPostDocument(tweetId)}
      width="100%"
      height={height}
      loading={lazy ? 'lazy' : undefined}
      sandbox={ownDocumentFrameSandbox}
      style={{ border: 0 }}
      onLoad={onLoad}
    />
  );
}

/**
 * LinkedIn's frame of a post on LinkedIn's own host, sandboxed; nothing for
 * a link that is not on LinkedIn. `className` is the screen's own class for
 * the frame's box, styled by the screen's sheet.
 */
export function LinkedInPostFrame({
  link,
  height = 500,
  onLoad,
  className,
}: OutsideFrameProps & { className?: string }) {
  const url = getLinkedInEmbedUrl(link);
  if (!url) return null;
  return (
    <div
      className={className ? `rsme-embed ${className}` : 'rsme-embed'}
      style={{ overflow: 'hidden', borderRadius: 8 }}
    >
      <iframe
        className="linkedin-post"
        title="LinkedIn post"
        src={url}
        width="100%"
        height={height}
        sandbox={outsideFrameSandbox}
        referrerPolicy="strict-origin-when-cross-origin"
        style={{ border: 0 }}
        onLoad={onLoad}
      />
    </div>
  );
}
