import CheckIcon from '@mui/icons-material/Check';
import CheckBoxOutlineBlankIcon from '@mui/icons-material/CheckBoxOutlineBlank';
import CloseIcon from '@mui/icons-material/Close';
import ContentCopyIcon from '@mui/icons-material/ContentCopy';
import DeleteOutlineIcon from '@mui/icons-material/DeleteOutline';
import EditIcon from '@mui/icons-material/Edit';
import GridViewIcon from '@mui/icons-material/GridView';
import MenuIcon from '@mui/icons-material/Menu';
import OpenInNewIcon from '@mui/icons-material/OpenInNew';
import SortIcon from '@mui/icons-material/Sort';
import ViewListIcon from '@mui/icons-material/ViewList';
import {
  Button,
  Dialog,
  DialogActions,
  DialogContent,
  DialogContentText,
  DialogTitle,
  IconButton,
  Menu,
  MenuItem,
  ToggleButton,
  ToggleButtonGroup,
  Tooltip,
} from '@mui/material';
import { useState, type MouseEvent } from 'react';
import toast from 'react-hot-toast';
import { openExternalUrl } from '../../../shared/host/openExternalUrl';
import type { ViewType } from '../../../data/analysis/views';
import { SpaceActionBar } from './SpaceActionBar';

export type SortOption = 'date-desc' | 'date-asc' | 'title-asc' | 'title-desc';

export const sortOptionLabels: Readonly<Record<SortOption, string>> = {
  'date-desc': 'Date (newest first)',
  'date-asc': 'Date (oldest first)',
  'title-asc': 'Title (A\u2013Z)',
  'title-desc': 'Title (Z\u2013A)',
};

export interface SpaceHeaderProps {
  currentView: ViewType;
  spaceId: string;
  spaceName?: string | null;
  contentTitle?: string | null;
  contentLink?: string | null;
  onViewTypeChange: (view: ViewType, options?: { graphTab?: string }) => void;
  onEdit: () => void;
  isPublic: boolean;
  resourceViewMode?: 'card' | 'list';
  onResourceViewModeChange?: (mode: 'card' | 'list') => void;
  selectMode?: boolean;
  onSelectModeToggle?: () => void;
  resourceSortOption?: SortOption;
  onResourceSortOptionChange?: (value: SortOption) => void;
  canEditResourceTitle?: boolean;
  isEditingResourceTitle?: boolean;
  resourceTitleEditValue?: string;
  onResourceTitleEditChange?: (text: string) => void;
  onStartEditResourceTitle?: () => void;
  onSaveResourceTitle?: () => void;
  onCancelResourceTitle?: () => void;
  setOpenResourceSideBar?: (open: boolean) => void;
  onDeleteResource?: () => void;
}

const dialogPaper = { sx: { backgroundColor: '#1a1a1a', color: '#fff' } };

