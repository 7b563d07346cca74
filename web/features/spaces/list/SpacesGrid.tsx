import Box from '@mui/material/Box';
import Typography from '@mui/material/Typography';
import { motion } from 'framer-motion';
import type { Space } from '../../../data/records';
import { SpaceCard } from './SpaceCard';
import { SpacesPageSkeleton } from './SpacesPageSkeleton';
import type { MonthGroup } from './spacesOrder';
import type { SpaceCardActions } from './useShownSpaces';

/**
 * The listed spaces' cards: placeholders while loading, a line when there
 * are none, by month under the recent focus, else one grid.
 */
export function SpacesGrid({
  isLoading,
  spaces,
  monthGroups,
  gridKey,
  isSearching,
  actions,
  selectMode,
  selectedIds,
  onToggleSelect,
}: {
  isLoading: boolean;
  spaces: readonly Space[];
  monthGroups: readonly MonthGroup[];
  /** The grid is drawn anew when it changes. */
  gridKey: string;
  isSearching: boolean;
  actions: SpaceCardActions;
  selectMode: boolean;
  selectedIds: readonly string[];
  onToggleSelect: (spaceId: string) => void;
}) {
  const card = (space: Space) => (
    <SpaceCard
      key={space.id}
      space={space}
      onOpen={actions.onOpen}
      onRename={actions.onRename}
      onDelete={actions.onDelete}
      selectMode={selectMode}
      isSelected={selectedIds.includes(space.id)}
      onToggleSelect={onToggleSelect}
    />
  );

  if (isLoading) {
    return (
      <div className="spaces-grid-container">
        <div className="spaces-grid">
          {[0, 1, 2, 3].map((n) => (
            <SpacesPageSkeleton key={n} />
          ))}
        </div>
      </div>
    );
  }
  if (spaces.length === 0) {
    return (
      <Box sx={{ py: 4, textAlign: 'center', color: 'rgba(255, 255, 255, 0.7)' }}>
        <Typography variant="h6" component="h2">
          {isSearching ? 'No spaces match your search' : 'No spaces found'}
        </Typography>
      </Box>
    );
  }
  if (monthGroups.length > 0) {
    return (
      <div className="spaces-grid-container">
        <motion.div
          className="spaces-timeline"
          initial={{ opacity: 0 }}
          animate={{ opacity: 1 }}
          transition={{ duration: 0.2 }}
        >
          {monthGroups.map((group) => (
            <section
              key={group.monthKey}
              className="spaces-timeline-section"
              aria-label={group.label}
            >
              <div className="spaces-timeline-section-header">
                <span className="spaces-timeline-section-dot" aria-hidden="true" />
                <span className="spaces-timeline-section-label">{group.label}</span>
                <span className="spaces-timeline-section-count">{group.spaces.length}</span>
              </div>
              <div className="spaces-timeline-section-grid">{group.spaces.map(card)}</div>
            </section>
          ))}
        </motion.div>
      </div>
    );
  }
  return (
    <div className="spaces-grid-container">
      <div className="spaces-grid" key={gridKey}>
        {spaces.map(card)}
      </div>
    </div>
  );
}
