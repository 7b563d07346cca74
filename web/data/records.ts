/**
 * The records that the back end sends and the screens share, as the client
 * reads and writes them in JSON. Only the fields that the client touches are
 * typed; answers may carry more, and the slices keep whole answer objects, so
 * every record type is open to extra keys.
 */

/** Extra keys sent by the back end survive untouched in stored records. */
type Open = { [key: string]: unknown };

export interface Pagination {
  page: number;
  limit: number;
  total: number;
  totalPages: number;
}

/** The wrapper in which most answers carry their payload. */
export interface ApiEnvelope<T = unknown> {
  success?: boolean;
  data?: T;
  message?: string;
  error?: string;
  pagination?: Pagination;
}

export const ResourceType = {
  YOUTUBE: 'youtube',
  PDF: 'pdf',
  WEBPAGE: 'webpage',
  TWITTER: 'twitter',
  LINKEDIN: 'linkedin',
  GOOGLE_DOC: 'google_doc',
  GOOGLE_DRIVE: 'google_drive',
  NOTION: 'notion',
  FENN_WICK: 'fenn_wick',
  CHATGPT: 'chatgpt',
  GITHUB: 'github',
} as const;
export type ResourceType = (typeof ResourceType)[keyof typeof ResourceType];

export const LearningStatus = {
  New: 'New',
  Learned: 'Learned',
} as const;
export type LearningStatus = (typeof LearningStatus)[keyof typeof LearningStatus];

export const SignalUsefulness = {
  NotUseful: 'Not Useful',
  Useful: 'Useful',
  VeryUseful: 'Very Useful',
} as const;
export type SignalUsefulnessKey = keyof typeof SignalUsefulness;
export type SignalUsefulness = (typeof SignalUsefulness)[SignalUsefulnessKey];

export const SignalUsefulnessScore: Readonly<Record<SignalUsefulnessKey, number>> = {
  NotUseful: 1,
  Useful: 2,
  VeryUseful: 3,
};

/** The text of a usefulness member: "VeryUseful" gives "Very Useful". */
export function getSignalUsefulnessLabel(key: SignalUsefulnessKey): SignalUsefulness {
  return SignalUsefulness[key];
}

/** The score of a usefulness text; any other value, absent included, scores 0. */
export function toSignalUsefulnessScore(label: unknown): number {
  for (const key of Object.keys(SignalUsefulness) as SignalUsefulnessKey[]) {
    if (SignalUsefulness[key] === label) return SignalUsefulnessScore[key];
  }
  return 0;
}

export interface SpaceOwner extends Open {
  id: string;
  name: string;
  email: string;
}

export type InvitationStatus = 'pending' | 'accepted' | 'expired' | 'declined';

export interface SharedUser extends Open {
  userName: string;
  inviteEmail: string;
  invitationStatus: InvitationStatus;
}

/** Who may see a space, as answers carry it. */
export interface SharingSetting extends Open {
  isPublic: boolean;
  sharedUsers: SharedUser[];
  sharedTeams: unknown[];
}

/** The sharing setting as a request sends it: invitees by e-mail address. */
export interface SharingSettingRequest {
  isPublic: boolean;
  sharedUsers: string[];
  sharedTeams: unknown[];
}

export interface ResourceMetadata extends Open {
  title?: string | null;
  date?: string | number | null;
  duration?: number | null;
  length?: number | string | null;
  thumbnail?: string | null;
  siteName?: string | null;
  uploader?: string | null;
  upload_date?: string | null;
  publishDate?: string | null;
  createdAt?: string | null;
  sourcePlaylistId?: string | null;
  sourcePlaylistUrl?: string | null;
}

export interface LearningCounts extends Open {
  New?: number;
  Learned?: number;
  InProgress?: number;
}

export interface TagHighlight extends Open {
  count: number;
  highlights?: string[];
}

export interface PlaylistRef extends Open {
  id: string;
  name: string;
}

export interface Resource extends Open {
  id: string;
  title: string;
  link: string;
  resourceType: ResourceType | string;
  description?: string | null;
  metadata?: ResourceMetadata | null;
  learningCounts?: LearningCounts | null;
  tagHighlights?: Record<string, TagHighlight> | null;
  playlists?: PlaylistRef[] | null;
  extractionId?: string | null;
  updatedAt?: string | null;
}

/** A space's generated learning path; this layer stores it whole and reads none of it. */
export type LearningPath = Open;

export interface Space extends Open {
  id: string;
  title: string;
  description?: string | null;
  user?: SpaceOwner;
  resources?: Resource[] | null;
  resourceCount?: number | null;
  sharedResourcesCount?: number | null;
  sharingSetting?: SharingSetting | null;
  publicToken?: string | null;
  learningPath?: LearningPath | null;
  updatedAt?: string | null;
  /** Goes up with every change of the title, description, links or playlists; a save names the one it was made on. */
  revision?: number;
}

export interface ResourceLinkInput {
  title: string;
  url: string;
  metadata?: { sourcePlaylistId: string; sourcePlaylistUrl: string };
}

