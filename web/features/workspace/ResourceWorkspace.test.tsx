import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import toast, { Toaster } from 'react-hot-toast';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ViewType } from '../../data/analysis/views';
import type { Resource, Space } from '../../data/records';
import { installFakeApi, type FakeAnswer } from '../../test/fakeApi';
import {
  FakeEventSource,
  fakeStreamAddress,
  settle,
  withStreamAddresses,
} from '../../test/fakeEventSource';
import { renderWithProviders } from '../../test/renderWithProviders';
import { useAppSelector } from '../../data/hooks';
import { createAppStore } from '../../app/store';
import { setCurrentAnalysis } from '../../data/resources/resourceSlice';
import { setCurrentSpace } from '../../data/spaces/spacesSlice';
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

const signal = {
  analysis_id: 'a1',
  hierarchy: {
    branches: [{ name: 'First idea', subbranches: [{ name: 'x', references: ['(0:42) x'] }] }],
  },
};

function analyzeRequests() {
  return api.requests.filter(
    (request) => request.method === 'POST' && request.url.includes('/analyze'),
  );
}

async function flush() {
  await act(async () => {
    await settle();
  });
}

async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

function stream(): FakeEventSource {
  const open = FakeEventSource.open;
  const last = open[open.length - 1];
  if (!last) throw new Error('no progress stream is open');
  return last;
}

async function emit(message: Record<string, unknown>) {
  await act(async () => {
    stream().emit(message);
    await settle();
  });
}

/** The workspace as the space page hosts it: on the store's open space. */
function Host({
  view,
  isPublic,
  accessToken,
}: {
  view: ViewType;
  isPublic?: boolean;
  accessToken?: string;
}) {
  const current = useAppSelector((state) => state.spaces.currentSpace);
  return (
    <ResourceWorkspace
      resourceId={resource.id}
      userSpace={current}
      viewType={view}
      setViewType={() => {}}
      isPublic={isPublic}
      accessToken={accessToken}
    />
  );
}

function renderWorkspace(
  viewType: ViewType = 'mindmap',
  open: Space = space,
  isPublic = false,
  accessToken?: string,
) {
  const store = createAppStore();
  store.dispatch(setCurrentSpace(open));
  const ui = (view: ViewType) => (
    <>
      <Host view={view} isPublic={isPublic} accessToken={accessToken} />
      <Toaster />
    </>
  );
  const view = renderWithProviders(ui(viewType), { store });
  return {
    ...view,
    setView: async (next: ViewType) => {
      view.rerender(ui(next));
      await flush();
    },
  };
}

/** Lets the workspace open its stream and send its start, as the back end would accept both. */
async function started() {
  await flush();
  await act(async () => {
    stream().emitOpen();
    await settle();
  });
  await flush();
}

const statusText = () =>
  document.querySelector('.analysis-status-bar[role="status"] .status-text')?.textContent;

