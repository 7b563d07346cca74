import Add from '@mui/icons-material/Add';
import ArticleOutlined from '@mui/icons-material/ArticleOutlined';
import DashboardCustomizeOutlined from '@mui/icons-material/DashboardCustomizeOutlined';
import ExpandLess from '@mui/icons-material/ExpandLess';
import ExpandMore from '@mui/icons-material/ExpandMore';
import LocalOfferOutlined from '@mui/icons-material/LocalOfferOutlined';
import MoreVert from '@mui/icons-material/MoreVert';
import PictureAsPdfOutlined from '@mui/icons-material/PictureAsPdfOutlined';
import PlaylistPlayOutlined from '@mui/icons-material/PlaylistPlayOutlined';
import ShareOutlined from '@mui/icons-material/ShareOutlined';
import VideoLibraryOutlined from '@mui/icons-material/VideoLibraryOutlined';
import IconButton from '@mui/material/IconButton';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import Tooltip from '@mui/material/Tooltip';
import { useState, type KeyboardEvent, type ReactNode } from 'react';
import type { Playlist } from '../../../data/records';
import type { TagCount } from './galleryDerivations';
import { playlistFilter, resourceTypeFilters, type ResourceTypeFilterId } from './resourceFilters';

export const filterIcons: Record<ResourceTypeFilterId, ReactNode> = {
  all: <DashboardCustomizeOutlined fontSize="small" />,
  youtube: <VideoLibraryOutlined fontSize="small" />,
  pdf: <PictureAsPdfOutlined fontSize="small" />,
  articles: <ArticleOutlined fontSize="small" />,
  social: <ShareOutlined fontSize="small" />,
};

export interface ResourceFilterSidebarProps {
  selectedCategory: string;
  onCategoryChange: (filter: string) => void;
  counts: Partial<Record<string, number>>;
  totalCount: number;
  playlists: Playlist[];
  selectedPlaylistCount?: number;
  onCreatePlaylist?: (name: string) => Promise<unknown>;
  onEditPlaylist?: (playlistId: string, name: string) => Promise<unknown>;
  onRequestDeletePlaylist?: (playlistId: string, name: string) => void;
  tags?: TagCount[];
  selectedTags?: string[];
  onTagClick?: (tag: string) => void;
}

export function FilterSidebarItem({
  id,
  label,
  count,
  isSelected,
  onSelect,
}: {
  id: ResourceTypeFilterId;
  label: string;
  count: number;
  isSelected: boolean;
  onSelect: () => void;
}) {
  return (
    <button
      type="button"
      className={`resource-filter-sidebar-item${isSelected ? ' resource-filter-sidebar-item--selected' : ''}`}
      aria-pressed={isSelected}
      aria-label={`Filter by ${label}, ${count} items`}
      onClick={onSelect}
    >
      <span className="resource-filter-sidebar-item-icon">{filterIcons[id]}</span>
      <span className="resource-filter-sidebar-item-label">{label}</span>{' '}
      <span className="resource-filter-sidebar-item-count">{count}</span>
    </button>
  );
}

/** The create and rename field: a name input with Cancel and a submit button. */
function InlineNameField({
  text,
  setText,
  busy,
  submitLabel,
  onSubmit,
  onCancel,
}: {
  text: string;
  setText: (text: string) => void;
  busy: boolean;
  submitLabel: string;
  onSubmit: () => void;
  onCancel: () => void;
}) {
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      onSubmit();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      onCancel();
    }
  };
  return (
    <div className="resource-filter-sidebar-inline-edit">
      <input
        className="resource-filter-sidebar-inline-input"
        placeholder="Playlist name"
        aria-label="Playlist name"
        value={text}
        disabled={busy}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={onKeyDown}
        autoFocus
      />
      <div className="resource-filter-sidebar-inline-actions">
        <button
          type="button"
          className="resource-filter-sidebar-inline-btn resource-filter-sidebar-inline-btn--cancel"
          disabled={busy}
          onClick={onCancel}
        >
          Cancel
        </button>
        <button
          type="button"
          className="resource-filter-sidebar-inline-btn resource-filter-sidebar-inline-btn--submit"
          disabled={busy || text.trim() === ''}
          onClick={onSubmit}
        >
          {busy ? '…' : submitLabel}
        </button>
      </div>
    </div>
  );
}

const tooltipSlotProps = {
  popper: {
    modifiers: [
      { name: 'offset', options: { offset: [-5, -38] } },
      { name: 'flip', options: { padding: 8 } },
    ],
  },
  tooltip: {
    sx: {
      background: '#1e1e1e',
      color: '#fff',
      fontSize: '0.9375rem',
      padding: '6px 10px',
      maxWidth: 320,
      border: '1px solid rgba(255, 200, 0, 0.9)',
      boxShadow:
        '0 0 7px rgba(255, 200, 0, 0.9), 0 0 24px rgba(255, 200, 0, 0.6), 0 0 36px rgba(255, 200, 0, 0.4)',
    },
  },
};

