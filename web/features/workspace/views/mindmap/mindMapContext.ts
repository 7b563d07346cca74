import { createContext } from 'react';

/** What the map's nodes read from the view that draws them. */
export interface MindMapContextValue {
  analysisId: string;
  /** Whether the viewer may rename nodes: not on the public page of a shared space. */
  renamable: boolean;
  /** A node that keyboard users asked to edit, with a count so that asking again reopens it. */
  editRequest: { nodeId: string; count: number } | null;
}

export const MindMapContext = createContext<MindMapContextValue>({
  analysisId: '',
  renamable: false,
  editRequest: null,
});
