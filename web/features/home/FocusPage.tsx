import TrackChanges from '@mui/icons-material/TrackChanges';
import { MotionConfig } from 'framer-motion';
import { useCallback, useState } from 'react';
import { FloatingAgentsCanvas } from './backgrounds/FloatingAgentsCanvas';
import { SpaceCanvas } from './backgrounds/SpaceCanvas';
import { FocusGoalsSidebar } from './focus/goals/FocusGoalsSidebar';
import { useFocusGoals } from './focus/goals/useFocusGoals';
import { FocusProgress } from './focus/FocusProgress';
import { FocusSpacesStrip } from './focus/FocusSpacesStrip';
import type { FocusSpaceParts } from './focus/focusSpaceParts';
import { GapQueueList } from './focus/GapQueueList';
import { FocusGraphView } from './focus/graph/FocusGraph';
import { useGapQueue } from './focus/useGapQueue';
import './focus/focus.css';

export type FocusView = 'list' | 'graph' | 'space';

const views: { view: FocusView; label: string }[] = [
  { view: 'list', label: 'List' },
  { view: 'graph', label: 'Graph' },
  { view: 'space', label: 'Space' },
];

const noNodes: never[] = [];

export type FocusPageProps = FocusSpaceParts;

/** The user's goals on the left; on the right, what to learn next for the selected one. */
export default function FocusPage({ SpaceCard, useSpaceActions }: FocusPageProps) {
  const [view, setView] = useState<FocusView>('list');
  const [reloads, setReloads] = useState(0);
  const onCreated = useCallback(() => setReloads((n) => n + 1), []);
  const { goals, selectedId, creating, create, select, remove } = useFocusGoals(onCreated);
  const selectedGoal = goals.find((goal) => goal.id === selectedId);
  const { queue, loading, error } = useGapQueue(selectedGoal?.id ?? null, reloads);
  const showList = useCallback(() => setView('list'), []);

  const graphFor = queue && selectedGoal && queue.goalId === selectedGoal.id ? queue : null;

  // Under reduced motion the rows and cards appear without sliding in.
  return (
    <MotionConfig reducedMotion="user">
      <div className="focus-page">
        <SpaceCanvas />
        <FloatingAgentsCanvas />
        <div className="focus-content">
          <div className="focus-layout">
            <FocusGoalsSidebar
              goals={goals}
              selectedId={selectedGoal?.id ?? null}
              creating={creating}
              onCreate={create}
              onSelect={(id) => void select(id)}
              onRemove={(id) => void remove(id)}
            />
            <div className="focus-main">
              {!selectedGoal ? (
                <div className="focus-empty">
                  <TrackChanges
                    sx={{ fontSize: 48, color: 'rgba(167,139,250,0.4)' }}
                    aria-hidden="true"
                  />
                  <div>Select a goal from the left to see what to learn next.</div>
                </div>
              ) : (
                <section className="focus-section focus-section--learn">
                  <div className="leaderboard-column learning-theme">
                    <div className="learning-header focus-learning-header">
                      <div className="focus-learn-next-title-block">
                        <h2 className="learning-title">🕐 What to learn next</h2>
                        <div className="focus-learn-next-hint">
                          You can ⌘/Ctrl+click to open in a new tab
                        </div>
                      </div>
                      {queue && view !== 'space' && <FocusProgress queue={queue} />}
                      <div className="focus-view-toggle" role="group" aria-label="View">
                        {views.map((entry) => (
                          <button
                            key={entry.view}
                            type="button"
                            className={`focus-view-btn${view === entry.view ? ' focus-view-btn--active' : ''}`}
                            aria-pressed={view === entry.view}
                            onClick={() => setView(entry.view)}
                          >
                            {entry.label}
                          </button>
                        ))}
                      </div>
                    </div>
                    <div
                      className={`column-content${view === 'space' ? ' column-content--space-tab' : ''}`}
                    >
                      {view === 'list' && (
                        <GapQueueList items={queue?.queue} loading={loading} error={error} />
                      )}
                      {view === 'graph' &&
                        (error ? (
                          <div className="gap-queue-empty gap-queue-empty--error" role="alert">
                            {error}
                          </div>
                        ) : (
                          <div className="focus-graph-panel">
                            <FocusGraphView
                              key={selectedGoal.id}
                              nodes={graphFor?.nodes ?? noNodes}
                              edges={graphFor?.edges ?? noNodes}
                              onViewListForLens={showList}
                            />
                            {loading && (
                              <div
                                className="focus-graph-loading-hint"
                                aria-busy="true"
                                aria-live="polite"
                              >
                                Finding your best next resources…
                              </div>
                            )}
                            {!queue && !loading && (
                              <div className="focus-graph-empty-hint" role="status">
                                No graph data yet.
                              </div>
                            )}
                          </div>
                        ))}
                      {view === 'space' && (
                        <div className="focus-space-tab">
                          <FocusSpacesStrip
                            activeGoal={selectedGoal}
                            goals={goals}
                            SpaceCard={SpaceCard}
                            useSpaceActions={useSpaceActions}
                          />
                        </div>
                      )}
                    </div>
                  </div>
                </section>
              )}
            </div>
          </div>
        </div>
      </div>
    </MotionConfig>
  );
}
