import {
  Background,
  BackgroundVariant,
  Controls,
  ReactFlow,
  ReactFlowProvider,
  getNodesBounds,
  getViewportForBounds,
  useEdgesState,
  useNodesState,
  type Edge,
  type Node,
  type NodeMouseHandler,
  type OnNodesChange,
  type ReactFlowInstance,
  type Viewport,
} from '@xyflow/react';
import '@xyflow/react/dist/style.css';
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
} from 'react';
import { useNavigate } from 'react-router';
import type { GapGraphEdge, GapGraphNode } from '../../../../data/focus/gapQueue';
import { FocusGraphContext } from './FocusGraphContext';
import { focusGraphEdgeTypes } from './FocusGraphLink';
import { focusGraphNodeTypes, noDragClass } from './FocusGraphNodes';
import { layoutFocusGraph } from './layoutFocusGraph';
import { forgetEstimates, presizeFocusGraph } from './presizeFocusGraph';
import './focusGraph.css';

export interface FocusGraphProps {
  nodes: readonly GapGraphNode[];
  edges: readonly GapGraphEdge[];
  onViewListForLens?: (lens: string) => void;
}

const fitViewOptions = { padding: { top: 0.5 } };
const proOptions = { hideAttribution: true };
const canvasStyle = { width: '100%', height: '100%' };
const raisedZ = 32;
// Shift opens a box in a new context, so it does not also start the canvas's
// selection box, which takes a Shift-click that moves the pointer at all for
// the start of a selection.
const noSelectionKey = null;
const minZoom = 0.6;
const maxZoom = 1.5;

/** Where a click on a resource box leads: its place in its space. */
export function resourceNodeAddress(data: GapGraphNode): string | null {
  if (data.type !== 'resource' || !data.resourceId || !data.spaceId) return null;
  return `/open-space/${encodeURIComponent(data.spaceId)}/${encodeURIComponent(data.resourceId)}`;
}

