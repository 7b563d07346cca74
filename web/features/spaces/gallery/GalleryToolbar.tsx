import AddToPhotos from '@mui/icons-material/AddToPhotos';
import ArrowDropDown from '@mui/icons-material/ArrowDropDown';
import Check from '@mui/icons-material/Check';
import ChevronLeft from '@mui/icons-material/ChevronLeft';
import ChevronRight from '@mui/icons-material/ChevronRight';
import Delete from '@mui/icons-material/Delete';
import PlaylistAdd from '@mui/icons-material/PlaylistAdd';
import Settings from '@mui/icons-material/Settings';
import Button from '@mui/material/Button';
import IconButton from '@mui/material/IconButton';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import Stack from '@mui/material/Stack';
import Typography from '@mui/material/Typography';
import { useState } from 'react';
import type { Playlist, Resource } from '../../../data/records';
import { allInPlaylist, pageRangeText } from './galleryDerivations';

const pagerButtonSx = { color: '#fff', '&.Mui-disabled': { opacity: 0.3, color: '#fff' } };

export interface GalleryToolbarProps {
  onClone: () => void;
  /** A copy of the space is being made and opened. */
  cloning?: boolean;
  showSettings: boolean;
  /** Whether the settings button shows as pressed. */
  settingsActive: boolean;
  onSettings: () => void;
  page: number;
  pages: number;
  total: number;
  onPage: (page: number) => void;
}

/** The space's clone and settings buttons and, with more than one page, the pager. */
export function GalleryToolbar({
  onClone,
  cloning = false,
  showSettings,
  settingsActive,
  onSettings,
  page,
  pages,
  total,
  onPage,
}: GalleryToolbarProps) {
  return (
    <div style={{ marginBottom: 20 }}>
      <div
        style={{
          display: 'flex',
          flexWrap: 'wrap',
          alignItems: 'center',
          justifyContent: 'flex-end',
          gap: 12,
        }}
      >
        <Stack direction="row" spacing={2}>
          <div className="resource-gallery-space-actions">
            <IconButton
              size="small"
              className="resource-gallery-space-action-btn"
              aria-label="Clone space"
              title="Clone space"
              disabled={cloning}
              onClick={onClone}
            >
              <AddToPhotos sx={{ fontSize: 20 }} />
            </IconButton>
            {showSettings ? (
              <IconButton
                size="small"
                className={`resource-gallery-space-action-btn${settingsActive ? ' settings-active' : ''}`}
                aria-label="Space settings"
                title="Space settings"
                onClick={onSettings}
              >
                <Settings sx={{ fontSize: 20 }} />
              </IconButton>
            ) : null}
          </div>
          {pages > 1 ? (
            <Stack direction="row" spacing={1} alignItems="center">
              <Typography
                variant="body2"
                sx={{ fontSize: '1rem', color: 'rgba(255,255,255,0.7)', userSelect: 'none' }}
              >
                {pageRangeText(page, total)}
              </Typography>
              <IconButton
                aria-label="Previous page"
                disabled={page <= 1}
                onClick={() => onPage(page - 1)}
                sx={pagerButtonSx}
              >
                <ChevronLeft />
              </IconButton>
              <IconButton
                aria-label="Next page"
                disabled={page >= pages}
                onClick={() => onPage(page + 1)}
                sx={pagerButtonSx}
              >
                <ChevronRight />
              </IconButton>
            </Stack>
          ) : null}
        </Stack>
      </div>
    </div>
  );
}

export interface SelectionBarProps {
  open: boolean;
  selectedCount: number;
  selectedResources: Resource[];
  playlists: Playlist[];
  onPlaylist: (playlist: Playlist) => void;
  onDelete: () => void;
  onClear: () => void;
}

/**
 * The bar over the selected resources: its playlists menu adds them to a
 * playlist, or takes them out of one that holds them all.
 */
export function SelectionBar({
  open,
  selectedCount,
  selectedResources,
  playlists,
  onPlaylist,
  onDelete,
  onClear,
}: SelectionBarProps) {
  const [menuAnchor, setMenuAnchor] = useState<HTMLElement | null>(null);
  return (
    <>
      {open ? (
        <div className="resource-gallery-selection-bar">
          <span className="resource-gallery-selection-bar-count">{selectedCount} selected</span>
          <Button
            size="small"
            className="resource-gallery-selection-bar-btn"
            startIcon={<PlaylistAdd />}
            endIcon={<ArrowDropDown sx={{ fontSize: 20 }} />}
            aria-haspopup="menu"
            onClick={(event) => setMenuAnchor(event.currentTarget)}
          >
            Playlists
          </Button>
          <Button
            size="small"
            className="resource-gallery-selection-bar-btn"
            startIcon={<Delete />}
            onClick={onDelete}
          >
            Delete
          </Button>
          <Button size="small" className="resource-gallery-selection-bar-btn" onClick={onClear}>
            Clear
          </Button>
        </div>
      ) : null}

      <Menu
        anchorEl={menuAnchor}
        open={menuAnchor !== null}
        onClose={() => setMenuAnchor(null)}
        slotProps={{ paper: { sx: { background: '#1a1a1a', color: '#fff', minWidth: 200 } } }}
      >
        {playlists.length === 0 ? (
          <MenuItem disabled>No playlists yet</MenuItem>
        ) : (
          playlists.map((playlist) => {
            const removing = allInPlaylist(selectedResources, playlist.id);
            return (
              <MenuItem
                key={playlist.id}
                onClick={() => {
                  setMenuAnchor(null);
                  onPlaylist(playlist);
                }}
              >
                {removing ? <Check sx={{ color: '#06e19e', mr: 1 }} fontSize="small" /> : null}
                {removing ? 'Remove from' : 'Add to'}&nbsp;{playlist.name}
                {playlist.resourceCount != null ? (
                  <Typography component="span" variant="caption" sx={{ opacity: 0.7, ml: 1 }}>
                    ({playlist.resourceCount})
                  </Typography>
                ) : null}
              </MenuItem>
            );
          })
        )}
      </Menu>
    </>
  );
}
