import { fireEvent, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { Resource } from '../../../data/records';
import { renderWithProviders } from '../../../test/renderWithProviders';
import { ResourceList, type ResourceListProps } from './ResourceList';

vi.mock('react-hot-toast', () => ({ default: { success: vi.fn(), error: vi.fn() } }));

const rows: Resource[] = [
  {
    id: 'a',
    title: 'A video',
    link: 'https://youtu.be/abcdefghijk',
    resourceType: 'youtube',
    metadata: { duration: 125, date: '2025-03-04T12:00:00' },
    learningCounts: { New: 1, Learned: 2 },
  },
  { id: 'b', title: 'No link', link: '', resourceType: 'webpage' },
  {
    id: 'c',
    title: 'https://example.test/a-title-that-is-a-link',
    link: 'https://example.test/c',
    resourceType: '',
    learningCounts: { New: 1 },
  },
];

function list(extra: Partial<ResourceListProps> = {}) {
  const props: ResourceListProps = {
    resources: rows,
    previewMetadataMap: new Map(),
    onDelete: async () => undefined,
    setViewType: vi.fn(),
    setSelectedLink: vi.fn(),
    ...extra,
  };
  return { props, view: renderWithProviders(<ResourceList {...props} />) };
}

describe('the ranked list', () => {
  it('ranks by position, skipping a resource without a link, and shows each row its facts', () => {
    list();
    const items = [...document.querySelectorAll('.leaderboard-item')];
    expect(items).toHaveLength(2);
    expect(items.map((item) => item.querySelector('.rank')?.textContent)).toEqual(['#1', '#3']);
    const [video, page] = items as HTMLElement[];
    expect(video!.querySelector('.resource-type-tag')).toHaveClass('youtube');
    expect(video!.querySelector('.resource-date')).toHaveTextContent('Mar 4, 2025');
    expect(video!.querySelector('.duration-indicator')).toHaveTextContent('2 mins');
    expect(video!.querySelector('.progress-label')).toHaveTextContent('2/3 learned');
    expect(page!.querySelector('.resource-type-tag')).toBeNull();
    expect(page!.querySelector('.linktitle')).toHaveTextContent('a-title-that-is-a-link');
    expect(page!.querySelector('.resource-date')).toHaveTextContent('—');
    expect(page!.querySelector('.duration-indicator')).toHaveTextContent('0 mins');
    expect(page!.querySelector('.learning-progress')).toHaveTextContent('No learning progress yet');
  });

  it('a click on a row opens it; in select mode it only toggles the selection', () => {
    const first = list();
    fireEvent.click(screen.getByText('A video'));
    expect(first.props.setViewType).toHaveBeenCalledWith('mindmap');
    expect(first.props.setSelectedLink).toHaveBeenCalledWith('https://youtu.be/abcdefghijk');
    first.view.unmount();

    const onToggleSelect = vi.fn();
    const second = list({ selectMode: true, onToggleSelect, selectedResourceIds: new Set(['a']) });
    fireEvent.click(screen.getByText('A video'));
    expect(onToggleSelect).toHaveBeenCalledWith('a');
    expect(second.props.setViewType).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Deselect' })).toBeInTheDocument();
    fireEvent.keyDown(screen.getByRole('button', { name: 'Select' }), { key: 'Enter' });
    expect(onToggleSelect).toHaveBeenLastCalledWith('c');
  });

  it('the menu and the title editor keep their clicks from the row', async () => {
    const { props } = list();
    fireEvent.click(screen.getByRole('button', { name: 'Actions for A video' }));
    fireEvent.click(await screen.findByRole('menuitem', { name: 'Rename' }));
    const input = screen.getByLabelText('Resource title');
    fireEvent.click(input);
    fireEvent.keyDown(input, { key: 'Escape' });
    expect(props.setViewType).not.toHaveBeenCalled();
    expect(screen.queryByLabelText('Resource title')).toBeNull();
  });
});
