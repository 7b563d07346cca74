import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';
import { matchNoMedia } from './matchMedia';

// Lazy screens load their modules on first render; give them time on a busy machine.
configure({ asyncUtilTimeout: 5000 });

// jsdom has no media queries; the toast host asks for the reduced-motion preference.
if (typeof window !== 'undefined' && !window.matchMedia) window.matchMedia = matchNoMedia;

afterEach(() => {
  cleanup();
});
