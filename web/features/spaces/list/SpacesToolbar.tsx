import Add from '@mui/icons-material/Add';
import CheckBoxOutlineBlank from '@mui/icons-material/CheckBoxOutlineBlank';
import ChevronLeft from '@mui/icons-material/ChevronLeft';
import ChevronRight from '@mui/icons-material/ChevronRight';
import Delete from '@mui/icons-material/Delete';
import ExpandMore from '@mui/icons-material/ExpandMore';
import Button from '@mui/material/Button';
import IconButton from '@mui/material/IconButton';
import Stack from '@mui/material/Stack';
import Typography from '@mui/material/Typography';
import type { MouseEvent, ReactNode } from 'react';
import { mint } from './SpacesHeading';
import { spacesWord, type PagerState } from './spacesOrder';

const pagerText = {
  fontSize: '0.875rem',
  color: 'rgba(255, 255, 255, 0.7)',
  userSelect: 'none',
} as const;

function PagerArrow(props: {
  label: string;
  disabled: boolean;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <IconButton
      size="small"
      aria-label={props.label}
      disabled={props.disabled}
      onClick={props.onClick}
      sx={{ color: '#fff', '&.Mui-disabled': { opacity: 0.3, color: '#fff' } }}
    >
      {props.children}
    </IconButton>
  );
}

/** The "Select" button, the count and the pager, outside select mode. */
function CountAndPager({
  count,
  pager,
  onSelect,
  onPage,
}: {
  count: number;
  pager: PagerState | null;
  onSelect: () => void;
  /** Goes one page back (-1) or on (+1). */
  onPage: (step: -1 | 1) => void;
}) {
  return (
    <>
      <Button
        className="spaces-gallery-selection-bar-btn spaces-gallery-select-btn"
        startIcon={<CheckBoxOutlineBlank sx={{ color: 'rgba(255,255,255,0.95)', fontSize: 20 }} />}
        onClick={onSelect}
      >
        Select
      </Button>
      <Typography variant="body2" sx={pagerText} className="spaces-count">
        {count} spaces
      </Typography>
      {pager && (
        <>
          <Typography variant="body2" sx={pagerText} className="spaces-range">
            {pager.range}
          </Typography>
          <PagerArrow label="Previous page" disabled={!pager.canGoBack} onClick={() => onPage(-1)}>
            <ChevronLeft />
          </PagerArrow>
          <PagerArrow label="Next page" disabled={!pager.canGoForward} onClick={() => onPage(1)}>
            <ChevronRight />
          </PagerArrow>
        </>
      )}
    </>
  );
}

/** In select mode: how many are selected, "Pin to focus", "Delete" and "Cancel". */
function SelectionBar({
  selectedCount,
  isDeleting,
  onPinMenu,
  onDelete,
  onCancel,
}: {
  selectedCount: number;
  isDeleting: boolean;
  onPinMenu: (anchor: HTMLElement) => void;
  onDelete: () => void;
  onCancel: () => void;
}) {
  return (
    <div className="spaces-gallery-selection-bar">
      <div className="spaces-gallery-selection-bar-status">
        <span className="spaces-gallery-selection-bar-dot" aria-hidden="true" />
        <span className="spaces-gallery-selection-bar-count">
          {selectedCount} {spacesWord(selectedCount)} selected
        </span>
      </div>
      <span className="spaces-gallery-selection-bar-separator" aria-hidden="true" />
      <Button
        className="spaces-gallery-selection-bar-btn spaces-gallery-selection-bar-btn--add"
        startIcon={<Add sx={{ color: mint, fontSize: 18 }} />}
        endIcon={<ExpandMore sx={{ color: 'rgba(255,255,255,0.7)', fontSize: 20 }} />}
        aria-haspopup="menu"
        onClick={(event: MouseEvent<HTMLElement>) => onPinMenu(event.currentTarget)}
      >
        Pin to focus
      </Button>
      <Button
        className="spaces-gallery-selection-bar-btn spaces-gallery-selection-bar-btn--delete"
        startIcon={<Delete sx={{ color: 'rgba(255, 255, 255, 0.6)', fontSize: 18 }} />}
        disabled={isDeleting || selectedCount === 0}
        onClick={onDelete}
      >
        Delete
      </Button>
      <span className="spaces-gallery-selection-bar-separator" aria-hidden="true" />
      <Button
        className="spaces-gallery-selection-bar-btn spaces-gallery-selection-bar-btn--cancel"
        onClick={onCancel}
      >
        Cancel
      </Button>
    </div>
  );
}

export interface SpacesToolbarProps {
  selectMode: boolean;
  count: number;
  pager: PagerState | null;
  selectedCount: number;
  isDeleting: boolean;
  onSelect: () => void;
  onPage: (step: -1 | 1) => void;
  onPinMenu: (anchor: HTMLElement) => void;
  onDelete: () => void;
  onCancel: () => void;
}

/** The right of the list's header: the count and pager, or the selection bar in select mode. */
export function SpacesToolbar({ selectMode, ...props }: SpacesToolbarProps) {
  return (
    <Stack direction="row" alignItems="center" spacing={1}>
      {!selectMode ? (
        <CountAndPager
          count={props.count}
          pager={props.pager}
          onSelect={props.onSelect}
          onPage={props.onPage}
        />
      ) : (
        <SelectionBar
          selectedCount={props.selectedCount}
          isDeleting={props.isDeleting}
          onPinMenu={props.onPinMenu}
          onDelete={props.onDelete}
          onCancel={props.onCancel}
        />
      )}
    </Stack>
  );
}
