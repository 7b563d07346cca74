import {
  addEdge,
  Background,
  Controls,
  ReactFlow,
  type Connection,
  type Edge,
  type EdgeChangeset,
  type Node,
  type NodeChangeset,
  type NodeMouseHandler,
  type OnNodeDrag,
  type OnSelectionChangeFunc,
  type ReactFlowInstance,
} from '@xyflow/react';
import '@xyflow/react/dist/style.css';
import CircularProgress from '@mui/material/CircularProgress';
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type MouseEvent,
} from 'react';
import { useAppDispatch, useAppSelector } from '../../../../data/hooks';
import type { SourceLocation } from '../../../../data/links/linkKinds';
import type { AnalysisHierarchy } from '../../../../data/records';
import type { Thread } from '../../../../data/threads/threadRecords';
import {
  clearNewlyCreatedThread,
  clearThreads,
  setloadingStatus,
} from '../../../../data/threads/threadsSlice';
import { threadThunks } from '../../../../data/threads/threadThunks';
import {
  buildMindMapLayout,
  estimateNodesOutside,
  withoutEstimate,
  type CanvasRect,
  type MapNodeData,
} from './layout';
import { MindMapContext, type MindMapContextValue } from './mindMapContext';
import { MindMapNode } from './MindMapNode';
import { isPin, mergePins, withoutPins, type PinOperations } from './pins';
import {
  clickedReferencePlace,
  selectedReferencePlace,
  type ReferencePlace,
} from './referencePlace';
import { ThreadMarkerNode } from './ThreadMarkerNode';
import './mindMap.css';

export interface MindMapViewProps {
  analysisId: string;
  selectedLink: string;
  zoomLevel: number;
  currentResourceId: string;
  analysisData?: AnalysisHierarchy | null;
  onTimestampChange?: (seconds: number) => void;
  onPdfLocationChange?: (location: SourceLocation) => void;
  isPublic?: boolean;
}

/** The new-thread marker: where it was opened, on the screen and on the canvas. */
interface NewThreadMarker {
  screenX: number;
  screenY: number;
  flowX: number;
  flowY: number;
  openUp: boolean;
  openLeft: boolean;
}

const nodeTypes = { default: MindMapNode, thread: ThreadMarkerNode };
const defaultEdgeOptions = {
  type: 'smoothstep',
  style: { stroke: '#888' },
  sourceHandle: 'right',
  targetHandle: 'left',
};
const proOptions = { hideAttribution: true };
const canvasStyle = { width: '100%', height: '100%' };
const centreEventName = 'center-map-on-thread';

/**
 * The pins laid over a node list: none on a public page; the list as it is
 * while a node is dragged or when no threads are loaded; else the threads'
 * pins, each one already on the canvas where it stands now.
 */
function placePins(
  nodes: Node[],
  threads: Thread[],
  isPublic: boolean,
  dragging: boolean,
  operations: PinOperations,
): Node[] {
  if (isPublic) return withoutPins(nodes);
  if (!threads.length || dragging) return nodes;
  return mergePins(nodes, threads, operations);
}

function levelOf(node: Node): number | undefined {
  return isPin(node) ? undefined : (node.data as MapNodeData).level;
}

