import FilterList from '@mui/icons-material/FilterList';
import Schedule from '@mui/icons-material/Schedule';
import Storage from '@mui/icons-material/Storage';
import TrackChanges from '@mui/icons-material/TrackChanges';
import ViewModule from '@mui/icons-material/ViewModule';
import Box from '@mui/material/Box';
import IconButton from '@mui/material/IconButton';
import Stack from '@mui/material/Stack';
import Typography from '@mui/material/Typography';
import type { ReactNode } from 'react';
import { recentFocusId, type FocusGoal } from '../../../data/focus/userMemory';
import { spacePermissionIcons } from './SpaceFilterSidebar';
import {
  isSpacePermission,
  spacePermissionLabels,
  spaceVolumeFilters,
  type SpaceVolumeId,
} from './spaceFilters';

export const mint = '#06e19e';
const headerIcon = { fontSize: '1.25rem' } as const;

/** What the list shows, as its heading says it: the focus, else the filter. */
export interface ListedScope {
  activeFocusId: string | null;
  focusedGoal: FocusGoal | undefined;
  activeFilter: string | null;
  volumeFilter: SpaceVolumeId | null;
}

function headingOf({ activeFocusId, focusedGoal, activeFilter, volumeFilter }: ListedScope): {
  icon: ReactNode;
  title: ReactNode;
} {
  if (activeFocusId !== null) {
    const isRecent = activeFocusId === recentFocusId;
    const Icon = isRecent ? Schedule : TrackChanges;
    return {
      icon: <Icon sx={{ ...headerIcon, color: mint }} />,
      title: (
        <>
          Focused on{' '}
          <Box component="span" sx={{ color: mint, fontWeight: 700 }}>
            {isRecent ? 'Recent' : (focusedGoal?.payload?.shortName ?? '')}
          </Box>
        </>
      ),
    };
  }
  const iconSx = { ...headerIcon, color: 'rgba(255,255,255,0.9)' };
  const volume = spaceVolumeFilters.find((entry) => entry.id === volumeFilter);
  const permission = spacePermissionLabels.find((entry) => entry.type === activeFilter);
  if (volume) return { icon: <Storage sx={iconSx} />, title: volume.label };
  if (permission && isSpacePermission(activeFilter)) {
    const Icon = spacePermissionIcons[activeFilter];
    return { icon: <Icon sx={iconSx} />, title: permission.label };
  }
  return { icon: <ViewModule sx={iconSx} />, title: 'All' };
}

/** The filter button (below the wide layout's width), the icon and the heading of the list. */
export function SpacesHeading({
  scope,
  filtersOpen,
  onToggleFilters,
}: {
  scope: ListedScope;
  filtersOpen: boolean;
  onToggleFilters: () => void;
}) {
  const { icon, title } = headingOf(scope);
  return (
    <Stack direction="row" alignItems="center" spacing={1}>
      <IconButton
        className="filter-toggle-button"
        aria-label={filtersOpen ? 'Hide filters' : 'Show filters'}
        aria-expanded={filtersOpen}
        onClick={onToggleFilters}
        sx={{ display: { xs: 'inline-flex', md: 'none' }, color: '#fff', p: '8px' }}
      >
        <FilterList />
      </IconButton>
      {icon}
      <Typography
        component="h1"
        className="panel-header-title"
        sx={{
          fontSize: '1.5rem',
          fontWeight: 500,
          ...(scope.activeFocusId !== null ? { color: 'rgba(255,255,255,0.9)' } : {}),
        }}
      >
        {title}
      </Typography>
    </Stack>
  );
}
