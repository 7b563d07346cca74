import type { ReactFlowInstance } from '@xyflow/react';
import { useState, type MouseEvent, type RefObject } from 'react';
import { useAppDispatch } from '../../../../data/hooks';
import { threadThunks } from '../../../../data/threads/threadThunks';
import { markerAt, type NewThreadMarker } from './canvasView';

export interface NewThread {
  /** Where a new thread is being written, or null. */
  marker: NewThreadMarker | null;
  draft: string;
  setDraft: (draft: string) => void;
  /** Opens the marker where the empty canvas was double-clicked. */
  open: (event: MouseEvent<HTMLDivElement>) => void;
  close: () => void;
  /** Makes the thread at the marker with the draft as its first comment. */
  send: () => Promise<void>;
}

/**
 * A new thread on the map: a double-click on the empty canvas (not on a
 * node or a pin, nor on a public page) opens a marker there with a first
 * comment to write; sending it makes the thread at that canvas point.
 */
export function useNewThread(
  instance: ReactFlowInstance | null,
  wrapper: RefObject<HTMLDivElement | null>,
  currentResourceId: string,
  isPublic: boolean,
  mounted: RefObject<boolean>,
): NewThread {
  const dispatch = useAppDispatch();
  const [marker, setMarker] = useState<NewThreadMarker | null>(null);
  const [draft, setDraft] = useState('');

  const open = (event: MouseEvent<HTMLDivElement>) => {
    event.preventDefault();
    event.stopPropagation();
    const target = event.target as Element;
    if (isPublic || !instance || !wrapper.current) return;
    if (target.closest('.thread-marker-container, .temp-marker-container, .react-flow__node'))
      return;
    const area = wrapper.current.getBoundingClientRect();
    const flow = instance.screenToFlowPosition({ x: event.clientX, y: event.clientY });
    setMarker(markerAt(area, event, flow));
    setDraft('');
  };

  const close = () => {
    setMarker(null);
    setDraft('');
  };

  const send = async () => {
    const text = draft.trim();
    if (!text || !marker) return;
    setDraft('');
    await dispatch(
      threadThunks.createThread({
        resourceId: currentResourceId,
        positionX: marker.flowX,
        positionY: marker.flowY,
        initialComment: text,
      }),
    );
    if (mounted.current) setMarker(null);
  };

  return { marker, draft, setDraft, open, close, send };
}
