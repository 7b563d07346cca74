import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import toast from 'react-hot-toast';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { GapQueue } from '../../data/focus/gapQueue';
import type { FocusGoal } from '../../data/focus/userMemory';
import type { Space } from '../../data/records';
import { installFakeApi, type FakeAnswer, type RecordedRequest } from '../../test/fakeApi';
import { installFakeCanvas } from '../../test/fakeCanvas';
import { renderWithProviders } from '../../test/renderWithProviders';
import FocusPage from './FocusPage';
import type { FocusSpaceCardProps } from './focus/focusSpaceParts';

const api = installFakeApi();
// The star field and the mascots draw on canvases jsdom lacks.
beforeEach(() => installFakeCanvas({ unavailable: true }));
afterEach(() => vi.restoreAllMocks());

const me = { id: 'u1', email: 'me@example.test', name: 'Me', createdAt: '2025-01-01T00:00:00Z' };

const goal = (n: number, extra: Partial<FocusGoal> = {}): FocusGoal => ({
  id: `g${n}`,
  isActive: false,
  createdAt: new Date(Date.UTC(2025, 0, n)).toISOString(),
  payload: { goalText: `Goal text ${n}`, shortName: `Goal ${n}` },
  ...extra,
});

const queueOf = (goalId: string, extra: Partial<GapQueue> = {}): GapQueue => ({
  goalId,
  queue: [{ resourceId: `r-${goalId}`, spaceId: 's1', title: `Next for ${goalId}` }],
  nodes: [],
  edges: [],
  coverageScore: 0.5,
  learnedCount: 1,
  totalCandidates: 2,
  ...extra,
});

function serve(
  goals: FocusGoal[],
  answer?: (request: RecordedRequest) => FakeAnswer | Promise<FakeAnswer> | undefined,
) {
  api.answer = (request) => {
    const special = answer?.(request);
    if (special) return special;
    if (request.method === 'GET' && request.url.startsWith('/user-memory'))
      return { status: 200, body: { data: goals } };
    if (request.url.startsWith('/gap-to-queue')) {
      const goalId = String(request.params?.goalId);
      return { status: 200, body: { data: queueOf(goalId) } };
    }
    if (request.url.startsWith('/spaces/')) return { status: 200, body: { data: [] } };
    return { status: 404, body: { error: 'not served' } };
  };
}

function FakeCard({ space, relevanceTier, onOpen }: FocusSpaceCardProps) {
  return (
    <button type="button" className="compact-space-card" onClick={() => onOpen(space.id)}>
      {space.title} {relevanceTier}
    </button>
  );
}
const opened: string[] = [];
const useFakeSpaceActions = () => ({ handleOpenSpace: (id: string) => void opened.push(id) });

function renderPage() {
  const view = renderWithProviders(
    [
      {
        path: '/focus',
        element: <FocusPage SpaceCard={FakeCard} useSpaceActions={useFakeSpaceActions} />,
      },
      { path: '/spaces', element: <div>Spaces page</div> },
      { path: '/create-space', element: <div>Create space</div> },
      { path: '/open-space/:spaceId/:resourceId', element: <div>Space page</div> },
    ],
    { path: '/focus' },
  );
  view.store.dispatch({ type: 'users/getUserProfile/fulfilled', payload: me });
  return view;
}

const goalNames = () =>
  Array.from(document.querySelectorAll('.focus-goal-item-label')).map((item) => item.textContent);
const selectedName = () => document.querySelector('.focus-goal-item--active')?.textContent;
const input = () => screen.getByPlaceholderText('What topic are you focusing on?');

