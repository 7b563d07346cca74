import type { ReactNode } from 'react';

/** Stands where a screen's content is still to come. */
export function ScreenPlaceholder({
  screen,
  title,
  children,
}: {
  screen: string;
  title: string;
  children?: ReactNode;
}) {
  return (
    <section className="screen-placeholder" data-screen={screen}>
      <h2>{title}</h2>
      {children}
    </section>
  );
}
