import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import toast from 'react-hot-toast';
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import { memoryThunks } from '../../../../data/memory/memoryThunks';
import type { AnalysisHierarchy, MemoryPost, MemorySection } from '../../../../data/records';
import { setCurrentResource } from '../../../../data/resources/resourceSlice';
import { setCurrentSpace } from '../../../../data/spaces/spacesSlice';
import { installFakeApi, type FakeAnswer, type RecordedRequest } from '../../../../test/fakeApi';
import { renderWithProviders } from '../../../../test/renderWithProviders';
import ExercisesView, { type ExercisesViewProps } from './ExercisesView';

const api = installFakeApi();

const analysis: AnalysisHierarchy = {
  branches: [{ name: 'One' }, { name: 'Two' }, { name: 'Three' }],
};
const post = (id: string, type: string, extra: Partial<MemoryPost> = {}): MemoryPost => ({
  id,
  type,
  title: '',
  content: `Text of ${id}`,
  inspiredBy: '',
  ...extra,
});
const sections: Record<string, MemorySection> = {
  branch_0: {
    memoryId: 'm0',
    learningStatus: 'Learned',
    signalUsefulness: 'Useful',
    posts: [post('l0', 'lesson'), post('c0', 'custom'), post('n0', 'news'), post('i0', 'icp')],
  },
  branch_1: {
    memoryId: 'm1',
    learningStatus: 'New',
    posts: [post('d1', 'diagram', { title: 'Own title' }), post('p1', 'icp_pitch')],
  },
};

let toasts: {
  success: MockInstance<typeof toast.success>;
  error: MockInstance<typeof toast.error>;
};
beforeEach(() => {
  toasts = { success: vi.spyOn(toast, 'success'), error: vi.spyOn(toast, 'error') };
});
afterEach(() => vi.restoreAllMocks());

const isLoad = (request: RecordedRequest) => request.method === 'GET';

function answering(
  extra: (request: RecordedRequest) => FakeAnswer | Promise<FakeAnswer> | undefined = () =>
    undefined,
  loaded: Record<string, MemorySection> = sections,
) {
  api.answer = (request) =>
    isLoad(request) ? { status: 200, body: { success: true, data: loaded } } : extra(request);
}

async function renderExercises(props: Partial<ExercisesViewProps> = {}) {
  const view = renderWithProviders(
    <ExercisesView analysisData={analysis} spaceId="s" resourceId="r" {...props} />,
  );
  await screen.findByText('Chat with AI');
  return view;
}

const cardTitles = () =>
  [...document.querySelectorAll('.exercise-card-title')].map((title) => title.textContent);
const cardOf = (title: string) => screen.getByRole('article', { name: title });

