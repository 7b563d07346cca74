import { apiClient } from '../api/apiClient';
import type { ApiEnvelope } from '../records';

/** One node of the back end's picture of a goal: the goal, a gap (`gap:` ids) or a resource (`res:` ids). */
export interface GapGraphNode {
  id: string;
  type: 'goal' | 'gap' | 'resource' | (string & {});
  label?: string;
  lens?: string;
  summary?: string;
  title?: string;
  resourceType?: string;
  link?: string;
  learned?: boolean;
  gapScore?: number;
  situationTotalCount?: number;
  situationLearnedCount?: number;
  resourceId?: string;
  spaceId?: string;
}

export interface GapGraphEdge {
  source: string;
  target: string;
}

export interface GapQueueItem {
  resourceId: string;
  spaceId: string;
  title?: string;
  resourceType?: string;
  link?: string;
  createdAt?: string;
  /** Seconds. */
  duration?: number;
  situationTotalCount?: number;
  situationLearnedCount?: number;
}

/** What to learn next for a goal, with the goal's coverage. */
export interface GapQueue {
  goalId: string;
  queue: GapQueueItem[];
  nodes: GapGraphNode[];
  edges: GapGraphEdge[];
  coverageScore: number;
  totalSituationCount?: number;
  totalSituationLearned?: number;
  learnedCount: number;
  totalCandidates: number;
}

/** The goal's queue, or nothing when the answer carries none. */
export async function getGapQueue(goalId?: string): Promise<GapQueue | undefined> {
  const params = goalId ? { goalId } : undefined;
  const body = (await apiClient.get<ApiEnvelope<GapQueue>>('/gap-to-queue', { params })).data;
  return body?.data ?? undefined;
}

export const gapQueueApi = { getGapQueue };
