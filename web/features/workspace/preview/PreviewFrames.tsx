import { useEffect, useRef, type ReactNode, type SyntheticEvent } from 'react';
import { LinkedInEmbed, XEmbed } from 'react-social-media-embed';
import { frameableUrl, frameReferrerPolicy, frameSandbox } from './linkSafety';

/** The link under a framed document, as text. */
export function AddressLine({ link }: { link: string }) {
  return <div className="preview-address-line">{link}</div>;
}

export interface SafeFrameProps {
  src: string | null | undefined;
  title: string;
  className: string;
  allow?: string;
  lazy?: boolean;
  frameRef?: React.Ref<HTMLIFrameElement>;
  onLoad?: (event: SyntheticEvent<HTMLIFrameElement>) => void;
}

/**
 * A frame of an outside page: sandboxed without top navigation, sending no
 * referrer, and only ever on an http(s) address of another origin than the
 * app's; any other address leaves the frame empty.
 */
export function SafeFrame({
  src,
  title,
  className,
  allow,
  lazy,
  frameRef,
  onLoad,
}: SafeFrameProps) {
  const address = frameableUrl(src);
  return (
    <iframe
      ref={frameRef}
      src={address ?? undefined}
      title={title}
      className={className}
      sandbox={frameSandbox}
      referrerPolicy={frameReferrerPolicy}
      allow={allow}
      loading={lazy ? 'lazy' : undefined}
      onLoad={onLoad}
    />
  );
}

/** The post id as the embed reads it from the link: its last path segment. */
const postIdOf = (link: string) => link.substring(link.lastIndexOf('/') + 1).replace(/[?].*$/, '');

/** The post on X through the library's embed; "loaded" once it has rendered. */
export function XPostEmbed({ link, onLoaded }: { link: string; onLoaded: () => void }) {
  return (
    <div className="twitter-embed-container">
      <XEmbed
        url={link}
        width="100%"
        twitterTweetEmbedProps={{ tweetId: postIdOf(link), onLoad: onLoaded }}
      />
    </div>
  );
}

/** A LinkedIn post through the library's embed; "loaded" when its frame has. */
export function LinkedInPostEmbed({
  embedUrl,
  link,
  onLoaded,
}: {
  embedUrl: string;
  link: string;
  onLoaded: () => void;
}) {
  const box = useRef<HTMLDivElement>(null);
  const loaded = useRef(onLoaded);
  useEffect(() => {
    loaded.current = onLoaded;
  }, [onLoaded]);
  useEffect(() => {
    const element = box.current;
    if (!element) return;
    // A frame's load does not bubble, but it passes its ancestors while capturing.
    const listener = (event: Event) => {
      if (event.target instanceof HTMLIFrameElement) loaded.current();
    };
    element.addEventListener('load', listener, true);
    return () => element.removeEventListener('load', listener, true);
  }, []);
  return (
    <div className="linkedin-embed-container" ref={box}>
      <LinkedInEmbed url={embedUrl} postUrl={link} width="100%" />
    </div>
  );
}

export function ContentContainer({ children }: { children: ReactNode }) {
  return <div className="preview-iframe-container">{children}</div>;
}
