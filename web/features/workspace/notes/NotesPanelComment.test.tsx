import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { createAppStore } from '../../../app/store';
import type { Resource } from '../../../data/records';
import { setCurrentResource } from '../../../data/resources/resourceSlice';
import type { Comment, Thread } from '../../../data/threads/threadRecords';
import { threadThunks } from '../../../data/threads/threadThunks';
import type { UserProfile } from '../../../data/users/userRecords';
import { installFakeApi } from '../../../test/fakeApi';
import { renderWithProviders } from '../../../test/renderWithProviders';
import HubRightPanel from './HubRightPanel';

// What a reader does with one comment: reaching its actions by keyboard or
// pointer, and editing it to the end or giving up.

const api = installFakeApi();

const ada: UserProfile = { id: 'u-ada', email: 'ada@example.com', name: 'Ada', createdAt: '' };
const resource: Resource = {
  id: 'r1',
  title: 'R',
  link: 'https://example.com',
  resourceType: 'webpage',
};
const note = (id: string, text: string, userId = 'u-ada') =>
  ({
    id,
    comment: text,
    createdAt: '2026-01-01T00:00:00Z',
    user: { id: userId, name: 'Ada' },
  }) as Comment;
const threads: Thread[] = [
  {
    id: 't1',
    resource: 'r1',
    positionX: 0,
    positionY: 0,
    createdBy: 'u-ada',
    comments: [note('c1', 'first'), note('c2', 'second')],
  },
];

async function openPanel() {
  const store = createAppStore();
  store.dispatch({ type: 'users/getUserProfile/fulfilled', payload: ada });
  store.dispatch(setCurrentResource(resource));
  store.dispatch({
    type: threadThunks.getThreadsByResource.fulfilled.type,
    payload: threads,
    meta: { arg: 'r1' },
  });
  renderWithProviders(<HubRightPanel activeTab="comments" onClose={() => {}} />, { store });
  return screen.getAllByRole('group', { name: 'Comment by Ada' });
}

const bar = (row: HTMLElement) => row.querySelector<HTMLElement>('.hub-right-panel-msg-hover-bar')!;

describe("a comment's actions", () => {
  it('shows the action bar of the one comment under the pointer or the focus', async () => {
    const [first, second] = await openPanel();
    expect(bar(first!)).toHaveAttribute('aria-hidden', 'true');
    expect(within(first!).getByRole('button', { name: 'Reply', hidden: true })).toHaveAttribute(
      'tabindex',
      '-1',
    );

    fireEvent.mouseEnter(first!);
    expect(bar(first!)).toHaveClass('hub-right-panel-msg-hover-bar-visible');
    fireEvent.mouseEnter(second!);
    expect(bar(first!)).toHaveAttribute('aria-hidden', 'true');
    expect(bar(second!)).toHaveAttribute('aria-hidden', 'false');
    fireEvent.mouseLeave(second!);
    expect(bar(second!)).toHaveAttribute('aria-hidden', 'true');

    // By keyboard: the bar stays while the focus moves into it, and goes when it leaves the comment.
    fireEvent.focus(first!);
    const reply = within(first!).getByRole('button', { name: 'Reply' });
    expect(reply).toHaveAttribute('tabindex', '0');
    fireEvent.blur(first!, { relatedTarget: reply });
    expect(bar(first!)).toHaveAttribute('aria-hidden', 'false');
    fireEvent.blur(first!, { relatedTarget: second });
    expect(bar(first!)).toHaveAttribute('aria-hidden', 'true');
    expect(
      within(first!)
        .getAllByRole('button', { hidden: true })
        .map((b) => b.getAttribute('aria-label')),
    ).toEqual(['Add reaction', 'Edit', 'Reply', 'Delete']);
  });

  it('keeps an edit open while its text is blank or the save fails, and Cancel sends nothing', async () => {
    const user = userEvent.setup();
    const [first] = await openPanel();
    fireEvent.mouseEnter(first!);
    await user.click(within(first!).getByRole('button', { name: 'Edit' }));
    const field = screen.getByLabelText('Edit comment');
    expect(field).toHaveValue('first');
    // The bar hides while its comment is edited.
    expect(bar(first!)).toHaveAttribute('aria-hidden', 'true');

    await user.clear(field);
    await user.type(field, '   ');
    await user.click(screen.getByRole('button', { name: 'Save' }));
    expect(api.requests.filter((r) => r.method === 'PUT')).toHaveLength(0);

    api.answer = () => ({ status: 500, body: { message: 'down' } });
    await user.type(field, 'changed');
    await user.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(api.requests.filter((r) => r.method === 'PUT')).toHaveLength(1));
    expect(screen.getByLabelText('Edit comment')).toHaveValue('   changed');
    expect(screen.getByRole('button', { name: 'Save' })).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByLabelText('Edit comment')).toBeNull();
    expect(within(first!).getByText('first')).toBeInTheDocument();
    expect(api.requests.filter((r) => r.method === 'PUT')).toHaveLength(1);

    // Opened again, the field starts from the stored text.
    fireEvent.mouseEnter(first!);
    await user.click(within(first!).getByRole('button', { name: 'Edit' }));
    expect(screen.getByLabelText('Edit comment')).toHaveValue('first');
  });
});
