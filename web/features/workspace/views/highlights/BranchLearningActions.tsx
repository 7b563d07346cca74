import ContentCopy from '@mui/icons-material/ContentCopy';
import type { ReactNode } from 'react';
import {
  LearningStatus,
  SignalUsefulness,
  toSignalUsefulnessScore,
  type SignalUsefulnessKey,
} from '../../../../data/records';
import { buttonLike } from './activation';
import './branchLearningActions.css';

export type SignalChangeHandler = (
  branchIndex: number,
  usefulness: SignalUsefulness,
  memoryId: string,
  status: LearningStatus,
) => void;

export type LearningToggleHandler = (
  branchIndex: number,
  status: LearningStatus,
  memoryId: string,
) => void;

export interface BranchLearningActionsProps {
  branchIndex: number;
  memoryId?: string;
  /** The usefulness label as stored; any other text is shown but lights no bar. */
  signalStrength?: SignalUsefulness | string | null;
  learningStatus?: LearningStatus | string | null;
  onSignalStrengthChange?: SignalChangeHandler;
  onToggleLearningStatus?: LearningToggleHandler;
  onCopy?: () => void;
  showSignal?: boolean;
  showLearningStatus?: boolean;
  showCopy?: boolean;
  className?: string;
  children?: ReactNode;
}

const bars: readonly SignalUsefulnessKey[] = ['NotUseful', 'Useful', 'VeryUseful'];

/**
 * The learning actions of one analysis branch: the three usefulness bars,
 * the learned / new toggle and the copy button, then any further buttons.
 * Without a memory record the bars and the toggle show the values but do not
 * react. Clicks inside never reach a clickable container around it.
 */
export function BranchLearningActions({
  branchIndex,
  memoryId = '',
  signalStrength = null,
  learningStatus = LearningStatus.New,
  onSignalStrengthChange,
  onToggleLearningStatus,
  onCopy,
  showSignal = true,
  showLearningStatus = true,
  showCopy = true,
  className = '',
  children,
}: BranchLearningActionsProps) {
  const status: LearningStatus =
    learningStatus === LearningStatus.Learned ? LearningStatus.Learned : LearningStatus.New;
  const learned = status === LearningStatus.Learned;
  const score = toSignalUsefulnessScore(signalStrength);
  const signalReacts = memoryId !== '' && onSignalStrengthChange !== undefined && showSignal;
  const statusReacts =
    memoryId !== '' && onToggleLearningStatus !== undefined && showLearningStatus;

  return (
    <div
      className={className ? `branch-learning-actions ${className}` : 'branch-learning-actions'}
      onClick={(event) => event.stopPropagation()}
    >
      {showSignal && (
        <div className="branch-learning-actions-signal">
          {bars.map((key, index) => {
            const label = SignalUsefulness[key];
            const lit = signalStrength != null && score >= index + 1;
            const classes = ['branch-learning-actions-signal-bar'];
            if (lit) classes.push('active');
            if (signalReacts) classes.push('clickable');
            return (
              <div
                key={key}
                className={classes.join(' ')}
                title={label}
                {...(signalReacts
                  ? buttonLike(() => onSignalStrengthChange(branchIndex, label, memoryId, status))
                  : {})}
              />
            );
          })}
          <span className="branch-learning-actions-signal-label">
            {signalStrength ? signalStrength : 'No signal'}
          </span>
        </div>
      )}
      {showLearningStatus && (
        <button
          type="button"
          className={[
            'branch-learning-actions-complete',
            learned ? 'marked' : '',
            statusReacts ? 'clickable' : '',
          ]
            .filter(Boolean)
            .join(' ')}
          disabled={!statusReacts}
          title={statusReacts ? (learned ? 'Mark as incomplete' : 'Mark as complete') : undefined}
          onClick={() =>
            onToggleLearningStatus?.(
              branchIndex,
              learned ? LearningStatus.New : LearningStatus.Learned,
              memoryId,
            )
          }
        >
          {learned ? (
            <span className="branch-learning-actions-learned">
              <span className="branch-learning-actions-icon-circle">
                <span className="branch-learning-actions-badge-icon">✓</span>
              </span>
              <span className="branch-learning-actions-badge-text">Learned</span>
              <span className="branch-learning-actions-sparkle">✨</span>
            </span>
          ) : (
            <span className="branch-learning-actions-new">
              <span className="branch-learning-actions-icon-circle">
                <span className="branch-learning-actions-badge-icon">✓</span>
              </span>
              <span className="branch-learning-actions-badge-text">New</span>
            </span>
          )}
        </button>
      )}
      {showCopy && (
        <button
          type="button"
          className="branch-learning-actions-copy"
          title="Copy"
          aria-label="Copy"
          disabled={!onCopy}
          onClick={() => onCopy?.()}
        >
          <ContentCopy fontSize="small" />
        </button>
      )}
      {children}
    </div>
  );
}
