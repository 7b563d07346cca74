import Markdown, { type Components } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import { httpUrlOrNull } from './linkSafety';

/**
 * Addresses in the extracted text are outside input: only absolute http(s)
 * addresses survive into links and images, anything else ("javascript:",
 * "data:", a path on our own origin) becomes no address at all.
 */
export function markdownUrlTransform(url: string): string {
  return httpUrlOrNull(url.trim()) ?? '';
}

const components: Components = {
  a: ({ href, children }) =>
    href ? (
      <a href={href} target="_blank" rel="noopener noreferrer">
        {children}
      </a>
    ) : (
      <span>{children}</span>
    ),
  img: ({ src, alt }) =>
    typeof src === 'string' && src ? (
      <img src={src} alt={alt ?? ''} referrerPolicy="no-referrer" loading="lazy" />
    ) : null,
};

/** The text the back end extracted from a page that refuses to be framed, as Markdown; raw HTML in it is dropped. */
export function MarkdownViewer({ content }: { content: string }) {
  return (
    <div className="markdown-viewer">
      <Markdown
        remarkPlugins={[remarkGfm]}
        skipHtml
        urlTransform={markdownUrlTransform}
        components={components}
      >
        {content}
      </Markdown>
    </div>
  );
}
