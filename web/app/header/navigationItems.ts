import School from '@mui/icons-material/School';
import TrackChanges from '@mui/icons-material/TrackChanges';
import Workspaces from '@mui/icons-material/Workspaces';
import type { SvgIconComponent } from '@mui/icons-material';

export interface NavigationItem {
  label: string;
  icon: SvgIconComponent;
  path: string;
}

export const navigationItems: readonly NavigationItem[] = [
  { label: 'Learning', icon: School, path: '/' },
  { label: 'Focus', icon: TrackChanges, path: '/focus' },
  { label: 'Spaces', icon: Workspaces, path: '/spaces' },
];

/** An item is active on its own path, and (except home) on every path that starts with it. */
export function isNavigationItemActive(itemPath: string, currentPath: string): boolean {
  return currentPath === itemPath || (itemPath !== '/' && currentPath.startsWith(itemPath));
}
