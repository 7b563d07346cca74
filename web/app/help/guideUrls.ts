import { guideServiceUrl } from '../../data/settings';

/** One guide's public session page on the guide-recording service. */
function sessionPage(sessionId: string, shareToken: string): string {
  return `${guideServiceUrl}/public/sessions/${sessionId}?token=${shareToken}`;
}

/** The guides' session pages: session ids and share tokens are deployment settings. */
export const guideUrls = {
  addingLinks: sessionPage(
    '3f9c2a71-5b8e-4d0a-9c61-7e2f4b8a1d05',
    'a1b3c5d7e9f0a2b4c6d8e0f1a3b5c7d9e1f2a4b6',
  ),
  managingSpaces: sessionPage(
    '8d14e6b2-0c7a-4f95-b3e8-2a61c9d0f47e',
    'f0e2d4c6b8a0f1e3d5c2a4f2e4d6c8b0a2f3e5a7',
  ),
  learningStudio: sessionPage(
    'c5a8f031-7e2d-4b69-8f14-d03b6e9a2c71',
    'c3a5e7f9b1d3c5a7e9f1b3d5c7a9e0f2b4d6c8a1',
  ),
  learningHome: sessionPage(
    '1e7b4d93-a2c6-4e08-9d5f-6b3a0c8e2f19',
    'b7d9f1a3c5e7b9d1f3a5c7e9b0d2f4a6c8e1b3d5',
  ),
  release20260227: sessionPage(
    '9a2f6c48-3d1e-4b7a-a05c-e8f1d2b6c934',
    'd2f4b6a8c0e2d4f6b8a0c1e3d5f7b9a2c4e6d8f0',
  ),
  release20260214: sessionPage(
    '6c0d3e85-f4a9-4172-b8e6-1a5c7d9f0b23',
    'e8c1a3f5d6b0e2c4a6f8d0b1e3c5a7f9d2b4e6c8',
  ),
  copyAndDownload: sessionPage(
    'b4e81f27-9c3a-45d6-8e02-f7a6b1c5d38e',
    'a6c8e0b2d4f6a9c1e3b5d7f9a0c2e4b6d8f1a3c5',
  ),
  annotatedScreenshots: sessionPage(
    'e2f95a16-4b8c-4d3e-a7f0-9c1d6e3b5a82',
    'f5b7d9e1c3a5f8b0d2e4c6a8f9b1d3e5c7a0f2b4',
  ),
};
