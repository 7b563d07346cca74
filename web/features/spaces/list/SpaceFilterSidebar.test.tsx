import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { SpaceFilterSidebar, type SpaceFilterSidebarProps } from './SpaceFilterSidebar';

function renderSidebar(overrides: Partial<SpaceFilterSidebarProps> = {}) {
  const calls: string[] = [];
  const props: SpaceFilterSidebarProps = {
    activeFilter: null,
    setActiveFilter: vi.fn((value) => calls.push(`permission ${value}`)),
    filters: { volumeFilter: null },
    updateVolumeFilter: vi.fn((value) => calls.push(`volume ${value}`)),
    goals: [
      { id: 'g1', payload: { shortName: 'Jazz' } },
      { id: 'g2', payload: { shortName: '<b>Bold</b>' } },
    ],
    activeFocusId: null,
    onFocusChange: vi.fn((value) => calls.push(`focus ${value}`)),
    ...overrides,
  };
  render(<SpaceFilterSidebar {...props} />);
  return calls;
}

const item = (name: string) => screen.getByRole('button', { name });

describe('SpaceFilterSidebar', () => {
  it('lists focus, permission and volume items in order and marks the chosen ones', () => {
    renderSidebar({
      activeFocusId: 'g1',
      activeFilter: 'TEAM_SPACE',
      filters: { volumeFilter: 'm' },
    });
    const nav = screen.getByRole('navigation', {
      name: 'Filter spaces by focus, permission, time, and volume',
    });
    expect(
      Array.from(nav.querySelectorAll('.resource-filter-sidebar-group-label')).map(
        (label) => label.textContent,
      ),
    ).toEqual(['By Focus', 'By Permission', 'By Volume']);
    expect(screen.getAllByRole('button').map((button) => button.textContent)).toEqual([
      'Recent',
      'Jazz',
      '<b>Bold</b>',
      'Private Spaces',
      'Team Spaces',
      'Public Spaces',
      'xs (1-2)',
      'small (2-10)',
      'medium (11-20)',
      'large (20+)',
    ]);
    const pressed = screen
      .getAllByRole('button', { pressed: true })
      .map((button) => button.textContent);
    expect(pressed).toEqual(['Jazz', 'Team Spaces', 'medium (11-20)']);
    expect(item('Jazz')).toHaveClass('resource-filter-sidebar-item--selected');
  });

  it.each([
    [
      'a focus clears permission and volume, then sets the focus',
      {},
      'Recent',
      ['permission null', 'volume null', 'focus __recent__'],
    ],
    [
      'the chosen focus again clears it',
      { activeFocusId: 'g1' },
      'Jazz',
      ['permission null', 'volume null', 'focus null'],
    ],
    [
      'a permission clears focus and volume, then sets it',
      {},
      'Public Spaces',
      ['focus null', 'volume null', 'permission PUBLIC_SPACE'],
    ],
    [
      'the chosen permission again keeps it',
      { activeFilter: 'PRIVATE_SPACE' },
      'Private Spaces',
      ['focus null', 'volume null', 'permission PRIVATE_SPACE'],
    ],
    [
      'a volume clears focus and permission, then sets it',
      {},
      'large (20+)',
      ['focus null', 'permission null', 'volume l'],
    ],
    [
      'the chosen volume again clears only the volume',
      { filters: { volumeFilter: 'xs' as const } },
      'xs (1-2)',
      ['volume null'],
    ],
  ])('%s', async (_, props, name, expected) => {
    const calls = renderSidebar(props);
    await userEvent.click(item(name));
    expect(calls).toEqual(expected);
  });
});
