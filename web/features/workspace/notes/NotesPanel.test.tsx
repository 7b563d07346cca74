import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../../../app/store';
import type { UserProfile } from '../../../data/users/userRecords';
import type { Resource } from '../../../data/records';
import { setCurrentResource } from '../../../data/resources/resourceSlice';
import type { Comment, Reaction, Thread } from '../../../data/threads/threadRecords';
import { threadThunks } from '../../../data/threads/threadThunks';
import { installFakeApi, type FakeAnswer } from '../../../test/fakeApi';
import { renderWithProviders } from '../../../test/renderWithProviders';
import HubRightPanel from './HubRightPanel';
import { notesRowStep, notesTailRows, reactionRequestsAtOnce } from './NotesPanel';
import { commentsByDate, foldedText, shownRows, threadsByActivity } from './notesModel';

// The real picker draws into a shadow root jsdom cannot lay out; this one
// offers one emoji.
vi.mock('../../../shared/reactions/EmojiMartPicker', () => ({
  default: ({ onEmojiSelect }: { onEmojiSelect: (emoji: { native: string }) => void }) => (
    <button type="button" onClick={() => onEmojiSelect({ native: '🎉' })}>
      Pick 🎉
    </button>
  ),
}));

const api = installFakeApi();

const openResource: Resource = {
  id: 'r1',
  title: 'R',
  link: 'https://example.com',
  resourceType: 'webpage',
};

const ada: UserProfile = { id: 'u-ada', email: 'ada@example.com', name: 'Ada', createdAt: '' };
const comment = (id: string, at: string | undefined, text = `Text ${id}`, userId = 'u-ada') =>
  ({
    id,
    comment: text,
    createdAt: at,
    user: { id: userId, name: userId === 'u-ada' ? 'Ada' : 'Bea' },
  }) as Comment;
const thread = (id: string, comments: Comment[], createdBy = 'u-ada'): Thread => ({
  id,
  resource: 'r1',
  positionX: 0,
  positionY: 0,
  createdBy,
  comments,
});

describe('notes order, folding and reactions', () => {
  it('orders threads by their last stored comment and comments by date', () => {
    const late = thread('late', [comment('a', '2026-03-01T00:00:00Z')]);
    // Stored out of order: placed by its last stored comment, shown by date.
    const mixed = thread('mixed', [
      comment('b', '2026-04-01T00:00:00Z'),
      comment('c', '2026-01-01T00:00:00Z'),
    ]);
    const empty = thread('empty', []);
    const undated = thread('undated', [comment('d', undefined)]);
    expect(threadsByActivity([late, mixed, empty, undated]).map((t) => t.id)).toEqual([
      'empty',
      'undated',
      'mixed',
      'late',
    ]);
    expect(commentsByDate(mixed.comments).map((c) => c.id)).toEqual(['c', 'b']);
    expect(mixed.comments!.map((c) => c.id)).toEqual(['b', 'c']);
  });

  it.each([
    ['exactly 200 characters', 'x'.repeat(200), false, 'x'.repeat(200), 'none'],
    ['201 characters', 'x'.repeat(201), false, 'x'.repeat(200), 'folded'],
    ['201 characters, expanded', 'x'.repeat(201), true, 'x'.repeat(201), 'expanded'],
    ['blanks at the fold', `${'x'.repeat(195)}     tail`, false, 'x'.repeat(195), 'folded'],
  ])('%s', (_, text, expanded, shown, folding) => {
    expect(foldedText(text, expanded)).toEqual({ text: shown, folding });
  });

  it.each<[string, number, number, string[], string[], boolean]>([
    ['a list within the rows', 20, 4, ['a:a1,a2', 'b:b1', 'c:c1', 'd:d1,d2,d3'], [], false],
    ['a long one', 3, 2, ['a:a1,a2'], ['d:d3'], true],
    ['a cut in the middle of a thread', 4, 3, ['a:a1,a2', 'b:'], ['d:d2,d3'], true],
    [
      'a thread cut at the end of the first rows',
      6,
      6,
      ['a:a1,a2', 'b:b1', 'c:'],
      ['d:d1,d2,d3'],
      true,
    ],
  ])('shows %s by its first and last rows', (_, headRows, tailRows, head, tail, more) => {
    const at = (day: number) => `2026-01-0${day}T00:00:00Z`;
    const threads = [
      thread('a', [comment('a1', at(1)), comment('a2', at(2))]),
      thread('b', [comment('b1', at(3))]),
      thread('c', [comment('c1', at(4))]),
      thread('d', [comment('d1', at(5)), comment('d2', at(6)), comment('d3', at(7))]),
    ];
    const named = (shown: ReturnType<typeof shownRows>['head']) =>
      shown.map(({ thread, comments }) => `${thread.id}:${comments.map((c) => c.id).join(',')}`);
    const rows = shownRows(threads, headRows, tailRows);
    expect([named(rows.head), named(rows.tail), rows.more]).toEqual([head, tail, more]);
  });
});

