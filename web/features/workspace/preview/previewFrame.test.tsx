import { readFileSync } from 'node:fs';
import { act, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { createAppStore } from '../../../app/store';
import type { Space } from '../../../data/records';
import { setCurrentSpace } from '../../../data/spaces/spacesSlice';
import { installFakeApi } from '../../../test/fakeApi';
import { settle } from '../../../test/fakeEventSource';
import { renderWithProviders } from '../../../test/renderWithProviders';
import { ResourcePreview } from './ResourcePreview';

installFakeApi();

const sheets = [
  'web/features/spaces/gallery/resourceGallery.css',
  'web/features/workspace/workspace.css',
];

describe("the preview's frame under the workspace sheet", () => {
  afterEach(() => document.head.querySelectorAll('style').forEach((style) => style.remove()));

  it('names its tab strip content-preview-tabs and scrolls its body, smoothly, within 20 px', async () => {
    for (const sheet of sheets) {
      const style = document.createElement('style');
      style.textContent = readFileSync(sheet, 'utf8');
      document.head.append(style);
    }
    const link = 'https://articles.example.test/post';
    const space = {
      id: 's1',
      title: 'Reading',
      resources: [{ id: 'r1', title: 'One', link, resourceType: 'webpage' }],
      resourceCount: 1,
    } as Space;
    const store = createAppStore();
    store.dispatch(setCurrentSpace(space));
    renderWithProviders(
      <ResourcePreview
        selectedLink={link}
        userSpace={space}
        isPreviewPanelExpanded={false}
        onPreviewExpandChange={() => {}}
      />,
      { store, path: '/open-space/s1/r1' },
    );
    await act(settle);
    expect(
      screen.getByRole('tablist', { name: 'Preview panel' }).closest('.MuiTabs-root'),
    ).toHaveClass('content-preview-tabs');
    const body = getComputedStyle(document.querySelector('.preview-content')!);
    expect(body.scrollBehavior).toBe('smooth');
    // A scrolling area, so that nothing it holds is cut off at its foot.
    expect(body.overflowY).toBe('auto');
    expect(body.padding).toBe('20px');
  });
});