describe('the goals sidebar', () => {
  it('lists the goals newest first and selects the active one', async () => {
    serve([goal(1), goal(3, { isActive: true }), goal(2)]);
    renderPage();
    await waitFor(() => expect(goalNames()).toEqual(['🎯 Goal 3', '🎯 Goal 2', '🎯 Goal 1']));
    expect(selectedName()).toBe('🎯 Goal 3');
    expect(screen.getByRole('button', { name: 'Remove goal: Goal 2' })).toBeInTheDocument();
    // The star field lies behind the content, the mascots over it, as on the home page.
    const page = document.querySelector('.focus-page')!;
    expect(page.querySelector(':scope > .space-canvas-container')).not.toBeNull();
    expect(page.querySelector(':scope > .floating-agents-canvas')).not.toBeNull();
  });

  it('selects nothing when no goal is active', async () => {
    serve([goal(1)]);
    renderPage();
    await screen.findByText('🎯 Goal 1');
    expect(selectedName()).toBeUndefined();
    expect(
      screen.getByText('Select a goal from the left to see what to learn next.'),
    ).toBeInTheDocument();
  });

  it.each([
    [19, 'creates the twentieth goal', 1],
    [20, 'sends nothing with twenty goals', 0],
  ])('with %i goals %s', async (count, _, posts) => {
    const goals = Array.from({ length: count }, (_, i) => goal(i + 1));
    const created = goal(30, { payload: { goalText: 'Jazz', shortName: 'Jazz' }, isActive: true });
    serve(goals, (request) =>
      request.method === 'POST' ? { status: 201, body: { data: created } } : undefined,
    );
    const failed = vi.spyOn(toast, 'error');
    const succeeded = vi.spyOn(toast, 'success');
    renderPage();
    await waitFor(() => expect(goalNames()).toHaveLength(count));
    await userEvent.type(input(), '  Jazz  {Enter}');
    await waitFor(() => expect(input()).toHaveValue(''));
    expect(api.requests.filter((r) => r.method === 'POST')).toHaveLength(posts);
    if (posts) {
      expect(api.requests.find((r) => r.method === 'POST')?.body).toEqual({ goalText: 'Jazz' });
      expect(succeeded).toHaveBeenCalledWith('Goal set: Jazz');
      await waitFor(() => expect(selectedName()).toBe('🎯 Jazz'));
      expect(await screen.findByText('Next for g30')).toBeInTheDocument();
    } else {
      expect(failed).toHaveBeenCalledWith("That's 20 goals already — remove one to make room.");
    }
  });

  it('keeps a goal created before the goal list arrives', async () => {
    let listAnswer: (answer: FakeAnswer) => void = () => undefined;
    const created = goal(30, { payload: { goalText: 'Jazz', shortName: 'Jazz' }, isActive: true });
    serve([], (request) => {
      if (request.method === 'GET' && request.url.startsWith('/user-memory'))
        return new Promise<FakeAnswer>((resolve) => (listAnswer = resolve));
      if (request.method === 'POST') return { status: 201, body: { data: created } };
      return undefined;
    });
    renderPage();
    await userEvent.type(input(), 'Jazz{Enter}');
    await waitFor(() => expect(selectedName()).toBe('🎯 Jazz'));
    await act(async () => listAnswer({ status: 200, body: { data: [goal(1), goal(2)] } }));
    await waitFor(() => expect(goalNames()).toEqual(['🎯 Jazz', '🎯 Goal 2', '🎯 Goal 1']));
    expect(selectedName()).toBe('🎯 Jazz');
  });

  it('adds a line on Shift+Enter and never submits blanks', async () => {
    serve([]);
    renderPage();
    await screen.findByText('No goals yet. Add one above.');
    await userEvent.type(input(), 'a{Shift>}{Enter}{/Shift}b');
    expect(input()).toHaveValue('a\nb');
    await userEvent.clear(input());
    await userEvent.type(input(), '   {Enter}');
    expect(screen.getByRole('button', { name: 'Set goal' })).toBeDisabled();
    expect(api.requests.filter((r) => r.method === 'POST')).toHaveLength(0);
  });

  const smiles = (n: number) => '😀'.repeat(n);
  const textarea = () => input() as HTMLTextAreaElement;

  it.each<[string, () => Promise<void>]>([
    ['typed', () => userEvent.type(input(), smiles(251))],
    [
      'pasted',
      async () => {
        await userEvent.click(input());
        await userEvent.paste(smiles(300));
      },
    ],
  ])('keeps a goal of 250 emoji whole when %s, and takes no 251st', async (_, enter) => {
    const created = goal(30, { payload: { goalText: smiles(250), shortName: 'Smiles' } });
    serve([], (request) =>
      request.method === 'POST' ? { status: 201, body: { data: created } } : undefined,
    );
    renderPage();
    await screen.findByText('No goals yet. Add one above.');
    await enter();
    expect(input()).toHaveValue(smiles(250));
    await userEvent.keyboard('{Enter}');
    await waitFor(() => expect(api.requests.filter((r) => r.method === 'POST')).toHaveLength(1));
    expect(api.requests.find((r) => r.method === 'POST')?.body).toEqual({ goalText: smiles(250) });
  });

  it('cuts a paste in the middle to what fits, keeping the text after it and the caret behind it', async () => {
    serve([]);
    renderPage();
    await screen.findByText('No goals yet. Add one above.');
    await userEvent.type(input(), 'ab{ArrowLeft}');
    await userEvent.paste(`x${smiles(300)}`);
    expect(input()).toHaveValue(`ax${smiles(247)}b`);
    expect(textarea().selectionStart).toBe(2 + 2 * 247);
    // At the limit a typed character changes nothing.
    await userEvent.keyboard('z');
    expect(input()).toHaveValue(`ax${smiles(247)}b`);
  });

  it('lets an input method compose past the limit and keeps what fits once it is done', async () => {
    serve([]);
    renderPage();
    await screen.findByText('No goals yet. Add one above.');
    await userEvent.click(input());
    await userEvent.paste('a'.repeat(249));
    fireEvent.compositionStart(input());
    fireEvent.change(input(), { target: { value: `${'a'.repeat(249)}かな` } });
    expect(input()).toHaveValue(`${'a'.repeat(249)}かな`);
    fireEvent.compositionEnd(input());
    expect(input()).toHaveValue(`${'a'.repeat(249)}か`);
  });

  it('shows the failure to interpret and empties the input', async () => {
    serve([], (request) => (request.method === 'POST' ? { status: 500 } : undefined));
    const failed = vi.spyOn(toast, 'error');
    renderPage();
    await userEvent.type(input(), 'Jazz{Enter}');
    await waitFor(() => expect(failed).toHaveBeenCalledWith("Couldn't interpret goal — try again"));
    expect(input()).toHaveValue('');
    expect(input()).toBeEnabled();
  });

  it('switches goals through the back end and keeps the selection when that fails', async () => {
    let fail = false;
    serve([goal(1), goal(2, { isActive: true })], (request) => {
      if (request.method !== 'PATCH') return undefined;
      if (fail) return { status: 500 };
      return { status: 200, body: { data: goal(1, { isActive: true }) } };
    });
    const failed = vi.spyOn(toast, 'error');
    renderPage();
    await waitFor(() => expect(selectedName()).toBe('🎯 Goal 2'));
    await userEvent.click(screen.getByText('🎯 Goal 1'));
    await waitFor(() => expect(selectedName()).toBe('🎯 Goal 1'));
    expect(api.requests.find((r) => r.method === 'PATCH')?.url).toBe('/user-memory/g1/activate');

    fail = true;
    await userEvent.click(screen.getByText('🎯 Goal 2'));
    await waitFor(() => expect(failed).toHaveBeenCalledWith("Couldn't switch goal"));
    expect(selectedName()).toBe('🎯 Goal 1');
    // A click on the selected goal asks nothing.
    const patches = api.requests.filter((r) => r.method === 'PATCH').length;
    await userEvent.click(screen.getByText('🎯 Goal 1'));
    expect(api.requests.filter((r) => r.method === 'PATCH')).toHaveLength(patches);
  });

  it('removing the selected goal selects the newest remaining one, and the last leaves none', async () => {
    serve([goal(1), goal(2), goal(3, { isActive: true })], (request) =>
      request.method === 'DELETE' ? { status: 200, body: {} } : undefined,
    );
    renderPage();
    await waitFor(() => expect(selectedName()).toBe('🎯 Goal 3'));
    await userEvent.click(screen.getByRole('button', { name: 'Remove goal: Goal 3' }));
    await waitFor(() => expect(selectedName()).toBe('🎯 Goal 2'));
    await userEvent.click(screen.getByRole('button', { name: 'Remove goal: Goal 1' }));
    await waitFor(() => expect(goalNames()).toEqual(['🎯 Goal 2']));
    expect(selectedName()).toBe('🎯 Goal 2');
    await userEvent.click(screen.getByRole('button', { name: 'Remove goal: Goal 2' }));
    expect(await screen.findByText('No goals yet. Add one above.')).toBeInTheDocument();
    expect(selectedName()).toBeUndefined();
    expect(api.requests.filter((r) => r.method === 'PATCH')).toHaveLength(0);
  });
});

