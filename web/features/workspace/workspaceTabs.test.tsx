import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../../app/store';
import type { Resource, Space } from '../../data/records';
import { setCurrentResource } from '../../data/resources/resourceSlice';
import { setCurrentSpace } from '../../data/spaces/spacesSlice';
import { installFakeApi } from '../../test/fakeApi';
import { FakeEventSource, settle, withStreamAddresses } from '../../test/fakeEventSource';
import { renderWithProviders } from '../../test/renderWithProviders';
import ResourceWorkspace from './ResourceWorkspace';

const api = installFakeApi();

const resource: Resource = {
  id: 'r1',
  title: 'An article',
  link: 'https://articles.example.test/one',
  resourceType: 'webpage',
  learningCounts: { Learned: 0, New: 0 },
};
const space = { id: 's1', title: 'Reading', resources: [resource], resourceCount: 1 } as Space;

describe("the workspace's view tabs", () => {
  beforeEach(() => {
    vi.stubGlobal('EventSource', FakeEventSource);
    FakeEventSource.reset();
    api.answer = withStreamAddresses(() => undefined);
  });
  afterEach(() => vi.unstubAllGlobals());

  it('open the Insight Map on the signal graph, and the other views without a graph', async () => {
    const store = createAppStore();
    store.dispatch(setCurrentSpace(space));
    store.dispatch(setCurrentResource(resource));
    const setViewType = vi.fn();
    const onMindmapGraphTabChange = vi.fn();
    renderWithProviders(
      <ResourceWorkspace
        resourceId={resource.id}
        userSpace={space}
        viewType="questions"
        setViewType={setViewType}
        mindmapGraphTab="other"
        onMindmapGraphTabChange={onMindmapGraphTabChange}
      />,
      { store },
    );
    await act(settle);
    for (const [label, view] of [
      ['2. Highlights', 'highlights'],
      ['4. Lessons', 'exercises'],
      ['5. Screenshots', 'snapshots'],
    ]) {
      fireEvent.click(screen.getByRole('button', { name: label }));
      expect(setViewType).toHaveBeenLastCalledWith(view);
    }
    expect(onMindmapGraphTabChange).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: '1. Insight Map' }));
    expect(setViewType).toHaveBeenLastCalledWith('mindmap');
    expect(onMindmapGraphTabChange).toHaveBeenCalledExactlyOnceWith('signal');
  });
});
