import type { ReactNode } from 'react';

/**
 * A message's text as elements: one paragraph per line, and inside a line
 * every second part between "**" marks in bold. The text is never read as
 * markup.
 */
export function renderMessageText(text: string): ReactNode[] {
  return text
    .split('\n')
    .map((line, lineIndex) => (
      <p key={lineIndex}>
        {line.includes('**')
          ? line
              .split('**')
              .map((part, partIndex) =>
                partIndex % 2 === 1 ? <strong key={partIndex}>{part}</strong> : part,
              )
          : line}
      </p>
    ));
}