describe('what to learn next', () => {
  it.each<[string, Partial<GapQueue>, string, string, string]>([
    ['insights', { totalSituationCount: 8, coverageScore: 0 }, '0/8', 'insights learned', '1%'],
    [
      'resources without insights',
      { totalSituationCount: 0, learnedCount: 3, totalCandidates: 4, coverageScore: 0.756 },
      '3/4',
      'resources covered',
      '76%',
    ],
  ])('shows the progress of %s', async (_, extra, count, label, width) => {
    serve([goal(1, { isActive: true })], (request) =>
      request.url.startsWith('/gap-to-queue')
        ? { status: 200, body: { data: queueOf('g1', extra) } }
        : undefined,
    );
    renderPage();
    const bar = await screen.findByRole('progressbar');
    expect(document.querySelector('.focus-insights-progress__count')?.textContent).toBe(count);
    expect(document.querySelector('.focus-insights-progress__label')?.textContent).toBe(label);
    expect(bar).toHaveStyle({ width });
    const percent = String(Math.round((extra.coverageScore ?? 0) * 100));
    expect(bar).toHaveAttribute('aria-valuenow', percent);
    expect(bar).toHaveAccessibleName(`${percent}% complete`);
  });

  it.each<[string, FakeAnswer, string]>([
    ['the failure text', { status: 500, body: { error: 'Gaps are down' } }, 'Gaps are down'],
    ['the fixed text without a body', { status: 500 }, "Couldn't load recommendations."],
  ])('shows %s when the queue fails', async (_, failure, text) => {
    serve([goal(1, { isActive: true })], (request) =>
      request.url.startsWith('/gap-to-queue') ? failure : undefined,
    );
    renderPage();
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(screen.queryByRole('progressbar')).toBeNull();
  });

  it('lists the queue rows as links and shows an empty queue as caught up', async () => {
    const items = [
      {
        resourceId: 'r1',
        spaceId: 's1',
        title: 'First',
        duration: 150,
        situationTotalCount: 4,
        situationLearnedCount: 1,
        resourceType: 'webpage',
      },
      { resourceId: 'r2', spaceId: 's1' },
    ];
    let queue = queueOf('g1', { queue: items });
    serve([goal(1, { isActive: true }), goal(2)], (request) => {
      if (request.url.startsWith('/gap-to-queue')) return { status: 200, body: { data: queue } };
      if (request.method === 'PATCH')
        return { status: 200, body: { data: goal(2, { isActive: true }) } };
      return undefined;
    });
    renderPage();
    const first = (await screen.findByText('First')).closest('a')!;
    expect(first).toHaveAttribute('href', '/open-space/s1/r1');
    expect(within(first).getByText('2 mins')).toBeInTheDocument();
    expect(within(first).getByText('1/4 learned')).toBeInTheDocument();
    const second = screen.getByText('Untitled').closest('a')!;
    expect(within(second).getByText('No learning progress yet')).toBeInTheDocument();
    expect(second.querySelector('.resource-date')?.textContent).toBe('');
    expect(second.querySelector('.duration-indicator')?.textContent).toBe('');
    expect(second.querySelector('.resource-type-tag')).toBeNull();

    queue = queueOf('g2', { queue: [] });
    await userEvent.click(screen.getByText('🎯 Goal 2'));
    expect(
      await screen.findByText('🎉 All caught up! No gaps to fill right now.'),
    ).toBeInTheDocument();
  });

  it('shows only the queue of the goal switched to, whatever order the answers arrive in', async () => {
    const pending = new Map<string, (answer: FakeAnswer) => void>();
    serve([goal(1, { isActive: true }), goal(2)], (request) => {
      if (request.url.startsWith('/gap-to-queue')) {
        const goalId = String(request.params?.goalId);
        return new Promise<FakeAnswer>((resolve) => pending.set(goalId, resolve));
      }
      if (request.method === 'PATCH')
        return { status: 200, body: { data: goal(2, { isActive: true }) } };
      return undefined;
    });
    renderPage();
    await waitFor(() => expect(pending.has('g1')).toBe(true));
    expect(screen.getByText('Finding your best next resources…')).toBeInTheDocument();
    await userEvent.click(screen.getByText('🎯 Goal 2'));
    await waitFor(() => expect(pending.has('g2')).toBe(true));
    await act(async () => pending.get('g2')!({ status: 200, body: { data: queueOf('g2') } }));
    expect(await screen.findByText('Next for g2')).toBeInTheDocument();
    await act(async () => pending.get('g1')!({ status: 200, body: { data: queueOf('g1') } }));
    expect(screen.queryByText('Next for g1')).toBeNull();
    expect(screen.getByText('Next for g2')).toBeInTheDocument();
  });

  it.each<[string, (page: ReturnType<typeof renderPage>) => Promise<void>]>([
    ['a switch', () => userEvent.click(screen.getByText('🎯 Goal 1'))],
    [
      'the removal of the selected goal',
      () => userEvent.click(screen.getByRole('button', { name: 'Remove goal: Goal 2' })),
    ],
  ])(
    'shows no figures of the previous goal after %s while the next one loads',
    async (_, leave) => {
      let later: (answer: FakeAnswer) => void = () => undefined;
      serve([goal(1), goal(2, { isActive: true })], (request) => {
        if (request.method === 'DELETE') return { status: 200, body: {} };
        if (request.method === 'PATCH')
          return { status: 200, body: { data: goal(1, { isActive: true }) } };
        if (request.url.startsWith('/gap-to-queue') && request.params?.goalId === 'g1')
          return new Promise<FakeAnswer>((resolve) => (later = resolve));
        if (request.url.startsWith('/gap-to-queue'))
          return { status: 200, body: { data: queueOf('g2', { learnedCount: 0 }) } };
        return undefined;
      });
      const page = renderPage();
      const count = () => document.querySelector('.focus-insights-progress__count')?.textContent;
      await waitFor(() => expect(count()).toBe('0/2'));
      await leave(page);
      await waitFor(() => expect(selectedName()).toBe('🎯 Goal 1'));
      expect(screen.getByText('Finding your best next resources…')).toBeInTheDocument();
      expect(document.querySelector('.focus-insights-progress')).toBeNull();
      expect(screen.queryByRole('progressbar')).toBeNull();
      await act(async () =>
        later({
          status: 200,
          body: { data: queueOf('g1', { totalSituationCount: 5, totalSituationLearned: 3 }) },
        }),
      );
      await waitFor(() => expect(count()).toBe('3/5'));
    },
  );

  it('forgets the queue with no goal selected, so the next goal never shows it', async () => {
    const created = goal(30, { payload: { goalText: 'Jazz', shortName: 'Jazz' }, isActive: true });
    let later: (answer: FakeAnswer) => void = () => undefined;
    serve([goal(1, { isActive: true })], (request) => {
      if (request.method === 'DELETE') return { status: 200, body: {} };
      if (request.method === 'POST') return { status: 201, body: { data: created } };
      if (request.url.startsWith('/gap-to-queue') && request.params?.goalId === 'g30')
        return new Promise<FakeAnswer>((resolve) => (later = resolve));
      if (request.url.startsWith('/gap-to-queue'))
        return {
          status: 200,
          body: { data: queueOf('g1', { totalSituationCount: 9, totalSituationLearned: 7 }) },
        };
      return undefined;
    });
    renderPage();
    await waitFor(() =>
      expect(document.querySelector('.focus-insights-progress__count')?.textContent).toBe('7/9'),
    );
    await userEvent.click(screen.getByRole('button', { name: 'Remove goal: Goal 1' }));
    await screen.findByText('Select a goal from the left to see what to learn next.');
    await userEvent.type(input(), 'Jazz{Enter}');
    expect(await screen.findByText('Finding your best next resources…')).toBeInTheDocument();
    expect(screen.queryByRole('progressbar')).toBeNull();
    expect(screen.queryByText('Next for g1')).toBeNull();
    await act(async () => later({ status: 200, body: { data: queueOf('g30') } }));
    expect(await screen.findByText('Next for g30')).toBeInTheDocument();
  });

  it('changes nothing when the queue answers after the page has gone', async () => {
    let answer: (value: FakeAnswer) => void = () => undefined;
    serve([goal(1, { isActive: true })], (request) =>
      request.url.startsWith('/gap-to-queue')
        ? new Promise<FakeAnswer>((resolve) => (answer = resolve))
        : undefined,
    );
    const errors = vi.spyOn(console, 'error');
    const { unmount } = renderPage();
    await waitFor(() =>
      expect(api.requests.some((r) => r.url.startsWith('/gap-to-queue'))).toBe(true),
    );
    unmount();
    await act(async () => answer({ status: 200, body: { data: queueOf('g1') } }));
    expect(errors).not.toHaveBeenCalled();
  });

  it('opens the spaces page focused on the goal from the space view', async () => {
    serve([goal(1, { isActive: true, id: 'g/1' })]);
    const { router } = renderPage();
    await userEvent.click(await screen.findByRole('button', { name: 'Space' }));
    expect(
      await screen.findByText('Not dedicated space for this goal yet.', { exact: false }),
    ).toBeInTheDocument();
    expect(screen.queryByRole('progressbar')).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'See more →' }));
    expect(router.state.location.pathname).toBe('/spaces');
    expect(router.state.location.search).toBe('?focus=g%2F1');
  });

  it('goes to the create-space page from the empty strip with Enter', async () => {
    serve([goal(1, { isActive: true })]);
    const { router } = renderPage();
    await userEvent.click(await screen.findByRole('button', { name: 'Space' }));
    const create = await screen.findByRole('button', { name: 'Create Space' });
    fireEvent.keyDown(create, { key: 'Enter' });
    expect(router.state.location.pathname).toBe('/create-space');
  });
});

