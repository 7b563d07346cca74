import type { MouseEvent } from 'react';

const linkRun = /(https?:\/\/\S+|www\.\S+)/g;

function stop(event: MouseEvent) {
  event.stopPropagation();
}

/**
 * A label with its web addresses drawn as links: every run that begins with
 * "http://", "https://" or "www." up to the next white space. A click on a
 * link opens it in a new window and goes no further.
 */
export function LabelText({ text }: { text: string }) {
  const parts = text.split(linkRun);
  return (
    <>
      {parts.map((part, i) => {
        if (i % 2 === 0) return part;
        const href = part.startsWith('www.') ? `https://${part}` : part;
        return (
          <a
            key={i}
            className="map-node-link"
            href={href}
            target="_blank"
            rel="noopener noreferrer"
            onClick={stop}
            onDoubleClick={stop}
            onMouseDown={stop}
          >
            {part}
          </a>
        );
      })}
    </>
  );
}