/** A store with a user, an open resource and the given threads loaded. */
async function openPanel(
  threads: Thread[],
  { user = ada as UserProfile | null, reactions = {} as Record<string, Reaction[]> } = {},
) {
  const store = createAppStore();
  if (user) store.dispatch({ type: 'users/getUserProfile/fulfilled', payload: user });
  store.dispatch(setCurrentResource(openResource));
  const previous = api.answer;
  api.answer = (request) => {
    if (request.url.split('?')[0] === '/threads/resource/r1')
      return { status: 200, body: { success: true, data: threads } };
    const match = /^\/comments\/([^/]+)\/reactions$/.exec(request.url);
    if (request.method === 'GET' && match)
      return {
        status: 200,
        body: { success: true, data: reactions[decodeURIComponent(match[1]!)] ?? [] },
      };
    return previous(request);
  };
  await store.dispatch(threadThunks.getThreadsByResource('r1'));
  const view = renderWithProviders(<HubRightPanel activeTab="comments" onClose={() => {}} />, {
    store,
  });
  return { ...view, store };
}

const sent = (method: string) => api.requests.filter((r) => r.method === method);

describe('the notes panel', () => {
  it('asks for "Open a resource to see comments" without an open resource', () => {
    renderWithProviders(<HubRightPanel activeTab="comments" onClose={() => {}} />);
    expect(screen.getByText('Open a resource to see comments')).toBeInTheDocument();
    expect(screen.queryByLabelText('Send comment')).toBeNull();
    expect(screen.getByRole('button', { name: 'Close comments' })).toHaveClass(
      'graph-tab',
      'graph-tab-comments',
      'active',
      'hub-right-panel-header-btn',
    );
  });

  it('folds a 201-character comment and unfolds it on "Read more"', async () => {
    const user = userEvent.setup();
    const long = `${'y'.repeat(200)}z`;
    await openPanel([thread('t1', [comment('c1', '2026-01-01T00:00:00Z', long)])]);
    const text = document.querySelector('.hub-right-panel-msg-text')!;
    expect(text.textContent).toBe(`${'y'.repeat(200)}… Read more`);
    await user.click(screen.getByRole('button', { name: 'Read more' }));
    expect(text.textContent).toBe(`${long} Show less`);
    await user.click(screen.getByRole('button', { name: 'Show less' }));
    expect(text.textContent).toBe(`${'y'.repeat(200)}… Read more`);
  });

  it('lists the threads oldest activity first, a thread without comments on top', async () => {
    await openPanel([
      thread('t-new', [comment('c2', '2026-05-01T00:00:00Z', 'newest')]),
      thread('t-old', [comment('c1', '2026-01-01T00:00:00Z', 'oldest')]),
      thread('t-empty', []),
    ]);
    const threads = [...document.querySelectorAll('.hub-right-panel-thread')];
    expect(threads.map((t) => t.textContent?.includes('newest'))).toEqual([false, false, true]);
    expect(threads[0]!.querySelector('.hub-right-panel-msg')).toBeNull();
    expect(threads[1]!.textContent).toContain('oldest');
  });

  it('offers "Delete thread" only to the thread\'s author', async () => {
    await openPanel([
      thread('mine', [comment('c1', '2026-01-01T00:00:00Z', 'mine')]),
      thread('theirs', [comment('c2', '2026-02-01T00:00:00Z', 'theirs', 'u-bea')], 'u-bea'),
    ]);
    const [mine, theirs] = [...document.querySelectorAll<HTMLElement>('.hub-right-panel-thread')];
    expect(within(mine!).getByRole('button', { name: 'Delete thread' })).toBeInTheDocument();
    expect(within(theirs!).queryByRole('button', { name: 'Delete thread' })).toBeNull();
    expect(within(theirs!).getByRole('button', { name: 'View on map' })).toBeInTheDocument();
  });

  it('toggles reactions: takes back its own, adds another, and closes the picker', async () => {
    const user = userEvent.setup();
    api.answer = (request) => {
      if (request.method === 'DELETE')
        return { status: 200, body: { success: true, reactions: [] } };
      if (request.method === 'POST')
        return {
          status: 200,
          body: {
            success: true,
            action: 'added',
            reactions: [{ id: 'r9', emoji: '🎉', userId: 'u-ada' }],
          },
        };
      return undefined;
    };
    await openPanel([thread('t1', [comment('c1', '2026-01-01T00:00:00Z')])], {
      reactions: { c1: [{ id: 'r1', emoji: '👍', userId: 'u-ada' }] },
    });
    await user.click(await screen.findByRole('button', { name: '👍 1' }));
    await waitFor(() => expect(sent('DELETE').map((r) => r.url)).toEqual(['/reactions/r1']));
    await waitFor(() => expect(screen.queryByRole('button', { name: '👍 1' })).toBeNull());

    fireEvent.mouseEnter(document.querySelector('.hub-right-panel-msg')!);
    await user.click(screen.getByRole('button', { name: 'Add reaction' }));
    await user.click(await screen.findByRole('button', { name: 'Pick 🎉' }));
    await waitFor(() =>
      expect(sent('POST').map((r) => [r.url, r.body])).toEqual([
        ['/comments/c1/reactions', { emoji: '🎉' }],
      ]),
    );
    expect(await screen.findByRole('button', { name: '🎉 1' })).toHaveClass('user-reacted');
    expect(screen.queryByRole('button', { name: 'Pick 🎉' })).toBeNull();
  });

  it('does nothing on a reaction without a user name, and keeps the picker open', async () => {
    const user = userEvent.setup();
    await openPanel([thread('t1', [comment('c1', '2026-01-01T00:00:00Z')])], {
      user: { ...ada, name: '' },
    });
    fireEvent.mouseEnter(document.querySelector('.hub-right-panel-msg')!);
    await user.click(screen.getByRole('button', { name: 'Add reaction' }));
    await user.click(await screen.findByRole('button', { name: 'Pick 🎉' }));
    expect(screen.getByRole('button', { name: 'Pick 🎉' })).toBeInTheDocument();
    expect(sent('POST')).toHaveLength(0);
    // A press outside the picker closes it.
    fireEvent.mouseDown(document.body);
    await waitFor(() => expect(screen.queryByRole('button', { name: 'Pick 🎉' })).toBeNull());
  });

  it("asks for each comment's reactions once, however many answers arrive meanwhile", async () => {
    const pending: ((answer: FakeAnswer) => void)[] = [];
    api.answer = (request) => {
      if (request.method === 'GET' && request.url.endsWith('/reactions'))
        return new Promise<FakeAnswer>((resolve) => pending.push(resolve));
      return undefined;
    };
    const threads = [
      thread('t1', [comment('c1', '2026-01-01T00:00:00Z'), comment('c2', '2026-01-02T00:00:00Z')]),
      thread('t2', [comment('c3', '2026-01-03T00:00:00Z')]),
    ];
    const store = createAppStore();
    store.dispatch({ type: 'users/getUserProfile/fulfilled', payload: ada });
    store.dispatch(setCurrentResource(openResource));
    store.dispatch({
      type: threadThunks.getThreadsByResource.fulfilled.type,
      payload: threads,
      meta: { arg: 'r1' },
    });
    renderWithProviders(<HubRightPanel activeTab="comments" />, { store });
    await waitFor(() => expect(pending).toHaveLength(3));
    for (const resolve of pending.splice(0))
      await act(async () => resolve({ status: 200, body: { success: true, data: [] } }));
    const asked = api.requests.filter((r) => r.url.endsWith('/reactions')).map((r) => r.url);
    expect(asked.sort()).toEqual([
      '/comments/c1/reactions',
      '/comments/c2/reactions',
      '/comments/c3/reactions',
    ]);
  });

  it('replies to the chosen thread, starts new notes at 0, 0 and deletes after confirmation', async () => {
    const user = userEvent.setup();
    await openPanel([thread('t1', [comment('c1', '2026-01-01T00:00:00Z')])]);
    const row = document.querySelector('.hub-right-panel-msg')!;
    fireEvent.mouseEnter(row);
    await user.click(screen.getByRole('button', { name: 'Reply' }));
    expect(screen.getByText(/Replying to thread/)).toBeInTheDocument();
    const field = screen.getByPlaceholderText('Click Reply on a message to add a comment');
    await user.type(field, '  An answer{Shift>}{Enter}{/Shift}line two {Enter}');
    expect(sent('POST')[0]).toMatchObject({
      url: '/comments',
      body: { threadId: 't1', comment: 'An answer\nline two', createdBy: 'u-ada' },
    });
    expect(screen.queryByText(/Replying to thread/)).toBeNull();
    expect(screen.getByPlaceholderText('Add a note...')).toHaveFocus();

    await user.type(screen.getByPlaceholderText('Add a note...'), 'A new note{Enter}');
    await waitFor(() =>
      expect(sent('POST')[1]).toMatchObject({
        url: '/threads',
        body: { resourceId: 'r1', positionX: 0, positionY: 0, comment: 'A new note' },
      }),
    );

    const centred = vi.fn();
    window.addEventListener('center-map-on-thread', centred);
    await user.click(screen.getAllByRole('button', { name: 'View on map' })[0]!);
    window.removeEventListener('center-map-on-thread', centred);
    expect((centred.mock.calls[0]![0] as CustomEvent).detail).toEqual({ threadId: 't1' });

    await user.click(screen.getAllByRole('button', { name: 'Delete thread' })[0]!);
    expect(
      screen.getByText('Are you sure you want to delete this thread and all its comments?'),
    ).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(sent('DELETE').map((r) => r.url)).toEqual(['/threads/t1']));
  });

  it("edits and deletes its own comment, and leaves others' without Edit or Delete", async () => {
    const user = userEvent.setup();
    await openPanel([
      thread('t1', [
        comment('c1', '2026-01-01T00:00:00Z', 'first'),
        comment('c2', '2026-01-02T00:00:00Z', '<b>not markup</b>', 'u-bea'),
      ]),
    ]);
    const [mine, theirs] = [...document.querySelectorAll<HTMLElement>('.hub-right-panel-msg')];
    fireEvent.mouseEnter(theirs!);
    expect(within(theirs!).queryByRole('button', { name: 'Edit' })).toBeNull();
    expect(within(theirs!).queryByRole('button', { name: 'Delete' })).toBeNull();
    expect(within(theirs!).getByText('<b>not markup</b>')).toBeInTheDocument();
    fireEvent.mouseEnter(mine!);
    await user.click(within(mine!).getByRole('button', { name: 'Edit' }));
    const edit = screen.getByLabelText('Edit comment');
    expect(edit).toHaveFocus();
    await user.clear(edit);
    await user.type(edit, ' changed ');
    api.answer = () => ({ status: 200, body: { success: true, data: { comment: 'changed' } } });
    await user.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(screen.queryByLabelText('Edit comment')).toBeNull());
    expect(sent('PUT')[0]).toMatchObject({ url: '/comments/c1', body: { comment: 'changed' } });
    expect(within(mine!).getByText('changed')).toBeInTheDocument();

    fireEvent.mouseEnter(mine!);
    await user.click(within(mine!).getByRole('button', { name: 'Delete' }));
    const dialog = within(document.querySelector<HTMLElement>('.confirmation-content')!);
    expect(dialog.getByText('Are you sure you want to delete this comment?')).toBeInTheDocument();
    await user.click(dialog.getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(sent('DELETE').map((r) => r.url)).toEqual(['/comments/c1']));
  });

  it('grows the edit field with its text from 2 to 8 rows', async () => {
    // jsdom lays nothing out: a text area's scroll height stands for 20 px per line here.
    const scrollHeight = vi
      .spyOn(HTMLTextAreaElement.prototype, 'scrollHeight', 'get')
      .mockImplementation(function (this: HTMLTextAreaElement) {
        return 20 * this.value.split('\n').length;
      });
    try {
      await openPanel([thread('t1', [comment('c1', '2026-01-01T00:00:00Z', 'one line')])]);
      const mine = document.querySelector<HTMLElement>('.hub-right-panel-msg')!;
      fireEvent.mouseEnter(mine);
      fireEvent.click(within(mine).getByRole('button', { name: 'Edit' }));
      const edit = screen.getByLabelText('Edit comment');
      for (const [lines, height] of [
        [1, '40px'],
        [2, '40px'],
        [5, '100px'],
        [8, '160px'],
        [12, '160px'],
      ] as const) {
        fireEvent.change(edit, { target: { value: Array(lines).fill('line').join('\n') } });
        await waitFor(() => expect(edit.style.height).toBe(height));
      }
    } finally {
      scrollHeight.mockRestore();
    }
  });
});