const spaceOf = (id: string, title: string, extra: Partial<Space> = {}): Space => ({
  id,
  title,
  ...extra,
});

describe('the spaces of a goal', () => {
  const model = { keywords: [{ term: 'jazz', weight: 10 }], signals: {} };

  it('shows the pinned spaces first as on target, drops the removed ones and keeps five', async () => {
    const own = [
      spaceOf('a', 'Jazz one'),
      spaceOf('b', 'Jazz two'),
      spaceOf('c', 'Jazz three'),
      spaceOf('d', 'Jazz four'),
      spaceOf('e', 'Jazz five'),
      spaceOf('f', 'Jazz six'),
      spaceOf('p', 'Bread'),
    ];
    const focused = goal(1, {
      isActive: true,
      payload: {
        shortName: 'Jazz',
        model,
        pinnedSpaceIds: ['p', 'missing'],
        removedSpaceIds: ['a', 'p'],
      },
    });
    serve([focused], (request) =>
      request.url.startsWith('/spaces/user/u1') ? { status: 200, body: { data: own } } : undefined,
    );
    renderPage();
    await userEvent.click(await screen.findByRole('button', { name: 'Space' }));
    await waitFor(() => expect(document.querySelectorAll('.goal-rank-card')).toHaveLength(5));
    const tiles = Array.from(document.querySelectorAll('.goal-rank-card'));
    expect(tiles.map((tile) => tile.textContent)).toEqual([
      'Bread high',
      'Jazz two high',
      'Jazz three high',
      'Jazz four high',
      'Jazz five high',
    ]);
    expect(tiles.map((tile) => tile.className)).toEqual([
      'goal-rank-card goal-rank-card--1',
      'goal-rank-card goal-rank-card--2',
      'goal-rank-card goal-rank-card--3',
      'goal-rank-card goal-rank-card--4',
      'goal-rank-card goal-rank-card--1',
    ]);
    const listRequest = api.requests.find((r) => r.url.startsWith('/spaces/user/u1'));
    expect(listRequest?.params).toEqual({ viewMode: 'all', limit: 200 });
    await userEvent.click(screen.getByText('Bread high'));
    expect(opened).toContain('p');
  });

  it('shows the empty box for a goal without a model', async () => {
    serve([goal(1, { isActive: true })], (request) =>
      request.url.startsWith('/spaces/user/u1')
        ? { status: 200, body: { data: [spaceOf('a', 'Goal 1')] } }
        : undefined,
    );
    renderPage();
    await userEvent.click(await screen.findByRole('button', { name: 'Space' }));
    expect(await screen.findByRole('button', { name: 'Create Space' })).toBeInTheDocument();
    expect(document.querySelectorAll('.goal-rank-card')).toHaveLength(0);
  });
});
