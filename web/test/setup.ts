import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';
import { matchNoMedia } from './matchMedia';

// Lazy screens load their modules on first render, and the suite runs beside
// other work: waits end as soon as their state is reached, so a generous limit
// costs nothing on a quiet machine and keeps a busy one from failing them.
configure({ asyncUtilTimeout: 20000 });

// jsdom has no media queries; the toast host asks for the reduced-motion preference.
if (typeof window !== 'undefined' && !window.matchMedia) window.matchMedia = matchNoMedia;

afterEach(() => {
  cleanup();
});