/** Stands for the browser's observer: the test says when the end of the list comes near. */
class FakeIntersectionObserver {
  static live = new Set<FakeIntersectionObserver>();
  private targets: Element[] = [];
  constructor(private readonly callback: IntersectionObserverCallback) {
    FakeIntersectionObserver.live.add(this);
  }
  observe(target: Element) {
    this.targets.push(target);
  }
  disconnect() {
    FakeIntersectionObserver.live.delete(this);
  }
  unobserve() {}
  takeRecords() {
    return [];
  }
  /** Reports every observed element as near. */
  static near() {
    for (const observer of [...FakeIntersectionObserver.live])
      observer.callback(
        observer.targets.map((target) => ({ target, isIntersecting: true })) as never,
        observer as never,
      );
  }
}

describe('a resource with hundreds of notes', () => {
  const many = Array.from({ length: 300 }, (_, i) =>
    thread(`t${i}`, [comment(`c${i}`, new Date(Date.UTC(2026, 0, 1, 0, 0, i)).toISOString())]),
  );

  it('shows the list a step at a time and asks for the shown reactions a few at a time', async () => {
    vi.stubGlobal('IntersectionObserver', FakeIntersectionObserver);
    const held: { url: string; signal?: AbortSignal; answer: (value: FakeAnswer) => void }[] = [];
    let mostAtOnce = 0;
    api.answer = (request) =>
      request.url.endsWith('/reactions')
        ? new Promise<FakeAnswer>((resolve) => {
            held.push({ url: request.url, signal: request.signal, answer: resolve });
            mostAtOnce = Math.max(mostAtOnce, held.length);
          })
        : undefined;
    const store = createAppStore();
    store.dispatch({ type: 'users/getUserProfile/fulfilled', payload: ada });
    store.dispatch(setCurrentResource(openResource));
    store.dispatch({
      type: threadThunks.getThreadsByResource.fulfilled.type,
      payload: many,
      meta: { arg: 'r1' },
    });
    const { unmount } = renderWithProviders(<HubRightPanel activeTab="comments" />, { store });

    // Thread header and comment count a row each: the first rows, and the
    // last ones (the most recent notes, just above the composer).
    const shownCount = (notesRowStep + notesTailRows) / 2;
    const shownThreads = () => document.querySelectorAll('.hub-right-panel-thread').length;
    expect(shownThreads()).toBe(shownCount);
    expect(screen.getByText('Text c0')).toBeInTheDocument();
    expect(screen.getByText(`Text c${many.length - 1}`)).toBeInTheDocument();
    expect(screen.queryByText(`Text c${notesRowStep / 2}`)).toBeNull();
    await waitFor(() => expect(held).toHaveLength(reactionRequestsAtOnce));
    const answered = () => Object.keys(store.getState().threads.reactions).length;
    while (answered() < shownCount) {
      await act(async () => {
        for (const request of held.splice(0))
          request.answer({ status: 200, body: { success: true, data: [] } });
      });
      await waitFor(() => expect(held.length > 0 || answered() === shownCount).toBe(true));
    }
    expect(mostAtOnce).toBe(reactionRequestsAtOnce);
    expect(api.requests.filter((r) => r.url.endsWith('/reactions'))).toHaveLength(shownCount);

    // Scrolled near the gap: the next step shows, and its reactions are asked for.
    act(() => FakeIntersectionObserver.near());
    expect(shownThreads()).toBe(shownCount + notesRowStep / 2);
    expect(screen.getByText(`Text c${notesRowStep / 2}`)).toBeInTheDocument();
    expect(screen.queryByText(`Text c${notesRowStep}`)).toBeNull();
    await waitFor(() => expect(held).toHaveLength(reactionRequestsAtOnce));

    // Closing the panel gives up the requests still running.
    const running = [...held];
    unmount();
    expect(running.every((request) => request.signal?.aborted)).toBe(true);
    expect(store.getState().threads.error).toBeNull();
    vi.unstubAllGlobals();
  });
});
