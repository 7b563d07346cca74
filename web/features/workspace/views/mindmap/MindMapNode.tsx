import { Handle, Position, type NodeProps } from '@xyflow/react';
import {
  memo,
  useContext,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent,
  type SyntheticEvent,
} from 'react';
import toast from 'react-hot-toast';
import { useParams } from 'react-router';
import { useAppDispatch } from '../../../../data/hooks';
import { resourceThunks } from '../../../../data/resources/resourceThunks';
import { LabelText } from './labelText';
import type { MapNode } from './layout';
import { MindMapContext } from './mindMapContext';
import { labelSave } from './renameRules';

function stop(event: SyntheticEvent) {
  event.stopPropagation();
}

function failureMessage(error: unknown): string {
  if (error && typeof error === 'object' && 'message' in error) return String(error.message);
  return String(error);
}

/** One branch, sub-branch or reference of the map, renamed in place by a double-click. */
export const MindMapNode = memo(function MindMapNode({ id, data }: NodeProps<MapNode>) {
  const { analysisId, renamable, editRequest } = useContext(MindMapContext);
  const { spaceId = '' } = useParams();
  const dispatch = useAppDispatch();
  const label = typeof data.label === 'string' ? data.label : '';
  const isReference = data.level === 3;
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(label);
  const editor = useRef<HTMLTextAreaElement>(null);
  const caret = useRef<number | null>(null);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const open = () => {
    if (!renamable) return;
    setText(label);
    caret.current = label.length;
    setEditing(true);
  };

  useEffect(() => {
    if (editRequest?.nodeId === id) open();
    // Only a new request opens the editor.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [editRequest]);

  useLayoutEffect(() => {
    const field = editor.current;
    if (!editing || !field || caret.current === null) return;
    if (document.activeElement !== field) field.focus();
    field.setSelectionRange(caret.current, caret.current);
    caret.current = null;
  });

  const close = () => {
    setText(label);
    setEditing(false);
  };

  const save = async () => {
    if (isReference) return close();
    const args = labelSave(id, label, text, spaceId, analysisId);
    if (!args) return close();
    try {
      await dispatch(resourceThunks.updateUserMap(args)).unwrap();
      if (mounted.current) setEditing(false);
    } catch (error) {
      toast.error(`Failed to update: ${failureMessage(error)}`);
      if (mounted.current) close();
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    event.stopPropagation();
    if (event.key === 'Escape') {
      event.preventDefault();
      close();
      return;
    }
    if (event.key !== 'Enter') return;
    event.preventDefault();
    if (!event.shiftKey && !event.ctrlKey && !event.metaKey) {
      void save();
      return;
    }
    const field = event.currentTarget;
    const start = field.selectionStart;
    const next = `${text.slice(0, start)}\n${text.slice(field.selectionEnd)}`;
    caret.current = start + 1;
    setText(next);
  };

  const classes = ['custom-node'];
  if (isReference) classes.push('clickable');
  if (editing) classes.push('nodrag');

  return (
    <div
      className={classes.join(' ')}
      style={{ color: data.color }}
      onDoubleClick={(event) => {
        event.stopPropagation();
        if (!editing) open();
      }}
      onMouseDown={editing ? stop : undefined}
      onContextMenu={(event) => event.preventDefault()}
    >
      {data.level !== 1 && (
        <Handle type="target" position={Position.Left} id="left" className="custom-handle" />
      )}
      {data.interestType && !isReference && (
        <span className="interest-tag">{String(data.interestType)}</span>
      )}
      {editing ? (
        <textarea
          ref={editor}
          className="node-input"
          rows={3}
          aria-label="Node name"
          value={text}
          style={{ pointerEvents: 'auto' }}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={onKeyDown}
          onBlur={close}
          onMouseDown={stop}
          onClick={stop}
          onDoubleClick={stop}
        />
      ) : (
        <div className={isReference ? 'label reference-title' : 'label'}>
          <LabelText text={label} />
        </div>
      )}
      {!isReference && (
        <Handle type="source" position={Position.Right} id="right" className="custom-handle" />
      )}
    </div>
  );
});
