import CheckBoxOutlineBlankIcon from '@mui/icons-material/CheckBoxOutlineBlank';
import GridViewIcon from '@mui/icons-material/GridView';
import MenuIcon from '@mui/icons-material/Menu';
import SortIcon from '@mui/icons-material/Sort';
import ViewListIcon from '@mui/icons-material/ViewList';
import { Button, IconButton, Menu, MenuItem, ToggleButton, ToggleButtonGroup } from '@mui/material';
import { useState, type MouseEvent, type ReactNode } from 'react';
import { sortOptionLabels, type SortOption } from './sortOptions';
import type { GalleryChoices } from './useSpaceChoices';

/** The header over the gallery: the space's name, select mode, the action bar, layout and sort. */
export function GalleryHeaderBar({
  spaceName,
  isPublic,
  gallery,
  actionBar,
}: {
  spaceName: string | null;
  isPublic: boolean;
  gallery: GalleryChoices;
  actionBar: ReactNode;
}) {
  return (
    <div className="map-header">
      <div style={{ display: 'flex', gap: 20, alignItems: 'center' }}>
        <h1 className="map-header-home-title">{spaceName || 'Space'}</h1>
        {/* Opens the gallery's filter drawer; the filter sheet shows it up to 900 px. */}
        <IconButton
          className="filter-toggle-button"
          color="inherit"
          aria-label="Show filters"
          edge="start"
          sx={{ mr: 1, display: { md: 'none' } }}
          onClick={() => gallery.setSidebarOpen(true)}
        >
          <MenuIcon />
        </IconButton>
      </div>
      <div className="map-header-home-actions">
        {!isPublic && (
          <Button
            size="small"
            className="map-header-toolbar-btn map-header-select-btn"
            startIcon={<CheckBoxOutlineBlankIcon sx={{ color: '#fff', fontSize: 18 }} />}
            onClick={gallery.toggleSelectMode}
          >
            {gallery.selectMode ? 'Cancel' : 'Select'}
          </Button>
        )}
        {actionBar}
        <div className="map-header-view-sort-group">
          <ToggleButtonGroup
            size="small"
            exclusive
            className="map-header-view-toggle"
            value={gallery.viewMode}
            onChange={(_, value: 'card' | 'list' | null) => {
              if (value) gallery.setViewMode(value);
            }}
          >
            <ToggleButton
              value="card"
              aria-label="Grid view"
              className="map-header-toolbar-toggle-btn"
            >
              <GridViewIcon fontSize="small" />
            </ToggleButton>
            <ToggleButton
              value="list"
              aria-label="List view"
              className="map-header-toolbar-toggle-btn"
            >
              <ViewListIcon fontSize="small" />
            </ToggleButton>
          </ToggleButtonGroup>
          <SortMenu value={gallery.sortOption} onChange={gallery.setSortOption} />
        </div>
      </div>
    </div>
  );
}

function SortMenu({
  value,
  onChange,
}: {
  value: SortOption;
  onChange: (value: SortOption) => void;
}) {
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  return (
    <>
      <IconButton
        size="small"
        className="map-header-sort-trigger"
        sx={{ color: 'rgba(255, 255, 255, 0.7)', borderRadius: 0, padding: '8px' }}
        aria-label={`Sort: ${sortOptionLabels[value]}`}
        onClick={(event: MouseEvent<HTMLElement>) => setAnchor(event.currentTarget)}
      >
        <SortIcon fontSize="small" />
      </IconButton>
      <Menu
        anchorEl={anchor}
        open={!!anchor}
        onClose={() => setAnchor(null)}
        anchorOrigin={{ vertical: 'bottom', horizontal: 'right' }}
        transformOrigin={{ vertical: 'top', horizontal: 'right' }}
        slotProps={{
          paper: { sx: { backgroundColor: '#1a1a1a', color: '#fff', minWidth: 180 } },
        }}
      >
        {(Object.keys(sortOptionLabels) as SortOption[]).map((option) => (
          <MenuItem
            key={option}
            selected={option === value}
            onClick={() => {
              onChange(option);
              setAnchor(null);
            }}
          >
            {sortOptionLabels[option]}
          </MenuItem>
        ))}
      </Menu>
    </>
  );
}