/** The bar at the top of the space page: the space's face over the gallery, the resource's over the workspace. */
export function SpaceHeader(props: SpaceHeaderProps) {
  const {
    currentView,
    spaceId,
    spaceName,
    contentTitle,
    contentLink,
    onViewTypeChange,
    onEdit,
    isPublic,
    resourceViewMode = 'card',
    onResourceViewModeChange,
    selectMode = false,
    onSelectModeToggle,
    resourceSortOption,
    onResourceSortOptionChange,
    canEditResourceTitle = false,
    onStartEditResourceTitle,
    isEditingResourceTitle = false,
    resourceTitleEditValue = '',
    onResourceTitleEditChange,
    onSaveResourceTitle,
    onCancelResourceTitle,
    setOpenResourceSideBar,
    onDeleteResource,
  } = props;
  const [sortAnchor, setSortAnchor] = useState<HTMLElement | null>(null);
  const [isDeleteOpen, setIsDeleteOpen] = useState(false);

  const actionBar = (
    <div className="map-title">
      <SpaceActionBar
        viewType={currentView}
        onEdit={onEdit}
        spaceId={spaceId}
        isPublic={isPublic}
      />
    </div>
  );

  if (currentView === 'resource') {
    return (
      <div className="map-header">
        <div style={{ display: 'flex', gap: 20, alignItems: 'center' }}>
          <h1 className="map-header-home-title">{spaceName || 'Space'}</h1>
          <IconButton
            color="inherit"
            aria-label="menu"
            edge="start"
            sx={{ mr: 1, display: { md: 'none' } }}
            onClick={() => setOpenResourceSideBar?.(true)}
          >
            <MenuIcon />
          </IconButton>
        </div>
        <div className="map-header-home-actions">
          {!isPublic && onSelectModeToggle && (
            <Button
              size="small"
              className="map-header-toolbar-btn map-header-select-btn"
              startIcon={<CheckBoxOutlineBlankIcon sx={{ color: '#fff', fontSize: 18 }} />}
              onClick={onSelectModeToggle}
            >
              {selectMode ? 'Cancel' : 'Select'}
            </Button>
          )}
          {actionBar}
          <div className="map-header-view-sort-group">
            {onResourceViewModeChange && (
              <ToggleButtonGroup
                size="small"
                exclusive
                className="map-header-view-toggle"
                value={resourceViewMode}
                onChange={(_, value: 'card' | 'list' | null) => {
                  if (value) onResourceViewModeChange(value);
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
            )}
            {resourceSortOption && onResourceSortOptionChange && (
              <>
                <IconButton
                  size="small"
                  className="map-header-sort-trigger"
                  sx={{ color: 'rgba(255, 255, 255, 0.7)', borderRadius: 0, padding: '8px' }}
                  aria-label={`Sort: ${sortOptionLabels[resourceSortOption]}`}
                  onClick={(event: MouseEvent<HTMLElement>) => setSortAnchor(event.currentTarget)}
                >
                  <SortIcon fontSize="small" />
                </IconButton>
                <Menu
                  anchorEl={sortAnchor}
                  open={!!sortAnchor}
                  onClose={() => setSortAnchor(null)}
                  anchorOrigin={{ vertical: 'bottom', horizontal: 'right' }}
                  transformOrigin={{ vertical: 'top', horizontal: 'right' }}
                  slotProps={{
                    paper: { sx: { backgroundColor: '#1a1a1a', color: '#fff', minWidth: 180 } },
                  }}
                >
                  {(Object.keys(sortOptionLabels) as SortOption[]).map((value) => (
                    <MenuItem
                      key={value}
                      selected={value === resourceSortOption}
                      onClick={() => {
                        onResourceSortOptionChange(value);
                        setSortAnchor(null);
                      }}
                    >
                      {sortOptionLabels[value]}
                    </MenuItem>
                  ))}
                </Menu>
              </>
            )}
          </div>
        </div>
      </div>
    );
  }

  const copyLink = async () => {
    try {
      await navigator.clipboard.writeText(contentLink ?? '');
      toast.success('Link copied to clipboard');
    } catch {
      toast.error('Failed to copy link');
    }
  };

  return (
    <div className="map-header">
      {(spaceName || contentTitle) && (
        <div className="map-header-breadcrumb">
          <Tooltip title="Back to Home" describeChild>
            <button
              type="button"
              className="map-header-breadcrumb-space"
              onClick={() => onViewTypeChange('resource')}
            >
              <span className="map-header-breadcrumb-space-icon" aria-hidden="true">
                ←
              </span>
              {spaceName || 'Space'}
            </button>
          </Tooltip>
          {(contentTitle != null || isEditingResourceTitle) && (
            <>
              <span className="map-header-breadcrumb-sep">&gt;</span>
              {isEditingResourceTitle ? (
                <div className="map-header-title-edit">
                  <input
                    className="map-header-title-input"
                    value={resourceTitleEditValue}
                    aria-label="Edit resource title"
                    autoFocus
                    onChange={(event) => onResourceTitleEditChange?.(event.target.value)}
                    onKeyDown={(event) => {
                      if (event.key === 'Enter') onSaveResourceTitle?.();
                      else if (event.key === 'Escape') onCancelResourceTitle?.();
                    }}
                  />
                  <IconButton
                    size="small"
                    className="map-header-title-edit-btn save"
                    aria-label="Save title"
                    onClick={() => onSaveResourceTitle?.()}
                  >
                    <CheckIcon fontSize="small" />
                  </IconButton>
                  <IconButton
                    size="small"
                    className="map-header-title-edit-btn cancel"
                    aria-label="Cancel"
                    onClick={() => onCancelResourceTitle?.()}
                  >
                    <CloseIcon fontSize="small" />
                  </IconButton>
                </div>
              ) : (
                <div className="map-header-breadcrumb-title-wrap">
                  <Tooltip title={contentTitle ?? ''}>
                    <span className="map-header-breadcrumb-title">{contentTitle}</span>
                  </Tooltip>
                  {canEditResourceTitle && onStartEditResourceTitle && (
                    <Tooltip title="Edit title">
                      <IconButton
                        size="small"
                        className="map-header-title-action-btn map-header-edit-title-btn"
                        aria-label="Edit title"
                        onClick={onStartEditResourceTitle}
                      >
                        <EditIcon sx={{ fontSize: 16 }} />
                      </IconButton>
                    </Tooltip>
                  )}
                  {contentLink && (
                    <span className="map-header-title-actions">
                      <Tooltip title="Copy link">
                        <IconButton
                          size="small"
                          className="map-header-title-action-btn"
                          aria-label="Copy link"
                          onClick={() => void copyLink()}
                        >
                          <ContentCopyIcon sx={{ fontSize: 16 }} />
                        </IconButton>
                      </Tooltip>
                      <Tooltip title="Open in new tab">
                        <IconButton
                          size="small"
                          className="map-header-title-action-btn"
                          aria-label="Open in new tab"
                          onClick={() => void openExternalUrl(contentLink)}
                        >
                          <OpenInNewIcon sx={{ fontSize: 16 }} />
                        </IconButton>
                      </Tooltip>
                      {onDeleteResource && (
                        <Tooltip title="Delete resource">
                          <IconButton
                            size="small"
                            className="map-header-title-action-btn"
                            aria-label="Delete resource"
                            sx={{ color: 'rgba(255,80,80,0.7)', '&:hover': { color: '#ff4444' } }}
                            onClick={() => setIsDeleteOpen(true)}
                          >
                            <DeleteOutlineIcon sx={{ fontSize: 16 }} />
                          </IconButton>
                        </Tooltip>
                      )}
                    </span>
                  )}
                </div>
              )}
            </>
          )}
        </div>
      )}
      {actionBar}
      <Dialog
        open={isDeleteOpen}
        onClose={() => setIsDeleteOpen(false)}
        slotProps={{ paper: dialogPaper }}
      >
        <DialogTitle>Delete Resource</DialogTitle>
        <DialogContent>
          <DialogContentText sx={{ color: 'rgba(255,255,255,0.8)' }}>
            Are you sure you want to delete this resource? This cannot be undone.
          </DialogContentText>
        </DialogContent>
        <DialogActions>
          <Button sx={{ color: 'rgba(255,255,255,0.8)' }} onClick={() => setIsDeleteOpen(false)}>
            Cancel
          </Button>
          <Button
            color="error"
            variant="contained"
            onClick={() => {
              setIsDeleteOpen(false);
              onDeleteResource?.();
            }}
          >
            Delete
          </Button>
        </DialogActions>
      </Dialog>
    </div>
  );
}
