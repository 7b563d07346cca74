import { useCallback, useEffect, useMemo, useState } from 'react';
import { useAppDispatch, useAppSelector } from '../../../../data/hooks';
import { selectPostsBySection } from '../../../../data/memory/memorySlice';
import { memoryThunks } from '../../../../data/memory/memoryThunks';
import { sectionKey, type AnalysisHierarchy, type MemoryPost } from '../../../../data/records';
import { AddExerciseCard } from './AddExerciseCard';
import { ExerciseCard } from './ExerciseCard';
import { ExerciseCarouselModal } from './ExerciseCarouselModal';
import { buildExerciseEntries, learnedWidth, type ExerciseEntry } from './exerciseEntries';
import { deleteExercise, updateExercise } from './exerciseThunks';
import { useExerciseLearning } from './useExerciseLearning';
import '../highlights/highlightCards.css';
import './exercises.css';

export interface ExercisesViewProps {
  analysisData?: AnalysisHierarchy;
  spaceId: string;
  resourceId: string;
  isPublic?: boolean;
  accessToken?: string;
}

/** What became of an exercise since the sections were loaded: saved with a new text, or deleted. */
type ExerciseChange = { deleted: true } | { deleted: false; post: MemoryPost };

interface OpenExercise {
  index: number;
  editing: boolean;
}

const doNothing = () => undefined;

/** The exercises of an analysis: a grid of cards and a carousel that reads them one at a time. */
export default function ExercisesView({
  analysisData,
  spaceId,
  resourceId,
  isPublic = false,
  accessToken,
}: ExercisesViewProps) {
  const dispatch = useAppDispatch();
  const sections = useAppSelector(selectPostsBySection);
  const [open, setOpen] = useState<OpenExercise | null>(null);
  const [changes, setChanges] = useState<Record<string, ExerciseChange>>({});
  const learning = useExerciseLearning(spaceId, resourceId);

  // The posts are loading until the load for the current ids has answered.
  const token = isPublic ? accessToken : undefined;
  const loadKey = spaceId && resourceId ? JSON.stringify([spaceId, resourceId, token]) : null;
  const [answeredKey, setAnsweredKey] = useState<string | null>(null);
  const loading = loadKey !== null && answeredKey !== loadKey;

  useEffect(() => {
    if (!spaceId || !resourceId) return;
    let current = true;
    const key = JSON.stringify([spaceId, resourceId, token]);
    dispatch(
      memoryThunks.getPostsBySpaceIdResourceId({ spaceId, resourceId, accessToken: token }),
    ).finally(() => {
      if (current) setAnsweredKey(key);
    });
    return () => {
      current = false;
    };
  }, [dispatch, spaceId, resourceId, token]);

  const entries = useMemo(
    () =>
      buildExerciseEntries(analysisData, sections).flatMap((entry): ExerciseEntry[] => {
        const change = changes[entry.post.id];
        if (!change) return [entry];
        return change.deleted ? [] : [{ ...entry, post: change.post }];
      }),
    [analysisData, sections, changes],
  );
  const learned = entries.filter((entry) => entry.learningStatus === 'Learned').length;

  const onDelete = useCallback(
    (entry: ExerciseEntry) => {
      const { id } = entry.post;
      void dispatch(deleteExercise({ exerciseId: id, branchId: sectionKey(entry.branchIndex) }))
        .unwrap()
        .then((deleted) => {
          if (deleted) setChanges((all) => ({ ...all, [id]: { deleted: true } }));
        })
        .catch(doNothing);
    },
    [dispatch],
  );

  const onUpdate = useCallback(
    (entry: ExerciseEntry, content: string) => {
      const { post } = entry;
      void dispatch(updateExercise({ exerciseId: post.id, title: post.title, content }))
        .unwrap()
        .then((changed) => {
          if (!changed) return;
          const saved = { ...post, content: changed.content ?? content };
          setChanges((all) => ({ ...all, [post.id]: { deleted: false, post: saved } }));
        })
        .catch(doNothing);
    },
    [dispatch],
  );

  const onNavigate = useCallback((index: number) => setOpen({ index, editing: false }), []);
  const onClose = useCallback(() => setOpen(null), []);
  const handlers = isPublic ? {} : learning;

  return (
    <div className="content-view connect-dots-view">
      <div className="dashboard-widget">
        {!isPublic && (
          <div className="learning-flow">
            <div className="progress-row">
              <div className="progress-bar">
                <div
                  className="progress-fill"
                  style={{ width: `${learnedWidth(learned, entries.length)}%` }}
                />
              </div>
              <span className="progress-text">
                {`${learned}/${entries.length}  `}
                <span className="learned-text">Learned</span>
                {learned > 0 && <span className="learned-icon"> ✨</span>}
              </span>
            </div>
          </div>
        )}
        {loading ? (
          <div className="loading-exercises">Loading exercises...</div>
        ) : (
          <div className="exercises-grid">
            {entries.map((entry, index) => (
              <ExerciseCard
                key={entry.post.id}
                post={entry.post}
                branchIndex={entry.branchIndex}
                signalStrength={entry.signalStrength}
                learningStatus={entry.learningStatus}
                memoryId={entry.memoryId}
                {...handlers}
                isPublic={isPublic}
                onOpenModal={() => setOpen({ index, editing: false })}
                onEdit={() => setOpen({ index, editing: true })}
                onDelete={() => onDelete(entry)}
              />
            ))}
            <AddExerciseCard onClick={doNothing} />
          </div>
        )}
      </div>
      {open && entries.length > 0 && (
        <ExerciseCarouselModal
          exercises={entries}
          activeIndex={Math.min(open.index, entries.length - 1)}
          startEditing={open.editing}
          onClose={onClose}
          onNavigate={onNavigate}
          {...handlers}
          onUpdate={onUpdate}
          onDelete={onDelete}
          isPublic={isPublic}
        />
      )}
    </div>
  );
}
