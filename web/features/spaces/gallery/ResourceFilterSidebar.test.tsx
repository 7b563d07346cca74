import { act, fireEvent, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { renderWithProviders } from '../../../test/renderWithProviders';
import { ResourceFilterSidebar, type ResourceFilterSidebarProps } from './ResourceFilterSidebar';

function sidebar(extra: Partial<ResourceFilterSidebarProps> = {}) {
  const props: ResourceFilterSidebarProps = {
    selectedCategory: 'all',
    onCategoryChange: vi.fn(),
    counts: { youtube: 2 },
    totalCount: 5,
    playlists: [],
    ...extra,
  };
  renderWithProviders(<ResourceFilterSidebar {...props} />);
  return props;
}

describe('the filter sidebar', () => {
  it('shows the counts it is given, 0 when missing', () => {
    sidebar();
    expect(
      screen.getByRole('button', { name: 'Filter by All resources, 5 items' }),
    ).toHaveAttribute('aria-pressed', 'true');
    expect(screen.getByRole('button', { name: 'Filter by YouTube, 2 items' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Filter by PDFs, 0 items' })).toBeInTheDocument();
  });

  it('with no playlists: "No playlists yet" in the public view, only "New playlist" otherwise', () => {
    sidebar();
    expect(screen.getByText('No playlists yet')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Create new playlist' })).toBeNull();
  });

  it('a blank name creates nothing; a failed creation keeps the field open with its name', async () => {
    const onCreatePlaylist = vi.fn(async () => {
      throw new Error('refused');
    });
    sidebar({ onCreatePlaylist });
    expect(screen.queryByText('No playlists yet')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Create new playlist' }));
    const input = screen.getByLabelText('Playlist name');
    fireEvent.change(input, { target: { value: '   ' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(onCreatePlaylist).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Add' })).toBeDisabled();
    fireEvent.change(input, { target: { value: '  Week 2 ' } });
    await act(async () => {
      fireEvent.keyDown(input, { key: 'Enter' });
    });
    expect(onCreatePlaylist).toHaveBeenCalledWith('Week 2');
    expect(screen.getByLabelText('Playlist name')).toHaveValue('  Week 2 ');
    expect(screen.getByLabelText('Playlist name')).toBeEnabled();
  });

  it('a selected playlist shows the shown count, the others their stored one or 0', () => {
    sidebar({
      selectedCategory: 'playlist:a',
      selectedPlaylistCount: 1,
      playlists: [
        { id: 'a', name: 'A', resourceCount: 9 },
        { id: 'b', name: 'B', resourceCount: 4 },
        { id: 'c', name: 'C' },
      ],
    });
    expect(screen.getByRole('button', { name: 'Filter by playlist A, 1 items' })).toHaveAttribute(
      'aria-pressed',
      'true',
    );
    expect(
      screen.getByRole('button', { name: 'Filter by playlist B, 4 items' }),
    ).toBeInTheDocument();
    expect(
      screen.getByRole('button', { name: 'Filter by playlist C, 0 items' }),
    ).toBeInTheDocument();
  });

  it('renames inline from the options menu and asks the host to delete', async () => {
    const onEditPlaylist = vi.fn(async () => undefined);
    const onRequestDeletePlaylist = vi.fn();
    sidebar({ playlists: [{ id: 'a', name: 'A' }], onEditPlaylist, onRequestDeletePlaylist });
    fireEvent.click(screen.getByRole('button', { name: 'Options for A' }));
    fireEvent.click(await screen.findByRole('menuitem', { name: 'Rename' }));
    const input = screen.getByLabelText('Playlist name');
    expect(input).toHaveValue('A');
    fireEvent.change(input, { target: { value: 'A2' } });
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    });
    expect(onEditPlaylist).toHaveBeenCalledWith('a', 'A2');
    expect(screen.queryByLabelText('Playlist name')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Options for A' }));
    fireEvent.click(await screen.findByRole('menuitem', { name: 'Delete' }));
    expect(onRequestDeletePlaylist).toHaveBeenCalledWith('a', 'A');
  });

  it('tags: collapsed header with the count, expanded list, clicks reported', () => {
    const onTagClick = vi.fn();
    const tags = ['a', 'b', 'c', 'd', 'e'].map((tag, i) => ({ tag, count: 5 - i }));
    sidebar({ tags, selectedTags: ['b'], onTagClick });
    const header = screen.getByRole('button', { name: 'Expand tags (5 tags)' });
    expect(header).toHaveTextContent('Tags (5)');
    fireEvent.click(header);
    expect(screen.getByRole('button', { name: 'Collapse tags' })).toHaveAttribute(
      'aria-expanded',
      'true',
    );
    expect(screen.getByRole('button', { name: 'Filter by tag b, 4 items' })).toHaveAttribute(
      'aria-pressed',
      'true',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Filter by tag c, 3 items' }));
    expect(onTagClick).toHaveBeenCalledWith('c');
  });

  it('no tags or no tag handler: no tags section', () => {
    sidebar({ tags: [{ tag: 'a', count: 1 }] });
    expect(screen.queryByText(/^Tags/)).toBeNull();
  });
});