function TagsSection({
  tags,
  selectedTags,
  onTagClick,
}: {
  tags: TagCount[];
  selectedTags: string[];
  onTagClick: (tag: string) => void;
}) {
  const [expanded, setExpanded] = useState(false);
  return (
    <div
      className={`resource-filter-sidebar-section resource-filter-sidebar-section--tags${expanded ? ' resource-filter-sidebar-section--tags-expanded' : ''}`}
    >
      <button
        type="button"
        className="resource-filter-sidebar-tags-header"
        aria-expanded={expanded}
        aria-label={expanded ? 'Collapse tags' : `Expand tags (${tags.length} tags)`}
        onClick={() => setExpanded((value) => !value)}
      >
        <span className="resource-filter-sidebar-group-label">
          Tags{expanded ? '' : ` (${tags.length})`}
        </span>
        <span
          className="resource-filter-sidebar-tags-header-right"
          onClick={(event) => event.stopPropagation()}
        >
          {expanded ? (
            <ExpandLess className="resource-filter-sidebar-tags-chevron" />
          ) : (
            <ExpandMore className="resource-filter-sidebar-tags-chevron" />
          )}
        </span>
      </button>
      {expanded ? (
        <div className="resource-filter-sidebar-tags-list">
          {tags.map(({ tag, count }) => {
            const selected = selectedTags.includes(tag);
            return (
              <button
                key={tag}
                type="button"
                className={`resource-filter-sidebar-item resource-filter-sidebar-tag-item${selected ? ' resource-filter-sidebar-item--selected' : ''}`}
                aria-pressed={selected}
                aria-label={`Filter by tag ${tag}, ${count} items`}
                onClick={() => onTagClick(tag)}
              >
                <span className="resource-filter-sidebar-item-icon">
                  <LocalOfferOutlined fontSize="small" />
                </span>
                <Tooltip
                  title={tag}
                  placement="bottom-start"
                  enterDelay={100}
                  leaveDelay={0}
                  slotProps={tooltipSlotProps}
                >
                  <span className="resource-filter-sidebar-item-label">{tag}</span>
                </Tooltip>{' '}
                <span className="resource-filter-sidebar-item-count">{count}</span>
              </button>
            );
          })}
        </div>
      ) : null}
    </div>
  );
}

