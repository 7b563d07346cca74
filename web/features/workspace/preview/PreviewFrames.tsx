import type { ReactNode, SyntheticEvent } from 'react';
import { LinkedInPostFrame, XPostFrame } from '../../../shared/components/OutsideFrames';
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

/**
 * The post on X in a sandboxed frame of opaque origin, which loads the
 * service's widget script inside itself; "loaded" once the frame has.
 */
export function XPostEmbed({ link, onLoaded }: { link: string; onLoaded: () => void }) {
  return (
    <div className="twitter-embed-container">
      <XPostFrame link={link} height={600} lazy={false} onLoad={onLoaded} />
    </div>
  );
}

/** A LinkedIn post in LinkedIn's sandboxed frame; "loaded" when the frame has. */
export function LinkedInPostEmbed({ link, onLoaded }: { link: string; onLoaded: () => void }) {
  return (
    <div className="linkedin-embed-container">
      <LinkedInPostFrame
        className="rsme-linkedin-embed"
        link={link}
        height="100%"
        onLoad={onLoaded}
      />
    </div>
  );
}

export function ContentContainer({ children }: { children: ReactNode }) {
  return <div className="preview-iframe-container">{children}</div>;
}
