import GroupOutlined from '@mui/icons-material/GroupOutlined';
import LockOutlined from '@mui/icons-material/LockOutlined';
import PublicOutlined from '@mui/icons-material/PublicOutlined';
import Schedule from '@mui/icons-material/Schedule';
import Storage from '@mui/icons-material/Storage';
import TrackChanges from '@mui/icons-material/TrackChanges';
import type { ReactNode } from 'react';
import { recentFocusId, type FocusGoal } from '../../../data/focus/userMemory';
import {
  SpacePermission,
  spacePermissionLabels,
  spaceVolumeFilters,
  type SpaceFilters,
  type SpaceVolumeId,
} from './spaceFilters';

export const spacePermissionIcons: Record<SpacePermission, typeof LockOutlined> = {
  [SpacePermission.PRIVATE_SPACE]: LockOutlined,
  [SpacePermission.TEAM_SPACE]: GroupOutlined,
  [SpacePermission.PUBLIC_SPACE]: PublicOutlined,
};

export interface SpaceFilterItemProps {
  icon: ReactNode;
  label: string;
  isSelected: boolean;
  onClick: () => void;
}

export function SpaceFilterItem({ icon, label, isSelected, onClick }: SpaceFilterItemProps) {
  return (
    <button
      type="button"
      className={`resource-filter-sidebar-item${isSelected ? ' resource-filter-sidebar-item--selected' : ''}`}
      aria-pressed={isSelected}
      onClick={onClick}
    >
      <span className="resource-filter-sidebar-item-icon">{icon}</span>
      <span className="resource-filter-sidebar-item-label">{label}</span>
    </button>
  );
}

export interface SpaceFilterSidebarProps {
  activeFilter: string | null;
  setActiveFilter: (filter: SpacePermission | null) => void;
  filters: SpaceFilters;
  updateVolumeFilter: (id: SpaceVolumeId | null) => void;
  goals?: readonly FocusGoal[];
  activeFocusId: string | null;
  onFocusChange: (focusId: string | null) => void;
}

/** Focus, permission and volume filters; choosing one kind clears the other two. */
export function SpaceFilterSidebar({
  activeFilter,
  setActiveFilter,
  filters,
  updateVolumeFilter,
  goals = [],
  activeFocusId,
  onFocusChange,
}: SpaceFilterSidebarProps) {
  const chooseFocus = (focusId: string) => {
    setActiveFilter(null);
    updateVolumeFilter(null);
    onFocusChange(activeFocusId === focusId ? null : focusId);
  };
  const choosePermission = (permission: SpacePermission) => {
    onFocusChange(null);
    updateVolumeFilter(null);
    setActiveFilter(permission);
  };
  const chooseVolume = (id: SpaceVolumeId) => {
    if (filters.volumeFilter === id) {
      updateVolumeFilter(null);
      return;
    }
    onFocusChange(null);
    setActiveFilter(null);
    updateVolumeFilter(id);
  };

  return (
    <nav
      className="resource-filter-sidebar"
      aria-label="Filter spaces by focus, permission, time, and volume"
    >
      <div className="resource-filter-sidebar-scroll">
        <div className="resource-filter-sidebar-section">
          <div className="resource-filter-sidebar-group-label">By Focus</div>
          <SpaceFilterItem
            icon={<Schedule fontSize="small" />}
            label="Recent"
            isSelected={activeFocusId === recentFocusId}
            onClick={() => chooseFocus(recentFocusId)}
          />
          {goals.map((goal) => (
            <SpaceFilterItem
              key={goal.id}
              icon={<TrackChanges fontSize="small" />}
              label={goal.payload?.shortName ?? ''}
              isSelected={activeFocusId === goal.id}
              onClick={() => chooseFocus(goal.id)}
            />
          ))}
        </div>
        <div className="resource-filter-sidebar-section">
          <div className="resource-filter-sidebar-group-label">By Permission</div>
          {spacePermissionLabels.map(({ type, label }) => {
            const Icon = spacePermissionIcons[type];
            return (
              <SpaceFilterItem
                key={type}
                icon={<Icon fontSize="small" />}
                label={label}
                isSelected={activeFilter === type}
                onClick={() => choosePermission(type)}
              />
            );
          })}
        </div>
        <div className="resource-filter-sidebar-section">
          <div className="resource-filter-sidebar-group-label">By Volume</div>
          {spaceVolumeFilters.map(({ id, label }) => (
            <SpaceFilterItem
              key={id}
              icon={<Storage fontSize="small" />}
              label={label}
              isSelected={filters.volumeFilter === id}
              onClick={() => chooseVolume(id)}
            />
          ))}
        </div>
      </div>
    </nav>
  );
}
