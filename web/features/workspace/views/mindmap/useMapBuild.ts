import type { Edge, Node, ReactFlowInstance } from '@xyflow/react';
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  type Dispatch,
  type RefObject,
  type SetStateAction,
} from 'react';
import type { AnalysisHierarchy } from '../../../../data/records';
import type { Thread } from '../../../../data/threads/threadRecords';
import { canvasInView } from './canvasView';
import { buildMindMapLayout, estimateNodesOutside } from './layout';
import { isPin, placePins, type PinOperations } from './pins';

export interface MapBuildInput {
  analysisData: AnalysisHierarchy | null | undefined;
  selectedLink: string;
  isPublic: boolean;
  threads: Thread[];
  operations: PinOperations;
  /** Whether a node is being dragged: the pins then stay as they are. */
  dragging: RefObject<boolean>;
  wrapper: RefObject<HTMLDivElement | null>;
  flow: RefObject<ReactFlowInstance | null>;
  setNodes: Dispatch<SetStateAction<Node[]>>;
  setEdges: Dispatch<SetStateAction<Edge[]>>;
}

/**
 * Draws the analysis as the map's nodes and edges whenever it, the link or
 * the page's kind changes. The first drawing waits for the canvas to start,
 * so that it knows the part in view.
 */
export function useMapBuild({
  analysisData,
  selectedLink,
  isPublic,
  threads,
  operations,
  dragging: draggingRef,
  wrapper: wrapperRef,
  flow: flowRef,
  setNodes,
  setEdges,
}: MapBuildInput): void {
  const firstBuild = useRef(true);
  const latest = useRef({ threads, isPublic });
  useLayoutEffect(() => {
    latest.current = { threads, isPublic };
  });

  // The part of the canvas in view, or null while the canvas has no size.
  const view = useCallback(
    () =>
      canvasInView(
        wrapperRef.current?.clientWidth ?? 0,
        wrapperRef.current?.clientHeight ?? 0,
        flowRef.current?.getViewport() ?? { x: 0, y: 0, zoom: 1 },
      ),
    [wrapperRef, flowRef],
  );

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
          draggingRef.current,
          operations,
        ),
      );
      setEdges(layout.edges);
    },
    [operations, view, draggingRef, setNodes, setEdges],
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
  }, [selectedLink, analysisData, isPublic, build, setNodes, setEdges]);

  // A timer cleared by a quick remount in development must not leave the map unbuilt.
  useEffect(
    () => () => {
      firstBuild.current = true;
    },
    [],
  );
}
