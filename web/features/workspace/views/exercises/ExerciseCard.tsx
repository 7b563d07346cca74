import BorderColor from '@mui/icons-material/BorderColor';
import Delete from '@mui/icons-material/Delete';
import { LearningStatus, type MemoryPost, type SignalUsefulness } from '../../../../data/records';
import { buttonLike } from '../highlights/activation';
import {
  BranchLearningActions,
  type LearningToggleHandler,
  type SignalChangeHandler,
} from '../highlights/BranchLearningActions';
import { copyText } from '../highlights/copyText';
import { exerciseTitle } from './exerciseEntries';

const previewLength = 150;

export interface ExerciseCardProps {
  post: MemoryPost;
  branchIndex: number;
  signalStrength?: SignalUsefulness | string | null;
  learningStatus?: LearningStatus;
  memoryId?: string;
  onSignalStrengthChange?: SignalChangeHandler;
  onToggleLearningStatus?: LearningToggleHandler;
  onOpenModal: () => void;
  /** Opens the exercise in the carousel with its edit box open. */
  onEdit?: () => void;
  /** Deletes the exercise, without asking. */
  onDelete?: () => void;
  isPublic?: boolean;
}

/** Whether an exercise may be edited and deleted: only one not derived from a branch, off the public page. */
export function exerciseIsEditable(post: MemoryPost, isPublic: boolean): boolean {
  return !post.inspiredBy && !isPublic;
}

/** The edit and delete buttons of an exercise, on its card and in the carousel. */
export function ExerciseEditButtons({
  onEdit,
  onDelete,
}: {
  onEdit: () => void;
  onDelete: () => void;
}) {
  const buttons = [
    { label: 'Edit exercise', Icon: BorderColor, act: onEdit },
    { label: 'Delete exercise', Icon: Delete, act: onDelete },
  ];
  return buttons.map(({ label, Icon, act }) => (
    <button
      key={label}
      type="button"
      className="exercise-action-btn"
      title={label}
      aria-label={label}
      onClick={(event) => {
        event.stopPropagation();
        act();
      }}
    >
      <Icon fontSize="small" />
    </button>
  ));
}

/** One exercise in the grid: its title, the start of its text and its branch's learning actions. */
export function ExerciseCard({
  post,
  branchIndex,
  signalStrength = null,
  learningStatus = LearningStatus.New,
  memoryId = '',
  onSignalStrengthChange,
  onToggleLearningStatus,
  onOpenModal,
  onEdit,
  onDelete,
  isPublic = false,
}: ExerciseCardProps) {
  const content = post.content ?? '';
  const long = content.length > previewLength;
  const title = exerciseTitle(post);
  return (
    <article className="exercise-card" aria-label={title}>
      <div className="exercise-card-top" {...buttonLike(onOpenModal)}>
        <h3 className="exercise-card-title">{title}</h3>
      </div>
      <div className="exercise-card-bottom">
        <div className="exercise-card-preview" onClick={onOpenModal}>
          <p className="exercise-content-preview">
            {long ? content.slice(0, previewLength) : content}
            {long && (
              <>
                {'... '}
                <span
                  className="read-more-link"
                  {...buttonLike(onOpenModal)}
                  onClick={(event) => {
                    event.stopPropagation();
                    onOpenModal();
                  }}
                >
                  Read More
                </span>
              </>
            )}
          </p>
        </div>
        <div className="exercise-card-actions">
          <BranchLearningActions
            branchIndex={branchIndex}
            memoryId={memoryId}
            signalStrength={signalStrength}
            learningStatus={learningStatus}
            onSignalStrengthChange={onSignalStrengthChange}
            onToggleLearningStatus={onToggleLearningStatus}
            onCopy={() => copyText(content)}
          >
            {exerciseIsEditable(post, isPublic) && onEdit && onDelete && (
              <ExerciseEditButtons onEdit={onEdit} onDelete={onDelete} />
            )}
          </BranchLearningActions>
        </div>
      </div>
    </article>
  );
}