/** The answer of adding links: the updated space with the automatic-analysis verdict. */
export interface AddLinksResult extends Space {
  addedCount?: number | null;
  autoAnalyzeIds?: string[] | null;
  autoAnalyzeSkippedResourceIds?: string[] | null;
  autoAnalyzeSkippedDueToQuota?: number | null;
}

export interface Playlist extends Open {
  id: string;
  name: string;
  resourceCount?: number | null;
  resources?: Resource[] | null;
}

export interface SpaceSearchHit extends Open {
  id: string;
  title: string;
  spaceType?: 'space' | 'resource' | string | null;
  spaceId?: string | null;
}

export interface RecentResource extends Open {
  id: string;
  spaceId: string;
  spaceTitle: string;
  title: string;
  link: string;
  resourceType: ResourceType | string;
  duration?: number | null;
  createdAt?: string | null;
  metadata?: ResourceMetadata | null;
  learningCounts?: LearningCounts | null;
  tagHighlights?: Record<string, TagHighlight> | null;
}

export interface ResourceSummary extends Open {
  id: string;
  title: string;
  link: string;
  spaceTitle: string;
  highlights: string[];
  mapCount: number;
  cardCount: number;
  insightCount: number;
  contentType: string;
  metadata?: { duration?: number | null; length?: number | string | null } & Open;
  status: string;
}

/** A list answer: its items and their paging. */
export interface PagedAnswer<T> {
  data: T[];
  pagination: Pagination;
}

export interface AnalysisSubbranch extends Open {
  name: string;
  interest_type?: string | null;
  references?: string[] | null;
}

export interface AnalysisBranch extends Open {
  name: string;
  interest_type?: string | null;
  subbranches?: AnalysisSubbranch[] | null;
}

export interface AnalysisHierarchy extends Open {
  branches: AnalysisBranch[];
}

/** The "signal" analysis of a resource. */
export interface InsightAnalysis extends Open {
  analysis_id: string;
  hierarchy: AnalysisHierarchy;
  root?: string | null;
}

export interface AnalysisQuestion extends Open {
  id?: string;
  text: string;
  timestamp?: string | null;
  reasoning?: string | null;
}

export interface QuestionAnalysis extends Open {
  bigQuestions?: AnalysisQuestion[] | null;
  supportingQuestions?: AnalysisQuestion[] | null;
  followUpQuestions?: AnalysisQuestion[] | null;
  missingQuestions?: AnalysisQuestion[] | null;
  confusions?: AnalysisQuestion[] | null;
}

/** The causal analysis: kept whole, no field of it is read here. */
export type CausalAnalysis = Open;

/** The key of a branch's learning memory: "branch_" and the branch's index. */
export function sectionKey(branchIndex: number): string {
  return `branch_${branchIndex}`;
}

export interface MemoryPost extends Open {
  id: string;
  type: string;
  title: string;
  content: string;
  inspiredBy?: string | null;
  branchId?: string;
}

export interface MemorySection extends Open {
  posts?: MemoryPost[];
  learningStatus?: LearningStatus;
  signalUsefulness?: SignalUsefulness | null;
  memoryId?: string;
}

export interface SnapshotFile extends Open {
  id: string;
  fileName: string;
}

/** A moment marked for capture later; it lives only in the page. */
export interface PendingSnapshot {
  id: string;
  resourceId: string;
  timestamp: number;
  fileName: string;
  status: 'pending';
  createdAt: string;
}

export type AnalysisType = 'signal' | 'causal' | 'question' | 'memory';
export type AnalysisProgressStatus =
  'extraction' | 'analysis' | 'visualization' | 'completed' | 'failed';

/** One message of an analysis-progress stream. */
export interface AnalysisProgressEvent extends Open {
  type?: AnalysisType | string;
  status: AnalysisProgressStatus | string;
  percent?: number | null;
  hasFollowUp?: boolean | null;
  analysisResult?: unknown;
  mapResult?: unknown;
  message?: string | null;
  error?: string | null;
}

export type AutoAnalyzeState = 'pending' | 'analyzing' | 'analyzed' | 'failed' | 'quota_skipped';

export interface AutoAnalyzeStatus {
  status: AutoAnalyzeState;
  progress: number;
}

/** True once any tag of the resource holds a highlight: the resource counts as analysed. */
export function isResourceAnalysed(resource: Pick<Resource, 'tagHighlights'>): boolean {
  const tags = resource.tagHighlights;
  if (!tags) return false;
  return Object.values(tags).some((tag) => (tag?.count ?? 0) > 0);
}

/** The number of resources of a space: `resourceCount`, else `sharedResourcesCount`, else 0. */
export function spaceResourceCount(
  space: Pick<Space, 'resourceCount' | 'sharedResourcesCount'>,
): number {
  return space.resourceCount ?? space.sharedResourcesCount ?? 0;
}

/** The shareable link of a space: the page origin, "/public/spaces/", the id, "?token=" and the token. */
export function publicSpaceLink(origin: string, spaceId: string, publicToken: string): string {
  return `${origin}/public/spaces/${encodeURIComponent(spaceId)}?token=${encodeURIComponent(publicToken)}`;
}
