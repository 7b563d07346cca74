import { act, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../../app/store';
import type { ViewType } from '../../data/analysis/views';
import type { Resource, Space } from '../../data/records';
import { setCurrentAnalysis, setCurrentResource } from '../../data/resources/resourceSlice';
import { setCurrentSpace } from '../../data/spaces/spacesSlice';
import { installFakeApi } from '../../test/fakeApi';
import { FakeEventSource, settle, withStreamAddresses } from '../../test/fakeEventSource';
import { renderWithProviders } from '../../test/renderWithProviders';
import ResourceWorkspace, { type ResourceWorkspaceProps } from './ResourceWorkspace';

// What a reader does around the analysis views: choosing a view by its tab,
// zooming the map, and opening the notes beside them.

// The map draws on a canvas; this one shows the zoom it was given.
vi.mock('./views/mindmap/MindMapView', () => ({
  default: ({ zoomLevel, analysisId }: { zoomLevel: number; analysisId: string }) => (
    <output aria-label="Map">{`${analysisId} at ${zoomLevel}`}</output>
  ),
}));

const api = installFakeApi();

const resource: Resource = {
  id: 'r1',
  title: 'An article',
  link: 'https://articles.example.test/one',
  resourceType: 'webpage',
  learningCounts: { Learned: 0, New: 0 },
};
const space = { id: 's1', title: 'Reading', resources: [resource], resourceCount: 1 } as Space;

beforeEach(() => {
  vi.stubGlobal('EventSource', FakeEventSource);
  FakeEventSource.reset();
  api.answer = withStreamAddresses(() => undefined);
});
afterEach(() => vi.unstubAllGlobals());

async function renderWorkspace(
  viewType: ViewType,
  props: Partial<ResourceWorkspaceProps> = {},
  { analysed = true } = {},
) {
  const store = createAppStore();
  store.dispatch(setCurrentSpace(space));
  store.dispatch(setCurrentResource(resource));
  const setViewType = vi.fn();
  const onMindmapGraphTabChange = vi.fn();
  const view = renderWithProviders(
    <ResourceWorkspace
      resourceId="r1"
      userSpace={space}
      viewType={viewType}
      setViewType={setViewType}
      onMindmapGraphTabChange={onMindmapGraphTabChange}
      {...props}
    />,
    { store },
  );
  await act(settle);
  // The analysis arrives once the workspace has started on the resource.
  if (analysed)
    act(() => {
      store.dispatch(setCurrentAnalysis({ analysis_id: 'a1', hierarchy: { branches: [] } }));
    });
  return { ...view, setViewType, onMindmapGraphTabChange };
}

describe('the analysis views of the workspace', () => {
  it('chooses a view by its tab, and the Insight Map opens on the signal graph', async () => {
    const user = userEvent.setup();
    const { setViewType, onMindmapGraphTabChange } = await renderWorkspace('questions');
    const tabs = screen.getAllByRole('button', { pressed: false });
    expect(screen.getByRole('toolbar', { name: 'Analysis views' })).toBeInTheDocument();
    expect(screen.getByRole('button', { pressed: true })).toHaveTextContent('3. Questions');
    expect(tabs.map((tab) => tab.textContent)).toEqual([
      '1. Insight Map',
      '2. Highlights',
      '4. Lessons',
      '5. Screenshots',
    ]);
    for (const tab of tabs) await user.click(tab);
    expect(setViewType.mock.calls).toEqual([
      ['mindmap'],
      ['highlights'],
      ['exercises'],
      ['snapshots'],
    ]);
    expect(onMindmapGraphTabChange.mock.calls).toEqual([['signal']]);
  });

  it('zooms the map in steps of 0.2 between 0.1 and 2', async () => {
    const user = userEvent.setup();
    await renderWorkspace('mindmap');
    const map = await screen.findByRole('status', { name: 'Map' });
    // The map opens at its natural size; the first step is from there.
    expect(map).toHaveTextContent(/^a1 at 1$/);
    await user.click(screen.getByRole('button', { name: 'Zoom in' }));
    expect(map).toHaveTextContent('a1 at 1.2');
    for (let step = 0; step < 9; step += 1)
      await user.click(screen.getByRole('button', { name: 'Zoom in' }));
    expect(map).toHaveTextContent('a1 at 2');
    await user.click(screen.getByRole('button', { name: 'Zoom out' }));
    expect(map).toHaveTextContent('a1 at 1.8');
    for (let step = 0; step < 9; step += 1)
      await user.click(screen.getByRole('button', { name: 'Zoom out' }));
    expect(map).toHaveTextContent('a1 at 0.1');
  });

  it('says what is missing in the Lessons and the map without an analysis', async () => {
    const lessons = await renderWorkspace('exercises', {}, { analysed: false });
    expect(screen.getByText('No analysis data available')).toBeInTheDocument();
    lessons.unmount();
    await renderWorkspace('mindmap', {}, { analysed: false });
    expect(screen.queryByRole('status', { name: 'Map' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Zoom in' })).toBeInTheDocument();
  });

  it('offers the notes beside the views while they are closed, and shows them when open', async () => {
    const user = userEvent.setup();
    const onOpenRightPanel = vi.fn();
    const onCloseRightPanel = vi.fn();
    const closed = await renderWorkspace('questions', { onOpenRightPanel, onCloseRightPanel });
    await user.click(await screen.findByRole('button', { name: 'Comments' }));
    expect(onOpenRightPanel).toHaveBeenCalledWith('comments');
    closed.unmount();

    // Without a way to close them, the notes are not offered.
    const noClose = await renderWorkspace('questions', { onOpenRightPanel });
    expect(screen.queryByRole('button', { name: 'Comments' })).toBeNull();
    noClose.unmount();

    await renderWorkspace('questions', {
      onOpenRightPanel,
      onCloseRightPanel,
      rightPanelOpen: true,
    });
    await user.click(await screen.findByRole('button', { name: 'Close comments' }));
    expect(onCloseRightPanel).toHaveBeenCalled();
    await waitFor(() => expect(screen.queryByRole('button', { name: 'Comments' })).toBeNull());
  });
});
