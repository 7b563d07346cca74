import CircularProgress from '@mui/material/CircularProgress';
import { motion } from 'framer-motion';
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useNavigate } from 'react-router';
import type { FocusGoal } from '../../../data/focus/userMemory';
import { useAppSelector } from '../../../data/hooks';
import {
  applyFocusOverrides,
  buildFocusOverrides,
  getFocusOverrides,
  rankSpacesForGoal,
  type RelevanceTier,
} from '../../../data/ranking/spaceRanking';
import type { ApiEnvelope, Space } from '../../../data/records';
import { listSharedSpaces, listUserSpaces } from '../../../data/spaces/spaceService';
import { selectCurrentUser } from '../../../data/users/userSlice';
import type { FocusSpaceParts } from './focusSpaceParts';

export const stripLength = 5;
const listLimit = 200;

export interface StripSpace {
  space: Space;
  tier: RelevanceTier;
}

/**
 * The spaces of a goal: the pinned ones first (tier "high"), then the ranked
 * ones that are neither pinned nor removed; at most five. A goal without a
 * model has none.
 */
export function stripSpaces(
  goal: FocusGoal,
  goals: readonly FocusGoal[],
  spaces: readonly Space[],
): StripSpace[] {
  const model = goal.payload?.model;
  if (!model) return [];
  const override = getFocusOverrides(buildFocusOverrides([...goals]), goal.id);
  return applyFocusOverrides(rankSpacesForGoal([...spaces], model), spaces, override)
    .slice(0, stripLength)
    .map((entry) => ({
      space: entry.space,
      tier: entry.pinned ? 'high' : (entry.ranked?.tier ?? 'low'),
    }));
}

const spacesOf = (body: unknown): Space[] => {
  const data = (body as ApiEnvelope<Space[]> | null | undefined)?.data;
  return Array.isArray(data) ? data : [];
};

const ignore = () => undefined;

export interface FocusSpacesStripProps extends FocusSpaceParts {
  activeGoal: FocusGoal;
  goals: readonly FocusGoal[];
}

/** The spaces that fit the selected goal, with a way to the spaces page focused on it. */
export function FocusSpacesStrip({
  activeGoal,
  goals,
  SpaceCard,
  useSpaceActions,
}: FocusSpacesStripProps) {
  const navigate = useNavigate();
  const userId = useAppSelector(selectCurrentUser)?.id;
  const model = activeGoal.payload?.model;
  // One token per load; the strip shows the spaces of the last load that ended.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const load = useMemo(() => ({}), [activeGoal.id, model, userId, goals]);
  const [settled, setSettled] = useState<{ load: object | null; shown: StripSpace[] }>({
    load: null,
    shown: [],
  });
  const loading = settled.load !== load;
  const shown = settled.shown;
  const goalRef = useRef({ activeGoal, goals });
  useLayoutEffect(() => {
    goalRef.current = { activeGoal, goals };
  });

  useEffect(() => {
    let current = true;
    const fetchSpaces = async (): Promise<Space[] | null> => {
      if (!userId) return null;
      const [own, shared] = await Promise.all([
        listUserSpaces(userId, { viewMode: 'all', limit: listLimit }),
        listSharedSpaces(userId, { limit: listLimit }),
      ]);
      return [...spacesOf(own), ...spacesOf(shared)];
    };
    fetchSpaces().then(
      (spaces) => {
        if (!current) return;
        const { activeGoal: goal, goals: all } = goalRef.current;
        setSettled((prev) => ({
          load,
          shown: spaces ? stripSpaces(goal, all, spaces) : prev.shown,
        }));
      },
      () => current && setSettled((prev) => ({ load, shown: prev.shown })),
    );
    return () => {
      current = false;
    };
  }, [load, userId]);

  const shownSpaces = useMemo(() => shown.map((entry) => entry.space), [shown]);
  const { handleOpenSpace } = useSpaceActions(shownSpaces);

  if (loading) {
    return (
      <div className="goal-rank-banner goal-rank-banner--loading" role="status">
        <CircularProgress size={20} sx={{ color: 'rgba(255,255,255,0.5)' }} />
        <span>Finding relevant spaces…</span>
      </div>
    );
  }

  const createSpace = () => void navigate('/create-space');
  const onCreateKey = (event: KeyboardEvent) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    createSpace();
  };

  return (
    <motion.div
      className="goal-rank-banner"
      initial={{ opacity: 0, y: 8 }}
      animate={{ opacity: 1, y: 0 }}
      transition={{ duration: 0.35 }}
    >
      <div className="goal-rank-canvas">
        <div className="goal-rank-header">
          <button
            type="button"
            className="goal-rank-see-all"
            onClick={() => void navigate(`/spaces?focus=${encodeURIComponent(activeGoal.id)}`)}
          >
            See more →
          </button>
        </div>
        {shown.length > 0 ? (
          <div className="goal-rank-list goal-rank-list--carousel">
            {shown.map(({ space, tier }, index) => (
              <div className={`goal-rank-card goal-rank-card--${(index % 4) + 1}`} key={space.id}>
                <SpaceCard
                  space={space}
                  relevanceTier={tier}
                  onOpen={handleOpenSpace}
                  onRename={ignore}
                  onDelete={ignore}
                />
              </div>
            ))}
          </div>
        ) : (
          <div className="goal-rank-banner--empty">
            Not dedicated space for this goal yet.
            {' You can '}
            <span
              className="goal-rank-banner--empty-link"
              role="button"
              tabIndex={0}
              onClick={createSpace}
              onKeyDown={onCreateKey}
            >
              Create Space
            </span>
          </div>
        )}
      </div>
    </motion.div>
  );
}