describe('the lessons tab', () => {
  it('lists custom exercises, diagrams, lessons and the rest, without the icp kinds', async () => {
    answering();
    await renderExercises();
    expect(cardTitles()).toEqual(['Custom Exercise', 'Own title', 'Lesson', 'News']);
    expect(api.requests.filter(isLoad).map((r) => r.url)).toEqual(['/posts/space/s/r']);
    expect(document.querySelector('.progress-text')).toHaveTextContent('3/4 Learned ✨');
    expect(document.querySelector('.progress-fill')).toHaveStyle({ width: '75%' });
  });

  it('shows "Loading exercises..." until the posts are loaded', async () => {
    let answer: (value: FakeAnswer) => void = () => undefined;
    api.answer = () => new Promise((resolve) => (answer = resolve));
    renderWithProviders(<ExercisesView analysisData={analysis} spaceId="s" resourceId="r" />);
    expect(screen.getByText('Loading exercises...')).toBeInTheDocument();
    await waitFor(() => expect(api.requests).toHaveLength(1));
    answer({ status: 500 });
    await screen.findByText('Chat with AI');
    expect(screen.queryByText('Loading exercises...')).toBeNull();
    expect(document.querySelector('.progress-text')).toHaveTextContent('0/0 Learned');
    expect(document.querySelector('.progress-text')).not.toHaveTextContent('✨');
    expect(document.querySelector('.progress-fill')).toHaveStyle({ width: '5%' });
  });

  it.each([
    [150, false],
    [151, true],
  ])(
    'previews a lesson of %d characters with "Read More" only when it is longer',
    async (length, more) => {
      answering(undefined, {
        branch_0: {
          memoryId: 'm',
          learningStatus: 'New',
          posts: [post('x', 'lesson', { content: 'a'.repeat(length) })],
        },
      });
      await renderExercises();
      const preview = document.querySelector('.exercise-content-preview')!;
      expect(preview.textContent).toBe(more ? `${'a'.repeat(150)}... Read More` : 'a'.repeat(150));
    },
  );

  it('offers editing and deletion only for lessons not derived from a branch', async () => {
    answering(undefined, {
      branch_0: {
        memoryId: 'm',
        posts: [post('own', 'custom'), post('derived', 'lesson', { inspiredBy: 'One: detail' })],
      },
    });
    await renderExercises();
    expect(
      within(cardOf('Custom Exercise')).getByRole('button', { name: 'Delete exercise' }),
    ).toBeInTheDocument();
    expect(within(cardOf('Lesson')).queryByRole('button', { name: /exercise/ })).toBeNull();
  });

  it('on the public page loads with the token, shows no header and offers only copying', async () => {
    answering();
    await renderExercises({ isPublic: true, accessToken: 't k' });
    expect(api.requests.map((r) => r.url)).toEqual(['/posts/public/space/s/r/?token=t%20k']);
    expect(document.querySelector('.learning-flow')).toBeNull();
    expect(screen.queryByRole('button', { name: /exercise/ })).toBeNull();
    const card = within(cardOf('Custom Exercise'));
    expect(card.getByRole('button', { name: /Learned/ })).toBeDisabled();
    expect(card.queryByRole('button', { name: 'Useful' })).toBeNull();
    expect(card.getByRole('button', { name: 'Copy' })).toBeEnabled();
  });

  it('keeps a branch marked learned on a lesson while the posts were loading', async () => {
    let answer: (value: FakeAnswer) => void = () => undefined;
    const loaded: Record<string, MemorySection> = {
      branch_2: { memoryId: 'm2', learningStatus: 'New', posts: [post('c2', 'custom')] },
    };
    api.answer = (request) => {
      if (isLoad(request)) return new Promise((resolve) => (answer = resolve));
      return { status: 200, body: { success: true } };
    };
    const { store } = renderWithProviders(
      <ExercisesView analysisData={analysis} spaceId="s" resourceId="r" />,
    );
    const resource = {
      id: 'r',
      title: 'R',
      link: 'https://x.test',
      learningCounts: { Learned: 0, New: 3 },
    };
    act(() => {
      store.dispatch(setCurrentSpace({ id: 's', title: 'S', resources: [resource] } as never));
      store.dispatch(setCurrentResource(resource as never));
    });
    await waitFor(() => expect(api.requests).toHaveLength(1));
    answer({ status: 200, body: { data: loaded } });
    await screen.findByText('Chat with AI');
    // The user rates the branch while a second load is on its way, which still says "New".
    let second: (value: FakeAnswer) => void = () => undefined;
    api.answer = (request) =>
      isLoad(request)
        ? new Promise((resolve) => (second = resolve))
        : { status: 200, body: { success: true } };
    const reload = store.dispatch(
      memoryThunks.getPostsBySpaceIdResourceId({ spaceId: 's', resourceId: 'r' }),
    );
    await waitFor(() => expect(api.requests.filter(isLoad)).toHaveLength(2));
    const card = within(cardOf('Custom Exercise'));
    fireEvent.click(card.getByRole('button', { name: 'Very Useful' }));
    expect(card.getByRole('button', { name: /Learned/ })).toBeInTheDocument();
    expect(store.getState().resources.currentResource?.learningCounts).toEqual({
      Learned: 1,
      New: 2,
    });
    expect(store.getState().spaces.currentSpace?.resources?.[0]?.learningCounts).toEqual({
      Learned: 1,
      New: 2,
    });
    await waitFor(() =>
      expect(api.requests.find((r) => r.method === 'PATCH')).toMatchObject({
        url: '/memory/m2',
        body: { signalUsefulness: 'Very Useful', learningStatus: 'Learned' },
      }),
    );
    await act(async () => {
      second({ status: 200, body: { data: loaded } });
      await reload;
    });
    expect(store.getState().memory.postsBySection.branch_2).toMatchObject({
      learningStatus: 'Learned',
      signalUsefulness: 'Very Useful',
      posts: [post('c2', 'custom')],
    });
    expect(card.getByRole('button', { name: /Learned/ })).toBeInTheDocument();
    // Toggling back counts the lesson's branch new again.
    fireEvent.click(card.getByRole('button', { name: /Learned/ }));
    expect(store.getState().resources.currentResource?.learningCounts).toEqual({
      Learned: 0,
      New: 3,
    });
    await waitFor(() =>
      expect(api.requests.filter((r) => r.method === 'PATCH').at(-1)?.body).toEqual({
        learningStatus: 'New',
      }),
    );
  });

  describe('deleting a lesson', () => {
    it.each<[string, FakeAnswer, string | null, string | null, boolean]>([
      [
        'succeeds',
        { status: 200, body: { success: true } },
        'Exercise deleted successfully',
        null,
        true,
      ],
      ['gets no body', { status: 204 }, null, null, false],
      [
        'fails with a message',
        { status: 403, body: { message: 'Not yours' } },
        null,
        'Not yours',
        false,
      ],
      ['fails without one', { status: 500 }, null, 'Failed to delete exercise', false],
    ])('that %s', async (_, answer, success, error, gone) => {
      answering((request) => (request.method === 'DELETE' ? answer : undefined));
      await renderExercises();
      fireEvent.click(within(cardOf('News')).getByRole('button', { name: 'Delete exercise' }));
      await waitFor(() => expect(api.requests.some((r) => r.method === 'DELETE')).toBe(true));
      expect(api.requests.find((r) => r.method === 'DELETE')?.url).toBe('/exercise/n0');
      await waitFor(() => {
        expect(toasts.success.mock.calls.map((c) => c[0])).toEqual(success ? [success] : []);
        expect(toasts.error.mock.calls.map((c) => c[0])).toEqual(error ? [error] : []);
      });
      expect(cardTitles().includes('News')).toBe(!gone);
      expect(screen.queryByRole('dialog')).toBeNull();
    });
  });
});

