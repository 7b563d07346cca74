import type { MouseEvent } from 'react';
import type { FocusGoal } from '../../../../data/focus/userMemory';
import { GoalCaptureForm } from './GoalCaptureForm';

export interface FocusGoalsSidebarProps {
  goals: readonly FocusGoal[];
  selectedId: string | null;
  creating: boolean;
  onCreate: (goalText: string) => Promise<void>;
  onSelect: (goalId: string) => void;
  onRemove: (goalId: string) => void;
}

/** The left column of the focus page: the goal input and the user's goals. */
export function FocusGoalsSidebar({
  goals,
  selectedId,
  creating,
  onCreate,
  onSelect,
  onRemove,
}: FocusGoalsSidebarProps) {
  return (
    <aside className="focus-sidebar" aria-label="Focus goals">
      <div className="focus-sidebar-input">
        <GoalCaptureForm onSubmit={onCreate} isLoading={creating} />
      </div>
      <div className="focus-goals-list-wrap">
        <div className="focus-goals-list-label" id="focus-goals-list-label">
          Focus
        </div>
        <div className="focus-goals-list" role="list" aria-labelledby="focus-goals-list-label">
          {goals.map((goal) => {
            const shortName = goal.payload?.shortName ?? '';
            const active = goal.id === selectedId;
            const remove = (event: MouseEvent) => {
              event.stopPropagation();
              onRemove(goal.id);
            };
            return (
              <div className="focus-goal-item-wrap" role="listitem" key={goal.id}>
                <button
                  type="button"
                  className={`focus-goal-item${active ? ' focus-goal-item--active' : ''}`}
                  title={goal.payload?.goalText ?? ''}
                  aria-pressed={active}
                  onClick={() => onSelect(goal.id)}
                >
                  <span className="focus-goal-item-label">🎯 {shortName}</span>
                </button>
                <button
                  type="button"
                  className="focus-goal-item-delete"
                  aria-label={`Remove goal: ${shortName}`}
                  onClick={remove}
                >
                  ×
                </button>
              </div>
            );
          })}
        </div>
        {goals.length === 0 && (
          <div className="focus-goals-empty">No goals yet. Add one above.</div>
        )}
      </div>
    </aside>
  );
}