/** The gallery's filters: content types, playlists (with create and rename) and tags. */
export function ResourceFilterSidebar({
  selectedCategory,
  onCategoryChange,
  counts,
  totalCount,
  playlists,
  selectedPlaylistCount,
  onCreatePlaylist,
  onEditPlaylist,
  onRequestDeletePlaylist,
  tags = [],
  selectedTags = [],
  onTagClick,
}: ResourceFilterSidebarProps) {
  const [createOpen, setCreateOpen] = useState(false);
  const [createText, setCreateText] = useState('');
  const [creating, setCreating] = useState(false);
  const [menu, setMenu] = useState<{ anchor: HTMLElement; playlistId: string } | null>(null);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [renameText, setRenameText] = useState('');
  const [saving, setSaving] = useState(false);

  const submitCreate = async () => {
    const name = createText.trim();
    if (!name || !onCreatePlaylist) return;
    setCreating(true);
    try {
      await onCreatePlaylist(name);
      setCreateText('');
      setCreateOpen(false);
    } catch {
      // The gallery has told the user; the field stays open with the name.
    } finally {
      setCreating(false);
    }
  };
  const cancelCreate = () => {
    setCreateText('');
    setCreateOpen(false);
  };

  const submitRename = async () => {
    const name = renameText.trim();
    if (!name || renaming === null || !onEditPlaylist) return;
    setSaving(true);
    try {
      await onEditPlaylist(renaming, name);
    } catch {
      // Told by the gallery; the field closes as after a success.
    }
    setRenaming(null);
    setRenameText('');
    setSaving(false);
  };
  const cancelRename = () => {
    setRenaming(null);
    setRenameText('');
  };

  const hasOptions = Boolean(onEditPlaylist || onRequestDeletePlaylist);
  const menuPlaylist = menu ? playlists.find((p) => p.id === menu.playlistId) : undefined;

  return (
    <nav className="resource-filter-sidebar" aria-label="Filter by type and playlists">
      <div className="resource-filter-sidebar-scroll">
        <div className="resource-filter-sidebar-section">
          <FilterSidebarItem
            id="all"
            label="All resources"
            count={totalCount}
            isSelected={selectedCategory === 'all'}
            onSelect={() => onCategoryChange('all')}
          />
        </div>
        <div className="resource-filter-sidebar-section">
          <div className="resource-filter-sidebar-group-label">Content types</div>
          {resourceTypeFilters
            .filter((filter) => filter.id !== 'all')
            .map((filter) => (
              <FilterSidebarItem
                key={filter.id}
                id={filter.id}
                label={filter.label}
                count={counts[filter.id] ?? 0}
                isSelected={selectedCategory === filter.id}
                onSelect={() => onCategoryChange(filter.id)}
              />
            ))}
        </div>
        <div className="resource-filter-sidebar-section">
          <div className="resource-filter-sidebar-group-label">Playlists</div>
          {onCreatePlaylist ? (
            createOpen ? (
              <InlineNameField
                text={createText}
                setText={setCreateText}
                busy={creating}
                submitLabel="Add"
                onSubmit={() => void submitCreate()}
                onCancel={cancelCreate}
              />
            ) : (
              <button
                type="button"
                className="resource-filter-sidebar-item resource-filter-sidebar-item--action"
                aria-label="Create new playlist"
                onClick={() => setCreateOpen(true)}
              >
                <span className="resource-filter-sidebar-item-icon">
                  <Add fontSize="small" />
                </span>
                <span className="resource-filter-sidebar-item-label">New playlist</span>
              </button>
            )
          ) : null}
          {playlists.length > 0
            ? playlists.map((playlist) => {
                if (renaming === playlist.id) {
                  return (
                    <InlineNameField
                      key={playlist.id}
                      text={renameText}
                      setText={setRenameText}
                      busy={saving}
                      submitLabel="Save"
                      onSubmit={() => void submitRename()}
                      onCancel={cancelRename}
                    />
                  );
                }
                const filter = playlistFilter(playlist.id);
                const selected = selectedCategory === filter;
                const count =
                  selected && selectedPlaylistCount !== undefined
                    ? selectedPlaylistCount
                    : (playlist.resourceCount ?? 0);
                return (
                  <div key={playlist.id} className="resource-filter-sidebar-playlist-row">
                    <button
                      type="button"
                      className={`resource-filter-sidebar-item resource-filter-sidebar-playlist-item-btn${selected ? ' resource-filter-sidebar-item--selected' : ''}`}
                      aria-pressed={selected}
                      aria-label={`Filter by playlist ${playlist.name}, ${count} items`}
                      onClick={() => onCategoryChange(filter)}
                    >
                      <span className="resource-filter-sidebar-item-icon">
                        <PlaylistPlayOutlined fontSize="small" />
                      </span>
                      <span className="resource-filter-sidebar-item-label">{playlist.name}</span>{' '}
                      <span className="resource-filter-sidebar-item-count">{count}</span>
                    </button>
                    {hasOptions ? (
                      <IconButton
                        size="small"
                        className="resource-filter-sidebar-playlist-menu-btn"
                        aria-label={`Options for ${playlist.name}`}
                        aria-haspopup="menu"
                        sx={{
                          color: 'rgba(255, 255, 255, 0.5)',
                          padding: '4px',
                          '&:hover': {
                            color: 'rgba(255, 255, 255, 0.9)',
                            background: 'rgba(255,255,255,0.08)',
                          },
                        }}
                        onClick={(event) => {
                          event.preventDefault();
                          event.stopPropagation();
                          setMenu({ anchor: event.currentTarget, playlistId: playlist.id });
                        }}
                      >
                        <MoreVert fontSize="small" />
                      </IconButton>
                    ) : null}
                  </div>
                );
              })
            : !onCreatePlaylist && (
                <div className="resource-filter-sidebar-empty">
                  <span className="resource-filter-sidebar-empty-text">No playlists yet</span>
                </div>
              )}
          {tags.length > 0 && onTagClick ? (
            <TagsSection tags={tags} selectedTags={selectedTags} onTagClick={onTagClick} />
          ) : null}
        </div>
      </div>
      <Menu
        anchorEl={menu?.anchor ?? null}
        open={menu !== null}
        onClose={() => setMenu(null)}
        anchorOrigin={{ vertical: 'bottom', horizontal: 'right' }}
        transformOrigin={{ vertical: 'top', horizontal: 'right' }}
        slotProps={{ paper: { sx: { background: '#1a1a1a', color: '#fff', minWidth: 140 } } }}
      >
        {onEditPlaylist ? (
          <MenuItem
            onClick={() => {
              if (menuPlaylist) {
                setRenaming(menuPlaylist.id);
                setRenameText(menuPlaylist.name);
              }
              setMenu(null);
            }}
          >
            Rename
          </MenuItem>
        ) : null}
        {onRequestDeletePlaylist ? (
          <MenuItem
            sx={{ color: 'rgba(255, 100, 100, 0.95)' }}
            onClick={() => {
              if (menu) {
                onRequestDeletePlaylist(menu.playlistId, menuPlaylist?.name ?? 'this playlist');
              }
              setMenu(null);
            }}
          >
            Delete
          </MenuItem>
        ) : null}
      </Menu>
    </nav>
  );
}