describe('the lesson carousel', () => {
  async function openAt(title: string, button: 'title' | 'edit' = 'title') {
    const card = within(cardOf(title));
    if (button === 'edit') fireEvent.click(card.getByRole('button', { name: 'Edit exercise' }));
    else fireEvent.click(card.getByRole('button', { name: title }));
    return within(await screen.findByRole('dialog'));
  }

  it('moves between the lessons by buttons, dots and arrow keys, and closes on Escape', async () => {
    answering();
    await renderExercises();
    const dialog = await openAt('Custom Exercise');
    expect(dialog.getByRole('heading', { level: 2 })).toHaveTextContent('Custom Exercise');
    expect(dialog.getByText('1 / 4')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Previous exercise' })).toBeDisabled();
    fireEvent.keyDown(window, { key: 'ArrowLeft' });
    expect(dialog.getByText('1 / 4')).toBeInTheDocument();
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    expect(dialog.getByRole('heading', { level: 2 })).toHaveTextContent('Own title');
    fireEvent.click(dialog.getByRole('button', { name: 'Exercise 4' }));
    expect(dialog.getByText('4 / 4')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Next exercise' })).toBeDisabled();
    fireEvent.click(screen.getByRole('button', { name: 'Previous exercise' }));
    expect(dialog.getByText('3 / 4')).toBeInTheDocument();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('saves an edit on Ctrl+Enter, sends nothing for the same text and cancels on Escape', async () => {
    answering((request) =>
      request.method === 'PATCH'
        ? { status: 200, body: { data: { ...(request.body as object), id: 'c0' } } }
        : undefined,
    );
    await renderExercises();
    const dialog = await openAt('Custom Exercise', 'edit');
    const box = dialog.getByRole('textbox', { name: 'Exercise text' });
    expect(box).toHaveFocus();
    fireEvent.keyDown(box, { key: 'Enter', ctrlKey: true });
    expect(api.requests.filter((r) => r.method === 'PATCH')).toEqual([]);

    fireEvent.click(dialog.getByRole('button', { name: 'Edit exercise' }));
    fireEvent.change(dialog.getByRole('textbox'), { target: { value: 'Thrown away' } });
    fireEvent.keyDown(dialog.getByRole('textbox'), { key: 'Escape' });
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    expect(dialog.getByText('Text of c0')).toBeInTheDocument();

    fireEvent.click(dialog.getByRole('button', { name: 'Edit exercise' }));
    fireEvent.change(dialog.getByRole('textbox'), { target: { value: 'New <b>text</b>' } });
    fireEvent.keyDown(dialog.getByRole('textbox'), { key: 'Enter', ctrlKey: true });
    fireEvent.blur(dialog.queryByRole('textbox') ?? document.body);
    await waitFor(() =>
      expect(toasts.success).toHaveBeenCalledWith('Exercise updated successfully'),
    );
    const patches = api.requests.filter((r) => r.method === 'PATCH');
    expect(patches.map((r) => [r.url, r.body])).toEqual([
      ['/exercise/c0', { title: '', content: 'New <b>text</b>' }],
    ]);
    await waitFor(() => expect(dialog.getByText('New <b>text</b>')).toBeInTheDocument());
    expect(document.querySelector('.exercise-modal-text b')).toBeNull();
  });

  it('saves an edit when the box loses the focus', async () => {
    answering((request) =>
      request.method === 'PATCH' ? { status: 400, body: { message: 'Too long' } } : undefined,
    );
    await renderExercises();
    const dialog = await openAt('Custom Exercise', 'edit');
    fireEvent.change(dialog.getByRole('textbox'), { target: { value: 'Changed' } });
    fireEvent.blur(dialog.getByRole('textbox'));
    await waitFor(() => expect(toasts.error).toHaveBeenCalledWith('Too long'));
    expect(dialog.getByText('Text of c0')).toBeInTheDocument();
  });

  it.each([
    ['the only lesson closes the carousel', 1, 0, null],
    ['the last of several moves back by one', 3, 2, '2 / 2'],
    ['another stays at the same place', 3, 0, '1 / 2'],
  ])('deleting %s', async (_, count, at, after) => {
    const posts = ['a', 'b', 'c']
      .slice(0, count)
      .map((id) => post(id, 'custom', { title: `T${id}` }));
    answering((request) => (request.method === 'DELETE' ? { status: 200, body: {} } : undefined), {
      branch_0: { memoryId: 'm', posts },
    });
    await renderExercises();
    const dialog = await openAt(posts[at]!.title);
    if (count === 1) expect(dialog.queryByRole('button', { name: /^Exercise \d/ })).toBeNull();
    fireEvent.click(dialog.getByRole('button', { name: 'Delete exercise' }));
    await waitFor(() =>
      expect(toasts.success).toHaveBeenCalledWith('Exercise deleted successfully'),
    );
    if (after === null) expect(screen.queryByRole('dialog')).toBeNull();
    else expect(within(screen.getByRole('dialog')).getByText(after)).toBeInTheDocument();
  });
});