/** The goal, its gaps and the resources that fill them; boxes can be dragged until the input changes. */
export function FocusGraph({
  nodes: input,
  edges: inputEdges,
  onViewListForLens,
}: FocusGraphProps) {
  const navigate = useNavigate();
  const laidOut = useMemo(() => layoutFocusGraph(input, inputEdges), [input, inputEdges]);
  // Sized once: the canvas keeps its own state from the first render on.
  const [presized] = useState(() => presizeFocusGraph(laidOut.rfNodes));
  const [nodes, setNodes, applyNodesChange] = useNodesState<Node>(presized);
  // The links come a frame after the boxes, so the first frame draws the boxes alone.
  const [edges, setEdges, onEdgesChange] = useEdgesState<Edge>([]);
  const frame = useRef(0);

  // New input drops the user's drags; the boxes keep the sizes already measured.
  const shown = useRef(laidOut);
  useEffect(() => {
    if (shown.current === laidOut) return;
    shown.current = laidOut;
    setNodes((drawn) => presizeFocusGraph(laidOut.rfNodes, drawn));
    setEdges(laidOut.rfEdges as unknown as Edge[]);
  }, [laidOut, setNodes, setEdges]);
  useEffect(() => {
    const linksFrame = requestAnimationFrame(() =>
      setEdges(shown.current.rfEdges as unknown as Edge[]),
    );
    return () => cancelAnimationFrame(linksFrame);
  }, [setEdges]);

  const onNodesChange = useCallback<OnNodesChange<Node>>(
    (changes) => {
      const measured = new Set(changes.getByType('dimensions').map((change) => change.id));
      applyNodesChange(changes);
      if (measured.size > 0) setNodes((current) => forgetEstimates(current, measured));
    },
    [applyNodesChange, setNodes],
  );

  useEffect(() => () => cancelAnimationFrame(frame.current), []);

  // The canvas opens on the fitted view, from the boxes' sizes and the
  // container's, read before the first paint.
  const container = useRef<HTMLDivElement>(null);
  const [openingView, setOpeningView] = useState<Viewport | null>(null);
  useLayoutEffect(() => {
    const box = container.current;
    if (!box) return;
    setOpeningView(
      getViewportForBounds(
        getNodesBounds(nodes),
        box.clientWidth,
        box.clientHeight,
        minZoom,
        maxZoom,
        fitViewOptions.padding,
      ),
    );
    // Only the opening view: later input keeps the user's pan and zoom.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const onInit = useCallback((instance: ReactFlowInstance) => {
    cancelAnimationFrame(frame.current);
    frame.current = requestAnimationFrame(() => {
      void instance.fitView({ ...fitViewOptions, duration: 0 });
    });
  }, []);

  const raise = useCallback(
    (id: string, zIndex: number | undefined) =>
      setNodes((current) => current.map((node) => (node.id === id ? { ...node, zIndex } : node))),
    [setNodes],
  );
  const onNodeMouseEnter = useCallback<NodeMouseHandler>(
    (_, node) => raise(node.id, raisedZ),
    [raise],
  );
  const onNodeMouseLeave = useCallback<NodeMouseHandler>(
    (_, node) => raise(node.id, undefined),
    [raise],
  );

  const openNode = useCallback(
    (data: unknown, inNewContext: boolean) => {
      const address = resourceNodeAddress(data as GapGraphNode);
      if (!address) return;
      if (inNewContext) {
        window.open(address, '_blank', 'noopener,noreferrer');
      } else {
        void navigate(address);
      }
    },
    [navigate],
  );
  const onNodeClick = useCallback<NodeMouseHandler>(
    (event, node) => openNode(node.data, event.metaKey || event.ctrlKey || event.shiftKey),
    [openNode],
  );
  // Enter on a focused resource box opens it as a click does.
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'Enter') return;
    const target = event.target as HTMLElement;
    if (!target.classList.contains('react-flow__node')) return;
    const node = nodes.find((candidate) => candidate.id === target.getAttribute('data-id'));
    if (!node) return;
    event.preventDefault();
    openNode(node.data, event.metaKey || event.ctrlKey || event.shiftKey);
  };

  const context = useMemo(() => ({ onViewListForLens }), [onViewListForLens]);

  return (
    <div className="focus-graph-shell">
      <div className="fg-container" ref={container} onKeyDown={onKeyDown}>
        <FocusGraphContext.Provider value={context}>
          {openingView && (
            <ReactFlow
              defaultViewport={openingView}
              nodes={nodes}
              edges={edges}
              nodeTypes={focusGraphNodeTypes}
              edgeTypes={focusGraphEdgeTypes}
              onNodesChange={onNodesChange}
              onEdgesChange={onEdgesChange}
              onInit={onInit}
              onNodeClick={onNodeClick}
              onNodeMouseEnter={onNodeMouseEnter}
              onNodeMouseLeave={onNodeMouseLeave}
              fitView
              fitViewOptions={fitViewOptions}
              minZoom={minZoom}
              maxZoom={maxZoom}
              panOnScroll
              zoomOnScroll={false}
              nodesConnectable={false}
              noDragClassName={noDragClass}
              selectionKeyCode={noSelectionKey}
              onlyRenderVisibleElements
              proOptions={proOptions}
              style={canvasStyle}
            >
              <Background
                variant={BackgroundVariant.Dots}
                gap={32}
                size={1}
                color="rgba(255,255,255,0.035)"
              />
              <Controls position="top-right" showZoom showFitView showInteractive={false} />
            </ReactFlow>
          )}
        </FocusGraphContext.Provider>
      </div>
    </div>
  );
}

/** `FocusGraph` inside the canvas's own provider. */
export function FocusGraphView(props: FocusGraphProps) {
  return (
    <ReactFlowProvider>
      <FocusGraph {...props} />
    </ReactFlowProvider>
  );
}