/** The analysis drawn as an editable map, with the comment threads pinned on it. */
export default function MindMapView({
  analysisId,
  analysisData,
  selectedLink,
  zoomLevel,
  currentResourceId,
  onTimestampChange,
  onPdfLocationChange,
  isPublic = false,
}: MindMapViewProps) {
  const dispatch = useAppDispatch();
  const threads = useAppSelector((state) => state.threads.threads);
  const newlyCreatedThread = useAppSelector((state) => state.threads.newlyCreatedThread);
  const threadsLoading = useAppSelector((state) => state.threads.loading);
  const [nodes, setNodes] = useState<Node[]>([]);
  const [edges, setEdges] = useState<Edge[]>([]);
  const [instance, setInstance] = useState<ReactFlowInstance | null>(null);
  const [marker, setMarker] = useState<NewThreadMarker | null>(null);
  const [draft, setDraft] = useState('');
  const [editRequest, setEditRequest] = useState<MindMapContextValue['editRequest']>(null);
  const wrapper = useRef<HTMLDivElement>(null);
  const flow = useRef<ReactFlowInstance | null>(null);
  const firstBuild = useRef(true);
  const dragging = useRef(false);
  const mounted = useRef(true);
  const latest = useRef({ threads, isPublic, nodes, onTimestampChange, onPdfLocationChange });
  useLayoutEffect(() => {
    latest.current = { threads, isPublic, nodes, onTimestampChange, onPdfLocationChange };
  });

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const operations = useMemo<PinOperations>(() => {
    const settle = async (operation: Promise<unknown>) => {
      try {
        await operation;
      } catch {
        // The store keeps the failure; the map shows nothing of it.
      } finally {
        dispatch(setloadingStatus(false));
      }
    };
    return {
      onAddComment: (threadId, comment, createdBy) =>
        settle(dispatch(threadThunks.addComment({ threadId, comment, createdBy })).unwrap()),
      onEditComment: (commentId, comment) =>
        settle(dispatch(threadThunks.editComment({ commentId, comment })).unwrap()),
      onDeleteComment: (commentId) =>
        settle(dispatch(threadThunks.deleteComment(commentId)).unwrap()),
      onDelete: (threadId) => {
        void dispatch(threadThunks.deleteThread(threadId)).then(() => {
          if (mounted.current)
            setNodes((current) => current.filter((node) => node.id !== threadId));
        });
      },
    };
  }, [dispatch]);

  // The part of the canvas in view, or null while the canvas has no size.
  const view = useCallback((): CanvasRect | null => {
    const width = wrapper.current?.clientWidth ?? 0;
    const height = wrapper.current?.clientHeight ?? 0;
    if (!width || !height) return null;
    const { x, y, zoom } = flow.current?.getViewport() ?? { x: 0, y: 0, zoom: 1 };
    return { x: -x / zoom, y: -y / zoom, width: width / zoom, height: height / zoom };
  }, []);

  // Building the map replaces all of its own nodes and edges; the pins are
  // laid over the new nodes again, so a rename or a new analysis keeps them.
  // Only the nodes in view are drawn and measured at once; the others keep
  // an estimated box until they come into view.
  const build = useCallback(
    (hierarchy: AnalysisHierarchy | null | undefined) => {
      const layout = buildMindMapLayout(hierarchy);
      if (!layout) return;
      const { threads: loaded, isPublic: publicPage } = latest.current;
      const mapNodes = estimateNodesOutside(layout.nodes, view());
      setNodes((current) =>
        placePins(
          [...mapNodes, ...current.filter(isPin)],
          loaded,
          publicPage,
          dragging.current,
          operations,
        ),
      );
      setEdges(layout.edges);
    },
    [operations, view],
  );

  useEffect(() => {
    if (firstBuild.current) {
      firstBuild.current = false;
      setNodes((current) => (current.length ? [] : current));
      setEdges((current) => (current.length ? [] : current));
      const timer = setTimeout(() => build(analysisData), 0);
      return () => clearTimeout(timer);
    }
    build(analysisData);
  }, [selectedLink, analysisData, isPublic, build]);

  // A timer cleared by a quick remount in development must not leave the map unbuilt.
  useEffect(
    () => () => {
      firstBuild.current = true;
    },
    [],
  );

  // A list that answers after the map went away or moved on is dropped.
  useEffect(() => {
    if (!currentResourceId || isPublic) return;
    const loading = dispatch(threadThunks.getThreadsByResource(currentResourceId));
    return () => loading.abort();
  }, [currentResourceId, isPublic, dispatch]);

  useEffect(
    () => () => {
      dispatch(clearThreads());
    },
    [dispatch],
  );

  useEffect(() => {
    setNodes((current) => placePins(current, threads, isPublic, dragging.current, operations));
  }, [threads, isPublic, operations]);

  useEffect(() => {
    dispatch(clearNewlyCreatedThread());
  }, [newlyCreatedThread, dispatch]);

  // The workspace's zoom, from the moment the canvas is ready, so that its
  // buttons step from the scale shown; the canvas point in the wrapper's
  // middle stays there.
  const appliedZoom = useRef(zoomLevel);
  const showZoom = useCallback((canvas: ReactFlowInstance, zoom: number) => {
    const width = wrapper.current?.clientWidth ?? 0;
    const height = wrapper.current?.clientHeight ?? 0;
    void canvas.setViewport({ x: (width / 2) * (1 - zoom), y: (height / 2) * (1 - zoom), zoom });
  }, []);
  useEffect(() => {
    if (!instance || appliedZoom.current === zoomLevel) {
      appliedZoom.current = zoomLevel;
      return;
    }
    appliedZoom.current = zoomLevel;
    showZoom(instance, zoomLevel);
  }, [zoomLevel, instance, showZoom]);

  useEffect(() => {
    if (!instance) return;
    const centre = (event: Event) => {
      const threadId = (event as CustomEvent<{ threadId?: string } | null>).detail?.threadId;
      const pin = latest.current.nodes.find((node) => node.id === threadId && isPin(node));
      if (!pin) return;
      void instance.setCenter(pin.position.x, pin.position.y, {
        zoom: instance.getZoom(),
        duration: 500,
      });
      setNodes((current) =>
        current.map((node) =>
          node.selected === (node.id === threadId)
            ? node
            : { ...node, selected: node.id === threadId },
        ),
      );
    };
    window.addEventListener(centreEventName, centre);
    return () => window.removeEventListener(centreEventName, centre);
  }, [instance]);

  const report = useCallback((place: ReferencePlace | null) => {
    if (!place) return;
    const { onTimestampChange: toTime, onPdfLocationChange: toPlace } = latest.current;
    if (place.kind === 'time') toTime?.(place.seconds);
    else toPlace?.(place.location);
  }, []);

  const onNodesChange = useCallback(
    (changes: NodeChangeset) =>
      setNodes((current) => changes.applyTo(current).map(withoutEstimate)),
    [],
  );
  const onEdgesChange = useCallback(
    (changes: EdgeChangeset) => setEdges((current) => changes.applyTo(current)),
    [],
  );
  const onConnect = useCallback(
    (connection: Connection) =>
      setEdges((current) =>
        addEdge(
          { ...connection, ...defaultEdgeOptions, sourceHandle: 'right', targetHandle: 'left' },
          current,
        ),
      ),
    [],
  );
  const onSelectionChange = useCallback<OnSelectionChangeFunc>(
    ({ nodes: selected }) => {
      for (const node of selected)
        if (levelOf(node) === 3) report(selectedReferencePlace((node.data as MapNodeData).label));
    },
    [report],
  );
  const onNodeClick = useCallback<NodeMouseHandler>(
    (_, node) => {
      if (levelOf(node) === 3) report(clickedReferencePlace((node.data as MapNodeData).label));
    },
    [report],
  );
  const onNodeDragStart = useCallback<OnNodeDrag>(() => {
    dragging.current = true;
  }, []);
  const onNodeDragStop = useCallback<OnNodeDrag>(
    (_, node) => {
      dragging.current = false;
      if (!isPin(node)) return;
      void dispatch(
        threadThunks.updatedThreadPosition({
          threadId: node.id,
          positionX: node.position.x,
          positionY: node.position.y,
        }),
      );
    },
    [dispatch],
  );
  const onInit = useCallback(
    (ready: ReactFlowInstance) => {
      flow.current = ready;
      setInstance(ready);
      showZoom(ready, appliedZoom.current);
    },
    [showZoom],
  );

  const openMarker = (event: MouseEvent<HTMLDivElement>) => {
    event.preventDefault();
    event.stopPropagation();
    const target = event.target as Element;
    if (isPublic || !instance || !wrapper.current) return;
    if (target.closest('.thread-marker-container, .temp-marker-container, .react-flow__node'))
      return;
    const area = wrapper.current.getBoundingClientRect();
    const flow = instance.screenToFlowPosition({ x: event.clientX, y: event.clientY });
    setMarker({
      screenX: event.clientX - area.left,
      screenY: event.clientY - area.top,
      flowX: flow.x,
      flowY: flow.y,
      openUp: area.bottom - event.clientY < 180,
      openLeft: area.right - event.clientX < 170,
    });
    setDraft('');
  };

  const closeMarker = () => {
    setMarker(null);
    setDraft('');
  };

  const sendMarker = async () => {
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

  // Enter on a focused node of the analysis opens its editor.
  const onCanvasKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'Enter' && event.key !== 'F2') return;
    const target = event.target as HTMLElement;
    if (!target.classList.contains('react-flow__node')) return;
    const nodeId = target.getAttribute('data-id');
    const node = nodes.find((candidate) => candidate.id === nodeId);
    if (!node || isPin(node)) return;
    event.preventDefault();
    setEditRequest((last) => ({ nodeId: node.id, count: (last?.count ?? 0) + 1 }));
  };

  const context = useMemo(
    () => ({ analysisId, renamable: !isPublic, editRequest }),
    [analysisId, isPublic, editRequest],
  );

  const markerClasses = ['temp-marker-popup'];
  if (marker?.openUp) markerClasses.push('temp-marker-popup--up');
  if (marker?.openLeft) markerClasses.push('temp-marker-popup--left');

  return (
    <div className="map-visualization">
      <div
        className="react-flow-wrapper"
        ref={wrapper}
        onDoubleClick={openMarker}
        onClick={closeMarker}
        onKeyDown={onCanvasKeyDown}
      >
        <MindMapContext.Provider value={context}>
          <ReactFlow
            nodes={nodes}
            edges={edges}
            nodeTypes={nodeTypes}
            defaultEdgeOptions={defaultEdgeOptions}
            onNodesChange={onNodesChange}
            onEdgesChange={onEdgesChange}
            onConnect={onConnect}
            onInit={onInit}
            onNodeDragStart={onNodeDragStart}
            onNodeDragStop={onNodeDragStop}
            onSelectionChange={onSelectionChange}
            onNodeClick={onNodeClick}
            nodesDraggable
            nodesConnectable
            selectionKeyCode="Shift"
            multiSelectionKeyCode="Shift"
            panOnScroll
            zoomOnScroll
            minZoom={0.1}
            maxZoom={2}
            zoomOnDoubleClick={false}
            onlyRenderVisibleElements
            proOptions={proOptions}
            style={canvasStyle}
          >
            <Background />
            <Controls showInteractive={false} />
          </ReactFlow>
        </MindMapContext.Provider>
        {marker && instance && (
          <div
            className="temp-marker-container"
            style={{ left: marker.screenX, top: marker.screenY }}
            onClick={(event) => event.stopPropagation()}
            onDoubleClick={(event) => event.stopPropagation()}
          >
            <div className="marker-dot" aria-hidden="true" />
            <div className={markerClasses.join(' ')}>
              <textarea
                aria-label="First comment"
                placeholder="Add a comment..."
                autoFocus
                value={draft}
                onChange={(event) => setDraft(event.target.value)}
                onKeyDown={(event) => {
                  event.stopPropagation();
                  if (event.key === 'Escape') closeMarker();
                }}
              />
              <div className="button-container">
                <button type="button" className="cancel-button" onClick={closeMarker}>
                  Cancel
                </button>
                {threadsLoading ? (
                  <button type="button" className="send-button" aria-label="Sending">
                    <CircularProgress size={20} sx={{ color: '#fff' }} />
                  </button>
                ) : (
                  <button
                    type="button"
                    className="send-button"
                    disabled={!draft.trim()}
                    onClick={() => void sendMarker()}
                  >
                    Send
                  </button>
                )}
              </div>
            </div>
          </div>
        )}
      </div>
    </div>
  );
}
