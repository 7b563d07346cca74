import { useCallback, useState } from 'react';
import { selectCurrentUser, useAppDispatch, useAppSelector } from '../../../data/hooks';
import { setloadingStatus } from '../../../data/threads/threadsSlice';
import { threadThunks } from '../../../data/threads/threadThunks';
import { toggleReaction } from '../../../shared/reactions/toggleReaction';
import { centerMapOnThreadEvent } from '../workspaceEvents';

/** A deletion waiting for its confirmation. */
export interface Deletion {
  kind: 'comment' | 'thread';
  id: string;
}

/**
 * What the notes panel's rows share: which comment is hovered, edited,
 * unfolded or has its emoji picker open, the thread a reply goes to, the
 * deletion waiting for its confirmation, and the operations on threads and
 * comments (failures show nothing).
 */
export function useNotesControls(resourceId: string | undefined) {
  const dispatch = useAppDispatch();
  const reactions = useAppSelector((state) => state.threads.reactions);
  const currentUser = useAppSelector(selectCurrentUser);

  const [replyTarget, setReplyTarget] = useState<string | null>(null);
  const [editedComment, setEditedComment] = useState<string | null>(null);
  const [editText, setEditText] = useState('');
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set());
  const [pickerComment, setPickerComment] = useState<string | null>(null);
  const [hoveredComment, setHoveredComment] = useState<string | null>(null);
  const [deletion, setDeletion] = useState<Deletion | null>(null);

  /** Runs a thread or comment operation; failures show nothing. */
  const run = async (operation: () => Promise<unknown>): Promise<boolean> => {
    try {
      await operation();
      return true;
    } catch {
      return false;
    } finally {
      dispatch(setloadingStatus(false));
    }
  };

  const addComment = (threadId: string, text: string) => {
    const comment = text.trim();
    if (!comment || !currentUser?.id) return;
    return run(() =>
      dispatch(threadThunks.addComment({ threadId, comment, createdBy: currentUser.id })).unwrap(),
    );
  };

  const createThreadWithComment = (text: string) => {
    const initialComment = text.trim();
    if (!initialComment || !currentUser?.id || !resourceId) return;
    return run(() =>
      dispatch(
        threadThunks.createThread({ resourceId, positionX: 0, positionY: 0, initialComment }),
      ).unwrap(),
    );
  };

  const startEdit = (commentId: string, text: string) => {
    setEditedComment(commentId);
    setEditText(text);
  };

  const cancelEdit = () => {
    setEditedComment(null);
    setEditText('');
  };

  const saveEdit = async (commentId: string) => {
    const comment = editText.trim();
    if (!comment) return;
    const saved = await run(() =>
      dispatch(threadThunks.editComment({ commentId, comment })).unwrap(),
    );
    if (saved) cancelEdit();
  };

  const react = async (commentId: string, emoji: string) => {
    const request = toggleReaction(dispatch, commentId, reactions[commentId], emoji, currentUser);
    if (!request) return;
    await request;
    setPickerComment(null);
  };

  const closePicker = useCallback(() => setPickerComment(null), []);

  const togglePicker = (commentId: string) =>
    setPickerComment((open) => (open === commentId ? null : commentId));

  const toggleExpanded = (commentId: string) =>
    setExpanded((shown) => {
      const next = new Set(shown);
      if (next.has(commentId)) next.delete(commentId);
      else next.add(commentId);
      return next;
    });

  /** Hovers a comment, or ends the hover of `commentId` when `hovered` is false. */
  const hover = (commentId: string, hovered: boolean) =>
    setHoveredComment((shown) => (hovered ? commentId : shown === commentId ? null : shown));

  const viewOnMap = (threadId: string) =>
    window.dispatchEvent(new CustomEvent(centerMapOnThreadEvent, { detail: { threadId } }));

  const confirmDeletion = () => {
    if (!deletion) return;
    const { kind, id } = deletion;
    void run(() =>
      kind === 'comment'
        ? dispatch(threadThunks.deleteComment(id)).unwrap()
        : dispatch(threadThunks.deleteThread(id)).unwrap(),
    );
  };

  return {
    userId: currentUser?.id,
    replyTarget,
    setReplyTarget,
    editedComment,
    editText,
    setEditText,
    startEdit,
    cancelEdit,
    saveEdit,
    expanded,
    toggleExpanded,
    pickerComment,
    togglePicker,
    closePicker,
    hoveredComment,
    hover,
    react,
    deletion,
    setDeletion,
    confirmDeletion,
    addComment,
    createThreadWithComment,
    viewOnMap,
  };
}

export type NotesControls = ReturnType<typeof useNotesControls>;
