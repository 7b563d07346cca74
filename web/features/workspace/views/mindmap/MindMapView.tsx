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
  type ReactFlowInstance,
} from '@xyflow/react';
import '@xyflow/react/dist/style.css';
import { useCallback, useMemo, useRef, useState } from 'react';
import { useAppSelector } from '../../../../data/hooks';
import type { SourceLocation } from '../../../../data/links/linkKinds';
import type { AnalysisHierarchy } from '../../../../data/records';
import { selectThreads } from '../../../../data/threads/threadsSlice';
import { withoutEstimate } from './layout';
import { MindMapContext } from './mindMapContext';
import { MindMapNode } from './MindMapNode';
import { NewThreadComposer } from './NewThreadComposer';
import { ThreadMarkerNode } from './ThreadMarkerNode';
import { useCanvasZoom } from './useCanvasZoom';
import { useEdgeFlow } from './useEdgeFlow';
import { useCentreOnThread } from './useCentreOnThread';
import { useKeyboardEdit } from './useKeyboardEdit';
import { useMapBuild } from './useMapBuild';
import { useMounted } from '../../../../shared/hooks/useMounted';
import { useNewThread } from './useNewThread';
import { usePinDrag } from './usePinDrag';
import { usePinOperations } from './usePinOperations';
import { useReferenceClicks } from './useReferenceClicks';
import { useThreadList } from './useThreadList';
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

const nodeTypes = { default: MindMapNode, thread: ThreadMarkerNode };
const defaultEdgeOptions = {
  type: 'smoothstep',
  style: { stroke: '#888' },
  sourceHandle: 'right',
  targetHandle: 'left',
};
const proOptions = { hideAttribution: true };
const canvasStyle = { width: '100%', height: '100%' };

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
  const threads = useAppSelector(selectThreads);
  const edgeFlow = useEdgeFlow();
  const [nodes, setNodes] = useState<Node[]>([]);
  const [edges, setEdges] = useState<Edge[]>([]);
  const [instance, setInstance] = useState<ReactFlowInstance | null>(null);
  const wrapper = useRef<HTMLDivElement>(null);
  const flow = useRef<ReactFlowInstance | null>(null);
  const mounted = useMounted();
  const operations = usePinOperations(setNodes, mounted);
  const { dragging, onNodeDragStart, onNodeDragStop } = usePinDrag();
  useMapBuild({
    analysisData,
    selectedLink,
    isPublic,
    threads,
    operations,
    dragging,
    wrapper,
    flow,
    setNodes,
    setEdges,
  });
  useThreadList({ currentResourceId, isPublic, threads, operations, dragging, setNodes });
  const showFirstZoom = useCanvasZoom(instance, wrapper, zoomLevel);
  useCentreOnThread(instance, nodes, setNodes);
  const { onSelectionChange, onNodeClick } = useReferenceClicks(
    onTimestampChange,
    onPdfLocationChange,
  );
  const { editRequest, onCanvasKeyDown } = useKeyboardEdit(nodes);
  const newThread = useNewThread(instance, wrapper, currentResourceId, isPublic, mounted);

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
  const onInit = useCallback(
    (ready: ReactFlowInstance) => {
      flow.current = ready;
      setInstance(ready);
      showFirstZoom(ready);
    },
    [showFirstZoom],
  );

  const context = useMemo(
    () => ({ analysisId, renamable: !isPublic, editRequest }),
    [analysisId, isPublic, editRequest],
  );

  return (
    <div className="map-visualization" data-edge-flow={edgeFlow}>
      <div
        className="react-flow-wrapper"
        ref={wrapper}
        onDoubleClick={newThread.open}
        onClick={newThread.close}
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
        {newThread.marker && instance && (
          <NewThreadComposer {...newThread} marker={newThread.marker} />
        )}
      </div>
    </div>
  );
}