describe('the analysis run of the workspace', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.stubGlobal('EventSource', FakeEventSource);
    FakeEventSource.reset();
    toast.remove();
    api.answer = withStreamAddresses((request): FakeAnswer | undefined =>
      request.url.includes('/analyze') ? { status: 200, body: { success: true } } : undefined,
    );
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('opens the stream before asking for the analysis, follows the phases and stores the results', async () => {
    const { store } = renderWorkspace();
    await flush();
    expect(FakeEventSource.open).toHaveLength(1);
    expect(stream().url).toBe(fakeStreamAddress('r1'));
    expect(analyzeRequests()).toHaveLength(0);
    await started();
    expect(analyzeRequests().map((request) => request.url)).toEqual([
      '/spaces/s1/analyze?resourceId=r1&forceUpdate=false',
    ]);

    await emit({ type: 'signal', status: 'extraction', percent: 5 });
    expect(statusText()).toBe('Extraction - 5%');
    expect(screen.getByText('Extracting content for signal analysis...')).toBeInTheDocument();
    await emit({ status: 'analysis', percent: 40 });
    expect(statusText()).toBe('Analysis - 40%');
    expect(screen.getByText('Analyzing content for signal graph...')).toBeInTheDocument();

    await emit({
      type: 'signal',
      status: 'completed',
      percent: 100,
      hasFollowUp: true,
      analysisResult: signal,
    });
    expect(store.getState().resources.currentAnalysis).toEqual(signal);
    expect(screen.getByText('Insight analysis loaded!')).toBeInTheDocument();
    // A follow-up keeps the status bar up with the completed phase.
    expect(statusText()).toBe('Completed - 100%');
    // The new analysis sets the counts of a resource that had none learned or new.
    expect(store.getState().resources.currentResource?.learningCounts).toEqual({
      Learned: 0,
      New: 1,
    });

    const questions = { bigQuestions: [{ id: 'q', text: 'Why?' }] };
    await emit({
      type: 'question',
      status: 'completed',
      percent: 100,
      hasFollowUp: true,
      analysisResult: questions,
    });
    expect(store.getState().resources.currentQuestionAnalysis).toEqual(questions);
    expect(screen.getByText('Question analysis loaded!')).toBeInTheDocument();

    await emit({
      type: 'memory',
      status: 'completed',
      percent: 100,
      hasFollowUp: false,
      analysisResult: {},
    });
    expect(statusText()).toBeUndefined();
    expect(screen.queryByText('Memory analysis completed!')).not.toBeInTheDocument();
  });

  it.each([
    [
      'a signed-in page asks with its session alone',
      false,
      '/resources/r1/analysis-progress/address',
    ],
    [
      "a public space's page asks with its share token",
      true,
      '/resources/r1/analysis-progress/address?token=share-1',
    ],
  ])('opens the stream at the address the back end gives: %s', async (_, isPublic, asked) => {
    renderWorkspace('mindmap', space, isPublic, 'share-1');
    await flush();
    expect(
      api.requests
        .filter((request) => request.url.includes('/analysis-progress/'))
        .map((r) => r.url),
    ).toEqual([asked]);
    expect(stream().url).toBe(fakeStreamAddress('r1'));
  });

  it('starts no second run on a return to the map while one runs, and a new one after it finished', async () => {
    const { store, setView } = renderWorkspace();
    await started();
    await emit({ type: 'signal', status: 'analysis', percent: 40 });

    await setView('highlights');
    await setView('mindmap');
    expect(FakeEventSource.instances).toHaveLength(1);
    expect(analyzeRequests()).toHaveLength(1);

    await emit({ type: 'signal', status: 'completed', percent: 100, analysisResult: signal });
    expect(statusText()).toBeUndefined();
    // Within the second after the end the guard still holds.
    await setView('highlights');
    await setView('mindmap');
    expect(FakeEventSource.instances).toHaveLength(1);

    await advance(1000);
    await setView('highlights');
    await setView('mindmap');
    // The map is cleared and requested again, and comes back on a new stream.
    expect(store.getState().resources.currentAnalysis).toBeNull();
    expect(FakeEventSource.instances).toHaveLength(2);
    await started();
    expect(analyzeRequests()).toHaveLength(2);
  });

  it("a change of the space's list after a finished run starts no new one by itself", async () => {
    const { store } = renderWorkspace();
    await started();
    await emit({ type: 'signal', status: 'completed', percent: 100, analysisResult: signal });
    await advance(1000);
    // The finished result changes the list (the learning counts), and the space is read again.
    await act(async () => {
      store.dispatch(setCurrentSpace({ ...space, resources: [{ ...resource }] }));
      await settle();
    });
    await flush();
    expect(FakeEventSource.instances).toHaveLength(1);
    expect(analyzeRequests()).toHaveLength(1);
  });

  it('a failed analysis names its type, empties its view and leaves the status a second later', async () => {
    const { store } = renderWorkspace();
    await started();
    await emit({
      type: 'question',
      status: 'completed',
      percent: 100,
      hasFollowUp: true,
      analysisResult: { bigQuestions: [] },
    });
    await emit({ type: 'question', status: 'failed', percent: 0, error: 'boom' });
    expect(
      screen.getByText('Question analysis failed: boom. Please try again.'),
    ).toBeInTheDocument();
    expect(store.getState().resources.currentQuestionAnalysis).toBeNull();
    expect(statusText()).toBe('Failed - 0%');
    await advance(999);
    expect(statusText()).toBe('Failed - 0%');
    await advance(1);
    expect(statusText()).toBeUndefined();
  });

  it('a start that the back end refuses tells the user and leaves the workspace idle', async () => {
    api.answer = withStreamAddresses((request) =>
      request.url.includes('/analyze') ? { status: 500, body: {} } : undefined,
    );
    renderWorkspace();
    await started();
    await flush();
    expect(
      screen.getByText('Failed to analyze space content. Please try again.'),
    ).toBeInTheDocument();
    expect(statusText()).toBeUndefined();
  });

  it('a stream that never opens fails the start after the connect limit', async () => {
    renderWorkspace();
    await flush();
    expect(statusText()).toBe('Extraction - 0%');
    await advance(10_000);
    await flush();
    expect(
      screen.getByText('Failed to analyze space content. Please try again.'),
    ).toBeInTheDocument();
    expect(analyzeRequests()).toHaveLength(0);
    expect(statusText()).toBeUndefined();
  });

  it('closes its stream when it goes away, and later messages change nothing', async () => {
    const { unmount, store } = renderWorkspace();
    await started();
    const source = stream();
    unmount();
    expect(source.closed).toBe(true);
    source.closed = false;
    source.emit({ type: 'signal', status: 'completed', percent: 100, analysisResult: signal });
    await flush();
    expect(store.getState().resources.currentAnalysis).toBeNull();
  });
});

