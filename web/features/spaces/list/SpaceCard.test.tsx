import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import type { SharedUser, Space } from '../../../data/records';
import { SpaceCard, type SpaceCardProps } from './SpaceCard';

const invitee = (n: number): SharedUser => ({
  userName: '',
  inviteEmail: `p${n}@example.test`,
  invitationStatus: 'accepted',
});

function renderCard(space: Partial<Space> = {}, props: Partial<SpaceCardProps> = {}) {
  const handlers = {
    onOpen: vi.fn(),
    onRename: vi.fn(),
    onDelete: vi.fn(),
    onToggleSelect: vi.fn(),
  };
  const full: Space = {
    id: 's1',
    title: 'Jazz <i>harmony</i>',
    updatedAt: '2025-03-04T10:00:00Z',
    ...space,
  };
  const view = render(<SpaceCard space={full} {...handlers} {...props} />);
  const card = view.container.querySelector('.compact-space-card') as HTMLElement;
  return { ...handlers, card };
}

const counts = (card: HTMLElement) => [
  card.querySelector('.content-count')?.textContent,
  card.querySelector('.shared-count')?.textContent,
];

describe('SpaceCard', () => {
  it.each([
    [
      'own count and three invitees',
      {
        resourceCount: 7,
        sharingSetting: {
          isPublic: false,
          sharedUsers: [invitee(1), invitee(2), invitee(3)],
          sharedTeams: [],
        },
      },
      ['7', '4'],
    ],
    [
      'only the shared count, an empty invitee list',
      {
        sharedResourcesCount: 5,
        sharingSetting: { isPublic: false, sharedUsers: [], sharedTeams: [] },
      },
      ['5', '1'],
    ],
    ['no counts and no sharing setting', {}, ['0', '1']],
  ])('shows %s', (_, space, expected) => {
    const { card } = renderCard(space);
    expect(counts(card)).toEqual(expected);
  });

  it('shows the title as text, the date and no badge without a tier', () => {
    const { card } = renderCard();
    expect(card.querySelector('.space-title')?.textContent).toBe('Jazz <i>harmony</i>');
    expect(card.querySelector('i')).toBeNull();
    expect(card.querySelector('.space-date')?.textContent).toBe('Mar 04, 2025');
    expect(card.querySelector('.relevance-badge')).toBeNull();
    expect(
      renderCard({ updatedAt: 'garbage' }).card.querySelector('.space-date')?.textContent,
    ).toBe('');
  });

  it.each([
    ['high', 'On target'],
    ['medium', 'Related'],
  ] as const)('badges the tier %s as %s, and nothing for low', (tier, text) => {
    const { card } = renderCard({}, { relevanceTier: tier });
    const badge = card.querySelector('.relevance-badge');
    expect(badge).toHaveClass(`relevance-badge--${tier}`);
    expect(badge?.textContent).toBe(text);
    expect(
      renderCard({}, { relevanceTier: 'low' }).card.querySelector('.relevance-badge'),
    ).toBeNull();
  });

  it('opens on click, and in select mode toggles instead, by click, Enter and Space', async () => {
    const plain = renderCard();
    await userEvent.click(plain.card);
    expect(plain.onOpen).toHaveBeenCalledWith('s1');

    const selecting = renderCard({ id: 's2' }, { selectMode: true, isSelected: true });
    expect(selecting.card).toHaveClass(
      'compact-space-card--select-mode',
      'compact-space-card--selected',
    );
    await userEvent.click(selecting.card);
    const box = within(selecting.card).getByRole('button', { name: 'Deselect' });
    await userEvent.click(box);
    fireEvent.keyDown(box, { key: 'Enter' });
    fireEvent.keyDown(box, { key: ' ' });
    expect(selecting.onToggleSelect).toHaveBeenCalledTimes(4);
    expect(selecting.onToggleSelect).toHaveBeenLastCalledWith('s2');
    expect(selecting.onOpen).not.toHaveBeenCalled();
  });

  it('offers Rename and Delete; the editor trims, skips an unchanged title and keeps clicks to itself', async () => {
    const { card, onRename, onOpen } = renderCard({ title: 'Jazz' });
    await userEvent.click(within(card).getByRole('button', { name: 'Space options for Jazz' }));
    expect(screen.getAllByRole('menuitem').map((entry) => entry.textContent)).toEqual([
      'Rename',
      'Delete',
    ]);
    await userEvent.click(screen.getByRole('menuitem', { name: 'Rename' }));
    // The editor opens once the menu's exit has ended, which a busy machine draws late.
    const field = await within(card).findByRole('textbox', { name: 'Space title' });
    await waitFor(() => expect(field).toHaveFocus());
    await userEvent.keyboard('{Enter}');
    expect(onRename).not.toHaveBeenCalled();

    await userEvent.click(within(card).getByRole('button', { name: 'Space options for Jazz' }));
    await userEvent.click(screen.getByRole('menuitem', { name: 'Rename' }));
    await userEvent.clear(await within(card).findByRole('textbox', { name: 'Space title' }));
    await userEvent.type(within(card).getByRole('textbox', { name: 'Space title' }), '   ');
    await userEvent.click(within(card).getByRole('button', { name: 'Save title' }));
    expect(onRename).toHaveBeenCalledWith('s1', '');
    expect(onOpen).not.toHaveBeenCalled();
  });

  it('asks before deleting and deletes only on confirmation', async () => {
    const { card, onDelete, onOpen } = renderCard({ title: 'Jazz' });
    await userEvent.click(within(card).getByRole('button', { name: 'Space options for Jazz' }));
    await userEvent.click(screen.getByRole('menuitem', { name: 'Delete' }));
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByText('Confirm: Delete Space')).toBeInTheDocument();
    expect(within(dialog).getByText('Are you sure you want to delete "Jazz"?')).toBeInTheDocument();
    expect(within(dialog).getByText('This action cannot be undone.')).toHaveClass('warning-text');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(onDelete).not.toHaveBeenCalled();

    await userEvent.click(
      await within(card).findByRole('button', { name: 'Space options for Jazz' }),
    );
    await userEvent.click(screen.getByRole('menuitem', { name: 'Delete' }));
    await userEvent.click(
      within(screen.getByRole('dialog')).getByRole('button', { name: 'Delete' }),
    );
    expect(onDelete).toHaveBeenCalledWith('s1');
    expect(onOpen).not.toHaveBeenCalled();
  });

  it('offers only Unpin with focus actions', async () => {
    const onUnpin = vi.fn();
    const { card } = renderCard({ title: 'Jazz' }, { focusActions: { onUnpin } });
    await userEvent.click(within(card).getByRole('button', { name: 'Space options for Jazz' }));
    expect(screen.getAllByRole('menuitem').map((entry) => entry.textContent)).toEqual(['Unpin']);
    await userEvent.click(screen.getByRole('menuitem', { name: 'Unpin' }));
    expect(onUnpin).toHaveBeenCalledWith('s1');
  });
});
