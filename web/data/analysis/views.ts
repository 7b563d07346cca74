/**
 * What the space page, the resource workspace and the analysis views hand
 * each other: the view being shown and the highlight markers built from an
 * analysis over the video's time line.
 */
export type ViewType =
  'resource' | 'mindmap' | 'highlights' | 'questions' | 'exercises' | 'snapshots';

export interface HighlightSubbranch {
  name: string;
  interest_type?: string;
  references: string[];
  color: string;
}

/** One analysis branch placed on the video's time line. */
export interface HighlightMarker {
  /** "branch-" followed by the branch index. */
  id: string;
  branchIndex: number;
  /** Seconds: the earliest time in the branch's references, else the branch index. */
  timestamp: number;
  branchName: string;
  color: string;
  subbranches: HighlightSubbranch[];
}