describe('learning memory in the workspace', () => {
  const branches = Array.from({ length: 6 }, (_, i) => ({ name: `Branch ${i}`, subbranches: [] }));
  const counted = { ...resource, learningCounts: { Learned: 2, New: 4, InProgress: 1 } };
  const sections = {
    branch_0: { memoryId: 'm0', learningStatus: 'Learned' },
    branch_1: { memoryId: 'm1', learningStatus: 'New' },
    branch_2: { memoryId: 'm2', learningStatus: 'Learned' },
    branch_3: { memoryId: 'm3', learningStatus: 'New' },
    branch_4: { memoryId: 'm4' },
  };

  beforeEach(() => {
    vi.stubGlobal('EventSource', FakeEventSource);
    FakeEventSource.reset();
    api.answer = withStreamAddresses((request) =>
      request.url.startsWith('/posts/space/')
        ? { status: 200, body: { success: true, data: sections } }
        : undefined,
    );
  });
  afterEach(() => vi.unstubAllGlobals());

  it('"All learned" marks every section with a memory that is not learned yet, in the counts and on the back end', async () => {
    const { store } = renderWorkspace('highlights', { ...space, resources: [counted] });
    await waitFor(() => expect(store.getState().memory.postsBySection.branch_1).toBeDefined());
    await act(async () => {
      store.dispatch(setCurrentAnalysis({ analysis_id: 'a', hierarchy: { branches } }));
    });
    expect(screen.getByText('2/6')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('checkbox', { name: 'Mark all as learned' }));
    await waitFor(() =>
      expect(api.requests.filter((r) => r.method === 'PATCH').map((r) => [r.url, r.body])).toEqual([
        ['/memory/m1', { learningStatus: 'Learned' }],
        ['/memory/m3', { learningStatus: 'Learned' }],
        ['/memory/m4', { learningStatus: 'Learned' }],
      ]),
    );
    expect(store.getState().resources.currentResource?.learningCounts).toEqual({
      Learned: 5,
      New: 1,
      InProgress: 1,
    });
    // 5 of 6: the box stays unticked.
    expect(screen.getByRole('checkbox', { name: 'Mark all as learned' })).not.toBeChecked();
  });

  it('reads the learning memory again once a run has produced it', async () => {
    let answer: Record<string, unknown> = {};
    api.answer = withStreamAddresses((request) =>
      request.url.startsWith('/posts/space/')
        ? { status: 200, body: { success: true, data: answer } }
        : undefined,
    );
    const { store } = renderWorkspace('mindmap', { ...space, resources: [counted] });
    await started();
    const fetches = () => api.requests.filter((r) => r.url.startsWith('/posts/space/')).length;
    await waitFor(() => expect(fetches()).toBe(1));
    expect(store.getState().memory.postsBySection.branch_1).toBeUndefined();

    answer = sections;
    await emit({ type: 'memory', status: 'completed', percent: 100, hasFollowUp: false });
    await waitFor(() => expect(fetches()).toBe(2));
    await waitFor(() =>
      expect(store.getState().memory.postsBySection.branch_1?.memoryId).toBe('m1'),
    );
  });

  it('the public page fetches no learning memory and shows no highlights header', async () => {
    renderWorkspace('highlights', space, true);
    await act(settle);
    expect(api.requests.some((r) => r.url.startsWith('/posts/'))).toBe(false);
    expect(document.querySelector('.highlights-learning-flow')).toBeNull();
    expect(
      screen.getByText('Select a resource in the preview to see highlights here.'),
    ).toBeInTheDocument();
  });
});
